#pragma once
// Data-aware line edit: shows the field's display text, edits its text, writes it when editing
// finishes (or when the dataset posts).

#include <QLineEdit>

#include "platform/dbctrls/DataAwareControl.h"

class TDBEdit : public brivel::dbctrls::DataAwareControl<QLineEdit> {
 public:
  explicit TDBEdit(QWidget* parent = nullptr);
  void SetReadOnly(bool value) { data_.SetReadOnly(value); }

 protected:
  void focusInEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Show(TField* field);
  void ShowWholeValueInTip();
  bool Fits() const;

  bool tipIsValue_ = false;  // the tip shows a value the edit is too narrow for
};
