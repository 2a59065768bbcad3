/*
 * Presents a failure summary as a totals line, a table of causes and two charts. Mostrar stores a
 * copy in FResumen first, because LlenarTabla and LlenarGraficas read their data from there. Each
 * call refills the table and replaces both charts with new ones. A double click turns the table
 * row back into an index into FResumen.causes and hands it to OnFiltrarCausa.
 */
#include "module/UGnResumenFallos.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHorizontalBarSeries>
#include <QLabel>
#include <QLineSeries>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QValueAxis>

#include "platform/Application.h"
#include "platform/db/CivilTime.h"
#include "rtl/DateTimeFormat.h"

using brivel::failures::CauseStats;
using brivel::failures::FailureSummary;

namespace {

// Causes drawn as bars; the rest are in the table only.
constexpr int kBarras = 12;

// A time of 0 stands for no time and leaves the cell blank instead of showing a date.
QString Fecha(std::int64_t ms) {
  if (ms == 0) return QString();
  // The session's format, as the grid and the detail show the same times.
  return rtl::DateTimeToStr(brivel::db::FromCivilMs(ms));
}

QString Lista(const QList<int>& values) {
  QStringList texts;
  for (int v : values) texts << QString::number(v);
  return texts.join(QStringLiteral(", "));
}

// The key packs year and month as year * 100 + month: 202403 gives 202403 % 100 = 3, padded to
// "03", and 202403 / 100 = 2024, so "03/2024".
QString Mes(int key) {
  return QStringLiteral("%1/%2").arg(key % 100, 2, 10, QChar(u'0')).arg(key / 100);
}

// The shown text and the number are kept apart: the cell displays the text, while UserRole holds
// the unrounded value.
QTableWidgetItem* Numero(double value, const QString& text) {
  auto* item = new QTableWidgetItem(text);
  item->setData(Qt::UserRole, value);
  item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return item;
}

QChartView* Grafica(QWidget* parent, const char* name) {
  auto* view = new QChartView(parent);
  view->setObjectName(QString::fromLatin1(name));
  view->setRenderHint(QPainter::Antialiasing);
  view->setMinimumHeight(220);
  return view;
}

}  // namespace

TFrmResumenFallos::TFrmResumenFallos(QWidget* owner) : TFrmDrillDown(owner) {
  setObjectName(QStringLiteral("FrmResumenFallos"));
  setWindowTitle(QStringLiteral("Resumen de fallos"));
  // Closing must not destroy the window, so that it and its last summary outlive a close.
  setAttribute(Qt::WA_DeleteOnClose, false);
  resize(1000, 700);
  auto* layout = new QVBoxLayout(this);
  LblTotales = new QLabel(this);
  LblTotales->setObjectName(QStringLiteral("LblTotales"));
  layout->addWidget(LblTotales);

  auto* split = new QSplitter(Qt::Vertical, this);
  TblCausas = new QTableWidget(0, 7, split);
  TblCausas->setObjectName(QStringLiteral("TblCausas"));
  TblCausas->setHorizontalHeaderLabels({QStringLiteral("Causa"), QStringLiteral("Cantidad"),
                                        QStringLiteral("Porcentaje"), QStringLiteral("Códigos"),
                                        QStringLiteral("Primera vez"), QStringLiteral("Última vez"),
                                        QStringLiteral("Empresas")});
  TblCausas->setEditTriggers(QAbstractItemView::NoEditTriggers);
  TblCausas->setSelectionBehavior(QAbstractItemView::SelectRows);
  TblCausas->setSelectionMode(QAbstractItemView::SingleSelection);
  TblCausas->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  TblCausas->verticalHeader()->hide();
  TblCausas->setToolTip(QStringLiteral("Doble clic: mostrar en la grilla los registros de la causa"));
  connect(TblCausas, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
    // The index comes from column 0, where LlenarTabla puts it, whichever column was hit.
    const int cause = TblCausas->item(row, 0)->data(Qt::UserRole).toInt();
    if (OnFiltrarCausa) Application().Run([this, cause] { OnFiltrarCausa(cause); });
  });
  auto* charts = new QWidget(split);
  auto* chartsLayout = new QHBoxLayout(charts);
  chartsLayout->setContentsMargins(0, 0, 0, 0);
  ChrtCausas = Grafica(charts, "ChrtCausas");
  ChrtMeses = Grafica(charts, "ChrtMeses");
  chartsLayout->addWidget(ChrtCausas, 3);
  chartsLayout->addWidget(ChrtMeses, 2);
  // Both widgets are already children of the splitter; adding them again sets their order, table
  // above charts.
  split->addWidget(TblCausas);
  split->addWidget(charts);
  layout->addWidget(split, 1);

  AgregarPie(layout);
}

void TFrmResumenFallos::Mostrar(const FailureSummary& summary) {
  FResumen = summary;
  LblTotales->setText(QStringLiteral("%1 transferencias fallidas de %2 registros de la consulta, %3 causas")
                          .arg(summary.failures)
                          .arg(summary.rows)
                          .arg(summary.causes.size()));
  LlenarTabla();
  LlenarGraficas();
}

