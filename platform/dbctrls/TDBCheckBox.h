#pragma once
// Data-aware check box. The field holds ValueChecked or ValueUnchecked (each may list several
// accepted texts separated by ";", the first is written); a boolean field holds true or false.
// Any other value, or null, shows unchecked.

#include <QCheckBox>

#include "platform/dbctrls/FieldControl.h"

class TDBCheckBox : public QCheckBox {
 public:
  explicit TDBCheckBox(QWidget* parent = nullptr);
  brivel::dbctrls::FieldControl& Data() { return data_; }
  void SetDataSource(TDataSource* source) { data_.SetDataSource(source); }
  void SetDataField(const QString& name) { data_.SetDataField(name); }
  TField* Field() const { return data_.Field(); }

  QString ValueChecked = QStringLiteral("True");
  QString ValueUnchecked = QStringLiteral("False");

 private:
  static bool Matches(const QString& text, const QString& values);
  brivel::dbctrls::FieldControl data_;
};
