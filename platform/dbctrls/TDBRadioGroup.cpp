/*
 * Binds a set of radio buttons to a field: one callback checks the button whose value equals the
 * field's text, the other stores the checked button's value. A click commits at once when
 * data_.UserChanged() allows it, and new items or values end in data_.Reset().
 */
#include "platform/dbctrls/TDBRadioGroup.h"

#include <QRadioButton>
#include <QVBoxLayout>

TDBRadioGroup::TDBRadioGroup(QWidget* parent)
    : DataAwareControl(
          parent,
          [this](TField* f) {
            const QString text = f ? f->AsString() : QString();
            // An exclusive group refuses to uncheck its checked button, so a value that matches no
            // item would leave the old one checked.
            buttons_->setExclusive(false);
            for (QAbstractButton* b : buttons_->buttons())
              b->setChecked(f && ValueOf(buttons_->id(b)) == text);
            buttons_->setExclusive(true);
          },
          [this](TField& f) { f.SetAsString(Value()); }),
      buttons_(new QButtonGroup(this)) {
  new QVBoxLayout(this);
  connect(buttons_, &QButtonGroup::idClicked, this, [this](int) {
    if (data_.UserChanged()) data_.Commit();
  });
}

QString TDBRadioGroup::ValueOf(int index) const {
  if (index < 0 || index >= items_.size()) return {};
  return index < values_.size() ? values_[index] : items_[index];
}

QString TDBRadioGroup::Value() const {
  return ValueOf(ItemIndex());
}

void TDBRadioGroup::SetItems(const QStringList& items) {
  items_ = items;
  Rebuild();
}

void TDBRadioGroup::SetValues(const QStringList& values) {
  values_ = values;
  data_.Reset();
}

void TDBRadioGroup::Rebuild() {
  for (QAbstractButton* b : buttons_->buttons()) {
    buttons_->removeButton(b);
    delete b;
  }
  for (int i = 0; i < items_.size(); ++i) {
    auto* b = new QRadioButton(items_[i], this);
    b->setObjectName(QStringLiteral("%1Item%2").arg(objectName()).arg(i));
    // The id is the item's index; checkedId() gives -1 with none checked, which ValueOf() turns
    // into an empty text.
    buttons_->addButton(b, i);
    layout()->addWidget(b);
  }
  data_.Reset();
}
