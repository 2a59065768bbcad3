#pragma once
// TDtmGnLgpav: the interface-log data module (datasets of the screen). Created by the load call
// before the form, freed by the unload after it.

#include <QObject>

class TDtmGnLgpav : public QObject {
  Q_OBJECT

 public:
  explicit TDtmGnLgpav(QObject* owner = nullptr);
  ~TDtmGnLgpav() override;
};

// The live data module, or nullptr outside a load.
extern TDtmGnLgpav* DtmGnLgpav;
