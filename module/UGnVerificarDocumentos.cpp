/*
 * Shows verification results in a table narrowed by a combo box, saves the shown rows as text and
 * hands a chosen result back to the owner. Mostrar stores the results and refills the table
 * through Filtrar, which a change of the combo box also calls. Visibles alone decides what passes
 * the filter, so the table and the exported text hold the same rows in the same order. A table row
 * is not a position in FResultados: its first cell carries that index, and IrAlRegistro reads it
 * back to find the result.
 */
#include "module/UGnVerificarDocumentos.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSaveFile>
#include <QTableWidget>
#include <QVBoxLayout>

#include "platform/Application.h"
#include "platform/DesktopServices.h"
#include "rtl/Exceptions.h"
#include "rtl/SaveFile.h"

namespace {

// Same order and count as the cells of Celdas. Position 5 ("Resultado") is also written as a plain
// number in the constructor and in Filtrar, so a column put in before it means changing those
// places too.
const char* const kTitulos[] = {"Secuencial",    "Empresa",   "Radicado",        "Expediente",
                                "Identificador", "Resultado", "Nombre informado"};

// The filter entries: caption and the classes it shows (-1: all).
struct Filtro {
  const char* caption;
  int clase;
};
// The class travels as the data of the combo box entry and Visibles reads it back. -1 can mean all
// because the values of Clase start at 0. The first entry becomes current when the box is filled,
// so the window starts unfiltered.
const Filtro kFiltros[] = {{"Todos", -1},
                           {"Disponible", TResultadoVerificacion::kDisponible},
                           {"No encontrado", TResultadoVerificacion::kNoEncontrado},
                           {"Errores", TResultadoVerificacion::kError},
                           {"Sin verificar", TResultadoVerificacion::kSinVerificar}};

// Used by the table and by the export, so a change here alters both.
QStringList Celdas(const TResultadoVerificacion& r) {
  return {QString::number(r.secuencial),
          QString::number(r.empresa),
          r.radicado,
          r.expediente,
          r.identificador,
          r.resultado,
          r.nombre};
}

// A cell of the exported text: tabs and line breaks would split the line.
QString Limpia(QString text) {
  // Each character is replaced by one space, so the length stays the same: a CR LF pair between
  // two words becomes two spaces.
  for (QChar& c : text)
    if (c == u'\t' || c == u'\n' || c == u'\r') c = u' ';
  return text;
}

}  // namespace

TFrmVerificarDocumentos::TFrmVerificarDocumentos(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("FrmVerificarDocumentos"));
  setWindowTitle(QStringLiteral("Verificar documentos"));
  setWindowFlag(Qt::Window);
  resize(980, 560);
  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  LblResumen = new QLabel(this);
  LblResumen->setObjectName(QStringLiteral("LblResumen"));
  top->addWidget(LblResumen, 1);
  top->addWidget(new QLabel(QStringLiteral("Mostrar:"), this));
  CmbFiltro = new QComboBox(this);
  CmbFiltro->setObjectName(QStringLiteral("CmbFiltro"));
  for (const Filtro& f : kFiltros) CmbFiltro->addItem(QString::fromUtf8(f.caption), f.clase);
  // Connected only after the entries are in: adding the first one changes the current index, and
  // Filtrar would then run while TblResultados is still null.
  connect(CmbFiltro, &QComboBox::currentIndexChanged, this, [this] { Filtrar(); });
  top->addWidget(CmbFiltro);
  layout->addLayout(top);

  TblResultados = new QTableWidget(0, static_cast<int>(std::size(kTitulos)), this);
  TblResultados->setObjectName(QStringLiteral("TblResultados"));
  QStringList titles;
  for (const char* t : kTitulos) titles << QString::fromUtf8(t);
  TblResultados->setHorizontalHeaderLabels(titles);
  TblResultados->setEditTriggers(QAbstractItemView::NoEditTriggers);
  TblResultados->setSelectionBehavior(QAbstractItemView::SelectRows);
  TblResultados->setSelectionMode(QAbstractItemView::SingleSelection);
  TblResultados->verticalHeader()->hide();
  TblResultados->horizontalHeader()->setSectionResizeMode(5, QHeaderView::Stretch);
  // IrAlRegistro throws when nothing is selected, so it is started inside Application().Run and
  // not directly from the Qt signal; the two buttons below that can throw do the same.
  connect(TblResultados, &QTableWidget::cellDoubleClicked, this,
          [this] { Application().Run([this] { IrAlRegistro(); }); });
  layout->addWidget(TblResultados, 1);

  auto* bottom = new QHBoxLayout;
  bottom->addStretch(1);
  BtnIrRegistro = new QPushButton(QStringLiteral("Ir al registro"), this);
  BtnIrRegistro->setObjectName(QStringLiteral("BtnIrRegistro"));
  connect(BtnIrRegistro, &QPushButton::clicked, this,
          [this] { Application().Run([this] { IrAlRegistro(); }); });
  BtnExportar = new QPushButton(QStringLiteral("Exportar..."), this);
  BtnExportar->setObjectName(QStringLiteral("BtnExportar"));
  connect(BtnExportar, &QPushButton::clicked, this, [this] { Application().Run([this] { Exportar(); }); });
  BtnCerrar = new QPushButton(QStringLiteral("Cerrar"), this);
  BtnCerrar->setObjectName(QStringLiteral("BtnCerrar"));
  connect(BtnCerrar, &QPushButton::clicked, this, &QDialog::close);
  for (QPushButton* b : {BtnIrRegistro, BtnExportar, BtnCerrar}) bottom->addWidget(b);
  layout->addLayout(bottom);
}

