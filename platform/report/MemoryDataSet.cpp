/*
 * Keeps rows in a list and serves them through a row index that runs from 0 to the row count,
 * where the count itself means end of data.
 */
#include "platform/report/MemoryDataSet.h"

#include <QDateTime>

#include "rtl/DateTimeFormat.h"
#include "rtl/NumberFormat.h"

namespace brivel::report {

void MemoryDataSet::appendRow(QVariantList values) {
  while (values.size() < fields_.size()) values.append(QVariant());
  rows_.append(std::move(values));
}

void MemoryDataSet::next() {
  if (row_ < rows_.size()) ++row_;
}

// Returns the first match, or -1 for an unknown name.
int MemoryDataSet::indexOf(const QString& name) const {
  for (int i = 0; i < fields_.size(); ++i)
    if (fields_[i].compare(name, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

QVariant MemoryDataSet::value(const QString& name) const {
  const int column = indexOf(name);
  // An unknown field or the end position gives a null value; appendRow's padding makes the column
  // index valid for every stored row.
  if (column < 0 || eof()) return {};
  return rows_[row_][column];
}

QString MemoryDataSet::displayText(const QString& name) const {
  const QVariant v = value(name);
  if (v.isNull()) return {};
  switch (v.typeId()) {
    case QMetaType::Double:
      return rtl::FloatToStr(v.toDouble());
    case QMetaType::QDateTime:
      return rtl::DateTimeToStr(v.toDateTime());
    case QMetaType::QDate:
      return rtl::DateToStr(v.toDate());
    default:
      return v.toString();
  }
}

}  // namespace brivel::report
