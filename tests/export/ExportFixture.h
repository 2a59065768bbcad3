#pragma once
// Pieces the export tests share: reading a workbook back through openpyxl, asking sqlite3 about a
// database file, and a client dataset filled in memory.

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <vector>

#include "platform/db/TClientDataSet.h"

namespace brivel::testing {

// The workbook as read_xlsx.py prints it; an object with "error" when it could not be read.
QJsonObject ReadWorkbook(const QString& file, int rows = 50);
// The output of `sqlite3 -separator | file sql`, trimmed.
QString Sqlite(const QString& file, const QString& sql);

struct Column {
  QString name;
  TFieldType type;
  int size = 0;
};
// Creates `dataSet` with `columns` and appends `rows` (one QVariantList per row); change log merged.
void Fill(TClientDataSet& dataSet, const std::vector<Column>& columns, const std::vector<QVariantList>& rows);

}  // namespace brivel::testing
