#pragma once
// Applies a client's delta to one main table in one transaction: the server writes the DML
// itself from the catalog (never from client text), binds every value, keeps each record to
// the granted companies, and guards against lost updates by requiring that the key and every
// changed column still hold the values the client read. Records of the same form (kind, columns
// written, conditions) share one statement text, built and prepared once per delta.

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "appserver/core/SessionContext.h"
#include "appserver/core/WriteStatement.h"
#include "wire/brivel.pb.h"

struct pg_conn;

namespace brivel::appserver {

enum ApplyErrorCode { kConflict = 1, kRefused = 2, kDatabaseFailure = 3 };

class DeltaApplier final {
 public:
  explicit DeltaApplier(SessionContext& context) : context_(context) {}

  // In a transaction of its own: when more records fail than request.max_errors() (-1: no
  // limit) nothing is kept.
  wire::ApplyReply Apply(const wire::ApplyRequest& request, const TableDef& mainTable);

  // The same steps for a caller that writes more than one delta's records in one transaction.
  void Begin();
  // REQUIRES: Begin. Every record is tried, or with `allOrNothing` the records up to the first
  // that fails, after which the caller must undo them all; the caller keeps or undoes them with End.
  wire::ApplyReply ApplyRecords(const wire::ApplyRequest& request, const TableDef& mainTable,
                                bool allOrNothing = false);
  void End(bool keep);

 private:
  struct Mapped {
    int field = -1;
    const ColumnDef* column = nullptr;
    bool key = false;  // part of the table's primary key
    Protection protection = Protection::None;
    wire::FieldType type = wire::FT_UNKNOWN;  // the column's, for every value bound to it
    bool writable = false;                    // the write rule lets the column be written
  };
  // What every record of one delta shares.
  struct Plan {
    const TableDef* table = nullptr;
    std::vector<Mapped> mapped;
    int company = -1;  // COD_EMPR among the mapped fields
    bool keyComplete = false;
    QString target;          // the table as writes name it
    QString scopeCondition;  // keeps keyed writes to the granted companies; empty: all
  };
  // One statement text and its statement, prepared on first use and kept for the whole delta.
  struct Form {
    QString sql;
    std::unique_ptr<WriteStatement> statement;
  };

  std::vector<Mapped> MapFields(const wire::ApplyRequest& request, const TableDef& table) const;
  Plan MakePlan(const wire::ApplyRequest& request, const TableDef& table) const;
  // True when every primary-key column of the table is among the delta's fields.
  static bool KeyComplete(const TableDef& table, const std::vector<Mapped>& mapped);
  void ApplyRecord(const wire::DeltaRecord& record, const Plan& plan, wire::ApplyError& error);
  // Checks the record and puts its statement's form in shape_ and its values in binds_; false
  // when it writes nothing.
  bool BuildRecord(const wire::DeltaRecord& record, const Plan& plan);
  // Judges the rows a modify or delete changed: none is a conflict (with the current values).
  void CheckAffected(const wire::DeltaRecord& record, const Plan& plan, qint64 affected,
                     wire::ApplyError& error);
  QString WriteFailure(const QString& reason) const;
  static void AddError(const wire::DeltaRecord& record, const QString& message, int code,
                       wire::ApplyError& error, wire::ApplyReply& reply);
  // PostgreSQL, keyed records: each record in a savepoint as one at a time, the records sent in
  // batches through libpq's pipeline, one round trip each; a failed record is undone alone and
  // the records after it go in the next batch.
  void ApplyPipelined(const wire::ApplyRequest& request, const Plan& plan, pg_conn* conn,
                      wire::ApplyReply& reply);
  void CheckCompany(const QVariant& company) const;
  void CheckAuditRow(const wire::DeltaRecord& record, const TableDef& table,
                     const std::vector<Mapped>& mapped) const;
  void CheckRowOwner(const wire::DeltaRecord& record, const TableDef& table,
                     const std::vector<Mapped>& mapped) const;
  // Notes, their files and mail rows: written by the note's author only.
  void CheckNoteAuthor(const wire::DeltaRecord& record, const TableDef& table,
                       const std::vector<Mapped>& mapped) const;
  bool CurrentValues(const wire::DeltaRecord& record, const TableDef& table,
                     const std::vector<Mapped>& mapped, int fieldCount, wire::Row* out);
  // Adds the conditions on the values the client read, with their values to bind.
  void AddKeyCondition(const wire::DeltaRecord& record, const Plan& plan, bool withChanged);
  // The record's form is its kind and a (role, mapped field) pair per column it names.
  void AddPart(char role, std::size_t mappedIndex);
  QString FormText(const Plan& plan) const;
  // The form of the record described in shape_, its text logged for every record; CurrentForm
  // also prepares its statement.
  Form& CurrentText(const Plan& plan);
  Form& CurrentForm(const Plan& plan);
  void Exec(const QString& sql);

  SessionContext& context_;
  std::string shape_;
  std::vector<QVariant> binds_;
  std::unordered_map<std::string, Form> forms_;
};

}  // namespace brivel::appserver
