/*
 * Prepares one write statement and runs it repeatedly, by one of two routes fixed in Prepare. On
 * SQLite stmt_ is set and Run goes to RunSqlite, which binds, steps and resets the raw handle. On
 * the other engine stmt_ stays null and query_ does the work. Both routes leave the row count in
 * affected_ and report failure as false plus a reason. A failed run leaves affected_ at its
 * earlier value, so read it only after a successful one.
 */
#include "appserver/core/WriteStatement.h"

#include <sqlite3.h>

#include <QDateTime>
#include <QSqlDriver>
#include <QSqlError>
#include <QUuid>

namespace brivel::appserver {

namespace {

// The values the QtSql drivers store as NULL.
bool DriverNull(const QVariant& v) {
  // In Qt 6 a QVariant holding a null QString is not itself null, so the contained value has to be
  // asked too. QString() is stored as NULL, while QString("") is stored as an empty text.
  if (!v.isValid() || v.isNull()) return true;
  switch (v.metaType().id()) {
    case QMetaType::QString:
      return static_cast<const QString*>(v.constData())->isNull();
    case QMetaType::QByteArray:
      return static_cast<const QByteArray*>(v.constData())->isNull();
    case QMetaType::QDateTime:
      return static_cast<const QDateTime*>(v.constData())->isNull();
    case QMetaType::QDate:
      return static_cast<const QDate*>(v.constData())->isNull();
    case QMetaType::QTime:
      return static_cast<const QTime*>(v.constData())->isNull();
    case QMetaType::QUuid:
      return static_cast<const QUuid*>(v.constData())->isNull();
    default:
      return false;
  }
}

// SQLite wants the length in bytes, not characters: a text of 3 UTF-16 units passes 6. `lifetime`
// is SQLITE_STATIC when the caller's string outlives the step, SQLITE_TRANSIENT when SQLite must
// copy it.
int BindText(sqlite3_stmt* stmt, int index, const QString& text, void (*lifetime)(void*)) {
  return sqlite3_bind_text16(stmt, index, text.unicode(), static_cast<int>(text.size() * sizeof(QChar)),
                             lifetime);
}

bool OnlySpace(const char* text) {
  for (; text && *text; ++text) {
    if (!QChar::isSpace(static_cast<uchar>(*text))) return false;
  }
  return true;
}

}  // namespace

std::unique_ptr<WriteStatement> WriteStatement::Prepare(QSqlDatabase& db, Engine engine, const QString& sql,
                                                        QString* reason) {
  std::unique_ptr<WriteStatement> s(new WriteStatement);
  if (engine != Engine::Sqlite) {
    s->query_ = std::make_unique<QSqlQuery>(db);
    if (!s->query_->prepare(sql)) {
      *reason = s->query_->lastError().databaseText();
      return nullptr;
    }
    return s;
  }
  const QVariant handle = db.driver()->handle();
  // The raw pointer is taken only when the driver's handle really is an sqlite3*; casting another
  // driver's handle would read unrelated memory.
  if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0) {
    *reason = QStringLiteral("La conexión no es de SQLite");
    return nullptr;
  }
  s->db_ = *static_cast<sqlite3* const*>(handle.constData());
  const QByteArray text = sql.toUtf8();
  const char* tail = nullptr;
  // The persistent flag tells SQLite that the statement will be kept and reused. `tail` is left
  // pointing at whatever follows the first statement.
  if (sqlite3_prepare_v3(s->db_, text.constData(), static_cast<int>(text.size()), SQLITE_PREPARE_PERSISTENT,
                         &s->stmt_, &tail) != SQLITE_OK) {
    *reason = QString::fromUtf8(sqlite3_errmsg(s->db_));
    return nullptr;
  }
  // An empty text prepares successfully but yields no statement, so stmt_ is checked as well. Only
  // white space may follow: "DELETE ...; " passes, while a second statement or a trailing comment
  // is refused. The early return still finalizes stmt_ through the destructor.
  if (!s->stmt_ || !OnlySpace(tail)) {
    *reason = QStringLiteral("Unable to execute multiple statements at a time");
    return nullptr;
  }
  return s;
}