void TFrmVerificarDocumentos::Mostrar(std::vector<TResultadoVerificacion> resultados,
                                      const QString& resumen) {
  // The new results must be in place before Filtrar, which reads them and replaces the indices
  // kept in the old rows. The combo box is not reset, so a second list appears under the filter
  // chosen for the first.
  FResultados = std::move(resultados);
  LblResumen->setText(resumen);
  Filtrar();
}

std::vector<int> TFrmVerificarDocumentos::Visibles() const {
  const int clase = CmbFiltro->currentData().toInt();
  std::vector<int> shown;
  for (int i = 0; i < static_cast<int>(FResultados.size()); ++i)
    if (clase < 0 || FResultados[static_cast<std::size_t>(i)].clase == clase) shown.push_back(i);
  return shown;
}

void TFrmVerificarDocumentos::Filtrar() {
  const std::vector<int> shown = Visibles();
  // Surplus rows go away with their items here; in the rows that remain, setItem deletes the item
  // it replaces, as the table owns its items.
  TblResultados->setRowCount(static_cast<int>(shown.size()));
  for (int r = 0; r < static_cast<int>(shown.size()); ++r) {
    const TResultadoVerificacion& res =
        FResultados[static_cast<std::size_t>(shown[static_cast<std::size_t>(r)])];
    const QStringList cells = Celdas(res);
    for (int c = 0; c < cells.size(); ++c) {
      auto* item = new QTableWidgetItem(cells[c]);
      // Keeps the way back to the result: with 0 and 2 shown, table row 1 stores 2.
      if (c == 0) item->setData(Qt::UserRole, shown[static_cast<std::size_t>(r)]);
      // Red marks everything but "Disponible", which includes rows that were not verified at all.
      if (c == 5 && res.clase != TResultadoVerificacion::kDisponible) item->setForeground(QColor(0xb0, 0, 0));
      TblResultados->setItem(r, c, item);
    }
  }
  TblResultados->resizeColumnsToContents();
  TblResultados->horizontalHeader()->setSectionResizeMode(5, QHeaderView::Stretch);
  // Gives "Ir al registro" a current row right after a refill; with an empty list there is none
  // and the button reports that.
  if (!shown.empty()) TblResultados->selectRow(0);
}

void TFrmVerificarDocumentos::ExportarA(const QString& file) const {
  QSaveFile out(file);
  // QSaveFile writes to a temporary file, so an existing target keeps its content until the
  // commit, and an exception before that leaves it as it was.
  if (!out.open(QIODevice::WriteOnly | QIODevice::Text))
    throw rtl::EInOutError(
        QStringLiteral("No se puede crear el archivo %1: %2").arg(file, out.errorString()));
  QStringList titles;
  for (const char* t : kTitulos) titles << QString::fromUtf8(t);
  // The whole text is built in memory as UTF-8 first, so its size can be compared with what was
  // written. With no visible rows only this title line is exported.
  QByteArray text = titles.join(u'\t').toUtf8() + '\n';
  for (int i : Visibles()) {
    QStringList cells = Celdas(FResultados[static_cast<std::size_t>(i)]);
    for (QString& c : cells) c = Limpia(c);
    text += cells.join(u'\t').toUtf8() + '\n';
  }
  // The order matters: after a short write the right side is not evaluated, so an incomplete text
  // is never committed.
  if (out.write(text) != text.size() || !rtl::CommitWhole(out))
    throw rtl::EInOutError(
        QStringLiteral("No se puede escribir el archivo %1: %2").arg(file, out.errorString()));
}

void TFrmVerificarDocumentos::Exportar() {
  brivel::FileDialogRequest request;
  request.title = QStringLiteral("Exportar resultados de la verificación");
  request.fileName = QStringLiteral("verificacion_documentos.txt");
  request.filter = QStringLiteral("Archivos de texto (*.txt)|*.txt|Todos los archivos (*.*)|*.*");
  request.defaultExt = QStringLiteral("txt");
  const std::optional<QString> file = brivel::Desktop().SaveFileName(request);
  // No file name means no export, and it is not treated as an error.
  if (!file) return;
  ExportarA(*file);
}

void TFrmVerificarDocumentos::IrAlRegistro() {
  const int row = TblResultados->currentRow();
  if (row < 0 || !TblResultados->item(row, 0))
    throw rtl::Exception(QStringLiteral("Seleccione un resultado para ir a su registro"));
  // The index is still valid because FResultados changes only in Mostrar, which refills the table
  // at once. Without a handler in OnIrAlRegistro nothing happens.
  const int i = TblResultados->item(row, 0)->data(Qt::UserRole).toInt();
  if (OnIrAlRegistro) OnIrAlRegistro(FResultados[static_cast<std::size_t>(i)]);
}
