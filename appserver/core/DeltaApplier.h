#pragma once
// Applies a client's delta to one main table in one transaction: the server writes the DML
// itself from the catalog (never from client text), binds every value, keeps each record to
// the granted companies, and guards against lost updates by requiring that the key and every
// changed column still hold the values the client read.

#include <QSqlQuery>
#include <map>
#include <memory>

#include "appserver/core/SessionContext.h"
#include "wire/brivel.pb.h"

namespace brivel::appserver {

enum ApplyErrorCode { kConflict = 1, kRefused = 2, kDatabaseFailure = 3 };

class DeltaApplier final {
 public:
  explicit DeltaApplier(SessionContext& context) : context_(context) {}

  // When more records fail than request.max_errors() (-1: no limit) nothing is kept.
  wire::ApplyReply Apply(const wire::ApplyRequest& request, const TableDef& mainTable);

 private:
  struct Mapped {
    int field = -1;
    const ColumnDef* column = nullptr;
    bool key = false;  // part of the table's primary key
    Protection protection = Protection::None;
  };

  std::vector<Mapped> MapFields(const wire::ApplyRequest& request, const TableDef& table) const;
  // True when every primary-key column of the table is among the delta's fields.
  static bool KeyComplete(const TableDef& table, const std::vector<Mapped>& mapped);
  // Returns the error message, empty on success.
  QString ApplyRecord(const wire::DeltaRecord& record, const TableDef& table,
                      const std::vector<Mapped>& mapped, wire::ApplyError& error);
  void CheckCompany(const QVariant& company) const;
  void CheckAuditRow(const wire::DeltaRecord& record, const TableDef& table,
                     const std::vector<Mapped>& mapped) const;
  void CheckRowOwner(const wire::DeltaRecord& record, const TableDef& table,
                     const std::vector<Mapped>& mapped) const;
  bool CurrentValues(const wire::DeltaRecord& record, const TableDef& table,
                     const std::vector<Mapped>& mapped, int fieldCount, wire::Row* out);
  QString KeyCondition(const wire::DeltaRecord& record, const TableDef& table,
                       const std::vector<Mapped>& mapped, bool withChanged, QVariantList& binds) const;
  void Exec(const QString& sql);
  // The statement prepared once per text for the whole delta.
  QSqlQuery& Prepared(const QString& sql);

  SessionContext& context_;
  std::map<QString, std::unique_ptr<QSqlQuery>> prepared_;
};

}  // namespace brivel::appserver
