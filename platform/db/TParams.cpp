/*
 * Holds the named, typed parameters of a command text. ParseSQL takes the names from
 * PlaceholderNames, copies the parameters it already has and creates the others as ftUnknown.
 * SetValue stores a value unchanged while the type is unknown and converts it otherwise;
 * SetAsInteger and its typed siblings set type and value together, without conversion.
 */
#include "platform/db/TParams.h"

#include "platform/db/FieldConvert.h"
#include "rtl/Exceptions.h"

void TParam::SetValue(const QVariant& value) {
  if (type_ == TFieldType::ftUnknown) {
    value_ = value;
    return;
  }
  QVariant converted;
  // Conversion fills a local, so a failure throws before value_ is touched and the earlier value
  // stays.
  if (!brivel::db::CoerceValue(type_, value, converted))
    throw rtl::EConvertError(
        QStringLiteral("'%1' no es un valor válido para el parámetro '%2'").arg(value.toString(), name_));
  value_ = converted;
}

void TParam::SetAsInteger(int v) {
  type_ = TFieldType::ftInteger;
  value_ = v;
}

void TParam::SetAsSmallInt(int v) {
  type_ = TFieldType::ftSmallint;
  value_ = v;
}

void TParam::SetAsFloat(double v) {
  type_ = TFieldType::ftFloat;
  value_ = v;
}

void TParam::SetAsBoolean(bool v) {
  type_ = TFieldType::ftBoolean;
  value_ = v;
}

void TParam::SetAsDateTime(const QDateTime& v) {
  type_ = TFieldType::ftDateTime;
  value_ = v;
}

TParams::TParams(const TParams& other) {
  *this = other;
}

TParams& TParams::operator=(const TParams& other) {
  if (this == &other) return *this;
  params_.clear();
  for (const auto& p : other.params_) params_.push_back(std::make_unique<TParam>(*p));
  return *this;
}

TParam* TParams::FindParam(const QString& name) const {
  for (const auto& p : params_)
    if (p->Name().compare(name, Qt::CaseInsensitive) == 0) return p.get();
  return nullptr;
}

TParam& TParams::ParamByName(const QString& name) const {
  if (TParam* p = FindParam(name)) return *p;
  throw rtl::EDatabaseError(QStringLiteral("Parámetro '%1' no encontrado").arg(name));
}

TParam& TParams::CreateParam(TFieldType type, const QString& name) {
  if (TParam* p = FindParam(name)) {
    // Only the type changes; a stored value is kept as it is, not converted.
    p->SetDataType(type);
    return *p;
  }
  params_.push_back(std::make_unique<TParam>(name, type));
  return *params_.back();
}

QStringList TParams::PlaceholderNames(const QString& sql) {
  QStringList names;
  QChar quote;
  for (qsizetype i = 0; i < sql.size(); ++i) {
    const QChar c = sql[i];
    if (!quote.isNull()) {
      // A doubled quote closes the literal and the next character reopens it, so 'it''s :x' yields
      // no name.
      if (c == quote) quote = QChar();
      continue;
    }
    if (c == u'\'' || c == u'"') {
      quote = c;
      continue;
    }
    if (c != u':') continue;
    if (i + 1 < sql.size() && sql[i + 1] == u':') {
      ++i;  // a "::" cast
      continue;
    }
    qsizetype j = i + 1;
    while (j < sql.size() && (sql[j].isLetterOrNumber() || sql[j] == u'_')) ++j;
    if (j > i + 1) {
      const QString name = sql.mid(i + 1, j - i - 1);
      if (!names.contains(name, Qt::CaseInsensitive)) names << name;
    }
    // For ":ID," at position 0, j stops at 3 and i becomes 2, so the loop goes on at the comma.
    i = j - 1;
  }
  return names;
}

void TParams::ParseSQL(const QString& sql) {
  std::vector<std::unique_ptr<TParam>> next;
  for (const QString& name : PlaceholderNames(sql)) {
    if (TParam* old = FindParam(name))
      next.push_back(std::make_unique<TParam>(*old));
    else
      next.push_back(std::make_unique<TParam>(name, TFieldType::ftUnknown));
  }
  // Replaced only after the loop, because FindParam still searches the old list. Pointers and
  // references to the old parameters end here.
  params_ = std::move(next);
}
