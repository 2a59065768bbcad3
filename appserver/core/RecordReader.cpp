/*
 * Runs a client's SELECT and streams the result as encoded packets. Read prepares the statement
 * within the session's scope and picks one of three readers: SQLite directly, libpq row by row, or
 * QtSql. All three follow one path: bind, run, describe the columns, then encode each row into a
 * PacketWriter, which cuts packets and enforces the result limit. Describe decides types and
 * rights from the parsed statement and the catalog, falling back on the driver's types. Owner-only
 * secrets are opened on the way out for the session's user alone.
 */
#include "appserver/core/RecordReader.h"

#include <libpq-fe.h>

#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>
#include <QSqlResult>

#include "appserver/core/PostgresRows.h"
#include "appserver/core/PostgresValues.h"
#include "appserver/core/SqlValues.h"
#include "appserver/core/SqliteStatement.h"
#include "rtl/Exceptions.h"

namespace brivel::appserver {

namespace {

// Used when the client gives no positive row count.
constexpr int kDefaultPacketRows = 2000;
// A packet is sent once it holds this many bytes, whatever row count the client asked for, so a
// read of wide rows keeps a few packets in memory, not the client's row count of them.
constexpr std::size_t kPacketBytes = 2 << 20;
// The size declared for a string column when neither the statement nor the catalog gives one.
constexpr int kUnknownTextSize = 255;

// What the parsed statement says about one result column. item is null for a column that came from
// a star; table and column can be null for an expression.
struct Expected {
  const TableDef* table = nullptr;
  const ColumnDef* column = nullptr;
  const SelectColumn* item = nullptr;
};

// Lists the columns the database should return, in order. A bare star over two tables of 3 and 4
// columns gives 7 entries, the first table's first; a star qualified by a table gives only that
// table's columns.
std::vector<Expected> ExpandColumns(const PreparedStatement& statement) {
  std::vector<Expected> out;
  for (const SelectColumn& item : statement.columns) {
    if (item.star) {
      std::vector<const TableDef*> tables = statement.tables;
      if (item.table) tables = {item.table};
      for (const TableDef* t : tables) {
        for (const ColumnDef& c : t->columns) out.push_back({t, &c, nullptr});
      }
    } else {
      out.push_back({item.table, item.column, &item});
    }
  }
  return out;
}

// Expects the type name in upper case. Names not listed, such as NUMERIC or DECIMAL, become
// floats.
wire::FieldType CastFieldType(const QString& type) {
  if (type == "VARCHAR" || type == "CHAR" || type == "CHARACTER" || type == "NVARCHAR")
    return wire::FT_STRING;
  if (type == "TEXT") return wire::FT_MEMO;
  if (type == "SMALLINT") return wire::FT_SMALLINT;
  if (type == "INTEGER" || type == "INT") return wire::FT_INTEGER;
  if (type == "BIGINT") return wire::FT_LARGEINT;
  if (type == "DATE") return wire::FT_DATE;
  if (type == "TIMESTAMP") return wire::FT_DATETIME;
  if (type == "BLOB" || type == "BYTEA") return wire::FT_BLOB;
  return wire::FT_FLOAT;
}

wire::FieldType RuntimeType(const QSqlField& field) {
  switch (field.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
      return wire::FT_INTEGER;
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
      return wire::FT_LARGEINT;
    case QMetaType::Double:
      return wire::FT_FLOAT;
    case QMetaType::QDate:
      return wire::FT_DATE;
    case QMetaType::QDateTime:
      return wire::FT_DATETIME;
    case QMetaType::QByteArray:
      return wire::FT_BLOB;
    default:
      return wire::FT_STRING;
  }
}

// SQLite cuts values at its length limit itself; PostgreSQL makes values of any size, so each
// row's values are checked as the row arrives, by their length in the driver's row (libpq's
// single-row result), before any is converted.
[[noreturn]] void ValueTooLarge(qint64 maxBytes) {
  // The shift by 20 turns bytes into MiB for the message: 16777216 bytes read as 16.
  throw rtl::EDatabaseError(
      QStringLiteral("Un valor del resultado supera el tamaño máximo de %1 MiB; restrinja la consulta.")
          .arg(maxBytes >> 20));
}

// False when the driver's row is not at hand: the values are then checked once converted.
bool CheckRowSizes(const QSqlQuery& query, int columns, qint64 maxBytes) {
  const QVariant handle = query.result()->handle();
  // The driver names the type after libpq's struct.
  if (!handle.isValid() || qstrcmp(handle.typeName(), "pg_result*") != 0) return false;
  const PGresult* row = *static_cast<PGresult* const*>(handle.constData());
  // A null result has no lengths to offer, so the check falls to the converted values.
  if (!row) return false;
  // Forward-only reads come one row per result; otherwise the result holds them all.
  const int at = PQntuples(row) == 1 ? 0 : query.at();
  for (int c = 0; c < columns; ++c) {
    // libpq reports length 0 for a null, so nulls pass.
    if (PQgetlength(row, at, c) > maxBytes) ValueTooLarge(maxBytes);
  }
  return true;
}

// Looks at the string or byte array in place through constData, with no copy of what may be a very
// large value. Other types do not grow with their content and count as 0.
void CheckValueSize(const QVariant& value, qint64 maxBytes) {
  qint64 size = 0;
  if (value.metaType().id() == QMetaType::QString)
    size = static_cast<const QString*>(value.constData())->size();
  if (value.metaType().id() == QMetaType::QByteArray)
    size = static_cast<const QByteArray*>(value.constData())->size();
  if (size > maxBytes) ValueTooLarge(maxBytes);
}

void FromColumn(const ColumnDef& column, wire::FieldDef& def) {
  def.set_type(column.FieldType());
  def.set_size(column.FieldSize());
}

}  // namespace

// Produces one value per placeholder, in the order of the statement's bindings. A binding without
// a parameter name carries its value from the preparation; a named one takes the client's
// parameter.
void RecordReader::BindValues(const PreparedStatement& statement,
                              const google::protobuf::RepeatedPtrField<wire::Param>& params, Engine engine,
                              std::vector<QVariant>& out) {
  out.clear();
  for (const Binding& binding : statement.bindings) {
    if (binding.param.isEmpty()) {
      out.push_back(binding.value);
      continue;
    }
    const wire::Param* found = nullptr;
    for (const wire::Param& p : params) {
      // The search does not stop at a match, so of two parameters with the same name the last one
      // wins. Case is ignored.
      if (QString::fromStdString(p.name()).compare(binding.param, Qt::CaseInsensitive) == 0) found = &p;
    }
    if (!found)
      throw rtl::EDatabaseError(QStringLiteral("No se encontró el parámetro %1").arg(binding.param));
    out.push_back(ToBindValue(found->value(), found->type(), engine));
  }
}

// addBindValue is positional, so the order from BindValues must be kept.
void RecordReader::Bind(QSqlQuery& query, const PreparedStatement& statement,
                        const google::protobuf::RepeatedPtrField<wire::Param>& params, Engine engine) {
  std::vector<QVariant> values;
  BindValues(statement, params, engine, values);
  for (const QVariant& v : values) query.addBindValue(v);
}

// Builds one definition per result column and, in step with it, an entry in origins: the table of
// a plain column, null for anything computed. Later code indexes both by column number, so each
// branch must push exactly one origin.
std::vector<wire::FieldDef> RecordReader::Describe(const QStringList& names,
                                                   const std::vector<wire::FieldType>& runtime,
                                                   const PreparedStatement& statement,
                                                   const TableDef* mainTable,
                                                   std::vector<const TableDef*>* origins) {
  std::vector<Expected> expected = ExpandColumns(statement);
  // Pairing by position is trusted only when the counts agree. If the table has 6 columns and the
  // catalog knows 5, a star returns 6 names against 5 entries, and one extra column would shift
  // all that follow, so names are matched instead.
  const bool paired = expected.size() == static_cast<size_t>(names.size());
  std::vector<wire::FieldDef> defs;
  origins->clear();
  for (int i = 0; i < names.size(); ++i) {
    wire::FieldDef def;
    const QString name = names[i].toUpper();
    def.set_name(name.toStdString());
    Expected e;
    if (paired) {
      e = expected[i];
    } else {
      // The first table of the statement with a column of that name wins; without a match, the
      // entry stays empty and the runtime type is used.
      for (const TableDef* t : statement.tables) {
        if (const ColumnDef* c = t->Column(name)) {
          e = {t, c, nullptr};
          break;
        }
      }
    }
    const SelectColumn* item = e.item;
    // A column from a star has no item and is plain by nature; a listed one is plain only when the
    // parser marked it so.
    const bool plain = e.column && (!item || item->plainColumn);
    if (plain) {
      FromColumn(*e.column, def);
      const bool inMain = e.table == mainTable;
      const Protection protection = e.table->ProtectionOf(e.column->name);
      // Deltas go to the main table alone, so a joined table's columns are read-only, as are
      // hidden ones.
      def.set_read_only(!inMain || protection == Protection::Hidden);
      // A protected column is not marked required, even where the catalog says it is not null.
      def.set_required(inMain && e.column->notNull && protection == Protection::None);
      def.set_key(inMain && e.table->primaryKey.contains(e.column->name));
      origins->push_back(e.table);
    } else if (item && !item->castType.isEmpty()) {
      def.set_type(CastFieldType(item->castType));
      if (def.type() == wire::FT_STRING) {
        // CAST(X AS VARCHAR(40)) gives 40. Without a size, the width of the underlying column is
        // used, and failing that 255.
        int size = item->castSize;
        if (size <= 0 && item->column) size = item->column->size;
        def.set_size(size > 0 ? size : kUnknownTextSize);
      }
      def.set_read_only(true);
      origins->push_back(nullptr);
    } else if (item && !item->aggregate.isEmpty() &&
               (item->aggregate == "COUNT" || item->aggregate == "SUM" || item->aggregate == "AVG" ||
                item->aggregate == "TOTAL")) {
      // These aggregates have a type of their own whatever the column: COUNT of a text column is
      // still an integer. Others, such as MAX, keep the column's type in the next branch.
      def.set_type(item->aggregate == "COUNT" ? wire::FT_INTEGER : wire::FT_FLOAT);
      def.set_read_only(true);
      origins->push_back(nullptr);
    } else if (e.column) {
      FromColumn(*e.column, def);  // MAX(COL), UPPER(COL), ...
      def.set_read_only(true);
      origins->push_back(nullptr);
    } else {
      // The only use of the driver's type: an expression with no cast, no known aggregate and no
      // catalog column.
      def.set_type(runtime.at(i));
      if (def.type() == wire::FT_STRING) def.set_size(kUnknownTextSize);
      def.set_read_only(true);
      origins->push_back(nullptr);
    }
    defs.push_back(std::move(def));
  }
  return defs;
}

// Returns false and leaves the value alone when the column is not an owner-only secret. Otherwise
// the value ends up either opened with the scope's user or null, never still sealed.
bool RecordReader::OpenSecret(const TableDef* origin, const wire::FieldDef& def, wire::Value* value) const {
  if (!origin || origin->ProtectionOf(QString::fromStdString(def.name())) != Protection::OwnerSecret)
    return false;
  if (value->kind_case() == wire::Value::kTextValue) {
    try {
      value->set_text_value(
          context_.secrets->Open(QString::fromStdString(value->text_value()), context_.scope.user)
              .toStdString());
      // A secret that does not open for this user falls through to null below instead of failing
      // the read, so one such row does not cost the client the whole result.
      return true;
    } catch (const rtl::Exception&) {
    }
  }
  value->set_is_null(true);
  return true;
}

void RecordReader::Read(const wire::GetRecordsRequest& request, const TableDef* mainTable,
                        const PacketSink& onPacket) {
  // Every reader gets this prepared statement, never the client's raw text, so the scope applies
  // whichever one is chosen.
  const PreparedStatement statement =
      PrepareSelect(QString::fromStdString(request.command_text()), *context_.catalog, context_.scope);
  if (context_.logStatement) {
    // Only the names of the client's parameters are logged, not their values; bindings made during
    // preparation have no name and are left out.
    QStringList names;
    for (const Binding& b : statement.bindings) {
      if (!b.param.isEmpty()) names << b.param;
    }
    context_.logStatement(statement.sql, names);
  }
  // The engine decides first. On PostgreSQL, the libpq reader is used unless driverReads is set or
  // the connection gives no libpq handle; QtSql takes the rest.
  if (context_.engine == Engine::Sqlite) {
    ReadSqlite(statement, request, mainTable, onPacket);
  } else if (!context_.driverReads && PostgresRows::Handle(context_.db)) {
    ReadPostgres(statement, request, mainTable, onPacket);
  } else {
    ReadQt(statement, request, mainTable, onPacket);
  }
}

namespace {

// Fills packets of at most `packetRows` rows or about kPacketBytes bytes; the first carries the
// field definitions. Values are encoded as they are read, and each packet's bytes go to the
// consumer, which may keep them while the next packet is filled. The result limit counts every
// row as it is read, so a refused read never holds more than the limit. A paged call skips the
// rows of earlier calls and, at the limit, ends with a packet marked `more` instead of failing.
class PacketWriter {
 public:
  PacketWriter(const std::vector<wire::FieldDef>& defs, const wire::GetRecordsRequest& request,
               const RecordReader::PacketSink& onPacket, qint64 maxBytes)
      : packetRows_(
            static_cast<size_t>(request.packet_rows() > 0 ? request.packet_rows() : kDefaultPacketRows)),
        onPacket_(onPacket),
        maxBytes_(maxBytes),
        paged_(request.paged()),
        skip_(request.paged() ? request.skip_rows() : 0) {
    // Written before any row, so the first packet carries the definitions even when the result is
    // empty.
    for (const wire::FieldDef& d : defs) out_.Field(d);
  }
  // True while the row at hand was sent by an earlier call: the caller steps past it.
  bool Skip() {
    // Skipped rows are neither encoded nor counted towards the limit. With skip_rows at 500, the
    // first 500 calls return true and row 501 is the first one sent.
    if (skip_ <= 0) return false;
    --skip_;
    return true;
  }
  wire::PacketEncoder& NewRow() {
    out_.BeginRow();
    return out_;
  }
  // False when the call ends here (paged, at the limit): the caller stops reading.
  bool RowDone() {
    // The row is finished before it is measured, because its size is known only then; one that
    // goes over is dropped again whole.
    out_.EndRow();
    if (OverLimit()) {
      // A page needs at least one row to make progress: if the very first row of the call is
      // already over the limit, a later call would meet it again, so this fails even when paged.
      if (!paged_ || rowsSent_ + out_.Rows() <= 1) TooLarge();
      out_.DropRow();
      // With a limit of 5 MiB and 4 MiB sent, a row that brings the open packet to 1.2 MiB is
      // dropped. The rows before it go out in a packet marked as having more, and a later call
      // starts from the dropped row by skipping those already sent.
      out_.More();
      Flush();
      return false;
    }
    // Whichever bound is reached first closes the packet, so it can exceed kPacketBytes by at most
    // the last row.
    if (out_.Rows() >= packetRows_ || out_.Size() >= kPacketBytes) Flush();
    return true;
  }
  void Finish() {
    // An empty result still sends one packet, as the client needs the field definitions. When the
    // last row has just filled a packet, nothing is left and no empty one follows.
    if (out_.Rows() > 0 || !sent_) Flush();
  }

