#pragma once
// SClientDataSet: the client dataset of every screen. Its command text is mirrored in the SQL
// line list, and with AutoApply every post and delete is sent to the server at once.

#include <QString>
#include <QStringList>

#include "platform/db/TClientDataSet.h"
#include "platform/db/TStringList.h"

class SClientDataSet : public TClientDataSet {
 public:
  explicit SClientDataSet(QObject* owner = nullptr);

  bool AutoApply() const { return FAutoApply; }
  void SetAutoApply(bool value) { FAutoApply = value; }
  const QString& SMainTable() const { return FSMainTable; }
  void SetSMainTable(const QString& value) { FSMainTable = value; }
  const TStringList& SQL() const { return FSQL; }
  TStringList& SQLLines() { return FSQL; }
  // Same lines as now: nothing happens. Otherwise closes and copies them (the command text follows).
  void SetSQL(const QStringList& lines);
  // Declared only: writing keeps 0, empty and empty.
  int Company() const { return FCompany; }
  void SetCompany(int) {}
  const QString& Criteria() const { return FCriteria; }
  void SetCriteria(const QString&) {}
  const QString& SortCriteria() const { return FSortCriteria; }
  void SetSortCriteria(const QString&) {}
  const QString& SUser() const { return FSUser; }
  void SetSUser(const QString& value) { FSUser = value; }
  bool SAuditFields() const { return FSAuditFields; }
  void SetSAuditFields(bool value) { FSAuditFields = value; }
  bool DebugMode() const { return FDebugMode; }
  void SetDebugMode(bool value) { FDebugMode = value; }

  void SetCommandText(const QString& text) override;
  // After the form resource is read: a command text that differs from SQL's text fills SQL.
  void Loaded();
  void Post() override;
  void Delete() override;

  // Reconcile handlers a form can bind to OnReconcileError.
  void BrivelReconcileError(TClientDataSet& dataSet, const EReconcileError& error, TUpdateKind updateKind,
                            TReconcileAction& action);
  void NorvaReconcileError(TClientDataSet& dataSet, const EReconcileError& error, TUpdateKind updateKind,
                           TReconcileAction& action);

 private:
  void ApplyAutomatically();

  bool FAutoApply = true;
  QString FSMainTable;
  TStringList FSQL;
  int FCompany = 0;
  QString FCriteria;
  QString FSUser;
  QString FSortCriteria;
  bool FSAuditFields = false;
  bool FDebugMode = false;
};
