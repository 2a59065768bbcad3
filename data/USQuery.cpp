#include "data/USQuery.h"