WriteStatement::~WriteStatement() {
  // Finalizing a null pointer does nothing, which covers the QSqlQuery route and a failed Prepare.
  sqlite3_finalize(stmt_);
}

bool WriteStatement::Run(const std::vector<QVariant>& values, QString* reason) {
  if (stmt_) return RunSqlite(values, reason);
  for (std::size_t i = 0; i < values.size(); ++i) query_->bindValue(static_cast<int>(i), values[i]);
  if (!query_->exec()) {
    *reason = query_->lastError().databaseText();
    return false;
  }
  affected_ = query_->numRowsAffected();
  return true;
}

bool WriteStatement::RunSqlite(const std::vector<QVariant>& values, QString* reason) {
  // SQLite would treat a parameter left unbound as NULL without complaint, so a wrong count is
  // stopped before anything is bound.
  if (static_cast<int>(values.size()) != sqlite3_bind_parameter_count(stmt_)) {
    *reason = QStringLiteral("Parameter count mismatch");
    return false;
  }
  int rc = SQLITE_OK;
  // SQLite numbers parameters from 1, so values[0] goes to parameter 1. The first failed bind ends
  // the loop and skips the step.
  for (std::size_t i = 0; i < values.size() && rc == SQLITE_OK; ++i)
    rc = BindSqlite(static_cast<int>(i) + 1, values[i]);
  if (rc == SQLITE_OK) rc = sqlite3_step(stmt_);
  // SQLITE_ROW also counts as success, as a write with a RETURNING clause gives rows.
  const bool ok = rc == SQLITE_DONE || rc == SQLITE_ROW;
  if (ok) {
    affected_ = sqlite3_changes64(db_);
  } else {
    *reason = QString::fromUtf8(sqlite3_errmsg(db_));
  }
  // The values bound in place belong to the caller: none stays bound past this run.
  sqlite3_reset(stmt_);
  // A reset makes the statement ready to run again but keeps its bindings, hence the separate
  // clear.
  sqlite3_clear_bindings(stmt_);
  return ok;
}

// The QtSql SQLite driver's binding, so that a value is stored exactly as through a QSqlQuery.
int WriteStatement::BindSqlite(int index, const QVariant& value) {
  if (DriverNull(value)) return sqlite3_bind_null(stmt_, index);
  switch (value.metaType().id()) {
    case QMetaType::QByteArray: {
      const auto* bytes = static_cast<const QByteArray*>(value.constData());
      // Bound without a copy: the bytes live in the caller's vector, which outlasts the step in
      // RunSqlite.
      return sqlite3_bind_blob(stmt_, index, bytes->constData(), static_cast<int>(bytes->size()),
                               SQLITE_STATIC);
    }
    case QMetaType::Int:
    case QMetaType::Bool:
      return sqlite3_bind_int(stmt_, index, value.toInt());
    case QMetaType::Double:
      return sqlite3_bind_double(stmt_, index, value.toDouble());
    // An unsigned 32-bit value can exceed a signed int, 3000000000 for example, so it takes the
    // 64-bit bind.
    case QMetaType::UInt:
    case QMetaType::LongLong:
      return sqlite3_bind_int64(stmt_, index, value.toLongLong());
    case QMetaType::QDateTime:
      // The formatted string is a temporary that dies on return, so SQLite has to take its own
      // copy.
      return BindText(stmt_, index, value.toDateTime().toString(Qt::ISODateWithMs), SQLITE_TRANSIENT);
    case QMetaType::QTime:
      return BindText(stmt_, index, value.toTime().toString(u"hh:mm:ss.zzz"), SQLITE_TRANSIENT);
    case QMetaType::QString:
      return BindText(stmt_, index, *static_cast<const QString*>(value.constData()), SQLITE_STATIC);
    default:
      return BindText(stmt_, index, value.toString(), SQLITE_TRANSIENT);
  }
}

}  // namespace brivel::appserver
