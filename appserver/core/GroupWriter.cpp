/*
 * Carries out a parsed group statement by turning it into a delta of keyed records and applying
 * that. Run first has ChooseRule settle the write rule and provider in the shared session context,
 * because both the reading of the keys and the delta take the provider from there. It then opens
 * the transaction, collects the keys of the matching rows under read rights, builds one record per
 * key and hands them to the DeltaApplier. Any exception after Begin ends the transaction with
 * End(false) and goes on to the caller.
 */
#include "appserver/core/GroupWriter.h"

#include <QSqlError>
#include <QSqlQuery>

#include "appserver/core/DeltaApplier.h"
#include "appserver/core/EngineGuard.h"
#include "appserver/core/Providers.h"
#include "appserver/core/RecordReader.h"
#include "rtl/Exceptions.h"
#include "wire/Conversions.h"
#include "wire/PacketDecoder.h"

namespace brivel::appserver {

namespace {

QString Verb(const GroupStatement& statement) {
  return statement.remove ? QStringLiteral("eliminar") : QStringLiteral("modificar");
}

}  // namespace

int GroupWriter::Run(const GroupStatement& statement, const QVariant& time, std::optional<int> shown) {
  if (statement.UsesTime() && !time.isValid()) {
    throw rtl::EDatabaseError(
        QStringLiteral("Falta el valor del parámetro %1").arg(QLatin1String(GroupStatement::kTimeParameter)));
  }
  // Comes before Begin, so a refusal by rule or permission leaves no transaction to undo.
  ChooseRule(statement);
  DeltaApplier applier(context_);
  applier.Begin();
  try {
    std::vector<wire::Row> keys = MatchingKeys(statement, time);
    const int count = static_cast<int>(keys.size());
    // Rows the user did not see (added or changed since the screen was read) are not touched.
    if (shown && *shown != count) {
      throw rtl::EDatabaseError(
          QStringLiteral("La operación en grupo alcanzaría %1 registros, pero la pantalla muestra %2; no se "
                         "cambió nada. Consulte de nuevo y repita la operación.")
              .arg(count)
              .arg(*shown));
    }
    // With no matching rows nothing is applied, yet the transaction still ends normally and the
    // result is 0.
    if (count > 0) {
      const wire::ApplyReply reply =
          applier.ApplyRecords(Delta(statement, time, keys), *statement.table, true);
      // Errors come back inside the reply, not as exceptions; throwing the first one is what leads
      // to End(false) and keeps a partly applied group from being committed.
      if (reply.error_count() > 0)
        throw rtl::EDatabaseError(QString::fromStdString(reply.errors(0).message()));
    }
    applier.End(true);
    return count;
  } catch (...) {
    applier.End(false);
    throw;
  }
}

void GroupWriter::ChooseRule(const GroupStatement& statement) {
  const TableDef& table = *statement.table;
  QString provider;
  const WriteRule* rule = WritePolicy::Standard().GroupRule(table, providers_, &provider);
  // Only a session with every company may fall back on the server's rule when no group rule covers
  // the table.
  if (!rule && context_.scope.allCompanies) rule = &WritePolicy::Server();
  if (!rule || !(statement.remove ? rule->remove : rule->modify)) {
    throw rtl::EDatabaseError(
        QStringLiteral("Ninguna regla de escritura permite %1 en grupo registros de %2.")
            .arg(Verb(statement), table.name));
  }
  // The user's own permission counts only when the rule asks for it through letters.
  if (rule->letters && !(statement.remove ? context_.permissions.remove : context_.permissions.modify)) {
    throw rtl::EDatabaseError(QStringLiteral("El usuario %1 no tiene permiso para %2 registros")
                                  .arg(context_.scope.user, Verb(statement)));
  }
  // A DELETE has no assignments and passes straight through this loop.
  for (const GroupAssignment& a : statement.assignments) {
    if (!rule->Writes(table, a.column->name)) {
      throw rtl::EDatabaseError(
          QStringLiteral("La columna %1 no se puede modificar con esta operación.").arg(a.column->name));
    }
  }
  // Without a key, KeySelect would have an empty column list and the delta nothing to find its
  // rows by.
  if (table.primaryKey.isEmpty()) {
    throw rtl::EDatabaseError(
        QStringLiteral("La tabla %1 no tiene llave primaria: no admite operaciones en grupo.")
            .arg(table.name));
  }
  // Set only once every check has passed, so a refused statement leaves the context as it was.
  context_.rule = rule;
  context_.provider = provider;
}

std::vector<wire::Row> GroupWriter::MatchingKeys(const GroupStatement& statement, const QVariant& time) {
  wire::GetRecordsRequest request;
  request.set_provider(context_.provider.toStdString());
  request.set_command_text(statement.KeySelect().toStdString());
  // The time is bound only when the condition names it. In "SET A = :P_ACT_HORA WHERE B = 1" the
  // query has no such parameter, and Delta alone uses the value.
  if (statement.conditionUsesTime) {
    wire::Param* p = request.add_params();
    p->set_name(GroupStatement::kTimeParameter);
    p->set_type(wire::FT_DATETIME);
    *p->mutable_value() = wire::ToWire(time);
  }
  const int keyCount = static_cast<int>(statement.table->primaryKey.size());
  std::vector<wire::Row> keys;
  ReadOnly([&] {
    RecordReader(context_).Read(request, statement.table, [&](wire::PacketBytes packet) {
      wire::RecordPacket read = wire::ParsePacket(packet.View());
      for (wire::Row& row : *read.mutable_rows()) {
        // Delta takes these values by position as the key fields, so a row of another width would
        // put values in the wrong columns.
        if (row.values_size() != keyCount)
          throw rtl::EDatabaseError(
              QStringLiteral("La condición de la sentencia en grupo no elige registros."));
        keys.push_back(std::move(row));
      }
    });
  });
  return keys;
}

void GroupWriter::ReadOnly(const std::function<void()>& read) {
  if (context_.engine == Engine::Sqlite) {
    // The guard leaves read mode at the end of this block, also when read throws; the writes that
    // follow depend on that.
    const GuardMode reading(context_.guard, EngineGuard::Mode::Read);
    read();
    return;
  }
  // A read-only stretch inside the write's transaction: undoing the savepoint restores writing.
  auto exec = [&](const char* sql) {
    QSqlQuery q(context_.db);
    if (!q.exec(QString::fromLatin1(sql))) {
      throw rtl::EDatabaseError(
          QStringLiteral("No se pudo elegir los registros: %1").arg(q.lastError().databaseText()));
    }
  };
  exec("SAVEPOINT brivel_lectura");
  // Must follow the savepoint: a SET LOCAL made after it is reverted by rolling back to it, which
  // is how the transaction becomes writable again.
  exec("SET LOCAL transaction_read_only = on");
  read();
  // The keys are already in memory, so the rollback loses nothing. When read throws, these two
  // steps are skipped and Run ends the whole transaction.
  exec("ROLLBACK TO SAVEPOINT brivel_lectura");
  // ROLLBACK TO leaves the savepoint defined; this removes it.
  exec("RELEASE SAVEPOINT brivel_lectura");
}

// Lays the fields out with the key columns first, in primaryKey order, then each assigned column
// not already there. With keys K1 and K2 and an assignment to A, the fields are K1, K2, A and
// values holds index 2 with the new value. The rows in keys are emptied along the way.
wire::ApplyRequest GroupWriter::Delta(const GroupStatement& statement, const QVariant& time,
                                      std::vector<wire::Row>& keys) const {
  const TableDef& table = *statement.table;
  std::vector<const ColumnDef*> columns;
  for (const QString& key : table.primaryKey) columns.push_back(table.Column(key));
  // Each assignment's field and new value.
  std::vector<std::pair<int, wire::Value>> values;
  for (const GroupAssignment& a : statement.assignments) {
    auto at = std::find(columns.begin(), columns.end(), a.column);
    // An assigned key column reuses its field instead of getting a second one; insert returns the
    // new element's position, so the index taken below is valid in both cases.
    if (at == columns.end()) at = columns.insert(columns.end(), a.column);
    try {
      values.emplace_back(static_cast<int>(at - columns.begin()),
                          wire::ToValue(a.parameter.isEmpty() ? a.literal : time, a.column->FieldType()));
    } catch (const rtl::EConvertError& e) {
      throw rtl::EDatabaseError(
          QStringLiteral("El valor de la columna %1 no es válido: %2").arg(a.column->name, e.Message()));
    }
  }
  wire::ApplyRequest delta;
  delta.set_provider(context_.provider.toStdString());
  delta.set_max_errors(0);
  for (const ColumnDef* c : columns) {
    wire::FieldDef* f = delta.add_fields();
    f->set_name(c->name.toStdString());
    f->set_type(c->FieldType());
    f->set_size(c->FieldSize());
    f->set_key(table.primaryKey.contains(c->name));
  }
  for (std::size_t i = 0; i < keys.size(); ++i) {
    wire::DeltaRecord* record = delta.add_records();
    record->set_record_id(static_cast<qint64>(i) + 1);
    record->set_kind(statement.remove ? wire::UK_DELETE : wire::UK_MODIFY);
    if (!statement.remove) {
      // Only the keys are known: the other fields' old values stay out of the row's condition.
      *record->mutable_new_values() = keys[i].values();
      // The key row covers only the first fields; nulls fill the rest so that each index in values
      // exists. Two keys and three columns add one null.
      for (std::size_t c = keys[i].values_size(); c < columns.size(); ++c)
        record->add_new_values()->set_is_null(true);
      for (std::size_t c = 0; c < columns.size(); ++c) record->add_changed(false);
      for (const auto& [field, value] : values) {
        *record->mutable_new_values(field) = value;
        // Only flagged fields count as assigned, which tells a column set to NULL from one merely
        // padded with null.
        record->set_changed(field, true);
      }
    }
    // Swapping empties keys[i], so it has to come after the new values were copied from it and its
    // size was used for the padding.
    record->mutable_old_values()->Swap(keys[i].mutable_values());
  }
  return delta;
}

}  // namespace brivel::appserver
