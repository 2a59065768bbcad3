#pragma once
// Data-aware lookup combo: the items are ListField of the rows of ListSource's dataset; choosing
// one writes its KeyField value into DataField. The list is read again whenever that dataset
// changes.

#include <QComboBox>
#include <QVariantList>

#include "platform/db/TDataLink.h"
#include "platform/dbctrls/DataAwareControl.h"

class TDBLookupComboBox : public brivel::dbctrls::DataAwareControl<QComboBox> {
 public:
  explicit TDBLookupComboBox(QWidget* parent = nullptr);

  void SetListSource(TDataSource* source);
  void SetKeyField(const QString& name);
  void SetListField(const QString& name);
  // The key value of the chosen item (null without one).
  QVariant KeyValue() const;

 private:
  void LoadList();
  void ShowField(TField* field);
  TDataLink list_;
  QString keyField_;
  QString listField_;
  QVariantList keys_;
};
