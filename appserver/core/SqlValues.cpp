#include "appserver/core/SqlValues.h"

#include "wire/Conversions.h"

namespace brivel::appserver {

QString DateTimeText(const QDateTime& value) {
  const QTime t = value.time();
  return value.toString(t.msec() != 0 ? QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")
                                      : QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

namespace {

QVariant EngineForm(const QVariant& v, Engine engine) {
  switch (v.metaType().id()) {
    case QMetaType::QDateTime:
      return DateTimeText(v.toDateTime());
    case QMetaType::QDate:
      return v.toDate().toString(Qt::ISODate);
    case QMetaType::QTime:
      return v.toTime().toString(QStringLiteral("HH:mm:ss.zzz"));
    case QMetaType::Bool:
      return engine == Engine::Sqlite ? QVariant(v.toBool() ? 1 : 0) : v;
    default:
      return v;
  }
}

}  // namespace

QVariant ToBindValue(const wire::Value& value, wire::FieldType type, Engine engine) {
  if (value.kind_case() == wire::Value::kIsNull || value.kind_case() == wire::Value::KIND_NOT_SET)
    return QVariant();
  QVariant v = wire::FromValue(value, type == wire::FT_UNKNOWN ? wire::FT_STRING : type);
  if (type == wire::FT_FIXEDCHAR) {
    QString s = v.toString();
    while (s.endsWith(' ')) s.chop(1);
    v = s;
  }
  return EngineForm(v, engine);
}

QVariant ToBindValue(const QVariant& value, wire::FieldType type, Engine engine) {
  if (wire::IsNullOrEmpty(value)) return QVariant();
  if (type == wire::FT_UNKNOWN) return EngineForm(value, engine);
  return ToBindValue(wire::ToValue(value, type), type, engine);
}

QVariant ToBindValue(const wire::Variant& value, wire::FieldType type, Engine engine) {
  return ToBindValue(wire::FromWire(value), type, engine);
}

void ReadValue(const QVariant& value, wire::FieldType type, wire::Value* out) {
  if (value.isNull() || !value.isValid()) {
    out->set_is_null(true);
    return;
  }
  switch (type) {
    case wire::FT_STRING:
    case wire::FT_WIDESTRING:
    case wire::FT_MEMO:
      out->set_text_value(value.toString().toStdString());
      return;
    case wire::FT_FIXEDCHAR: {
      QString s = value.toString();
      qsizetype end = s.size();
      while (end > 0 && s[end - 1] == ' ') --end;
      s.truncate(end);
      out->set_text_value(s.toStdString());
      return;
    }
    case wire::FT_SMALLINT:
    case wire::FT_INTEGER:
    case wire::FT_WORD:
    case wire::FT_LARGEINT: {
      bool ok = false;
      const qlonglong n = value.toLongLong(&ok);
      if (ok) {
        out->set_int_value(n);
        return;
      }
      break;
    }
    case wire::FT_FLOAT:
    case wire::FT_CURRENCY: {
      bool ok = false;
      const double d = value.toDouble(&ok);
      if (ok) {
        out->set_float_value(d);
        return;
      }
      break;
    }
    case wire::FT_BLOB: {
      const QByteArray bytes = value.toByteArray();
      out->set_blob_value(bytes.constData(), bytes.size());
      return;
    }
    default:
      break;
  }
  *out = wire::ToValue(value, type);
}

}  // namespace brivel::appserver
