#pragma once
// Data-aware line edit: shows the field's display text, edits its text, writes it when editing
// finishes (or when the dataset posts).

#include <QLineEdit>

#include "platform/dbctrls/FieldControl.h"

class TDBEdit : public QLineEdit {
 public:
  explicit TDBEdit(QWidget* parent = nullptr);
  brivel::dbctrls::FieldControl& Data() { return data_; }
  void SetDataSource(TDataSource* source) { data_.SetDataSource(source); }
  void SetDataField(const QString& name) { data_.SetDataField(name); }
  TField* Field() const { return data_.Field(); }
  void SetReadOnly(bool value) { data_.SetReadOnly(value); }

 protected:
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void Show(TField* field);
  brivel::dbctrls::FieldControl data_;
};
