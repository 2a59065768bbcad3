/*
 * Converts a graph definition to and from compact JSON and checks its field names against a data
 * set. Enum values are stored as words, taken from tables indexed by the enum, and Parse looks the
 * word up to get the value back. FromJson rejects the whole text rather than return a partly
 * filled definition. The display name lists at the end are separate from the stored words and
 * share just their order.
 */
#include "GraphDefinition.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "platform/db/TDataSet.h"

namespace vintaro {

namespace {
// These tables must keep the order of their enums, since ToJson indexes them by enum value and
// Parse casts the position back. Changing a word makes plans already stored with it unreadable.
const char* const kKinds[] = {"barras", "lineas", "torta", "barras-apiladas"};
const char* const kAggregates[] = {"conteo", "suma", "promedio", "minimo", "maximo"};
const char* const kGroupings[] = {"dia", "mes", "anio"};

// N is deduced from the table, so the search covers exactly its entries. A missing or non-string
// JSON value reads as an empty string, matches no word and gives nullopt.
template <class Enum, std::size_t N>
std::optional<Enum> Parse(const QJsonValue& value, const char* const (&names)[N]) {
  for (std::size_t i = 0; i < N; ++i)
    if (value.toString() == QLatin1String(names[i])) return static_cast<Enum>(i);
  return std::nullopt;
}
}  // namespace

// Writes whatever the definition holds without checking it. One with no category or no values is
// written too, but FromJson will refuse it.
QByteArray GraphDefinition::ToJson() const {
  QJsonArray list;
  for (const ValueSpec& v : values)
    list.append(QJsonObject{{"campo", v.field}, {"agregado", kAggregates[int(v.aggregate)]}});
  const QJsonObject root{{"version", 1},
                         {"tipo", kKinds[int(kind)]},
                         {"titulo", title},
                         {"categoria", category},
                         {"agrupacionFecha", kGroupings[int(dateGrouping)]},
                         {"valores", list},
                         {"serie", series}};
  return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

std::optional<GraphDefinition> GraphDefinition::FromJson(const QByteArray& bytes) {
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
  if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
  const QJsonObject root = document.object();
  // A missing or non-numeric version reads as 0 and is refused like any other number but 1.
  if (root.value("version").toInt() != 1) return std::nullopt;
  GraphDefinition d;
  const auto kind = Parse<ChartKind>(root.value("tipo"), kKinds);
  const auto grouping = Parse<DateGrouping>(root.value("agrupacionFecha"), kGroupings);
  if (!kind || !grouping || !root.value("categoria").isString()) return std::nullopt;
  d.kind = *kind;
  d.dateGrouping = *grouping;
  // Title and series may be absent: both then read as empty, and an empty series means none.
  d.title = root.value("titulo").toString();
  d.category = root.value("categoria").toString();
  d.series = root.value("serie").toString();
  for (const QJsonValue& item : root.value("valores").toArray()) {
    const auto aggregate = Parse<Aggregate>(item.toObject().value("agregado"), kAggregates);
    // One unknown aggregate discards the whole definition, so a graph is not drawn with a value
    // silently dropped. "suma" is at position 1 of its table and gives Aggregate::Suma.
    if (!aggregate) return std::nullopt;
    d.values.push_back({item.toObject().value("campo").toString(), *aggregate});
  }
  if (d.category.isEmpty() || d.values.empty()) return std::nullopt;
  return d;
}

// Looks at the category first, then the values, then the series. Agregar dereferences the fields
// it finds, so this check has to come before it.
QString GraphDefinition::MissingField(const TDataSet& dataSet) const {
  QStringList names{category};
  for (const ValueSpec& v : values) names << v.field;
  if (!series.isEmpty()) names << series;
  for (const QString& name : names)
    if (!dataSet.FindField(name)) return name;
  return {};
}

// Callers use the enum value as an index into these lists, so a new enum value needs its name at
// the same position.
QStringList ChartKindNames() {
  return {QStringLiteral("Barras"), QStringLiteral("Líneas"), QStringLiteral("Torta"),
          QStringLiteral("Barras apiladas")};
}
QStringList AggregateNames() {
  return {QStringLiteral("Conteo"), QStringLiteral("Suma"), QStringLiteral("Promedio"),
          QStringLiteral("Mínimo"), QStringLiteral("Máximo")};
}
QStringList DateGroupingNames() {
  return {QStringLiteral("Día"), QStringLiteral("Mes"), QStringLiteral("Año")};
}

}  // namespace vintaro
