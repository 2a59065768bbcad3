#pragma once
// A dataset over a direct SQL connection (QtSql). Open runs the SQL with its ":NAME" parameters
// bound (never spliced) and keeps the rows in memory; posts and deletes write to UpdateTableName
// (default: the first table after FROM) at once, keyed by its primary key, else by every column's
// fetched value.

#include <QSqlDatabase>
#include <QString>

#include "platform/db/TDataSet.h"
#include "platform/db/TParams.h"
#include "platform/db/TStringList.h"

class TADQuery : public TDataSet {
 public:
  explicit TADQuery(QObject* owner = nullptr);

  // The QtSql connection name (QSqlDatabase::database(name)).
  const QString& ConnectionName() const { return connectionName_; }
  void SetConnectionName(const QString& name);
  QSqlDatabase Connection() const;

  TStringList& SQL() { return sql_; }
  const TStringList& SQL() const { return sql_; }
  TParams& Params() { return params_; }
  TParam& ParamByName(const QString& name) { return params_.ParamByName(name); }
  QString UpdateTableName;

  // Runs a statement that returns no rows. Raises rtl::EDatabaseError with the driver's reason.
  void ExecSQL();
  int RowsAffected() const { return rowsAffected_; }
  // Whether posts can be written (an update table is known).
  bool CanModify() const override;

 protected:
  void InternalOpen() override;
  void InternalPost(TUpdateKind kind, std::size_t index, std::uint32_t id, brivel::db::RowRef oldRow,
                    brivel::db::RowRef newRow) override;
  void InternalDelete(std::size_t index, std::uint32_t id, brivel::db::RowRef row) override;

 private:
  QString TableName() const;
  void Run(const QString& sql, const QVariantList& binds);
  QString KeyCondition(brivel::db::RowRef row, QVariantList& binds) const;

  QString connectionName_;
  TStringList sql_;
  TParams params_;
  int rowsAffected_ = 0;
};
