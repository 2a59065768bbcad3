/*
 * Lets the user choose how the rows of a data set are grouped and totalled, and draws, stores,
 * exports or prints the resulting chart. Definicion reads the controls into a GraphDefinition,
 * Show writes one back to them, and Draw turns one into a chart through Agregar. Graficar, Guardar
 * and Abrir all end in Draw, whereas the exports and the printer use the chart the view holds at
 * that moment, not the current state of the controls. fields_ ties list positions to field names,
 * and number_ tells Guardar whether to insert or update.
 */
#include "FrmGrafica.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QListWidget>
#include <QPainter>
#include <QPdfWriter>
#include <QPieSeries>
#include <QPrinter>
#include <QPushButton>
#include <QSaveFile>
#include <QStackedBarSeries>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

#include "GraphStore.h"
#include "platform/Application.h"
#include "platform/BusyCursor.h"
#include "platform/DesktopServices.h"
#include "platform/db/TDataSet.h"
#include "rtl/Exceptions.h"
#include "rtl/SaveFile.h"

namespace vintaro {

namespace {

QPushButton* Button(QWidget* parent, const char* name, const QString& text) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(QString::fromLatin1(name));
  // Without this, Enter in the title or name box would press a button of the dialog.
  button->setAutoDefault(false);
  return button;
}

template <class T>
T* Named(T* widget, const char* name) {
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

// The file the user chose, or nullopt.
std::optional<QString> AskFile(const QString& title, const QString& filter, const QString& ext) {
  brivel::FileDialogRequest request;
  request.title = title;
  request.filter = filter;
  request.defaultExt = ext;
  return brivel::Desktop().SaveFileName(request);
}

void Commit(QSaveFile& file) {
  if (!rtl::CommitWhole(file))
    throw rtl::EInOutError(
        QStringLiteral("No se pudo escribir el archivo %1: %2").arg(file.fileName(), file.errorString()));
}

}  // namespace

TFrmGrafica::TFrmGrafica(TDataSet& dataSet, std::unique_ptr<GraphStore> store, QWidget* parent)
    : QDialog(parent), dataSet_(dataSet), store_(std::move(store)) {
  setObjectName(QStringLiteral("FrmGrafica"));
  setWindowTitle(QStringLiteral("BriveL - Gráficas Dinámicas"));
  resize(900, 560);
  BuildLayout();
}

TFrmGrafica::~TFrmGrafica() = default;

void TFrmGrafica::BuildLayout() {
  auto* root = new QHBoxLayout(this);
  auto* side = new QVBoxLayout;
  auto* form = new QFormLayout;
  tipo_ = Named(new QComboBox(this), "CmbTipo");
  // Combo positions are cast straight to the enums in Definicion, so each list of names must keep
  // the order of its enum.
  tipo_->addItems(ChartKindNames());
  categoria_ = Named(new QComboBox(this), "CmbCategoria");
  agrupacion_ = Named(new QComboBox(this), "CmbAgrupacion");
  agrupacion_->addItems(DateGroupingNames());
  agrupacion_->setCurrentIndex(int(DateGrouping::Mes));
  valores_ = Named(new QListWidget(this), "LstValores");
  funcion_ = Named(new QComboBox(this), "CmbFuncion");
  funcion_->addItems(AggregateNames());
  serie_ = Named(new QComboBox(this), "CmbSerie");
  serie_->addItem(QStringLiteral("(ninguna)"));
  titulo_ = Named(new QLineEdit(this), "EdtTitulo");
  nombre_ = Named(new QLineEdit(this), "EdtNombre");
  nombre_->setMaxLength(50);
  for (const auto& f : dataSet_.Fields()) {
    if (!f->Visible || f->FieldKind() != TFieldKind::fkData) continue;
    // fields_ grows in step with the lists, so a position in the category or value list is also
    // the field's position. The series list is one ahead because of its first entry, (ninguna):
    // field 2 is entry 3 there. Choices are resolved by position, so two fields with the same
    // label stay distinct.
    fields_ << f->FieldName();
    const QString label = f->DisplayLabel().trimmed();
    categoria_->addItem(label);
    serie_->addItem(label);
    auto* item = new QListWidgetItem(label, valores_);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
  }
  form->addRow(QStringLiteral("Tipo"), tipo_);
  form->addRow(QStringLiteral("Categoría"), categoria_);
  form->addRow(QStringLiteral("Fechas por"), agrupacion_);
  form->addRow(QStringLiteral("Valores"), valores_);
  form->addRow(QStringLiteral("Función"), funcion_);
  form->addRow(QStringLiteral("Serie"), serie_);
  form->addRow(QStringLiteral("Título"), titulo_);
  form->addRow(QStringLiteral("Nombre"), nombre_);
  side->addLayout(form);
  filas_ = Named(new QLabel(this), "LblFilas");
  side->addWidget(filas_);
  auto* buttons = new QGridLayout;
  const struct {
    const char* name;
    QString text;
    void (TFrmGrafica::*action)();
  } commands[] = {{"BtnGraficar", QStringLiteral("&Graficar"), &TFrmGrafica::Graficar},
                  {"BtnGuardar", QStringLiteral("G&uardar"), &TFrmGrafica::Guardar},
                  {"BtnPng", QStringLiteral("PN&G"), &TFrmGrafica::ExportarPng},
                  {"BtnPdf", QStringLiteral("P&DF"), &TFrmGrafica::ExportarPdf},
                  {"BtnImprimir", QStringLiteral("&Imprimir"), &TFrmGrafica::Imprimir}};
  int at = 0;
  for (const auto& c : commands) {
    QPushButton* button = Button(this, c.name, c.text);
    // Run takes the exceptions with which the commands report a missing choice or a failed write,
    // so that they do not escape into Qt's event loop.
    connect(button, &QPushButton::clicked, this,
            [this, action = c.action] { ::Application().Run([this, action] { (this->*action)(); }); });
    // The buttons fill two columns: the five commands take places 0 to 4, and the close button at
    // place 5 lands in row 5 / 2 = 2, column 5 % 2 = 1.
    buttons->addWidget(button, at / 2, at % 2);
    ++at;
  }
  QPushButton* close = Button(this, "BtnCerrar", QStringLiteral("&Cerrar"));
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  buttons->addWidget(close, at / 2, at % 2);
  side->addLayout(buttons);
  side->addStretch(1);
  root->addLayout(side);
  view_ = Named(new QChartView(new QChart, this), "ChvGrafica");
  view_->setRenderHint(QPainter::Antialiasing);
  view_->setMinimumSize(480, 360);
  root->addWidget(view_, 1);
}

int TFrmGrafica::FieldIndex(const QString& name) const {
  for (int i = 0; i < fields_.size(); ++i)
    if (fields_[i].compare(name, Qt::CaseInsensitive) == 0) return i;
  // Show relies on -1 for an unknown name: it clears the category and turns the series into
  // (ninguna).
  return -1;
}

GraphDefinition TFrmGrafica::Definicion() const {
  GraphDefinition d;
  d.kind = ChartKind(std::max(0, tipo_->currentIndex()));
  d.title = titulo_->text().trimmed();
  if (categoria_->currentIndex() < 0)
    throw rtl::Exception(QStringLiteral("Escoja el campo de las categorías."));
  d.category = fields_[categoria_->currentIndex()];
  d.dateGrouping = DateGrouping(std::max(0, agrupacion_->currentIndex()));
  // One function box serves all the values, so every checked field gets the same aggregate.
  for (int i = 0; i < valores_->count(); ++i)
    if (valores_->item(i)->checkState() == Qt::Checked)
      d.values.push_back({fields_[i], Aggregate(std::max(0, funcion_->currentIndex()))});
  if (d.values.empty()) throw rtl::Exception(QStringLiteral("Escoja al menos un campo de valores."));
  if (serie_->currentIndex() > 0) d.series = fields_[serie_->currentIndex() - 1];
  return d;
}

void TFrmGrafica::Nueva() {
  // Forgets the stored number, so the next Guardar inserts a new graph. The controls other than
  // the name stay as they are.
  number_.reset();
  nombre_->setText(QStringLiteral("Gráfica Dinámica"));
}

void TFrmGrafica::Abrir(int number) {
  // The load and both checks come before number_ and the controls change. A graph that cannot be
  // opened therefore leaves the window as it was, and a later Guardar does not write over the
  // wrong one.
  const StoredGraph stored = store_->Load(number);
  const std::optional<GraphDefinition> d = GraphDefinition::FromJson(stored.plan);
  if (!d)
    throw rtl::Exception(
        QStringLiteral("La definición de la gráfica \"%1\" no se puede leer.").arg(stored.name));
  const QString missing = d->MissingField(dataSet_);
  if (!missing.isEmpty())
    throw rtl::Exception(QStringLiteral("La gráfica \"%1\" usa el campo %2, que esta pantalla no tiene.")
                             .arg(stored.name, missing));
  number_ = number;
  nombre_->setText(stored.name);
  Show(*d);
  Draw(*d);
}

void TFrmGrafica::Show(const GraphDefinition& d) {
  tipo_->setCurrentIndex(int(d.kind));
  titulo_->setText(d.title);
  categoria_->setCurrentIndex(FieldIndex(d.category));
  agrupacion_->setCurrentIndex(int(d.dateGrouping));
  // Cleared first, or the fields checked for an earlier graph would be added to this one.
  for (int i = 0; i < valores_->count(); ++i) valores_->item(i)->setCheckState(Qt::Unchecked);
  for (const ValueSpec& v : d.values) {
    const int i = FieldIndex(v.field);
    if (i >= 0) valores_->item(i)->setCheckState(Qt::Checked);
    funcion_->setCurrentIndex(int(v.aggregate));
  }
  serie_->setCurrentIndex(d.series.isEmpty() ? 0 : FieldIndex(d.series) + 1);
}

void TFrmGrafica::Graficar() {
  Draw(Definicion());
}

void TFrmGrafica::Draw(const GraphDefinition& d) {
  brivel::BusyCursor busy;
  // The rows are totalled before any chart is created, so if this raises, the view keeps its old
  // chart.
  data_ = Agregar(dataSet_, d);
  auto* chart = new QChart;
  chart->setTitle(d.title);
  chart->legend()->setVisible(true);
  if (d.kind == ChartKind::Torta) {
    auto* pie = new QPieSeries;
    // A pie shows a single set, so only the first one is drawn. Without any set y[0] does not
    // exist, and the pie stays empty.
    if (!data_.y.empty())
      for (int c = 0; c < data_.categories.size(); ++c)
        pie->append(data_.categories[c], data_.y[0][std::size_t(c)]);
    chart->addSeries(pie);
  } else {
    auto* categories = new QBarCategoryAxis;
    categories->append(data_.categories);
    auto* axis = new QValueAxis;
    chart->addAxis(categories, Qt::AlignBottom);
    chart->addAxis(axis, Qt::AlignLeft);
    if (d.kind == ChartKind::Lineas) {
      for (std::size_t s = 0; s < data_.y.size(); ++s) {
        auto* line = new QLineSeries;
        line->setName(data_.sets[int(s)]);
        // A category axis places category c at x = c, so the index puts each point over its label.
        for (std::size_t c = 0; c < data_.y[s].size(); ++c) line->append(double(c), data_.y[s][c]);
        chart->addSeries(line);
        // A series can be attached to an axis only once both are in the chart.
        line->attachAxis(categories);
        line->attachAxis(axis);
      }
    } else {
      QAbstractBarSeries* bars = d.kind == ChartKind::BarrasApiladas
                                     ? static_cast<QAbstractBarSeries*>(new QStackedBarSeries)
                                     : new QBarSeries;
      for (std::size_t s = 0; s < data_.y.size(); ++s) {
        auto* set = new QBarSet(data_.sets[int(s)]);
        for (double y : data_.y[s]) set->append(y);
        bars->append(set);
      }
      chart->addSeries(bars);
      bars->attachAxis(categories);
      bars->attachAxis(axis);
    }
    axis->applyNiceNumbers();
    // Counts are whole numbers: whole ticks.
    if (std::all_of(d.values.begin(), d.values.end(),
                    [](const ValueSpec& v) { return v.aggregate == Aggregate::Conteo; })) {
      axis->setMin(0);
      axis->setLabelFormat(QStringLiteral("%.0f"));
      axis->setTickType(QValueAxis::TicksDynamic);
      axis->setTickAnchor(0);
      // Aims at about five steps, at least 1 apart: a maximum of 12 gives ceil(2.4) = 3 and ticks
      // at 0, 3, 6, 9 and 12, while a maximum of 3 gives steps of 1.
      axis->setTickInterval(std::max(1.0, std::ceil(axis->max() / 5)));
    }
  }
  QChart* old = view_->chart();
  view_->setChart(chart);
  // setChart leaves the previous chart to the caller, so it is deleted here, after the view has
  // let go of it.
  delete old;
  filas_->setText(QStringLiteral("%1 filas, %2 categorías").arg(data_.rows).arg(data_.categories.size()));
}

void TFrmGrafica::Guardar() {
  const GraphDefinition d = Definicion();
  const QString name = nombre_->text().trimmed();
  if (name.isEmpty()) throw rtl::Exception(QStringLiteral("Escriba el nombre de la gráfica."));
  // A missing choice or name has already stopped the save before the store is touched. Insert's
  // number is kept, so saving twice updates the same graph instead of creating a second one.
  if (number_)
    store_->Update(*number_, name, d.ToJson());
  else
    number_ = store_->Insert(name, d);
  Draw(d);
}

void TFrmGrafica::ExportarPng() {
  const auto file =
      AskFile(QStringLiteral("Exportar Gráfica"), QStringLiteral("Imagen PNG|*.png"), QStringLiteral("png"));
  if (!file) return;
  QSaveFile out(*file);
  // grab takes the view at its size on screen, so the window's size decides the image's. Raising
  // here discards the unfinished data, because a QSaveFile replaces the target only when it is
  // committed.
  if (!out.open(QIODevice::WriteOnly) || !view_->grab().save(&out, "PNG"))
    throw rtl::EInOutError(QStringLiteral("No se pudo escribir el archivo %1").arg(*file));
  Commit(out);
}

void TFrmGrafica::ExportarPdf() {
  const auto file = AskFile(QStringLiteral("Exportar Gráfica"), QStringLiteral("Documento PDF|*.pdf"),
                            QStringLiteral("pdf"));
  if (!file) return;
  QSaveFile out(*file);
  if (!out.open(QIODevice::WriteOnly))
    throw rtl::EInOutError(QStringLiteral("No se pudo escribir el archivo %1").arg(*file));
  {
    // The end of this block destroys the painter and then the writer, which completes the PDF
    // before Commit puts the file in place.
    QPdfWriter pdf(&out);
    pdf.setPageOrientation(QPageLayout::Landscape);
    pdf.setTitle(view_->chart()->title());
    QPainter painter(&pdf);
    PintarPagina(painter, QRectF(QPointF(0, 0), QSizeF(pdf.width(), pdf.height())));
  }
  Commit(out);
}

void TFrmGrafica::Imprimir() {
  QPrinter printer;
  // Landscape is set before the dialog and the page area is read after it, since the choice of
  // printer or paper can change that area.
  printer.setPageOrientation(QPageLayout::Landscape);
  if (!brivel::Desktop().AskPrinter(printer, this)) return;
  QPainter painter(&printer);
  // The painter's origin is the printable area's corner.
  PintarPagina(painter,
               QRectF(QPointF(0, 0), printer.pageLayout().paintRectPixels(printer.resolution()).size()));
}

void TFrmGrafica::PintarPagina(QPainter& painter, const QRectF& page) {
  // Drawn as the window shows it, the chart keeps the window's shape and leaves part of the page
  // blank: it is laid out at the page's shape for the drawing and then given back to the window.
  QChart* chart = view_->chart();
  const QRectF shown = chart->geometry();
  // The new size has the page's shape and covers the shown one: for a page of 1000 x 500 and a
  // chart shown at 600 x 400 it is 800 x 400, which then fills the page.
  chart->setGeometry(
      QRectF(shown.topLeft(), page.size().scaled(shown.size(), Qt::KeepAspectRatioByExpanding)));
  // The source is the chart's geometry after the resize; with the old rectangle the added part
  // would be cut off.
  view_->scene()->render(&painter, page, chart->geometry(), Qt::KeepAspectRatio);
  chart->setGeometry(shown);
}

}  // namespace vintaro
