#pragma once
// The numbers a graph draws, worked out in one pass over the data set's rows (read in place, the
// current record never moves): one set per value field (and per series value when a series field
// is given), one figure per category. Only these aggregates reach the chart.

#include <QString>
#include <QStringList>
#include <vector>

#include "GraphDefinition.h"

class TDataSet;

namespace vintaro {

struct GraphData {
  QStringList categories;              // in ascending order of their values
  QStringList sets;                    // names of the sets
  std::vector<std::vector<double>> y;  // [set][category]
  long long rows = 0;                  // rows read
};

// REQUIRES: every field of `definition` exists in `dataSet` (see MissingField).
GraphData Agregar(const TDataSet& dataSet, const GraphDefinition& definition);

}  // namespace vintaro
