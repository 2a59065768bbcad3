#pragma once
// What a stored graph is: its kind, the category field, the value fields with their aggregate, an
// optional series field and a title. Stored in GN_DGRAF.GRA_PLAN as JSON text: data only, read
// back field by field, never run.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

class TDataSet;

namespace vintaro {

enum class ChartKind { Barras, Lineas, Torta, BarrasApiladas };
enum class Aggregate { Conteo, Suma, Promedio, Minimo, Maximo };
// How a date or date-time category is grouped.
enum class DateGrouping { Dia, Mes, Anio };

struct ValueSpec {
  QString field;
  Aggregate aggregate = Aggregate::Conteo;
};

struct GraphDefinition {
  ChartKind kind = ChartKind::Barras;
  QString title;
  QString category;
  DateGrouping dateGrouping = DateGrouping::Mes;
  std::vector<ValueSpec> values;
  QString series;  // empty: no series field

  QByteArray ToJson() const;
  // nullopt when the bytes are not a definition of ours.
  static std::optional<GraphDefinition> FromJson(const QByteArray& bytes);
  // The first field the definition names that `dataSet` lacks; empty when all are there.
  QString MissingField(const TDataSet& dataSet) const;
};

QStringList ChartKindNames();     // in enum order, as the window shows them
QStringList AggregateNames();     // in enum order
QStringList DateGroupingNames();  // in enum order

}  // namespace vintaro
