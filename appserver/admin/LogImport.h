#pragma once
// Interface-log rows from a CSV file (UTF-8, comma-separated, double quotes around fields that
// hold commas, quotes or line breaks) whose header names GN_LGPAV columns. The whole file goes in
// one transaction: the first bad value stops it with its line and column, and nothing is imported.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "appserver/admin/AdminStore.h"

namespace brivel::appserver::admin {

struct CsvRecord {
  int line = 0;  // where the record starts, from 1
  QStringList fields;
};

// Splits CSV text into records. Throws rtl::Exception for an unclosed quote.
std::vector<CsvRecord> ParseCsv(const QByteArray& text);

class LogImport final {
 public:
  explicit LogImport(AdminStore& store) : store_(store) {}

  // `company`: every row goes to that company (the file then needs no COD_EMPR column).
  // Returns the number of rows imported. Throws rtl::Exception("Línea N, columna X: ...").
  int Run(const QString& csvFile, std::optional<int> company);

 private:
  AdminStore& store_;
};

}  // namespace brivel::appserver::admin
