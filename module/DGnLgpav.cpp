#include "module/DGnLgpav.h"

TDtmGnLgpav* DtmGnLgpav = nullptr;

TDtmGnLgpav::TDtmGnLgpav(QObject* owner) : QObject(owner) {
  setObjectName(QStringLiteral("DtmGnLgpav"));
  DtmGnLgpav = this;
}

TDtmGnLgpav::~TDtmGnLgpav() {
  if (DtmGnLgpav == this) DtmGnLgpav = nullptr;
}
