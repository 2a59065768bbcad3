/*
 * Runs one SQL statement directly on the SQLite handle that a QtSql connection holds, and turns
 * its rows into wire values. The order is: construct, bind the parameters, then Step and read the
 * columns of each row before the next Step. A column can be read into a wire::Value, or a range of
 * columns written straight into a packet while a RowGuard lives. Values whose stored form does not
 * suit the field type fall back from the packet path to Read, and from there to ReadValue. The
 * connection keeps ownership of the handle, so the statement must end before the connection
 * closes.
 */
#include "appserver/core/SqliteStatement.h"

#include <sqlite3.h>

#include <QSqlDriver>
#include <cstdint>

#include "appserver/core/SqlValues.h"
#include "rtl/Exceptions.h"
#include "wire/brivel.pb.h"

namespace brivel::appserver {

SqliteStatement::SqliteStatement(QSqlDatabase& db, const QString& sql) {
  const QVariant handle = db.driver()->handle();
  // The driver hands out its handle as a QVariant holding a pointer; the type name is checked
  // because the cast below reads the variant's memory as a sqlite3*.
  if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0) {
    throw rtl::EDatabaseError(QStringLiteral("La conexión no es de SQLite"));
  }
  db_ = *static_cast<sqlite3* const*>(handle.constData());
  const QByteArray text = sql.toUtf8();
  // If this fails SQLite leaves stmt_ null, so nothing leaks although the destructor does not run
  // when a constructor throws.
  if (sqlite3_prepare_v2(db_, text.constData(), static_cast<int>(text.size()), &stmt_, nullptr) !=
      SQLITE_OK) {
    Fail("Error en la consulta");
  }
}

SqliteStatement::~SqliteStatement() {
  sqlite3_finalize(stmt_);
}

// The message is that of the connection's latest failed call, so call this before using the
// connection for anything else.
void SqliteStatement::Fail(const char* what) const {
  throw rtl::EDatabaseError(
      QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromUtf8(sqlite3_errmsg(db_))));
}

// Bind every parameter before the first Step: there is no reset here, and SQLite refuses to bind a
// statement that is already running. Parameters left unbound are NULL.
void SqliteStatement::Bind(int index, const QVariant& value) {
  // SQLite numbers parameters from 1, callers from 0.
  const int i = index + 1;
  int rc = SQLITE_OK;
  if (!value.isValid() || value.isNull()) {
    rc = sqlite3_bind_null(stmt_, i);
  } else {
    switch (value.metaType().id()) {
      case QMetaType::Bool:
      case QMetaType::Int:
      case QMetaType::UInt:
      case QMetaType::LongLong:
      case QMetaType::ULongLong:
        rc = sqlite3_bind_int64(stmt_, i, value.toLongLong());
        break;
      case QMetaType::Double:
        rc = sqlite3_bind_double(stmt_, i, value.toDouble());
        break;
      case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        // SQLITE_TRANSIENT makes SQLite copy the bytes during the call; the local array is gone by
        // the time the statement runs. The text below needs the same.
        rc = sqlite3_bind_blob64(stmt_, i, bytes.constData(), static_cast<sqlite3_uint64>(bytes.size()),
                                 SQLITE_TRANSIENT);
        break;
      }
      // Other types go in as Qt's text for them. A QDateTime would get a "T" between date and time
      // instead of the stored form's space, so ToBindValue must have run first.
      default: {
        const QByteArray text = value.toString().toUtf8();
        rc = sqlite3_bind_text64(stmt_, i, text.constData(), static_cast<sqlite3_uint64>(text.size()),
                                 SQLITE_TRANSIENT, SQLITE_UTF8);
        break;
      }
    }
  }
  if (rc != SQLITE_OK) Fail("Error al asignar un parámetro");
}

bool SqliteStatement::Step() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  Fail("Error en la consulta");
}

int SqliteStatement::ColumnCount() const {
  return sqlite3_column_count(stmt_);
}

