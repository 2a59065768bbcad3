#pragma once
// Data-aware check box. The field holds ValueChecked or ValueUnchecked (each may list several
// accepted texts separated by ";", the first is written); a boolean field holds true or false.
// Any other value, or null, shows unchecked.

#include <QCheckBox>

#include "platform/dbctrls/DataAwareControl.h"

class TDBCheckBox : public brivel::dbctrls::DataAwareControl<QCheckBox> {
 public:
  explicit TDBCheckBox(QWidget* parent = nullptr);

  QString ValueChecked = QStringLiteral("True");
  QString ValueUnchecked = QStringLiteral("False");

 private:
  static bool Matches(const QString& text, const QString& values);
};
