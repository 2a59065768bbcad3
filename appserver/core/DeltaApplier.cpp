#include "appserver/core/DeltaApplier.h"

#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>

#include "appserver/core/EngineGuard.h"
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

QSqlQuery& DeltaApplier::Prepared(const QString& sql) {
  auto it = prepared_.find(sql);
  if (it != prepared_.end()) return *it->second;
  auto query = std::make_unique<QSqlQuery>(context_.db);
  if (!query->prepare(sql)) {
    const QString reason = query->lastError().databaseText();
    throw RecordRefused{context_.guard ? context_.guard->Explain(reason) : reason, kDatabaseFailure};
  }
  return *prepared_.emplace(sql, std::move(query)).first->second;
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
    mapped.push_back({i, column, table.primaryKey.contains(column->name), protection});
  }
  return mapped;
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

QString DeltaApplier::KeyCondition(const wire::DeltaRecord& record, const TableDef& table,
                                   const std::vector<Mapped>& mapped, bool withChanged,
                                   QVariantList& binds) const {
  QStringList conditions;
  const bool keyComplete = KeyComplete(table, mapped);
  for (size_t i = 0; i < mapped.size(); ++i) {
    const Mapped& m = mapped[i];
    if (m.field >= record.old_values_size()) continue;
    const bool changed = withChanged && m.field < record.changed_size() && record.changed(m.field);
    const bool use = keyComplete ? (m.key || changed) : true;
    if (!use || !Comparable(*m.column) || m.protection != Protection::None) continue;
    const wire::Value& old = record.old_values(m.field);
    if (IsNull(old)) {
      conditions << QStringLiteral("%1 IS NULL").arg(m.column->name);
    } else {
      conditions << QStringLiteral("%1 = ?").arg(m.column->name);
      binds << ToBindValue(old, m.column->FieldType(), context_.engine);
    }
  }
  if (conditions.isEmpty())
    throw RecordRefused{QStringLiteral("El registro no trae los valores de su llave"), kRefused};
  if (table.CompanyScoped() && !context_.scope.allCompanies) {
    QStringList codes;
    for (int c : context_.scope.companies) codes << QString::number(c);
    conditions << (codes.isEmpty() ? QStringLiteral("1 = 0")
                                   : QStringLiteral("COD_EMPR IN (%1)").arg(codes.join(", ")));
  }
  return conditions.join(QStringLiteral(" AND "));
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

QString DeltaApplier::ApplyRecord(const wire::DeltaRecord& record, const TableDef& table,
                                  const std::vector<Mapped>& mapped, wire::ApplyError& error) {
  QString sql;
  QVariantList binds;
  const Mapped* company = nullptr;
  for (const Mapped& m : mapped) {
    if (m.column->name == QLatin1String("COD_EMPR")) company = &m;
  }
  auto valueOf = [&](const google::protobuf::RepeatedPtrField<wire::Value>& values, const Mapped& m) {
    return m.field < values.size() ? ToBindValue(values[m.field], m.column->FieldType(), context_.engine)
                                   : QVariant();
  };
  CheckKind(record, *context_.rule, context_.permissions, context_.provider, table, context_.scope.user);
  CheckRowOwner(record, table, mapped);
  if (table.AppendOnly()) CheckAuditRow(record, table, mapped);
  auto refuseColumn = [&](const Mapped& m) {
    throw RecordRefused{QStringLiteral("La columna %1 no se puede modificar").arg(m.column->name), kRefused};
  };
  const QString target = context_.guard ? context_.guard->MainName(table.name) : table.name;
  switch (record.kind()) {
    case wire::UK_INSERT: {
      if (company) CheckCompany(valueOf(record.new_values(), *company));
      QStringList columns;
      QStringList marks;
      for (const Mapped& m : mapped) {
        if (m.field >= record.new_values_size() || IsNull(record.new_values(m.field))) continue;
        if (!context_.rule->Writes(table, m.column->name)) refuseColumn(m);
        QVariant v = valueOf(record.new_values(), m);
        if (m.protection == Protection::OwnerSecret)
          v = context_.secrets->Seal(v.toString(), context_.scope.user);
        columns << m.column->name;
        marks << QStringLiteral("?");
        binds << v;
      }
      if (columns.isEmpty())
        throw RecordRefused{QStringLiteral("El registro nuevo no tiene valores"), kRefused};
      sql =
          QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(target, columns.join(", "), marks.join(", "));
      break;
    }
    case wire::UK_MODIFY: {
      QStringList sets;
      for (const Mapped& m : mapped) {
        if (m.field >= record.new_values_size()) continue;
        bool changed = m.field < record.changed_size()
                           ? record.changed(m.field)
                           : (m.field >= record.old_values_size() ||
                              !SameValue(record.old_values(m.field), record.new_values(m.field)));
        if (!changed) continue;
        if (!context_.rule->Writes(table, m.column->name)) refuseColumn(m);
        QVariant v = valueOf(record.new_values(), m);
        if (m.protection == Protection::OwnerSecret && !v.isNull()) {
          v = context_.secrets->Seal(v.toString(), context_.scope.user);
        }
        if (&m == company) CheckCompany(v);
        sets << QStringLiteral("%1 = ?").arg(m.column->name);
        binds << v;
      }
      if (sets.isEmpty()) return QString();
      sql = QStringLiteral("UPDATE %1 SET %2 WHERE ").arg(target, sets.join(", "));
      sql += KeyCondition(record, table, mapped, true, binds);
      break;
    }
    case wire::UK_DELETE:
      sql = QStringLiteral("DELETE FROM %1 WHERE ").arg(target) +
            KeyCondition(record, table, mapped, false, binds);
      break;
    default:
      throw RecordRefused{QStringLiteral("Tipo de cambio desconocido"), kRefused};
  }
  if (context_.logStatement) context_.logStatement(sql, {});
  QSqlQuery& q = Prepared(sql);
  for (int i = 0; i < binds.size(); ++i) q.bindValue(i, binds[i]);
  if (!q.exec()) {
    const QString reason = q.lastError().databaseText();
    throw RecordRefused{QStringLiteral("No se pudo aplicar el cambio: %1")
                            .arg(context_.guard ? context_.guard->Explain(reason) : reason),
                        kDatabaseFailure};
  }
  if (record.kind() != wire::UK_INSERT) {
    const int affected = q.numRowsAffected();
    if (affected == 0) {
      error.set_has_current(
          CurrentValues(record, table, mapped, record.old_values_size(), error.mutable_current_values()));
      throw RecordRefused{QStringLiteral("El registro fue modificado o eliminado por otro usuario"),
                          kConflict};
    }
    if (affected > 1) throw RecordRefused{QStringLiteral("El cambio afecta más de un registro"), kRefused};
  }
  return QString();
}

wire::ApplyReply DeltaApplier::Apply(const wire::ApplyRequest& request, const TableDef& table) {
  if (table.Directory() && table.name != QLatin1String("GN_USUAR")) {
    throw rtl::EDatabaseError(
        QStringLiteral("La tabla %1 no se puede modificar desde el cliente").arg(table.name));
  }
  const std::vector<Mapped> mapped = MapFields(request, table);
  // The engine lets through the writes of this rule only.
  const GuardMode writing(context_.guard, EngineGuard::Mode::Write, &table, context_.rule);
  wire::ApplyReply reply;
  Exec(context_.engine == Engine::Sqlite ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN"));
  try {
    // A failed statement aborts a PostgreSQL transaction, and a statement without the whole key
    // may touch several rows: those records run inside a savepoint to be undone alone. On SQLite
    // a keyed record changes at most one row and a failed statement undoes only itself.
    const bool savepoints = context_.engine == Engine::Postgres || !KeyComplete(table, mapped);
    // Savepoint commands go as plain statements: PostgreSQL cannot prepare them.
    auto step = [&](const char* sql) {
      if (savepoints) Exec(QString::fromLatin1(sql));
    };
    for (const wire::DeltaRecord& record : request.records()) {
      step("SAVEPOINT brivel_record");
      wire::ApplyError error;
      auto refuse = [&](const QString& message, int code) {
        step("ROLLBACK TO SAVEPOINT brivel_record");
        step("RELEASE SAVEPOINT brivel_record");
        error.set_record_id(record.record_id());
        error.set_kind(record.kind());
        error.set_message(message.toStdString());
        error.set_error_code(code);
        *reply.add_errors() = error;
      };
      try {
        ApplyRecord(record, table, mapped, error);
        step("RELEASE SAVEPOINT brivel_record");
      } catch (const RecordRefused& refused) {
        refuse(refused.message, refused.code);
      } catch (const rtl::EConvertError& e) {
        refuse(e.Message(), kRefused);
      }
    }
    reply.set_error_count(reply.errors_size());
    const bool tooMany = request.max_errors() >= 0 && reply.error_count() > request.max_errors();
    prepared_.clear();
    Exec(tooMany ? QStringLiteral("ROLLBACK") : QStringLiteral("COMMIT"));
  } catch (...) {
    prepared_.clear();
    QSqlQuery(context_.db).exec(QStringLiteral("ROLLBACK"));
    throw;
  }
  return reply;
}

}  // namespace brivel::appserver
