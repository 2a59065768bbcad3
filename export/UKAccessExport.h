#pragma once
// TKAccessExport: the rows of a data set copied into a new desktop database file (SQLite) with one
// table named after the data set, whose columns follow the chosen fields' types:
//   string VARCHAR (size), smallint SMALLINT, integer INTEGER, float DOUBLE, date and date-time
//   DATETIME, blob LONGBINARY, memo MEMO; other types get no column.
// Dates go in only when above zero, a null float goes in as 0. An existing file is never replaced.

#include <QObject>
#include <QString>
#include <QStringList>

#include "platform/DesktopServices.h"

class TDataSet;
class TField;

class TKAccessExport : public QObject {
 public:
  explicit TKAccessExport(QObject* owner = nullptr);

  TDataSet* Dataset = nullptr;
  QStringList Campos;
  brivel::FileDialogRequest FSaveDialog;

  // Asks for the file, creates the database and copies the rows; a cancelled dialog does nothing.
  // Throws rtl::Exception with the engine's or the file's message.
  void ExportarDataSet();
  // Writes the database to `fileName` without asking.
  void ExportarA(const QString& fileName);

  // The column definition of `field`, empty when its type gets no column.
  static QString DefinicionColumna(const TField& field);
  // The CREATE TABLE text for the chosen fields of `dataSet`.
  static QString CrearTabla(const TDataSet& dataSet, const QStringList& campos);
};