QString SqliteStatement::ColumnName(int column) const {
  return QString::fromUtf8(sqlite3_column_name(stmt_, column));
}

// Judges the current row only, so another row of the same column may give another type. 2147483647
// gives FT_INTEGER and 2147483648 FT_LARGEINT; NULL falls to the default, FT_STRING.
wire::FieldType SqliteStatement::RuntimeType(int column) const {
  switch (sqlite3_column_type(stmt_, column)) {
    case SQLITE_INTEGER: {
      // As PostgreSQL types a literal: integer when it fits 32 bits, else bigint.
      const sqlite3_int64 v = sqlite3_column_int64(stmt_, column);
      return v >= INT32_MIN && v <= INT32_MAX ? wire::FT_INTEGER : wire::FT_LARGEINT;
    }
    case SQLITE_FLOAT:
      return wire::FT_FLOAT;
    case SQLITE_BLOB:
      return wire::FT_BLOB;
    default:
      return wire::FT_STRING;
  }
}

bool SqliteStatement::IsNull(int column) const {
  return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

QString SqliteStatement::Text(int column) const {
  // The text is fetched before its size, because fetching may convert the value to UTF-8 and the
  // size must be that of the result. A NULL gives a null pointer and size 0, hence a null QString.
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  return QString::fromUtf8(text, sqlite3_column_bytes(stmt_, column));
}

// sqlite3_column_value returns a value that SQLite does not protect against other threads, so the
// mutex must be held while it is read. The mutex is recursive, so SQLite calls made under the
// guard can take it again; when the connection has none it is null and both calls do nothing.
SqliteStatement::RowGuard::RowGuard(const SqliteStatement& statement)
    : mutex_(sqlite3_db_mutex(statement.db_)) {
  sqlite3_mutex_enter(mutex_);
}

SqliteStatement::RowGuard::~RowGuard() {
  sqlite3_mutex_leave(mutex_);
}

// Returns false only before anything has gone to `out`; otherwise EncodeGeneral would write the
// column a second time. Its cases mirror those of Read, so change both together or the two paths
// will give different values.
inline bool SqliteStatement::EncodeInPlace(int column, wire::FieldType type, wire::PacketEncoder& out) const {
  // One call finds the value; reading it in place then costs no further checks of the statement.
  sqlite3_value* value = sqlite3_column_value(stmt_, column);
  // The storage class is taken before any text is fetched, since a conversion to text can make
  // SQLite's type answer meaningless.
  const int storage = sqlite3_value_type(value);
  if (storage == SQLITE_NULL) {
    out.Null();
    return true;
  }
  switch (type) {
    case wire::FT_STRING:
    case wire::FT_WIDESTRING:
    case wire::FT_MEMO:
    case wire::FT_FIXEDCHAR: {
      const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(value));
      qsizetype size = sqlite3_value_bytes(value);
      if (!p) break;  // out of memory: the general way reports it
      // "AB" padded to four characters is sent with size 2; a text of spaces alone becomes empty,
      // not null.
      if (type == wire::FT_FIXEDCHAR)
        while (size > 0 && p[size - 1] == ' ') --size;
      out.Text(p, static_cast<size_t>(size));
      return true;
    }
    case wire::FT_SMALLINT:
    case wire::FT_INTEGER:
    case wire::FT_WORD:
    case wire::FT_LARGEINT:
      if (storage == SQLITE_INTEGER) {
        // Sent as stored, without a range check against the narrower integer types.
        out.Int(sqlite3_value_int64(value));
        return true;
      }
      break;
    case wire::FT_FLOAT:
    case wire::FT_CURRENCY:
      if (storage == SQLITE_INTEGER || storage == SQLITE_FLOAT) {
        out.Float(sqlite3_value_double(value));
        return true;
      }
      break;
    case wire::FT_DATE:
    case wire::FT_DATETIME:
      if (storage == SQLITE_TEXT) {
        const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(value));
        qint64 ms = 0;
        if (p && ParseCivilText(p, sqlite3_value_bytes(value), &ms)) {
          // For FT_DATE the time of day is dropped towards the earlier midnight, also below zero:
          // 90000000 becomes 86400000, and -1 becomes -86400000.
          out.DateTimeMs(DateOrDateTime(type, ms));
          return true;
        }
      }
      break;
    case wire::FT_BLOB: {
      const void* p = sqlite3_value_blob(value);
      out.Blob(p, static_cast<size_t>(sqlite3_value_bytes(value)));
      return true;
    }
    default:
      break;
  }
  return false;
}

