/*
 * Copies the rows of a data set into a new SQLite file with a single table. The chosen fields
 * become column definitions, the table is created from them, and its columns are then read back to
 * decide which fields are inserted and in what order. Dataset and Campos must be set before either
 * export method is called.
 */
#include "export/UKAccessExport.h"

#include <QDateTime>

#include "controls/UGnEspera.h"
#include "export/DataSetQuiet.h"
#include "platform/Application.h"
#include "platform/db/TDataSet.h"
#include "platform/office/DesktopDatabase.h"
#include "rtl/DateTimeFormat.h"

namespace {

// Time-only fields are not counted here: DefinicionColumna gives them no column, so they never
// reach the copy.
bool EsFecha(TFieldType t) {
  return t == TFieldType::ftDate || t == TFieldType::ftDateTime;
}

// A date or date-time value for the database: only values above the zero day (1899-12-30).
QVariant Fecha(const TField& field) {
  if (field.IsNull()) return QVariant();
  const QDateTime value = field.AsDateTime();
  // The zero day at midnight is 0 and goes in as null, while 1899-12-31 is 1 and is written as
  // "1899-12-31 00:00:00".
  if (rtl::DateTimeToFloat(value) <= 0) return QVariant();
  return value.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

}  // namespace

TKAccessExport::TKAccessExport(QObject* owner) : QObject(owner) {
  FSaveDialog.filter = QStringLiteral("Base de datos SQLite (*.sqlite *.db)|*.sqlite;*.db");
  FSaveDialog.defaultExt = QStringLiteral("sqlite");
  // An existing name fails at creation, as the user is told then.
  FSaveDialog.overwritePrompt = false;
}

QString TKAccessExport::DefinicionColumna(const TField& field) {
  // Calculated and lookup fields get no column, since only stored fields pass this test.
  if (field.FieldKind() != TFieldKind::fkData) return QString();
  const QString& name = field.FieldName();
  switch (field.DataType()) {
    case TFieldType::ftString:
    case TFieldType::ftFixedChar:
      return name + QStringLiteral(" VARCHAR (") + QString::number(field.Size()) + u')';
    case TFieldType::ftSmallint:
      return name + QStringLiteral(" SMALLINT");
    case TFieldType::ftInteger:
      return name + QStringLiteral(" INTEGER");
    case TFieldType::ftFloat:
      return name + QStringLiteral(" DOUBLE");
    case TFieldType::ftDate:
    case TFieldType::ftDateTime:
      return name + QStringLiteral(" DATETIME");
    case TFieldType::ftBlob:
      return name + QStringLiteral(" LONGBINARY");
    case TFieldType::ftMemo:
      return name + QStringLiteral(" MEMO");
    default:
      return QString();
  }
}

// Names the data set does not know and fields without a column are passed over; the rest keep the
// order of `campos`.
QString TKAccessExport::CrearTabla(const TDataSet& dataSet, const QStringList& campos) {
  QStringList definitions;
  for (const QString& name : campos) {
    if (const TField* field = dataSet.FindField(name)) {
      const QString definition = DefinicionColumna(*field);
      if (!definition.isEmpty()) definitions << definition;
    }
  }
  return QStringLiteral("CREATE TABLE ") + dataSet.Name() + QStringLiteral(" (") + definitions.join(u',') +
         u')';
}

void TKAccessExport::ExportarDataSet() {
  const auto chosen = brivel::Desktop().SaveFileName(FSaveDialog);
  if (!chosen) return;
  ExportarA(*chosen);
}

void TKAccessExport::ExportarA(const QString& fileName) {
  brivel::office::DesktopDatabase database(fileName);
  TFrmEspera espera(Application().OwnerWidget());
  espera.Mostrar(QStringLiteral("Exportando MS Access, espere por favor."));
  DataSetQuiet quiet(*Dataset, true, DataSetQuiet::Vuelta::AlPrimero);
  const QString table = Dataset->Name();
  database.Execute(CrearTabla(*Dataset, Campos));
  // Taken from the table just created, not from Campos, so fields that got no column drop out and
  // each value lines up with its column in the insert.
  const QStringList columns = database.Columns(table);
  std::vector<const TField*> sources;
  for (const QString& column : columns) sources.push_back(Dataset->FieldByName(column));
  database.PrepareInsert(table, columns);
  QVariantList values;
  int count = 0;
  for (Dataset->First(); !Dataset->Eof(); Dataset->Next()) {
    values.clear();
    for (const TField* field : sources) {
      const TFieldType t = field->DataType();
      // A missing number stays missing: a 0 in its place would be a value the log never had.
      if (EsFecha(t))
        values << Fecha(*field);
      else if (t == TFieldType::ftFloat && !field->IsNull())
        values << field->AsFloat();
      else
        values << field->Value();
    }
    database.Insert(values);
    // Every twentieth row lets pending events run, so the wait window can repaint during a long
    // copy.
    if (++count % 20 == 0) Application().ProcessMessages();
  }
  // Reached only after the last row; an exception in the loop leaves without this commit.
  database.Commit();
}
