#include "appserver/core/PostgresRows.h"

#include <libpq-fe.h>

#include <QLocale>
#include <QSqlDriver>

#include "rtl/Exceptions.h"

namespace brivel::appserver {

namespace {

constexpr Oid kByteaOid = 17;

[[noreturn]] void Fail(const char* message) {
  throw rtl::EDatabaseError(
      QStringLiteral("Error en la consulta: %1").arg(QString::fromUtf8(message).trimmed()));
}

// A bound value in the text form PostgreSQL reads for a parameter of any type; binary values go
// in binary form as bytea.
struct Parameter {
  QByteArray bytes;
  bool null = false;
  bool binary = false;
};

Parameter ParameterOf(const QVariant& v) {
  Parameter p;
  if (!v.isValid() || v.isNull()) {
    p.null = true;
    return p;
  }
  switch (v.metaType().id()) {
    case QMetaType::Bool:
      p.bytes = v.toBool() ? "true" : "false";
      break;
    case QMetaType::Double:
    case QMetaType::Float:
      p.bytes = QByteArray::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
      break;
    case QMetaType::QByteArray:
      p.bytes = v.toByteArray();
      p.binary = true;
      break;
    default:
      p.bytes = v.toString().toUtf8();
      break;
  }
  return p;
}

}  // namespace

QByteArray PostgresRows::Numbered(const QString& sql) {
  const QByteArray text = sql.toUtf8();
  QByteArray out;
  out.reserve(text.size() + 16);
  char quote = 0;
  int n = 0;
  for (const char c : text) {
    if (quote) {
      if (c == quote) quote = 0;  // a doubled quote closes and opens again
      out += c;
    } else if (c == '\'' || c == '"') {
      quote = c;
      out += c;
    } else if (c == '?') {
      out += '$' + QByteArray::number(++n);
    } else {
      out += c;
    }
  }
  return out;
}

pg_conn* PostgresRows::Handle(const QSqlDatabase& db) {
  if (!db.driver()) return nullptr;
  const QVariant handle = db.driver()->handle();
  // Qt names the handle's type after libpq's struct.
  if (!handle.isValid() || qstrcmp(handle.typeName(), "pg_conn*") != 0) return nullptr;
  return *static_cast<pg_conn* const*>(handle.constData());
}

PostgresRows::PostgresRows(pg_conn* conn, const QString& sql, const std::vector<QVariant>& values)
    : conn_(conn) {
  std::vector<Parameter> params;
  params.reserve(values.size());
  for (const QVariant& v : values) params.push_back(ParameterOf(v));
  std::vector<const char*> texts;
  std::vector<int> lengths, formats;
  std::vector<Oid> types;
  for (const Parameter& p : params) {
    texts.push_back(p.null ? nullptr : p.bytes.constData());
    lengths.push_back(static_cast<int>(p.bytes.size()));
    formats.push_back(p.binary ? 1 : 0);
    types.push_back(p.binary ? kByteaOid : 0);
  }
  const QByteArray text = Numbered(sql);
  if (!PQsendQueryParams(conn_, text.constData(), static_cast<int>(params.size()), types.data(), texts.data(),
                         lengths.data(), formats.data(), 0)) {
    done_ = true;
    Fail(PQerrorMessage(conn_));
  }
  if (!PQsetSingleRowMode(conn_)) {
    Drain();
    Fail("no se pudo leer fila a fila");
  }
}

PostgresRows::~PostgresRows() {
  if (result_) PQclear(result_);
  if (done_) return;
  // Left early: the server stops sending, and what it sent is read and dropped.
  if (PGcancel* cancel = PQgetCancel(conn_)) {
    char error[256];
    PQcancel(cancel, error, sizeof error);
    PQfreeCancel(cancel);
  }
  Drain();
}

void PostgresRows::Drain() {
  while (PGresult* r = PQgetResult(conn_)) PQclear(r);
  done_ = true;
}

bool PostgresRows::Next() {
  if (done_) return false;
  PGresult* r = PQgetResult(conn_);
  if (!r) {
    done_ = true;
    return false;
  }
  switch (PQresultStatus(r)) {
    case PGRES_SINGLE_TUPLE:
      if (result_) PQclear(result_);
      result_ = r;
      return true;
    case PGRES_TUPLES_OK:
    case PGRES_COMMAND_OK:
      // The end: its empty result still describes the columns.
      if (result_) PQclear(result_);
      result_ = r;
      Drain();
      return false;
    default: {
      const QByteArray message = PQresultErrorMessage(r);
      PQclear(r);
      Drain();
      Fail(message.constData());
    }
  }
}

int PostgresRows::Columns() const {
  return result_ ? PQnfields(result_) : 0;
}

QString PostgresRows::Name(int column) const {
  return QString::fromUtf8(PQfname(result_, column));
}

unsigned PostgresRows::TypeOid(int column) const {
  return PQftype(result_, column);
}

bool PostgresRows::IsNull(int column) const {
  return PQgetisnull(result_, 0, column) != 0;
}

const char* PostgresRows::Text(int column) const {
  return PQgetvalue(result_, 0, column);
}

int PostgresRows::Length(int column) const {
  return PQgetlength(result_, 0, column);
}

}  // namespace brivel::appserver
