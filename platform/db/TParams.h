#pragma once
// Parameters of a command text (":NAME" placeholders), by name with a declared type.

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <vector>

#include "platform/db/DBTypes.h"

class TParam final {
 public:
  TParam(QString name, TFieldType type) : name_(std::move(name)), type_(type) {}

  const QString& Name() const { return name_; }
  TFieldType DataType() const { return type_; }
  void SetDataType(TFieldType type) { type_ = type; }
  const QVariant& Value() const { return value_; }
  bool IsNull() const { return value_.isNull(); }

  // Stores the value converted to the declared type; a text that does not convert raises
  // rtl::EConvertError naming the parameter. An unknown type takes the value's own type.
  void SetValue(const QVariant& value);
  void SetAsString(const QString& v) { SetValue(v); }
  void SetAsInteger(int v);
  void SetAsSmallInt(int v);
  void SetAsFloat(double v);
  void SetAsBoolean(bool v);
  void SetAsDateTime(const QDateTime& v);
  void Clear() { value_ = QVariant(); }
  QString AsString() const { return value_.toString(); }
  int AsInteger() const { return value_.toInt(); }

 private:
  QString name_;
  TFieldType type_;
  QVariant value_;
};

class TParams final {
 public:
  TParams() = default;
  TParams(const TParams& other);
  TParams& operator=(const TParams& other);

  int Count() const { return static_cast<int>(params_.size()); }
  TParam& operator[](int index) const { return *params_[index]; }
  TParam* FindParam(const QString& name) const;
  // Raises rtl::EDatabaseError when there is no parameter of that name.
  TParam& ParamByName(const QString& name) const;
  TParam& CreateParam(TFieldType type, const QString& name);
  void Clear() { params_.clear(); }

  // Rebuilds the list from the ":NAME" placeholders of a command text, keeping the type and value
  // of names already present. Quoted literals and "::" casts are not placeholders.
  void ParseSQL(const QString& sql);
  static QStringList PlaceholderNames(const QString& sql);

  auto begin() const { return params_.begin(); }
  auto end() const { return params_.end(); }

 private:
  std::vector<std::unique_ptr<TParam>> params_;
};
