#pragma once
// Data-aware multi-line text: the field's text, written when the control loses the focus or the
// dataset posts.

#include <QPlainTextEdit>

#include "platform/dbctrls/FieldControl.h"

class TDBMemo : public QPlainTextEdit {
 public:
  explicit TDBMemo(QWidget* parent = nullptr);
  brivel::dbctrls::FieldControl& Data() { return data_; }
  void SetDataSource(TDataSource* source) { data_.SetDataSource(source); }
  void SetDataField(const QString& name) { data_.SetDataField(name); }
  TField* Field() const { return data_.Field(); }

 protected:
  void focusOutEvent(QFocusEvent* event) override;

 private:
  brivel::dbctrls::FieldControl data_;
};
