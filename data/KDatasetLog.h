#pragma once
// TKDatasetLog: the change log of a screen's dataset. Attached to a dataset, it takes over the
// dataset's before-delete, before-edit and before-post handlers (calling the dataset's own ones
// first) and writes one GN_LOGBO row for every deleted record ("D") and every edited record that
// is posted ("E"); inserts are not logged. The row is written before the operation, so a failure
// to write it (or any check: dataset kind, read-only query, missing main table, missing user)
// aborts the user's deletion or post.
//
// GN_LOGBO columns by position: type, user, server time, table, the record's lines, the
// workstation's IPv4 addresses (one per line), its name, the employee code (COD_EMPL, else 0).
// Values of columns the server keeps secret are written as kMascaraSecreta.
//
// Handles SClientDataSet, the plain TClientDataSet and SQuery. UI thread only.

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

#include "platform/db/TDataSet.h"

class QTimer;
class TClientDataSet;

class TKDatasetLog : public QObject {
 public:
  static inline const QString kMascaraSecreta = QStringLiteral("********");

  explicit TKDatasetLog(QObject* owner = nullptr);
  ~TKDatasetLog() override;

  TDataSet* DataSet() const { return FDataSet; }
  // Attaches to `value`: a new log dataset of the matching kind, and the three hooks installed.
  virtual void SetDataSet(TDataSet* value);
  // Gives the dataset back its own handlers (before the component goes while the dataset stays).
  void Soltar();
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool value) { FEnabled = value; }
  int CloseTime() const { return FCloseTime; }
  void SetCloseTime(int milliseconds);
  const QString& FieldsToReportOnEdit() const { return FFieldsToReportOnEdit; }
  void SetFieldsToReportOnEdit(const QString& names) { FFieldsToReportOnEdit = names; }
  const QString& Usuario() const { return FUsuario; }
  void SetUsuario(const QString& user) { FUsuario = user; }

  // The hooks (installed as the dataset's handlers by SetDataSet).
  void DataSetBeforeDelete(TDataSet& dataSet);
  void DataSetBeforeEdit(TDataSet& dataSet);
  void DataSetBeforePost(TDataSet& dataSet);

  // The idle timer runs from a written row until CloseTime passed without another.
  bool TimerActive() const;
  // The log dataset (nullptr before a dataset of a handled kind is attached).
  TDataSet* LogDataSet() const { return FCds.get(); }

 private:
  void PrepararLog();
  void BuscarTabla();
  void VerificarUsuario() const;
  void LeerEstacion();
  void BuscarLlaves();
  void ComenzarFila();
  QString Valor(const TField& field) const;
  bool EsSecreto(const TField& field);
  void EscribirFila(const QString& tipo, const QString& lineas);
  QDateTime Hora() const;
  void Temporizador();

  TDataSet* FDataSet = nullptr;
  QString FUsuario;
  std::unique_ptr<TDataSet> FCds;
  QString FTableName;
  double FEmpleado = 0;
  QString FDipMachine;
  QString FNmbMachine;
  TDataSetNotifyEvent FDatasetBeforeDelete;
  TDataSetNotifyEvent FDatasetBeforeEdit;
  TDataSetNotifyEvent FDatasetBeforePost;
  QStringList FFieldsValuesBeforeEdit;
  bool FEnabled = true;
  QTimer* FTimer = nullptr;
  int FCloseTime = 60000;
  QElapsedTimer FLastTimePosted;
  QString FFieldsPrimaryKey;
  bool FFieldsPrimaryKeyVerified = false;
  QString FFieldsToReportOnEdit;
  // "TABLE.COLUMN" of the server's protected columns, asked once.
  QStringList FColumnasSecretas;
  bool FColumnasSecretasLeidas = false;
};
