#include "appserver/core/DeltaApplier.h"

#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>

#include "appserver/core/EngineGuard.h"
#include "appserver/core/NoteRules.h"
#include "appserver/core/PostgresPipeline.h"
#include "appserver/core/PostgresRows.h"
#include "appserver/core/SqlValues.h"
#include "rtl/Exceptions.h"
#include "wire/Conversions.h"

namespace brivel::appserver {

namespace {

// Raised inside one record; reported as that record's error.
struct RecordRefused {
  QString message;
  int code;
};

bool IsNull(const wire::Value& v) {
  return v.kind_case() == wire::Value::kIsNull || v.kind_case() == wire::Value::KIND_NOT_SET;
}

bool SameValue(const wire::Value& a, const wire::Value& b) {
  return a.SerializeAsString() == b.SerializeAsString();
}

bool Comparable(const ColumnDef& c) {
  return c.kind != ColumnKind::Blob;
}

// The rule's kind and the session's letters for one record.
void CheckKind(const wire::DeltaRecord& record, const WriteRule& rule, const Permissions& letters,
               const QString& provider, const TableDef& table, const QString& user) {
  QString verb;
  bool ruleAllows = false;
  bool lettersAllow = true;
  switch (record.kind()) {
    case wire::UK_INSERT:
      verb = QStringLiteral("agregar");
      ruleAllows = rule.insert;
      lettersAllow = letters.insert;
      break;
    case wire::UK_MODIFY:
      verb = QStringLiteral("modificar");
      ruleAllows = rule.modify;
      lettersAllow = letters.modify;
      break;
    case wire::UK_DELETE:
      verb = QStringLiteral("eliminar");
      ruleAllows = rule.remove;
      lettersAllow = letters.remove;
      break;
    default:
      return;
  }
  if (!ruleAllows) {
    throw RecordRefused{
        QStringLiteral("El proveedor %1 no puede %2 registros de %3").arg(provider, verb, table.name),
        kRefused};
  }
  if (rule.letters && !lettersAllow) {
    throw RecordRefused{QStringLiteral("El usuario %1 no tiene permiso para %2 registros").arg(user, verb),
                        kRefused};
  }
}

}  // namespace

void DeltaApplier::Exec(const QString& sql) {
  QSqlQuery q(context_.db);
  if (!q.exec(sql))
    throw rtl::EDatabaseError(QStringLiteral("Error al aplicar los cambios: %1")
                                  .arg(EngineGuard::StorageFailure(q.lastError().text())));
}

std::vector<DeltaApplier::Mapped> DeltaApplier::MapFields(const wire::ApplyRequest& request,
                                                          const TableDef& table) const {
  std::vector<Mapped> mapped;
  QSet<QString> names;
  for (int i = 0; i < request.fields_size(); ++i) {
    const wire::FieldDef& f = request.fields(i);
    // One copy of a field would be checked and the other stored.
    const QString name = QString::fromStdString(f.name()).trimmed().toUpper();
    if (names.contains(name))
      throw rtl::EDatabaseError(QStringLiteral("El campo %1 viene repetido en los cambios").arg(name));
    names.insert(name);
    const ColumnDef* column = table.Column(QString::fromStdString(f.name()));
    if (!column || f.read_only()) continue;
    const Protection protection = table.ProtectionOf(column->name);
    if (protection == Protection::Hidden && column->name == QLatin1String("PAS_USUA")) continue;
    mapped.push_back({i, column, table.primaryKey.contains(column->name), protection, column->FieldType(),
                      context_.rule->Writes(table, column->name)});
  }
  return mapped;
}

DeltaApplier::Plan DeltaApplier::MakePlan(const wire::ApplyRequest& request, const TableDef& table) const {
  Plan plan;
  plan.table = &table;
  plan.mapped = MapFields(request, table);
  for (std::size_t i = 0; i < plan.mapped.size(); ++i) {
    if (plan.mapped[i].column->name == QLatin1String("COD_EMPR")) plan.company = static_cast<int>(i);
  }
  plan.keyComplete = KeyComplete(table, plan.mapped);
  plan.target = context_.guard ? context_.guard->MainName(table.name) : table.name;
  if (table.CompanyScoped() && !context_.scope.allCompanies) {
    QStringList codes;
    for (int c : context_.scope.companies) codes << QString::number(c);
    plan.scopeCondition =
        codes.isEmpty() ? QStringLiteral("1 = 0") : QStringLiteral("COD_EMPR IN (%1)").arg(codes.join(", "));
  }
  return plan;
}

bool DeltaApplier::KeyComplete(const TableDef& table, const std::vector<Mapped>& mapped) {
  if (table.primaryKey.isEmpty()) return false;
  for (const QString& key : table.primaryKey) {
    bool found = false;
    for (const Mapped& m : mapped) found |= m.column->name == key;
    if (!found) return false;
  }
  return true;
}

void DeltaApplier::CheckCompany(const QVariant& company) const {
  if (context_.scope.allCompanies) return;
  if (!company.isValid() || company.isNull()) return;  // NOT NULL refuses it
  if (!context_.scope.companies.contains(company.toInt())) {
    throw RecordRefused{QStringLiteral("La empresa %1 no está autorizada para el usuario %2")
                            .arg(company.toString(), context_.scope.user),
                        kRefused};
  }
}

void DeltaApplier::CheckRowOwner(const wire::DeltaRecord& record, const TableDef& table,
                                 const std::vector<Mapped>& mapped) const {
  if (table.name != QLatin1String("GN_USUAR") || context_.scope.allCompanies) return;
  for (const Mapped& m : mapped) {
    if (m.column->name != QLatin1String("COD_USUA")) continue;
    const auto& values = record.kind() == wire::UK_INSERT ? record.new_values() : record.old_values();
    if (m.field < values.size() &&
        QString::fromStdString(values[m.field].text_value())
                .trimmed()
                .compare(context_.scope.user, Qt::CaseInsensitive) == 0 &&
        record.kind() == wire::UK_MODIFY) {
      return;
    }
  }
  throw RecordRefused{QStringLiteral("Solo puede modificar los datos de su propio usuario"), kRefused};
}

void DeltaApplier::CheckNoteAuthor(const wire::DeltaRecord& record, const TableDef& table,
                                   const std::vector<Mapped>& mapped) const {
  if (!NoteRules::Governs(table.name) || context_.scope.allCompanies) return;
  // The row as read (modify, delete) and as it would be written (insert, modify).
  NoteRules::Row before;
  NoteRules::Row after;
  before.present = record.kind() != wire::UK_INSERT;
  after.present = record.kind() != wire::UK_DELETE;
  for (const Mapped& m : mapped) {
    const QString& name = m.column->name;
    QVariant NoteRules::Row::*slot = name == QLatin1String("FOR_NOTA")   ? &NoteRules::Row::forNota
                                     : name == QLatin1String("RMT_NOTA") ? &NoteRules::Row::rmtNota
                                     : name == QLatin1String("USU_NOTA") ? &NoteRules::Row::author
                                                                         : nullptr;
    if (!slot) continue;
    QVariant old;
    if (m.field < record.old_values_size())
      old = ToBindValue(record.old_values(m.field), m.type, context_.engine);
    before.*slot = old;
    // Written when new (insert), flagged as changed, or sent without flags.
    const bool written =
        m.field < record.new_values_size() &&
        (record.kind() == wire::UK_INSERT || m.field >= record.changed_size() || record.changed(m.field));
    after.*slot = written ? ToBindValue(record.new_values(m.field), m.type, context_.engine) : old;
  }
  const QString refusal =
      NoteRules(context_.db, context_.scope.user).Refusal(table.name, record.kind(), before, after);
  if (!refusal.isEmpty()) throw RecordRefused{refusal, kRefused};
}

void DeltaApplier::CheckAuditRow(const wire::DeltaRecord& record, const TableDef& table,
                                 const std::vector<Mapped>& mapped) const {
  if (record.kind() != wire::UK_INSERT) {
    throw RecordRefused{
        QStringLiteral("El registro de auditoría %1 solo admite registros nuevos").arg(table.name), kRefused};
  }
  if (context_.scope.allCompanies) return;
  for (const Mapped& m : mapped) {
    if (m.column->name != QLatin1String("LOG_USUA") || m.field >= record.new_values_size()) continue;
    const QString user = QString::fromStdString(record.new_values(m.field).text_value()).trimmed();
    if (user.compare(context_.scope.user, Qt::CaseInsensitive) == 0) return;
  }
  throw RecordRefused{QStringLiteral("El registro de auditoría debe llevar el usuario de la sesión (%1)")
                          .arg(context_.scope.user),
                      kRefused};
}

void DeltaApplier::AddPart(char role, std::size_t mappedIndex) {
  shape_ += role;
  shape_ += static_cast<char>(mappedIndex & 0xff);
  shape_ += static_cast<char>(mappedIndex >> 8);
}

void DeltaApplier::AddKeyCondition(const wire::DeltaRecord& record, const Plan& plan, bool withChanged) {
  const std::size_t before = shape_.size();
  for (std::size_t i = 0; i < plan.mapped.size(); ++i) {
    const Mapped& m = plan.mapped[i];
    if (m.field >= record.old_values_size()) continue;
    const bool changed = withChanged && m.field < record.changed_size() && record.changed(m.field);
    const bool use = plan.keyComplete ? (m.key || changed) : true;
    if (!use || !Comparable(*m.column) || m.protection != Protection::None) continue;
    const wire::Value& old = record.old_values(m.field);
    if (IsNull(old)) {
      AddPart('N', i);
    } else {
      AddPart('=', i);
      binds_.push_back(ToBindValue(old, m.type, context_.engine));
    }
  }
  if (shape_.size() == before)
    throw RecordRefused{QStringLiteral("El registro no trae los valores de su llave"), kRefused};
}

QString DeltaApplier::FormText(const Plan& plan) const {
  QStringList columns;
  QStringList marks;
  QStringList conditions;
  for (std::size_t at = 1; at + 3 <= shape_.size(); at += 3) {
    const std::size_t index = static_cast<uchar>(shape_[at + 1]) | static_cast<uchar>(shape_[at + 2]) << 8;
    const QString& name = plan.mapped[index].column->name;
    switch (shape_[at]) {
      case 'V':
        columns << name;
        marks << QStringLiteral("?");
        break;
      case 'S':
        columns << name + QStringLiteral(" = ?");
        break;
      case 'N':
        conditions << name + QStringLiteral(" IS NULL");
        break;
      default:
        conditions << name + QStringLiteral(" = ?");
        break;
    }
  }
  if (!plan.scopeCondition.isEmpty()) conditions << plan.scopeCondition;
  const QString where = conditions.join(QStringLiteral(" AND "));
  switch (static_cast<wire::UpdateKind>(shape_[0])) {
    case wire::UK_INSERT:
      return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
          .arg(plan.target, columns.join(", "), marks.join(", "));
    case wire::UK_MODIFY:
      return QStringLiteral("UPDATE %1 SET %2 WHERE ").arg(plan.target, columns.join(", ")) + where;
    default:
      return QStringLiteral("DELETE FROM %1 WHERE ").arg(plan.target) + where;
  }
}

DeltaApplier::Form& DeltaApplier::CurrentText(const Plan& plan) {
  auto it = forms_.find(shape_);
  if (it == forms_.end()) it = forms_.emplace(shape_, Form{FormText(plan), nullptr}).first;
  if (context_.logStatement) context_.logStatement(it->second.sql, {});
  return it->second;
}

DeltaApplier::Form& DeltaApplier::CurrentForm(const Plan& plan) {
  Form& form = CurrentText(plan);
  if (!form.statement) {
    QString reason;
    form.statement = WriteStatement::Prepare(context_.db, context_.engine, form.sql, &reason);
    if (!form.statement)
      throw RecordRefused{context_.guard ? context_.guard->Explain(reason) : reason, kDatabaseFailure};
  }
  return form;
}

bool DeltaApplier::CurrentValues(const wire::DeltaRecord& record, const TableDef& table,
                                 const std::vector<Mapped>& mapped, int fieldCount, wire::Row* out) {
  QVariantList binds;
  QStringList keys;
  for (const QString& key : table.primaryKey) {
    for (const Mapped& m : mapped) {
      if (m.column->name != key || m.field >= record.old_values_size()) continue;
      keys << QStringLiteral("%1 = ?").arg(key);
      binds << ToBindValue(record.old_values(m.field), m.column->FieldType(), context_.engine);
    }
  }
  if (keys.isEmpty() || keys.size() != table.primaryKey.size()) return false;
  QStringList columns;
  for (const Mapped& m : mapped) {
    columns << (m.protection == Protection::None ? m.column->name : QStringLiteral("NULL"));
  }
  QSqlQuery q(context_.db);
  q.prepare(
      QStringLiteral("SELECT %1 FROM %2 WHERE %3").arg(columns.join(", "), table.name, keys.join(" AND ")));
  for (const QVariant& b : binds) q.addBindValue(b);
  if (!q.exec() || !q.next()) return false;
  // A value for every mapped field, also when the delta sent fewer old values than fields.
  int width = fieldCount;
  for (const Mapped& m : mapped) width = std::max(width, m.field + 1);
  for (int i = 0; i < width; ++i) out->add_values()->set_is_null(true);
  for (size_t i = 0; i < mapped.size(); ++i) {
    ReadValue(q.value(static_cast<int>(i)), mapped[i].column->FieldType(),
              out->mutable_values(mapped[i].field));
  }
  return true;
}

bool DeltaApplier::BuildRecord(const wire::DeltaRecord& record, const Plan& plan) {
  const TableDef& table = *plan.table;
  const std::vector<Mapped>& mapped = plan.mapped;
  auto valueOf = [&](const google::protobuf::RepeatedPtrField<wire::Value>& values, const Mapped& m) {
    return m.field < values.size() ? ToBindValue(values[m.field], m.type, context_.engine) : QVariant();
  };
  CheckKind(record, *context_.rule, context_.permissions, context_.provider, table, context_.scope.user);
  CheckRowOwner(record, table, mapped);
  CheckNoteAuthor(record, table, mapped);
  if (table.AppendOnly()) CheckAuditRow(record, table, mapped);
  auto refuseColumn = [&](const Mapped& m) {
    throw RecordRefused{QStringLiteral("La columna %1 no se puede modificar").arg(m.column->name), kRefused};
  };
  binds_.clear();
  shape_.assign(1, static_cast<char>(record.kind()));
  switch (record.kind()) {
    case wire::UK_INSERT: {
      if (plan.company >= 0) CheckCompany(valueOf(record.new_values(), mapped[plan.company]));
      for (std::size_t i = 0; i < mapped.size(); ++i) {
        const Mapped& m = mapped[i];
        if (m.field >= record.new_values_size() || IsNull(record.new_values(m.field))) continue;
        if (!m.writable) refuseColumn(m);
        QVariant v = valueOf(record.new_values(), m);
        if (m.protection == Protection::OwnerSecret)
          v = context_.secrets->Seal(v.toString(), context_.scope.user);
        AddPart('V', i);
        binds_.push_back(std::move(v));
      }
      if (binds_.empty()) throw RecordRefused{QStringLiteral("El registro nuevo no tiene valores"), kRefused};
      break;
    }
    case wire::UK_MODIFY: {
      for (std::size_t i = 0; i < mapped.size(); ++i) {
        const Mapped& m = mapped[i];
        if (m.field >= record.new_values_size()) continue;
        bool changed = m.field < record.changed_size()
                           ? record.changed(m.field)
                           : (m.field >= record.old_values_size() ||
                              !SameValue(record.old_values(m.field), record.new_values(m.field)));
        if (!changed) continue;
        if (!m.writable) refuseColumn(m);
        QVariant v = valueOf(record.new_values(), m);
        if (m.protection == Protection::OwnerSecret && !v.isNull()) {
          v = context_.secrets->Seal(v.toString(), context_.scope.user);
        }
        if (static_cast<int>(i) == plan.company) CheckCompany(v);
        AddPart('S', i);
        binds_.push_back(std::move(v));
      }
      if (binds_.empty()) return false;
      AddKeyCondition(record, plan, true);
      break;
    }
    case wire::UK_DELETE:
      AddKeyCondition(record, plan, false);
      break;
    default:
      throw RecordRefused{QStringLiteral("Tipo de cambio desconocido"), kRefused};
  }
  return true;
}

void DeltaApplier::ApplyRecord(const wire::DeltaRecord& record, const Plan& plan, wire::ApplyError& error) {
  if (!BuildRecord(record, plan)) return;
  WriteStatement& statement = *CurrentForm(plan).statement;
  QString reason;
  if (!statement.Run(binds_, &reason)) throw RecordRefused{WriteFailure(reason), kDatabaseFailure};
  CheckAffected(record, plan, statement.RowsAffected(), error);
}

QString DeltaApplier::WriteFailure(const QString& reason) const {
  return QStringLiteral("No se pudo aplicar el cambio: %1")
      .arg(context_.guard ? context_.guard->Explain(reason) : reason);
}

void DeltaApplier::CheckAffected(const wire::DeltaRecord& record, const Plan& plan, qint64 affected,
                                 wire::ApplyError& error) {
  const TableDef& table = *plan.table;
  const std::vector<Mapped>& mapped = plan.mapped;
  if (record.kind() != wire::UK_INSERT) {
    if (affected == 0) {
      error.set_has_current(
          CurrentValues(record, table, mapped, record.old_values_size(), error.mutable_current_values()));
      throw RecordRefused{QStringLiteral("El registro fue modificado o eliminado por otro usuario"),
                          kConflict};
    }
    if (affected > 1) throw RecordRefused{QStringLiteral("El cambio afecta más de un registro"), kRefused};
  }
}

void DeltaApplier::AddError(const wire::DeltaRecord& record, const QString& message, int code,
                            wire::ApplyError& error, wire::ApplyReply& reply) {
  error.set_record_id(record.record_id());
  error.set_kind(record.kind());
  error.set_message(message.toStdString());
  error.set_error_code(code);
  *reply.add_errors() = error;
}

void DeltaApplier::ApplyPipelined(const wire::ApplyRequest& request, const Plan& plan, pg_conn* conn,
                                  wire::ApplyReply& reply) {
  // Records per round trip: their replies stay well within the socket's buffers, so the server
  // never waits on a reader that is still sending.
  constexpr int kBatch = 256;
  const QString savepoint = QStringLiteral("SAVEPOINT brivel_record");
  const QString release = QStringLiteral("RELEASE SAVEPOINT brivel_record");
  const auto& records = request.records();
  int next = 0;
  while (next < records.size()) {
    // Each record of the batch: refused before it was sent, or the index of its write.
    struct Entry {
      int record;
      int write = -1;
      QString refusal;
      int code = 0;
    };
    std::vector<Entry> entries;
    std::vector<PostgresPipeline::Outcome> outcomes;
    {
      PostgresPipeline pipeline(conn);
      int sent = 0;
      for (int at = next; at < records.size() && sent < kBatch; ++at) {
        Entry entry;
        entry.record = at;
        try {
          if (BuildRecord(records[at], plan)) {
            const QString& sql = CurrentText(plan).sql;
            pipeline.Send(savepoint, {});
            pipeline.Send(sql, binds_);
            pipeline.Send(release, {});
            entry.write = 3 * sent++ + 1;
          }
        } catch (const RecordRefused& refused) {
          entry.refusal = refused.message;
          entry.code = refused.code;
        } catch (const rtl::EConvertError& e) {
          entry.refusal = e.Message();
          entry.code = kRefused;
        }
        entries.push_back(std::move(entry));
      }
      outcomes = pipeline.Sync();
    }
    next = entries.back().record + 1;
    for (const Entry& entry : entries) {
      const wire::DeltaRecord& record = records[entry.record];
      wire::ApplyError error;
      if (entry.code != 0) {
        AddError(record, entry.refusal, entry.code, error, reply);
        continue;
      }
      if (entry.write < 0) continue;
      const PostgresPipeline::Outcome& written = outcomes[entry.write];
      if (!outcomes[entry.write - 1].ok) {
        throw rtl::EDatabaseError(QStringLiteral("Error al aplicar los cambios: %1")
                                      .arg(EngineGuard::StorageFailure(outcomes[entry.write - 1].reason)));
      }
      if (!written.ok) {
        // The server skipped the rest of the batch: this record is undone alone and the next
        // batch starts after it.
        Exec(QStringLiteral("ROLLBACK TO SAVEPOINT brivel_record"));
        Exec(release);
        AddError(record, WriteFailure(written.reason), kDatabaseFailure, error, reply);
        next = entry.record + 1;
        break;
      }
      try {
        CheckAffected(record, plan, written.affected, error);
      } catch (const RecordRefused& refused) {
        AddError(record, refused.message, refused.code, error, reply);
      }
    }
  }
}

void DeltaApplier::Begin() {
  Exec(context_.engine == Engine::Sqlite ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN"));
}

void DeltaApplier::End(bool keep) {
  forms_.clear();
  if (keep) {
    Exec(QStringLiteral("COMMIT"));
  } else {
    QSqlQuery(context_.db).exec(QStringLiteral("ROLLBACK"));
  }
}

wire::ApplyReply DeltaApplier::Apply(const wire::ApplyRequest& request, const TableDef& table) {
  Begin();
  try {
    const wire::ApplyReply reply = ApplyRecords(request, table);
    End(request.max_errors() < 0 || reply.error_count() <= request.max_errors());
    return reply;
  } catch (...) {
    End(false);
    throw;
  }
}

wire::ApplyReply DeltaApplier::ApplyRecords(const wire::ApplyRequest& request, const TableDef& table,
                                            bool allOrNothing) {
  if (table.Directory() && table.name != QLatin1String("GN_USUAR")) {
    throw rtl::EDatabaseError(
        QStringLiteral("La tabla %1 no se puede modificar desde el cliente").arg(table.name));
  }
  const Plan plan = MakePlan(request, table);
  // The engine lets through the writes of this rule only.
  const GuardMode writing(context_.guard, EngineGuard::Mode::Write, &table, context_.rule);
  wire::ApplyReply reply;
  // A failed statement aborts a PostgreSQL transaction, and a statement without the whole key
  // may touch several rows: those records run inside a savepoint to be undone alone. On SQLite
  // a keyed record changes at most one row and a failed statement undoes only itself. When one
  // failure undoes everything, nothing is undone alone.
  const bool savepoints = !allOrNothing && (context_.engine == Engine::Postgres || !plan.keyComplete);
  // Savepoint commands go as plain statements: PostgreSQL cannot prepare them.
  auto step = [&](const char* sql) {
    if (savepoints) Exec(QString::fromLatin1(sql));
  };
  if (savepoints && plan.keyComplete && !NoteRules::Governs(table.name)) {
    if (pg_conn* conn = PostgresRows::Handle(context_.db)) {
      ApplyPipelined(request, plan, conn, reply);
      reply.set_error_count(reply.errors_size());
      forms_.clear();
      return reply;
    }
  }
  for (const wire::DeltaRecord& record : request.records()) {
    step("SAVEPOINT brivel_record");
    wire::ApplyError error;
    auto refuse = [&](const QString& message, int code) {
      step("ROLLBACK TO SAVEPOINT brivel_record");
      step("RELEASE SAVEPOINT brivel_record");
      AddError(record, message, code, error, reply);
    };
    try {
      ApplyRecord(record, plan, error);
      step("RELEASE SAVEPOINT brivel_record");
    } catch (const RecordRefused& refused) {
      refuse(refused.message, refused.code);
    } catch (const rtl::EConvertError& e) {
      refuse(e.Message(), kRefused);
    }
    if (allOrNothing && reply.errors_size() > 0) break;
  }
  reply.set_error_count(reply.errors_size());
  forms_.clear();
  return reply;
}

}  // namespace brivel::appserver
