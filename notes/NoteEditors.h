#pragma once
// The priority box of the notes window: a code combo on a field that holds the code of the chosen
// item, each item drawn with its own picture.

#include <QString>

#include "controls/KsCmCod.h"
#include "platform/dbctrls/FieldControl.h"

namespace brivel::notes {

class TDBCodeCombo final : public TKsCmbCodigo {
  Q_OBJECT

 public:
  explicit TDBCodeCombo(QWidget* parent = nullptr);
  brivel::dbctrls::FieldControl& Data() { return data_; }
  void SetDataSource(TDataSource* source) { data_.SetDataSource(source); }
  void SetDataField(const QString& name) { data_.SetDataField(name); }
  TField* Field() const { return data_.Field(); }

 private:
  brivel::dbctrls::FieldControl data_;
};

}  // namespace brivel::notes
