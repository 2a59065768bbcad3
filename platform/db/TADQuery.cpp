/*
 * Reads a result set whole into a local row store and hands it to the base dataset, then turns
 * each posted or deleted row into one parameterised statement on the same named connection. The
 * column definitions built while opening steer the writing: their read-only and key flags decide
 * which columns are set and which ones find the row. KeyCondition and its callers share one bind
 * list, so values must be added in the order of their markers. Driver errors end in DatabaseError.
 */
#include "platform/db/TADQuery.h"

#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlIndex>
#include <QSqlQuery>
#include <QSqlRecord>

#include "rtl/Exceptions.h"

using brivel::db::RowRef;

namespace {

// Civil date-times reach the driver as local ones, the form whose text it has always written; a
// time the local clocks skip goes as that same text.
QVariant DriverValue(const QVariant& value) {
  if (value.typeId() != QMetaType::QDateTime) return value;
  const QDateTime civil = value.toDateTime();
  // Just the date and time parts are kept; whatever zone or offset the value carried is dropped,
  // not converted.
  const QDateTime local(civil.date(), civil.time());
  // Where the clocks jump from 02:00 to 03:00, a local 02:30 that Qt reports as invalid is sent as
  // text ending in T02:30:00.000.
  return local.isValid() ? QVariant(local)
                         : QVariant(civil.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")));
}

// Signed and unsigned integers of a width share one field type, and a metatype not listed here is
// handled as a string.
TFieldType TypeOf(const QSqlField& f) {
  switch (f.metaType().id()) {
    case QMetaType::Short:
      return TFieldType::ftSmallint;
    case QMetaType::Int:
    case QMetaType::UInt:
      return TFieldType::ftInteger;
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
      return TFieldType::ftLargeint;
    case QMetaType::Double:
    case QMetaType::Float:
      return TFieldType::ftFloat;
    case QMetaType::Bool:
      return TFieldType::ftBoolean;
    case QMetaType::QDate:
      return TFieldType::ftDate;
    case QMetaType::QTime:
      return TFieldType::ftTime;
    case QMetaType::QDateTime:
      return TFieldType::ftDateTime;
    case QMetaType::QByteArray:
      return TFieldType::ftBlob;
    default:
      return TFieldType::ftString;
  }
}

}  // namespace

TADQuery::TADQuery(QObject* owner) : TDataSet(owner) {
  // New SQL text closes the dataset and rebuilds the parameters from that text, so SQL has to be
  // set before parameter values are given.
  sql_.OnChange = [this] {
    Close();
    params_.ParseSQL(sql_.Text());
  };
}

void TADQuery::SetConnectionName(const QString& name) {
  if (name == connectionName_) return;
  Close();
  connectionName_ = name;
}

QSqlDatabase TADQuery::Connection() const {
  // With its default arguments database() also tries to open a closed connection, so the check
  // below fails for an unknown name or after that attempt failed.
  QSqlDatabase db = QSqlDatabase::database(
      connectionName_.isEmpty() ? QString(QSqlDatabase::defaultConnection) : connectionName_);
  if (!db.isValid() || !db.isOpen())
    DatabaseError(QStringLiteral("La conexión '%1' no está abierta").arg(connectionName_));
  return db;
}

// Binds are positional: the value at index i belongs to the i-th "?" in the text. The affected
// count is left in rowsAffected_, which the update and delete paths test right after the call.
void TADQuery::Run(const QString& sql, const QVariantList& binds) {
  QSqlQuery q(Connection());
  if (!q.prepare(sql)) DatabaseError(q.lastError().text());
  for (int i = 0; i < binds.size(); ++i) q.bindValue(i, DriverValue(binds[i]));
  if (!q.exec()) DatabaseError(q.lastError().text());
  // Qt gives -1 when the driver cannot tell the count, which is why callers compare with 0
  // exactly.
  rowsAffected_ = q.numRowsAffected();
}

void TADQuery::ExecSQL() {
  CheckBrowseMode();
  QSqlQuery q(Connection());
  if (!q.prepare(sql_.Text())) DatabaseError(q.lastError().text());
  // Parameter names are held without the colon, which QtSql expects as part of a named
  // placeholder.
  for (const auto& p : params_) q.bindValue(QStringLiteral(":") + p->Name(), DriverValue(p->Value()));
  if (!q.exec()) DatabaseError(q.lastError().text());
  rowsAffected_ = q.numRowsAffected();
}

void TADQuery::InternalOpen() {
  QSqlQuery q(Connection());
  // Must be set before the query runs. The rows are read once from first to last and copied, so
  // the driver need not cache them for moving back.
  q.setForwardOnly(true);
  if (!q.prepare(sql_.Text())) DatabaseError(q.lastError().text());
  for (const auto& p : params_) q.bindValue(QStringLiteral(":") + p->Name(), DriverValue(p->Value()));
  if (!q.exec()) DatabaseError(q.lastError().text());
  const QSqlRecord record = q.record();
  std::vector<TFieldDef> defs;
  for (int i = 0; i < record.count(); ++i) {
    const QSqlField f = record.field(i);
    // Qt reports an unknown length as -1, which becomes 0. The last flag, IsKey, stays false until
    // the primary index is looked up below.
    TFieldDef d{f.name(),       TypeOf(f), std::max(0, f.length()), f.requiredStatus() == QSqlField::Required,
                f.isReadOnly(), false};
    // Size has a meaning here for strings alone; the length a driver reports for other types is
    // dropped.
    if (d.DataType != TFieldType::ftString) d.Size = 0;
    defs.push_back(d);
  }
  brivel::db::RowStore rows;
  std::vector<TFieldType> types;
  for (const TFieldDef& d : defs) types.push_back(d.DataType);
  rows.Reset(types);
  std::vector<QVariant> values(defs.size());
  while (q.next()) {
    for (int c = 0; c < record.count(); ++c) {
      const QVariant v = q.value(c);
      // A driver may return a typed null, such as a null integer; every null is stored as the same
      // empty QVariant.
      if (v.isNull() || !v.isValid()) {
        values[c] = QVariant();
        continue;
      }
      values[c] = v;
    }
    rows.Append(rows.Store(values));
  }
  const QString table = TableName();
  if (!table.isEmpty()) {
    // Key columns are matched by result name, so ID selected under the alias CODE is not marked. A
    // table without a primary key gives an empty index and leaves every flag false, which
    // KeyCondition takes as a sign to compare all usable columns.
    const QSqlIndex key = Connection().primaryIndex(table);
    for (TFieldDef& d : defs)
      if (key.contains(d.Name)) d.IsKey = true;
  }
  // The dataset's definitions are replaced here, after every read that can raise, so a failed
  // query does not leave them half built.
  FieldDefs() = std::move(defs);
  ReplaceRows(std::move(rows));
}

QString TADQuery::TableName() const {
  if (!UpdateTableName.trimmed().isEmpty()) return UpdateTableName.trimmed();
  // "select * from ventas.clientes c" gives "ventas.clientes". A sole FROM followed by a quoted
  // name does not match, so such a query needs UpdateTableName to be writable.
  static const QRegularExpression from(QStringLiteral("\\bFROM\\s+([A-Za-z_][A-Za-z0-9_.]*)"),
                                       QRegularExpression::CaseInsensitiveOption);
  const auto m = from.match(sql_.Text());
  return m.hasMatch() ? m.captured(1) : QString();
}

bool TADQuery::CanModify() const {
  return TDataSet::CanModify() && !TableName().isEmpty();
}

// Builds the WHERE text for one row and appends its values to binds, after whatever the caller has
// already put there. With a key on ID and a fetched value of 7, the result is the escaped ID
// followed by " = ?", and 7 is appended.
QString TADQuery::KeyCondition(RowRef row, QVariantList& binds) const {
  const QSqlDriver* driver = Connection().driver();
  bool anyKey = false;
  for (const TFieldDef& d : FieldDefs()) anyKey = anyKey || d.IsKey;
  QStringList terms;
  const auto& defs = FieldDefs();
  for (int c = 0; c < static_cast<int>(defs.size()); ++c) {
    if (anyKey && !defs[c].IsKey) continue;
    // Large columns are left out of the comparison even when they are all that changed.
    if (defs[c].DataType == TFieldType::ftBlob || defs[c].DataType == TFieldType::ftMemo) continue;
    const QString name = driver->escapeIdentifier(defs[c].Name, QSqlDriver::FieldName);
    const QVariant v = Layout().Value(row, c);
    if (v.isNull()) {
      // In SQL "= NULL" matches no row, so a null needs its own test and adds no bind.
      terms << name + QStringLiteral(" IS NULL");
    } else {
      terms << name + QStringLiteral(" = ?");
      binds << v;
    }
  }
  return terms.join(QStringLiteral(" AND "));
}

void TADQuery::InternalPost(TUpdateKind kind, std::size_t, std::uint32_t, RowRef oldRow, RowRef newRow) {
  const QSqlDriver* driver = Connection().driver();
  const QString table = driver->escapeIdentifier(TableName(), QSqlDriver::TableName);
  const auto& defs = FieldDefs();
  QStringList names;
  QVariantList binds;
  for (int c = 0; c < static_cast<int>(defs.size()); ++c) {
    if (defs[c].ReadOnly) continue;
    const QVariant v = Layout().Value(newRow, c);
    if (kind == TUpdateKind::ukModify) {
      const QVariant old = Layout().Value(oldRow, c);
      // The null flags are compared too, so going from null to a value that compares equal to it
      // still counts as a change.
      if (old == v && old.isNull() == v.isNull()) continue;
    }
    names << driver->escapeIdentifier(defs[c].Name, QSqlDriver::FieldName);
    binds << v;
  }
  // An edit that changed no writable column sends nothing.
  if (names.isEmpty()) return;
  if (kind == TUpdateKind::ukInsert) {
    QStringList marks(names.size(), QStringLiteral("?"));
    // The arg call with several arguments fills all markers in one pass, so a "%2" inside a name
    // is not replaced in turn.
    Run(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, names.join(u','), marks.join(u',')),
        binds);
    return;
  }
  // The join puts " = ?, " between names and the suffix completes the last one: A and B give "A =
  // ?, B = ?".
  const QString set = names.join(QStringLiteral(" = ?, ")) + QStringLiteral(" = ?");
  // Must follow the loop that collects the new values, because the SET markers come before the
  // WHERE markers. The old row is used so that an edited key still finds the record under its
  // former value.
  const QString where = KeyCondition(oldRow, binds);
  Run(QStringLiteral("UPDATE %1 SET %2 WHERE %3").arg(table, set, where), binds);
  // No row matched the fetched values: the key is gone or, for a table without one, some compared
  // column has changed since the fetch.
  if (rowsAffected_ == 0)
    DatabaseError(QStringLiteral("El registro fue modificado o borrado por otro usuario"));
}

void TADQuery::InternalDelete(std::size_t, std::uint32_t, RowRef row) {
  const QString table = Connection().driver()->escapeIdentifier(TableName(), QSqlDriver::TableName);
  QVariantList binds;
  const QString where = KeyCondition(row, binds);
  Run(QStringLiteral("DELETE FROM %1 WHERE %2").arg(table, where), binds);
  if (rowsAffected_ == 0)
    DatabaseError(QStringLiteral("El registro fue modificado o borrado por otro usuario"));
}
