// Graph definitions as GN_DGRAF keeps them, and the one-pass aggregation over a data set's rows:
// categories in order (dates grouped), one set per value and series value, only the aggregates.
#include <gtest/gtest.h>

#include <QDateTime>

#include "GraphAggregation.h"
#include "GraphDefinition.h"
#include "platform/db/TClientDataSet.h"

namespace {

using namespace vintaro;

// Rows for the aggregation live in a client data set in memory, so these tests need no database.
class Graphs : public ::testing::Test {
 protected:
  // `count` transfers: the month runs 1..12, the return code is 0 for every third row, else 500.
  void Fill(int count) {
    // Call it once per test: it defines the fields and creates the data set before adding rows.
    // The day is kept within 1 to 28, so every month gives a valid date. Row 13, for example, is
    // 14 February 2026 with code 500 and VALOR 3.
    rows_.FieldDefs().push_back(TFieldDef{QStringLiteral("FEC_TRAN"), TFieldType::ftDateTime});
    rows_.FieldDefs().push_back(TFieldDef{QStringLiteral("COD_RETO"), TFieldType::ftInteger});
    rows_.FieldDefs().push_back(TFieldDef{QStringLiteral("VALOR"), TFieldType::ftFloat});
    rows_.CreateDataSet();
    for (int i = 0; i < count; ++i) {
      rows_.Append();
      rows_.FieldByName(QStringLiteral("FEC_TRAN"))
          ->SetValue(QDateTime(QDate(2026, 1 + i % 12, 1 + i % 28), QTime(10, 0)));
      rows_.FieldByName(QStringLiteral("COD_RETO"))->SetValue(i % 3 == 0 ? 0 : 500);
      rows_.FieldByName(QStringLiteral("VALOR"))->SetValue(i % 10);
      rows_.Post();
    }
  }
  // Leaves the date grouping at its default, which groups by month, as the category names such as
  // "2026-01" show.
  GraphDefinition PerCodeAndMonth(Aggregate aggregate, const QString& value = QStringLiteral("COD_RETO")) {
    GraphDefinition d;
    d.kind = ChartKind::BarrasApiladas;
    d.category = QStringLiteral("FEC_TRAN");
    d.values = {{value, aggregate}};
    d.series = QStringLiteral("COD_RETO");
    return d;
  }
  TClientDataSet rows_;
};

}  // namespace

TEST_F(Graphs, DefinitionsReadBackAndStrangeBytesAreRefused) {
  GraphDefinition d = PerCodeAndMonth(Aggregate::Promedio, QStringLiteral("VALOR"));
  d.title = QStringLiteral("Fallas \"mensuales\"");
  d.values.push_back({QStringLiteral("COD_RETO"), Aggregate::Maximo});
  // Comparing the text of both definitions covers every field that is written. The quotes in the
  // title check the escaping.
  const auto back = GraphDefinition::FromJson(d.ToJson());
  ASSERT_TRUE(back);
  EXPECT_EQ(back->ToJson(), d.ToJson());
  EXPECT_EQ(back->title, d.title);
  // From no JSON at all to nearly complete: another version, an unknown chart kind, an empty list
  // of values, and finally an aggregate outside the known ones. Each must give no definition
  // rather than a partly filled one.
  for (const char* bytes :
       {"", "no es json", "[]", "{\"version\":2}", "{\"version\":1,\"tipo\":\"queso\"}",
        "{\"version\":1,\"tipo\":\"barras\",\"agrupacionFecha\":\"mes\",\"categoria\":\"A\","
        "\"valores\":[]}",
        "{\"version\":1,\"tipo\":\"barras\",\"agrupacionFecha\":\"mes\",\"categoria\":\"A\","
        "\"valores\":[{\"campo\":\"B\",\"agregado\":\"DROP\"}]}"})
    EXPECT_FALSE(GraphDefinition::FromJson(bytes)) << bytes;
}

TEST_F(Graphs, AFieldTheScreenNoLongerHasIsNamed) {
  Fill(1);
  GraphDefinition d = PerCodeAndMonth(Aggregate::Conteo);
  EXPECT_EQ(d.MissingField(rows_), QString());
  d.series = QStringLiteral("COD_VIEJ");
  EXPECT_EQ(d.MissingField(rows_), QStringLiteral("COD_VIEJ"));
  // Now series and value are both missing and the value is named, so values are looked at before
  // the series.
  d.values[0].field = QStringLiteral("VAL_VIEJ");
  EXPECT_EQ(d.MissingField(rows_), QStringLiteral("VAL_VIEJ"));
}

TEST_F(Graphs, AHundredThousandRowsGiveOneFigurePerMonthAndCode) {
  Fill(100000);
  // Aggregating runs through all rows, so the position is set to a recognisable record and must be
  // back there afterwards.
  rows_.SetRecNo(500);
  const GraphData data = Agregar(rows_, PerCodeAndMonth(Aggregate::Conteo));
  EXPECT_EQ(rows_.RecNo(), 500);
  EXPECT_EQ(data.rows, 100000);
  ASSERT_EQ(data.categories.size(), 12);
  EXPECT_EQ(data.categories.front(), QStringLiteral("2026-01"));
  EXPECT_EQ(data.categories.back(), QStringLiteral("2026-12"));
  EXPECT_EQ(data.sets, (QStringList{QStringLiteral("0"), QStringLiteral("500")}));
  double total = 0;
  for (const auto& set : data.y) {
    // Codes and months do not overlap: January, April, July and October hold only code 0, the
    // other months only 500. Each set must still have twelve figures, with gaps that add nothing,
    // or the total would not be 100000.
    ASSERT_EQ(set.size(), 12u);
    for (double y : set) total += y;
  }
  EXPECT_EQ(total, 100000);
}

TEST_F(Graphs, AggregatesAndDateGroupings) {
  Fill(24);  // two rows per month, values i % 10
  // January holds rows 0 and 12 with values 0 and 2, so count and sum are both 2. The year's
  // values add up to 96 over 24 rows, an average of 4. By day, all 24 dates differ, so the first
  // has one row.
  struct Case {
    Aggregate aggregate;
    DateGrouping grouping;
    int categories;
    double first;  // figure of the first category, all codes together
  } cases[] = {
      {Aggregate::Conteo, DateGrouping::Mes, 12, 2},   {Aggregate::Suma, DateGrouping::Mes, 12, 2},
      {Aggregate::Promedio, DateGrouping::Anio, 1, 4}, {Aggregate::Minimo, DateGrouping::Anio, 1, 0},
      {Aggregate::Maximo, DateGrouping::Anio, 1, 9},   {Aggregate::Conteo, DateGrouping::Dia, 24, 1},
  };
  for (const Case& c : cases) {
    GraphDefinition d = PerCodeAndMonth(c.aggregate, QStringLiteral("VALOR"));
    // Without a series, the single value gives a single set.
    d.series.clear();
    d.dateGrouping = c.grouping;
    const GraphData data = Agregar(rows_, d);
    ASSERT_EQ(data.y.size(), 1u);
    EXPECT_EQ(data.categories.size(), c.categories) << int(c.aggregate);
    EXPECT_DOUBLE_EQ(data.y[0][0], c.first) << int(c.aggregate) << " " << int(c.grouping);
  }
}
