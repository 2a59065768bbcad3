/*
 * Turns data set rows into chart figures by grouping them on a category key and, optionally, a
 * series key. KeyOf reduces a field value to a label and a sort value, and KeyList gives each
 * distinct label an index in the order met. Agregar feeds every row into accumulators addressed by
 * those indexes, then reads them out in sorted order. Sorting waits until the rows are read,
 * because the accumulators are addressed by first-met index and a new key must not shift the old
 * ones.
 */
#include "GraphAggregation.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <algorithm>
#include <limits>
#include <numeric>

#include "platform/db/FieldConvert.h"
#include "platform/db/TDataSet.h"

namespace vintaro {

namespace {

// Running totals for one cell of series, value field and category. The infinities let the first
// number replace both min and max: after adding 5 and 3, min is 3, max is 5, sum is 8 and count is
// 2.
struct Accumulator {
  double sum = 0;
  double min = std::numeric_limits<double>::infinity();
  double max = -std::numeric_limits<double>::infinity();
  long long count = 0;

  // When counting, any non-null value counts, text included. Otherwise a value that does not
  // convert to a number is left out of count as well as sum, so it does not pull the average down.
  void Add(const QVariant& value, bool counting) {
    if (value.isNull()) return;
    if (counting) {
      ++count;
      return;
    }
    bool ok = false;
    const double x = value.toDouble(&ok);
    if (!ok) return;
    ++count;
    sum += x;
    min = std::min(min, x);
    max = std::max(max, x);
  }
  double Result(Aggregate aggregate) const {
    switch (aggregate) {
      case Aggregate::Conteo:
        return double(count);
      case Aggregate::Suma:
        return sum;
      case Aggregate::Promedio:
        // A cell that took in no numbers yields 0, which avoids dividing by zero here and showing
        // an infinity for the minimum or maximum.
        return count ? sum / double(count) : 0;
      case Aggregate::Minimo:
        return count ? min : 0;
      case Aggregate::Maximo:
        return count ? max : 0;
    }
    return 0;
  }
};

// A category or series value: the text shown and what orders it.
struct Key {
  QString text;
  QVariant order;
};

bool IsDateType(TFieldType type) {
  return type == TFieldType::ftDate || type == TFieldType::ftDateTime;
}

// Builds the key for one row's field. Text decides which rows fall together, and order decides
// where the group is placed. A null becomes a labelled group of its own with a null order.
Key KeyOf(const TDataSet& ds, std::size_t row, const TField& field, DateGrouping grouping) {
  const QVariant value = ds.ValueAt(row, field);
  if (value.isNull()) return {QStringLiteral("(vacío)"), QVariant()};
  if (IsDateType(field.DataType())) {
    QDate date = value.typeId() == QMetaType::QDate ? value.toDate() : value.toDateTime().date();
    switch (grouping) {
      case DateGrouping::Dia:
        return {date.toString(QStringLiteral("yyyy-MM-dd")), date};
      case DateGrouping::Mes:
        // Moving the date to the first of its month gives the group a single sort value:
        // 2024-03-05 and 2024-03-20 both become "2024-03", ordered as 2024-03-01. Years work the
        // same way with 1 January.
        date = QDate(date.year(), date.month(), 1);
        return {date.toString(QStringLiteral("yyyy-MM")), date};
      case DateGrouping::Anio:
        date = QDate(date.year(), 1, 1);
        return {date.toString(QStringLiteral("yyyy")), date};
    }
  }
  const bool number =
      brivel::db::IsIntegerType(field.DataType()) || brivel::db::IsFloatType(field.DataType());
  const QString text = brivel::db::ValueToText(field.DataType(), value).trimmed();
  // Numbers sort by value, so 9 comes before 10, which text order would reverse. Other text sorts
  // without regard to case, though "abc" and "ABC" remain separate groups because their labels
  // differ.
  return {text, number ? QVariant(value.toDouble()) : QVariant(text.toUpper())};
}

// Strict ordering for the sort, with nulls first. Two nulls compare as equal, as std::stable_sort
// requires.
bool Before(const QVariant& a, const QVariant& b) {
  if (a.isNull() || b.isNull()) return a.isNull() && !b.isNull();
  return QVariant::compare(a, b) == QPartialOrdering::Less;
}

// Distinct keys in the order first met, with their positions once sorted.
struct KeyList {
  QHash<QString, int> index;
  std::vector<Key> keys;
  int Find(const Key& key) {
    auto it = index.constFind(key.text);
    if (it != index.constEnd()) return *it;
    index.insert(key.text, int(keys.size()));
    keys.push_back(key);
    return int(keys.size()) - 1;
  }
  // Returns first-met indexes in sorted order, leaving keys untouched. If 10, 9 and a null were
  // met in that order, the result is {2, 1, 0}. Keys that sort as equal keep the order they were
  // met in.
  std::vector<int> SortedOrder() const {
    std::vector<int> order(keys.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [this](int x, int y) {
      return Before(keys[std::size_t(x)].order, keys[std::size_t(y)].order);
    });
    return order;
  }
};

}  // namespace

GraphData Agregar(const TDataSet& ds, const GraphDefinition& d) {
  const TField* category = ds.FindField(d.category);
  const TField* series = d.series.isEmpty() ? nullptr : ds.FindField(d.series);
  std::vector<const TField*> valueFields;
  for (const ValueSpec& v : d.values) valueFields.push_back(ds.FindField(v.field));
  KeyList categories, seriesKeys;
  // [series][value][category]
  std::vector<std::vector<std::vector<Accumulator>>> acc;
  GraphData data;
  // A data set that is not active counts as having no rows.
  const std::size_t rows = ds.Active() ? std::size_t(ds.RecordCount()) : 0;
  for (std::size_t row = 0; row < rows; ++row) {
    const int c = categories.Find(KeyOf(ds, row, *category, d.dateGrouping));
    // Without a series field everything goes to series 0. A date series is grouped by the same
    // day, month or year setting as the category.
    const int s = series ? seriesKeys.Find(KeyOf(ds, row, *series, d.dateGrouping)) : 0;
    if (std::size_t(s) >= acc.size())
      acc.resize(std::size_t(s) + 1, std::vector<std::vector<Accumulator>>(valueFields.size()));
    for (std::size_t v = 0; v < valueFields.size(); ++v) {
      auto& line = acc[std::size_t(s)][v];
      // Lines grow as categories turn up, so a series may hold fewer cells than there are
      // categories. The read-out below fills the gap with 0.
      if (std::size_t(c) >= line.size()) line.resize(std::size_t(c) + 1);
      line[std::size_t(c)].Add(ds.ValueAt(row, *valueFields[v]), d.values[v].aggregate == Aggregate::Conteo);
    }
  }
  data.rows = (long long)rows;
  const std::vector<int> catOrder = categories.SortedOrder();
  for (int c : catOrder) data.categories << categories.keys[std::size_t(c)].text;
  // The single index 0 stands in when there is no series field, so even with no rows each value
  // field still gets a named set, with no figures in it.
  const std::vector<int> serOrder = series ? seriesKeys.SortedOrder() : std::vector<int>{0};
  const QStringList aggregates = AggregateNames();
  for (std::size_t v = 0; v < valueFields.size(); ++v) {
    const QString valueName = aggregates[int(d.values[v].aggregate)] + QStringLiteral(" de ") +
                              valueFields[v]->DisplayLabel().trimmed();
    for (int s : serOrder) {
      if (std::size_t(s) >= acc.size() && rows > 0) continue;
      QString name = valueName;
      // With several value fields a set needs both names, such as "Suma de Total · 2024"; with one
      // field the series text "2024" is enough.
      if (series)
        name = valueFields.size() > 1
                   ? valueName + QStringLiteral(" · ") + seriesKeys.keys[std::size_t(s)].text
                   : seriesKeys.keys[std::size_t(s)].text;
      std::vector<double> line;
      for (int c : catOrder) {
        const auto& cells = std::size_t(s) < acc.size() ? acc[std::size_t(s)][v] : std::vector<Accumulator>{};
        // A series met only in the first of three categories has one cell here, so its other two
        // figures are 0 and the line stays parallel to data.categories.
        line.push_back(std::size_t(c) < cells.size() ? cells[std::size_t(c)].Result(d.values[v].aggregate)
                                                     : 0);
      }
      data.sets << name;
      data.y.push_back(std::move(line));
    }
  }
  return data;
}

}  // namespace vintaro