void TFrmResumenFallos::LlenarTabla() {
  // With sorting on, setting an item could move the row being filled, and its remaining cells
  // would land in another row.
  TblCausas->setSortingEnabled(false);
  TblCausas->setRowCount(static_cast<int>(FResumen.causes.size()));
  for (int r = 0; r < TblCausas->rowCount(); ++r) {
    const CauseStats& s = FResumen.causes[static_cast<std::size_t>(r)];
    auto* cause = new QTableWidgetItem(s.cause);
    cause->setData(Qt::UserRole, r);
    cause->setToolTip(s.cause);
    TblCausas->setItem(r, 0, cause);
    TblCausas->setItem(r, 1, Numero(s.count, QString::number(s.count)));
    // The share is a fraction of 1: 0.256 is shown as "25.6 %" and stored as 0.256.
    TblCausas->setItem(r, 2, Numero(s.share, QString::number(s.share * 100, 'f', 1) + QStringLiteral(" %")));
    TblCausas->setItem(r, 3, new QTableWidgetItem(Lista(s.codes)));
    TblCausas->setItem(r, 4, new QTableWidgetItem(Fecha(s.firstMs)));
    TblCausas->setItem(r, 5, new QTableWidgetItem(Fecha(s.lastMs)));
    TblCausas->setItem(r, 6, new QTableWidgetItem(Lista(s.companies)));
  }
  TblCausas->resizeColumnsToContents();
  TblCausas->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
}

// Builds both charts from scratch, so no series or axis of an earlier summary remains. Bars come
// from the first causes of FResumen and rely on its order, since nothing is sorted here.
void TFrmResumenFallos::LlenarGraficas() {
  // A bar per cause, the largest at the top.
  auto* causes = new QChart;
  causes->setTitle(QStringLiteral("Fallos por causa"));
  causes->legend()->hide();
  auto* set = new QBarSet(QStringLiteral("Fallos"));
  // Names over 40 characters are cut to 39 plus an ellipsis. The cut comes before the escaping, so
  // it cannot split an entity such as &lt;.
  QStringList names;
  const int bars = std::min<int>(kBarras, static_cast<int>(FResumen.causes.size()));
  // A horizontal bar chart puts its first category at the bottom, so the causes are added
  // backwards: with three, indices 2, 1, 0 leave cause 0 on top. With 15 causes the loop runs from
  // 11 down to 0.
  for (int i = bars - 1; i >= 0; --i) {
    const CauseStats& s = FResumen.causes[static_cast<std::size_t>(i)];
    *set << s.count;
    // Axis labels are rich text: the masks' angle brackets must be escaped.
    names << (s.cause.size() > 40 ? s.cause.left(39) + u'…' : s.cause).toHtmlEscaped();
  }
  auto* bySeries = new QHorizontalBarSeries;
  bySeries->append(set);
  causes->addSeries(bySeries);
  auto* causeAxis = new QBarCategoryAxis;
  causeAxis->append(names);
  causes->addAxis(causeAxis, Qt::AlignLeft);
  bySeries->attachAxis(causeAxis);
  auto* countAxis = new QValueAxis;
  countAxis->setLabelFormat(QStringLiteral("%d"));
  causes->addAxis(countAxis, Qt::AlignBottom);
  bySeries->attachAxis(countAxis);
  // Rounding comes after the axis is attached, when it has its range from the series.
  countAxis->applyNiceNumbers();
  // setChart gives the view the new chart but releases the previous one to the caller, so the old
  // pointer is taken before the swap and deleted after it. The first time, that is the empty chart
  // the view was created with.
  QChart* old = ChrtCausas->chart();
  ChrtCausas->setChart(causes);
  delete old;

  // Failures per month, one point per month in order.
  auto* months = new QChart;
  months->setTitle(QStringLiteral("Fallos por mes"));
  months->legend()->hide();
  auto* line = new QLineSeries;
  line->setName(QStringLiteral("Fallos"));
  line->setPointsVisible(true);
  QStringList labels;
  int x = 0, top = 0;
  // Points are placed by position, not by key: 202312 and 202401 sit at 0 and 1, one step apart. A
  // month absent from perMonth leaves no gap. After the loop x is the number of months.
  for (auto it = FResumen.perMonth.cbegin(); it != FResumen.perMonth.cend(); ++it, ++x) {
    line->append(x, it.value());
    labels << Mes(it.key());
    top = std::max(top, it.value());
  }
  months->addSeries(line);
  auto* monthAxis = new QBarCategoryAxis;
  monthAxis->append(labels);
  months->addAxis(monthAxis, Qt::AlignBottom);
  auto* valueAxis = new QValueAxis;
  // The extra 1 keeps room above the highest point and gives a usable range of 0 to 1 when there
  // are no months.
  valueAxis->setRange(0, top + 1);
  valueAxis->setLabelFormat(QStringLiteral("%d"));
  valueAxis->applyNiceNumbers();
  months->addAxis(valueAxis, Qt::AlignLeft);
  line->attachAxis(valueAxis);
  // The line's x values are month positions; the category axis names them.
  auto* positionAxis = new QValueAxis;
  // Half a unit on each side centres every point on its month label: three months give -0.5 to
  // 2.5, one unit per category. With no months, max keeps the range at -0.5 to 0.5 instead of
  // letting it collapse.
  positionAxis->setRange(-0.5, std::max(0, x - 1) + 0.5);
  positionAxis->setVisible(false);
  months->addAxis(positionAxis, Qt::AlignBottom);
  line->attachAxis(positionAxis);
  old = ChrtMeses->chart();
  ChrtMeses->setChart(months);
  delete old;
}
