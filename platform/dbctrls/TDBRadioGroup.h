#pragma once
// Data-aware radio group: one button per item; the field holds the item's value (Values at the
// same position, or the item text when Values is shorter). A value that matches no item checks
// none.

#include <QButtonGroup>
#include <QGroupBox>
#include <QStringList>

#include "platform/dbctrls/DataAwareControl.h"

class TDBRadioGroup : public brivel::dbctrls::DataAwareControl<QGroupBox> {
 public:
  explicit TDBRadioGroup(QWidget* parent = nullptr);

  const QStringList& Items() const { return items_; }
  void SetItems(const QStringList& items);
  const QStringList& Values() const { return values_; }
  void SetValues(const QStringList& values);
  int ItemIndex() const { return buttons_->checkedId(); }
  // The value of the checked item, empty without one.
  QString Value() const;

 private:
  QString ValueOf(int index) const;
  void Rebuild();
  QStringList items_;
  QStringList values_;
  QButtonGroup* buttons_;
};