void SqliteStatement::EncodeGeneral(int column, wire::FieldType type, wire::PacketEncoder& out) const {
  wire::Value general;
  Read(column, type, &general);
  out.Value(general);
}

void SqliteStatement::EncodeColumns(const wire::FieldType* types, int from, int to,
                                    wire::PacketEncoder& out) const {
  // `to` is excluded and `types` is indexed by the column itself, not from `from`: with 2 and 5,
  // columns 2, 3 and 4 use types[2] to types[4].
  for (int c = from; c < to; ++c)
    if (!EncodeInPlace(c, types[c], out)) EncodeGeneral(c, types[c], out);
}

void SqliteStatement::Read(int column, wire::FieldType type, wire::Value* out) const {
  const int storage = sqlite3_column_type(stmt_, column);
  if (storage == SQLITE_NULL) {
    out->set_is_null(true);
    return;
  }
  auto text = [&](qsizetype* size) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    *size = sqlite3_column_bytes(stmt_, column);
    return p;
  };
  switch (type) {
    case wire::FT_STRING:
    case wire::FT_WIDESTRING:
    case wire::FT_MEMO: {
      qsizetype size = 0;
      const char* p = text(&size);
      out->set_text_value(p, static_cast<size_t>(size));
      return;
    }
    case wire::FT_FIXEDCHAR: {
      qsizetype size = 0;
      const char* p = text(&size);
      while (size > 0 && p[size - 1] == ' ') --size;
      out->set_text_value(p, static_cast<size_t>(size));
      return;
    }
    case wire::FT_SMALLINT:
    case wire::FT_INTEGER:
    case wire::FT_WORD:
    case wire::FT_LARGEINT:
      if (storage == SQLITE_INTEGER) {
        out->set_int_value(sqlite3_column_int64(stmt_, column));
        return;
      }
      break;
    case wire::FT_FLOAT:
    case wire::FT_CURRENCY:
      if (storage == SQLITE_INTEGER || storage == SQLITE_FLOAT) {
        out->set_float_value(sqlite3_column_double(stmt_, column));
        return;
      }
      break;
    case wire::FT_DATE:
    case wire::FT_DATETIME:
      if (storage == SQLITE_TEXT) {
        qsizetype size = 0;
        const char* p = text(&size);
        qint64 ms = 0;
        if (ParseCivilText(p, size, &ms)) {
          out->set_datetime_ms(DateOrDateTime(type, ms));
          return;
        }
      }
      break;
    case wire::FT_BLOB: {
      const void* p = sqlite3_column_blob(stmt_, column);
      out->set_blob_value(p, static_cast<size_t>(sqlite3_column_bytes(stmt_, column)));
      return;
    }
    default:
      break;
  }
  // Anything stored in another form than the column declares goes the general way.
  QVariant v;
  switch (storage) {
    case SQLITE_INTEGER:
      v = static_cast<qlonglong>(sqlite3_column_int64(stmt_, column));
      break;
    case SQLITE_FLOAT:
      v = sqlite3_column_double(stmt_, column);
      break;
    case SQLITE_BLOB:
      v = QByteArray(static_cast<const char*>(sqlite3_column_blob(stmt_, column)),
                     sqlite3_column_bytes(stmt_, column));
      break;
    // Only text gets here, as NULL returned at the top; it includes dates that ParseCivilText did
    // not accept.
    default:
      v = Text(column);
      break;
  }
  ReadValue(v, type, out);
}

}  // namespace brivel::appserver