 private:
  bool OverLimit() const {
    // Counts the packets already handed over plus the one being filled. A limit of 0 or less means
    // none.
    return maxBytes_ > 0 && sentBytes_ + static_cast<qint64>(out_.Size()) > maxBytes_;
  }
  [[noreturn]] void TooLarge() const {
    throw rtl::EDatabaseError(
        QStringLiteral("El resultado supera el máximo de %1 MiB por llamada; restrinja la consulta.")
            .arg(maxBytes_ >> 20));
  }
  void Flush() {
    // Size and row count are taken before Take hands the packet's bytes away.
    sentBytes_ += static_cast<qint64>(out_.Size());
    rowsSent_ += out_.Rows();
    onPacket_(out_.Take());
    sent_ = true;
  }

  size_t packetRows_;
  // Held by reference: the consumer passed to Read has to outlive the writer, which it does as the
  // writer is local to a reader.
  const RecordReader::PacketSink& onPacket_;
  qint64 maxBytes_;
  bool paged_;
  qint64 skip_;
  qint64 sentBytes_ = 0;
  size_t rowsSent_ = 0;
  wire::PacketEncoder out_;
  bool sent_ = false;
};

// The origin table of each column that holds an owner-only secret, else nullptr.
std::vector<const TableDef*> SecretColumns(const std::vector<wire::FieldDef>& defs,
                                           const std::vector<const TableDef*>& origins) {
  // One entry per column, so the readers can test a column by index for each row instead of
  // looking its protection up by name.
  std::vector<const TableDef*> secrets(defs.size(), nullptr);
  for (size_t i = 0; i < defs.size(); ++i) {
    if (origins[i] &&
        origins[i]->ProtectionOf(QString::fromStdString(defs[i].name())) == Protection::OwnerSecret) {
      secrets[i] = origins[i];
    }
  }
  return secrets;
}

// A result's field definitions, their types, and the origin of each owner-only secret.
struct ResultColumns {
  // The three vectors have the same length and order and are indexed by column number.
  std::vector<wire::FieldDef> defs;
  std::vector<wire::FieldType> types;
  std::vector<const TableDef*> secrets;
};

ResultColumns DescribeResult(const QStringList& names, const std::vector<wire::FieldType>& runtime,
                             const PreparedStatement& statement, const TableDef* mainTable) {
  ResultColumns out;
  std::vector<const TableDef*> origins;
  out.defs = RecordReader::Describe(names, runtime, statement, mainTable, &origins);
  out.secrets = SecretColumns(out.defs, origins);
  for (const wire::FieldDef& d : out.defs) out.types.push_back(d.type());
  return out;
}

}  // namespace

// Steps the statement directly, so that runs of plain columns can be encoded in one call instead
// of value by value.
void RecordReader::ReadSqlite(const PreparedStatement& statement, const wire::GetRecordsRequest& request,
                              const TableDef* mainTable, const PacketSink& onPacket) {
  SqliteStatement query(context_.db, statement.sql);
  std::vector<QVariant> binds;
  BindValues(statement, request.params(), context_.engine, binds);
  for (size_t i = 0; i < binds.size(); ++i) query.Bind(static_cast<int>(i), binds[i]);
  // The first step comes before the description because the runtime types are read from a row.
  // With no row, they default to strings, which matters only for columns nothing else describes.
  bool row = query.Step();
  QStringList names;
  std::vector<wire::FieldType> runtime;
  for (int c = 0; c < query.ColumnCount(); ++c) {
    names << query.ColumnName(c);
    runtime.push_back(row ? query.RuntimeType(c) : wire::FT_STRING);
  }
  const auto [defs, types, secrets] = DescribeResult(names, runtime, statement, mainTable);
  PacketWriter writer(defs, request, onPacket, context_.maxResultBytes);
  const int columns = static_cast<int>(defs.size());
  // Worked out once for all rows; it is empty for most tables' reads, which then encode each row
  // in a single call.
  std::vector<int> secretColumns;
  for (int c = 0; c < columns; ++c) {
    if (secrets[c]) secretColumns.push_back(c);
  }
  wire::Value secret;
  for (; row; row = query.Step()) {
    // Tested before NewRow, so a skipped row leaves no trace in the packet.
    if (writer.Skip()) continue;
    wire::PacketEncoder& out = writer.NewRow();
    {
      const SqliteStatement::RowGuard reading(query);
      // The plain columns between the owner-only secrets at once; each secret is opened.
      int from = 0;
      // With 6 columns and a secret at 2, this encodes columns 0 and 1, then the opened secret,
      // and the call after the loop encodes 3 to 5. The end index is exclusive, and the order of
      // the values must be that of the definitions.
      for (const int c : secretColumns) {
        query.EncodeColumns(types.data(), from, c, out);
        secret.Clear();
        query.Read(c, types[c], &secret);
        OpenSecret(secrets[c], defs[c], &secret);
        out.Value(secret);
        from = c + 1;
      }
      query.EncodeColumns(types.data(), from, columns, out);
    }
    // The call ended at the limit and its last packet is already out, so Finish must not run.
    if (!writer.RowDone()) return;
  }
  writer.Finish();
}

void RecordReader::ReadPostgres(const PreparedStatement& statement, const wire::GetRecordsRequest& request,
                                const TableDef* mainTable, const PacketSink& onPacket) {
  std::vector<QVariant> binds;
  BindValues(statement, request.params(), context_.engine, binds);
  PostgresRows rows(PostgresRows::Handle(context_.db), statement.sql, binds);
  // Needed before the columns are described, since there is no result until then. When no row
  // comes, the closing result still gives names and types.
  bool row = rows.Next();
  QStringList names;
  std::vector<wire::FieldType> runtime;
  std::vector<unsigned> oids;
  for (int c = 0; c < rows.Columns(); ++c) {
    names << rows.Name(c);
    oids.push_back(rows.TypeOid(c));
    runtime.push_back(PostgresRuntimeType(oids.back()));
  }
  const auto [defs, types, secrets] = DescribeResult(names, runtime, statement, mainTable);
  PacketWriter writer(defs, request, onPacket, context_.maxResultBytes);
  const int columns = static_cast<int>(defs.size());
  const qint64 maxValue = context_.maxValueBytes;
  wire::Value secret;
  for (; row; row = rows.Next()) {
    if (writer.Skip()) continue;
    if (maxValue > 0) {
      for (int c = 0; c < columns; ++c) {
        // Runs over the whole row before NewRow, so an oversized value is refused before any part
        // of its row is encoded.
        if (rows.Length(c) > maxValue) ValueTooLarge(maxValue);
      }
    }
    wire::PacketEncoder& out = writer.NewRow();
    for (int c = 0; c < columns; ++c) {
      // Nulls are settled first: libpq returns an empty text for them, which would otherwise be
      // sent as a value.
      if (rows.IsNull(c)) {
        out.Null();
      } else if (secrets[c]) {
        secret.Clear();
        // The sealed text is copied with its explicit length into a reusable message, where
        // OpenSecret replaces it with the opened text or null.
        secret.set_text_value(rows.Text(c), static_cast<size_t>(rows.Length(c)));
        OpenSecret(secrets[c], defs[c], &secret);
        out.Value(secret);
      } else {
        EncodePostgresText(rows.Text(c), rows.Length(c), oids[c], types[c], out);
      }
    }
    // Leaving here destroys the row reader, which cancels the statement, so the server does not go
    // on producing rows nobody will read.
    if (!writer.RowDone()) return;
  }
  writer.Finish();
}

void RecordReader::ReadQt(const PreparedStatement& statement, const wire::GetRecordsRequest& request,
                          const TableDef* mainTable, const PacketSink& onPacket) {
  QSqlQuery query(context_.db);
  // Set before the query runs, so the driver does not keep rows already passed and memory stays
  // bounded on long results.
  query.setForwardOnly(true);
  if (!query.prepare(statement.sql)) {
    throw rtl::EDatabaseError(
        QStringLiteral("Error en la consulta: %1").arg(query.lastError().databaseText()));
  }
  Bind(query, statement, request.params(), context_.engine);
  if (!query.exec()) {
    throw rtl::EDatabaseError(
        QStringLiteral("Error en la consulta: %1").arg(query.lastError().databaseText()));
  }
  // The record describes the columns right after execution, even when the result has no rows.
  const QSqlRecord record = query.record();
  QStringList names;
  std::vector<wire::FieldType> runtime;
  for (int c = 0; c < record.count(); ++c) {
    names << record.fieldName(c);
    runtime.push_back(RuntimeType(record.field(c)));
  }
  const auto [defs, types, secrets] = DescribeResult(names, runtime, statement, mainTable);
  PacketWriter writer(defs, request, onPacket, context_.maxResultBytes);
  const int columns = static_cast<int>(defs.size());
  wire::Value value;
  const qint64 maxValue = context_.maxValueBytes;
  while (query.next()) {
    if (writer.Skip()) continue;
    // With a limit set, the lengths in the driver's own row are checked before any conversion; if
    // that row is not reachable, each value is checked after it is read.
    const bool checked = maxValue <= 0 || CheckRowSizes(query, columns, maxValue);
    wire::PacketEncoder& out = writer.NewRow();
    for (int c = 0; c < columns; ++c) {
      value.Clear();
      const QVariant read = query.value(c);
      if (!checked) CheckValueSize(read, maxValue);
      ReadValue(read, types[c], &value);
      if (secrets[c]) OpenSecret(secrets[c], defs[c], &value);
      out.Value(value);
    }
    if (!writer.RowDone()) return;
  }
  // next() returns false both at the end and on an error in mid-read. Without this test, a broken
  // read would be sent as a complete, shorter result.
  if (query.lastError().isValid()) {
    throw rtl::EDatabaseError(
        QStringLiteral("Error en la consulta: %1").arg(query.lastError().databaseText()));
  }
  writer.Finish();
}

}  // namespace brivel::appserver
