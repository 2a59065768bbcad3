/*
 * Runs python3 and sqlite3 as child processes, so that tests judge exported files with readers
 * other than the exporting code, and fills client datasets in memory. Failures come back as return
 * values instead of exceptions, so the caller's own comparison reports them.
 */
#include "tests/export/ExportFixture.h"

#include <QJsonDocument>
#include <QProcess>

namespace brivel::testing {

QJsonObject ReadWorkbook(const QString& file, int rows) {
  QProcess python;
  python.start(QStringLiteral("/usr/bin/python3"),
               {qEnvironmentVariable("BRIVEL_SOURCE_DIR") + QStringLiteral("/tests/export/read_xlsx.py"),
                file, QString::number(rows)});
  // A timeout or a non-zero exit code both end here, with whatever the script wrote to stderr.
  if (!python.waitForFinished(60000) || python.exitCode() != 0)
    return {{QStringLiteral("error"), QString::fromUtf8(python.readAllStandardError())}};
  return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

QString Sqlite(const QString& file, const QString& sql) {
  QProcess sqlite;
  sqlite.start(QStringLiteral("sqlite3"), {QStringLiteral("-separator"), QStringLiteral("|"), file, sql});
  if (!sqlite.waitForFinished(30000)) return QStringLiteral("<sqlite3 did not finish>");
  return QString::fromUtf8(sqlite.readAllStandardOutput() + sqlite.readAllStandardError()).trimmed();
}

void Fill(TClientDataSet& dataSet, const std::vector<Column>& columns,
          const std::vector<QVariantList>& rows) {
  for (const Column& c : columns) dataSet.FieldDefs().push_back(TFieldDef{c.name, c.type, c.size, false});
  dataSet.CreateDataSet();
  for (const QVariantList& row : rows) {
    dataSet.Append();
    // Values go to fields by position, so a row may be shorter than the columns but not longer.
    for (int i = 0; i < row.size(); ++i) dataSet.Fields()[i]->SetValue(row[i]);
    dataSet.Post();
  }
  dataSet.MergeChangeLog();
  dataSet.First();
}

}  // namespace brivel::testing
