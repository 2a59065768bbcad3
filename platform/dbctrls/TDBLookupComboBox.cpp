/*
 * Fills a combo box from one dataset and ties the choice to a field reached through data_. Item i
 * has its key in keys_[i], so LoadList always fills both together. ShowField turns the field's
 * value into an item, and KeyValue turns the chosen item back into the value to store.
 */
#include "platform/dbctrls/TDBLookupComboBox.h"

#include "platform/db/FieldConvert.h"
#include "platform/db/TDataSet.h"

TDBLookupComboBox::TDBLookupComboBox(QWidget* parent)
    : DataAwareControl(
          parent, [this](TField* f) { ShowField(f); }, [this](TField& f) { f.SetValue(KeyValue()); }) {
  setEditable(false);
  list_.OnDataSetChange = [this] { LoadList(); };
  list_.OnActiveChange = [this] { LoadList(); };
  // Qt sends activated only for a choice by the user, not for setCurrentIndex. The choice is
  // committed at once.
  connect(this, &QComboBox::activated, this, [this](int) {
    if (data_.UserChanged()) data_.Commit();
  });
}

void TDBLookupComboBox::SetListSource(TDataSource* source) {
  list_.SetDataSource(source);
}

void TDBLookupComboBox::SetKeyField(const QString& name) {
  keyField_ = name;
  LoadList();
}

void TDBLookupComboBox::SetListField(const QString& name) {
  listField_ = name;
  LoadList();
}

QVariant TDBLookupComboBox::KeyValue() const {
  const int i = currentIndex();
  return i >= 0 && i < keys_.size() ? keys_[i] : QVariant();
}

void TDBLookupComboBox::LoadList() {
  TDataSet* ds = list_.DataSet();
  // Clearing and filling change the current index, which must not reach listeners as a choice.
  const QSignalBlocker block(this);
  clear();
  keys_.clear();
  if (ds && ds->Active() && !keyField_.isEmpty() && !listField_.isEmpty()) {
    TField* key = ds->FindField(keyField_);
    TField* text = ds->FindField(listField_);
    if (key && text)
      for (int i = 0; i < ds->RecordCount(); ++i) {
        keys_ << ds->ValueAt(static_cast<std::size_t>(i), *key);
        addItem(brivel::db::FormatValue(text->DataType(), ds->ValueAt(static_cast<std::size_t>(i), *text),
                                        text->DisplayFormat, text->Currency));
      }
  }
  // Clearing the items lost the selection, so it is restored from the field.
  ShowField(data_.Field());
}

void TDBLookupComboBox::ShowField(TField* field) {
  const QSignalBlocker block(this);
  int index = -1;
  if (field && !field->IsNull()) {
    const QVariant v = field->Value();
    // Keys are compared as text, so an integer 7 matches a text "7"; the first match wins.
    for (int i = 0; i < keys_.size() && index < 0; ++i)
      if (keys_[i].toString() == v.toString()) index = i;
  }
  setCurrentIndex(index);
  setEnabled(field != nullptr);
}
