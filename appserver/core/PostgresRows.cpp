/*
 * Sends one parameterised statement through libpq and gives out its rows singly, each Next
 * replacing the result that the accessors read. The constructor has to switch on single-row mode
 * before anything is fetched. Once the statement is under way, its normal end, a server error and
 * an early destruction all read the connection until libpq returns null, because libpq accepts no
 * new command before that. done_ records that nothing is left to read.
 */
#include "appserver/core/PostgresRows.h"

#include <libpq-fe.h>

#include <QSqlDriver>

#include "appserver/core/PostgresParams.h"
#include "rtl/Exceptions.h"

namespace brivel::appserver {

namespace {

[[noreturn]] void Fail(const char* message) {
  throw rtl::EDatabaseError(
      QStringLiteral("Error en la consulta: %1").arg(QString::fromUtf8(message).trimmed()));
}

}  // namespace

pg_conn* PostgresRows::Handle(const QSqlDatabase& db) {
  if (!db.driver()) return nullptr;
  const QVariant handle = db.driver()->handle();
  // Qt names the handle's type after libpq's struct.
  if (!handle.isValid() || qstrcmp(handle.typeName(), "pg_conn*") != 0) return nullptr;
  return *static_cast<pg_conn* const*>(handle.constData());
}

PostgresRows::PostgresRows(pg_conn* conn, const QString& sql, const std::vector<QVariant>& values)
    : conn_(conn) {
  const PostgresParams params(values);
  const QByteArray text = PostgresParams::Numbered(sql);
  // The final 0 asks for results in text form, which EncodePostgresText expects.
  if (!PQsendQueryParams(conn_, text.constData(), params.Count(), params.Types(), params.Values(),
                         params.Lengths(), params.Formats(), 0)) {
    done_ = true;
    Fail(PQerrorMessage(conn_));
  }
  // libpq takes this only between the send and the first PQgetResult. A constructor that throws
  // gets no destructor call, so the connection is drained here.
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
      // The previous row is freed only now: pointers from Text stay valid until the next call of
      // Next.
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
      // The message belongs to the result, so it is copied before PQclear. Draining before the
      // throw leaves the connection ready for another statement.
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
