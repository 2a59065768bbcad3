/*
 * Adds plain data to TADQuery: setting any of these values runs no further code here. The main
 * table sits behind accessors, while the other values are public members that callers read and
 * write directly.
 */
#pragma once
// SQuery: the direct-SQL query with the framework's properties (stored only).

#include <QString>

#include "platform/db/TADQuery.h"

class SQuery : public TADQuery {
 public:
  explicit SQuery(QObject* owner = nullptr) : TADQuery(owner) {}

  const QString& SMainTable() const { return FSMainTable; }
  void SetSMainTable(const QString& value) { FSMainTable = value; }

  int Company = 0;
  QString Criteria;
  QString SortCriteria;
  bool DebugMode = false;
  QString SProgramName;
  QString SUser;
  QString OriginalSQL;
  QString SIPcliente;
  QString SMaquinaCliente;
  bool LogSQL = false;
  QString FiltrarUsuarioLog;
  QString FiltrarProgramaLog;
  QString TiempoLog;
  QString HostNameLog;
  QString DataBaseLog;
  QString UserDataBaseLog;
  QString PasswordDataBaseLog;

 private:
  QString FSMainTable;
};
