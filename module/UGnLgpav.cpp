#include "module/UGnLgpav.h"

#include "module/DGnLgpav.h"
#include "rtl/Exceptions.h"

TFrmGnLgpav* FrmGnLgpav = nullptr;

TFrmGnLgpav::TFrmGnLgpav(QWidget* parent) : TfrmFormaMaestro(parent) {
  // The form's components find the data module's datasets by name.
  if (!DtmGnLgpav) throw rtl::Exception(QStringLiteral("No existe el módulo de datos DtmGnLgpav"));
  setObjectName(QStringLiteral("FrmGnLgpav"));
  FrmGnLgpav = this;
}

TFrmGnLgpav::~TFrmGnLgpav() {
  if (FrmGnLgpav == this) FrmGnLgpav = nullptr;
}
