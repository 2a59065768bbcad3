#pragma once
// TFrmGnLgpav: the interface-log screen, a master form over the data module's datasets.
// REQUIRES: the data module exists when the form is created.

#include "framework/Ugnnorma.h"

class TFrmGnLgpav : public TfrmFormaMaestro {
  Q_OBJECT

 public:
  explicit TFrmGnLgpav(QWidget* parent = nullptr);
  ~TFrmGnLgpav() override;
};

// The live screen, or nullptr outside a load.
extern TFrmGnLgpav* FrmGnLgpav;
