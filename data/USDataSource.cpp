#include "data/USDataSource.h"
