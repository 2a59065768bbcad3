#pragma once
// The fields of a dataset, in order, found by index or by name (names compare without case).

#include <QString>
#include <memory>
#include <vector>

#include "platform/db/TField.h"

class TFields final {
 public:
  int Count() const { return static_cast<int>(fields_.size()); }
  TField* operator[](int index) const { return fields_[index].get(); }
  TField* Fields(int index) const { return fields_[index].get(); }
  // nullptr when no field has that name.
  TField* FindField(const QString& name) const;
  // Raises rtl::EDatabaseError when no field has that name.
  TField* FieldByName(const QString& name) const;

  TField& Add(std::unique_ptr<TField> field);
  void Clear() { fields_.clear(); }
  void RemoveIf(bool (*drop)(const TField&));

  auto begin() const { return fields_.begin(); }
  auto end() const { return fields_.end(); }

 private:
  void Renumber();
  std::vector<std::unique_ptr<TField>> fields_;
  friend class TDataSet;
};

// A field as the provider or the creator of a dataset declares it.
struct TFieldDef {
  QString Name;
  TFieldType DataType = TFieldType::ftString;
  int Size = 0;
  bool Required = false;
  bool ReadOnly = false;
  bool IsKey = false;
};
