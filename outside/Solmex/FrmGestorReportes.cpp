/*
 * Lists the stored designs of reports and graphs in a grid and opens, previews or deletes the
 * selected one. Cargar reads both tables into designs_ and fills the grid in the same order; from
 * then on grid row r stands for designs_[r], so Buscar hides rows without removing them and
 * Selected maps the current row back by index. VistaPrevia binds a report to the screen's rows
 * through ScreenRows, while Abrir passes a graph to a separate library. The constructor loads
 * nothing: Cargar has to run before there is anything to select.
 */
#include "FrmGestorReportes.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "platform/Application.h"
#include "platform/BusyCursor.h"
#include "platform/DesktopServices.h"
#include "platform/LibraryLoader.h"
#include "platform/db/FieldConvert.h"
#include "platform/db/TClientDataSet.h"
#include "platform/report/ReportDataSet.h"
#include "platform/report/ReportDesigner.h"
#include "platform/report/ReportModel.h"
#include "platform/report/ReportPreview.h"
#include "platform/report/ReportTemplate.h"
#include "rtl/Exceptions.h"

namespace solmex {

namespace {

using TFAbrirGraficaDinamica = void (*)(HWND, TCustomRemoteServer*, short, const char16_t*, TDataSet*);

// The screen's rows as a report reads them, from the first row without moving the screen.
class ScreenRows final : public brivel::report::ReportDataSet {
 public:
  // Holds only a reference, so the data set must outlive the reader. Rows are fetched with the
  // reader's own index, row_.
  explicit ScreenRows(const TDataSet& ds) : ds_(ds) {}
  void first() override { row_ = 0; }
  void next() override { ++row_; }
  bool eof() const override { return row_ >= std::size_t(ds_.RecordCount()); }
  QStringList fieldNames() const override {
    QStringList names;
    for (const auto& f : ds_.Fields()) names << f->FieldName();
    return names;
  }
  QVariant value(const QString& name) const override {
    const TField* f = ds_.FindField(name);
    // An unknown field and a position past the last row both give an empty value rather than an
    // error.
    return f && !eof() ? ds_.ValueAt(row_, *f) : QVariant();
  }
  QString displayText(const QString& name) const override {
    const TField* f = ds_.FindField(name);
    return f && !eof() ? ds_.DisplayTextAt(row_, *f) : QString();
  }

 private:
  const TDataSet& ds_;
  std::size_t row_ = 0;
};

QPushButton* Button(QWidget* parent, const char* name, const QString& text) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(QString::fromLatin1(name));
  // Dialog buttons are auto-default in Qt, so Enter in the search box would otherwise press one of
  // them.
  b->setAutoDefault(false);
  return b;
}

}  // namespace

// Takes the values once, when called: a window that is already open does not see a property
// changed later.
ScreenContext ScreenContext::Published() {
  ScreenContext c;
  if (!qApp) return c;
  // An unset property or an object of another type becomes nullptr, which Cargar and
  // RequireOwnProgram test for before use. The context owns neither object.
  c.server = dynamic_cast<TCustomRemoteServer*>(qApp->property("BrivelConexion").value<QObject*>());
  c.dataSet = dynamic_cast<TDataSet*>(qApp->property("BrivelDatos").value<QObject*>());
  c.program = qApp->property("BrivelPrograma").toString();
  c.user = qApp->property("BrivelUsuario").toString();
  c.title = qApp->property("BrivelTitulo").toString();
  c.canDelete = qApp->property("BrivelPermBorrar").toBool();
  c.company = Application().Tag();
  return c;
}

TFrmGestorReportes::TFrmGestorReportes(ScreenContext context, QWidget* parent)
    : QDialog(parent), context_(std::move(context)) {
  setObjectName(QStringLiteral("FrmGestorReportes"));
  setWindowTitle(QStringLiteral("BriveL - Gestor de Reportes"));
  auto* root = new QVBoxLayout(this);
  search_ = new QLineEdit(this);
  search_->setObjectName(QStringLiteral("EdtBuscar"));
  search_->setPlaceholderText(QStringLiteral("Buscar por nombre, programa o autor"));
  connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) { Buscar(text); });
  root->addWidget(search_);
  grid_ = new QTableWidget(this);
  grid_->setObjectName(QStringLiteral("GrdDisenos"));
  grid_->setColumnCount(5);
  grid_->setHorizontalHeaderLabels({QStringLiteral("Tipo"), QStringLiteral("Nombre"),
                                    QStringLiteral("Programa"), QStringLiteral("Autor"),
                                    QStringLiteral("Fecha")});
  grid_->horizontalHeader()->setStretchLastSection(true);
  grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid_->setSelectionMode(QAbstractItemView::SingleSelection);
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Sorting would move grid rows away from their designs_ index, and Selected would then return a
  // different design.
  grid_->setSortingEnabled(false);
  root->addWidget(grid_, 1);
  auto* buttons = new QHBoxLayout;
  const struct {
    const char* name;
    QString text;
    void (TFrmGestorReportes::*action)();
  } commands[] = {{"BtnAbrir", QStringLiteral("&Abrir"), &TFrmGestorReportes::Abrir},
                  {"BtnVistaPrevia", QStringLiteral("&Vista Previa"), &TFrmGestorReportes::VistaPrevia},
                  {"BtnEliminar", QStringLiteral("&Eliminar"), &TFrmGestorReportes::Eliminar}};
  for (const auto& c : commands) {
    QPushButton* b = Button(this, c.name, c.text);
    // The commands run inside Application().Run, so an exception raised by Selected or by the
    // server goes to the application's hook and not into Qt's event loop.
    connect(b, &QPushButton::clicked, this,
            [this, action = c.action] { Application().Run([this, action] { (this->*action)(); }); });
    buttons->addWidget(b);
  }
  // The button is looked up by name, so this must follow the loop that creates it. Eliminar is
  // public and checks the permission again for itself.
  findChild<QPushButton*>(QStringLiteral("BtnEliminar"))->setEnabled(context_.canDelete);
  buttons->addStretch(1);
  QPushButton* close = Button(this, "BtnCerrar", QStringLiteral("&Cerrar"));
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  buttons->addWidget(close);
  root->addLayout(buttons);
  resize(720, 420);
}

TFrmGestorReportes::~TFrmGestorReportes() = default;

void TFrmGestorReportes::Cargar() {
  if (!context_.server)
    throw rtl::Exception(QStringLiteral("El gestor de reportes necesita la conexión de una pantalla."));
  brivel::BusyCursor busy;
  designs_.clear();
  const struct {
    bool graph;
    const char* provider;
    const char* sql;
  } sources[] = {
      {false, "DtsPTemporal",
       "SELECT FOR_DREP AS PROGRAMA, RMT_DREP AS NUMERO, NOM_DREP AS NOMBRE, ACT_USUA, ACT_HORA FROM "
       "GN_DREPO "
       "ORDER BY FOR_DREP, RMT_DREP"},
      {true, "DtsPGnDgraf",
       "SELECT FOR_DGRA AS PROGRAMA, RMT_DGRA AS NUMERO, NOM_DGRA AS NOMBRE, ACT_USUA, ACT_HORA FROM "
       "GN_DGRAF "
       "ORDER BY FOR_DGRA, RMT_DGRA"},
  };
  // Both queries give their columns the same aliases, which lets one loop read either table.
  // Reports come first: with three reports and two graphs, grid rows 0 to 2 are reports and rows 3
  // and 4 are graphs.
  for (const auto& source : sources) {
    TClientDataSet rows;
    rows.SetProviderName(QString::fromLatin1(source.provider));
    rows.SetRemoteServer(context_.server);
    rows.SetCommandText(QString::fromLatin1(source.sql));
    rows.Open();
    for (rows.First(); !rows.Eof(); rows.Next())
      designs_.push_back({source.graph, rows.FieldByName(QStringLiteral("PROGRAMA"))->AsString().trimmed(),
                          rows.FieldByName(QStringLiteral("NUMERO"))->AsInteger(),
                          rows.FieldByName(QStringLiteral("NOMBRE"))->AsString().trimmed(),
                          rows.FieldByName(QStringLiteral("ACT_USUA"))->AsString().trimmed(),
                          rows.FieldByName(QStringLiteral("ACT_HORA"))->AsDateTime()});
  }
  grid_->setRowCount(0);
  for (const Design& d : designs_) {
    const int r = grid_->rowCount();
    grid_->insertRow(r);
    const QStringList cells{d.graph ? QStringLiteral("Gráfica") : QStringLiteral("Reporte"), d.name,
                            d.program, d.author, d.changed.toString(QStringLiteral("yyyy-MM-dd hh:mm"))};
    for (int c = 0; c < cells.size(); ++c) grid_->setItem(r, c, new QTableWidgetItem(cells[c]));
  }
  // The new rows start visible, so the filter still typed in the search box is applied again.
  Buscar(search_->text());
}

void TFrmGestorReportes::Buscar(const QString& text) {
  // A blank search shows every row. The loop below runs over designs_, so typing before the first
  // load touches no grid row.
  const QString wanted = text.trimmed();
  for (int r = 0; r < int(designs_.size()); ++r) {
    const Design& d = designs_[std::size_t(r)];
    const bool shown = wanted.isEmpty() || d.name.contains(wanted, Qt::CaseInsensitive) ||
                       d.program.contains(wanted, Qt::CaseInsensitive) ||
                       d.author.contains(wanted, Qt::CaseInsensitive);
    grid_->setRowHidden(r, !shown);
  }
}

const Design& TFrmGestorReportes::Selected() const {
  const int row = grid_->currentRow();
  // A hidden row is refused too: a search can hide the current row, and a command must not act on
  // a design the user no longer sees.
  if (row < 0 || row >= int(designs_.size()) || grid_->isRowHidden(row))
    throw rtl::Exception(QStringLiteral("Seleccione un reporte o una gráfica."));
  // The reference points into designs_ and is invalid after the next Cargar, so the commands keep
  // a copy.
  return designs_[std::size_t(row)];
}

void TFrmGestorReportes::RequireOwnProgram(const Design& d) const {
  // Reports match in any letter case, as the UPPER in ReportPlan does, but graphs need the exact
  // one. On a screen named FACTURA, a report stored for Factura passes and a graph stored for
  // Factura is refused.
  if (d.program.compare(context_.program, d.graph ? Qt::CaseSensitive : Qt::CaseInsensitive) != 0)
    throw rtl::Exception(
        QStringLiteral("\"%1\" es del programa %2: ábralo desde esa pantalla.").arg(d.name, d.program));
  // Once this test has passed, the callers can dereference context_.dataSet without testing it
  // again.
  if (!context_.dataSet || !context_.dataSet->Active())
    throw rtl::Exception(QStringLiteral("La pantalla no tiene datos abiertos. Haga primero una consulta."));
}

QByteArray TFrmGestorReportes::ReportPlan(const Design& d) {
  TClientDataSet rows;
  rows.SetProviderName(QStringLiteral("DtsPTemporal"));
  rows.SetRemoteServer(context_.server);
  rows.SetCommandText(QStringLiteral(
      "SELECT REP_PLAN FROM GN_DREPO WHERE UPPER(FOR_DREP) = UPPER(:P_FOR) AND RMT_DREP = :P_RMT"));
  rows.ParamByName(QStringLiteral("P_FOR")).SetDataType(TFieldType::ftString);
  rows.ParamByName(QStringLiteral("P_FOR")).SetValue(d.program);
  rows.ParamByName(QStringLiteral("P_RMT")).SetDataType(TFieldType::ftInteger);
  rows.ParamByName(QStringLiteral("P_RMT")).SetValue(d.number);
  rows.Open();
  // A row that has gone since the list was loaded and a row whose design is null end in the same
  // message.
  if (rows.IsEmpty() || rows.FieldByName(QStringLiteral("REP_PLAN"))->IsNull())
    throw rtl::Exception(QStringLiteral("El reporte \"%1\" no tiene diseño guardado.").arg(d.name));
  return rows.FieldByName(QStringLiteral("REP_PLAN"))->AsBytes();
}

void TFrmGestorReportes::OpenCompany(TClientDataSet& company) const {
  company.SetProviderName(QStringLiteral("DtsGnEmpre"));
  company.SetRemoteServer(context_.server);
  const QString columns =
      QStringLiteral("SELECT COD_EMPR, INI_EMPR, NOM_EMPR, BMP_REPO, NIT_EMPR, PAI_EMPR FROM GN_EMPRE");
  if (context_.company != 0) {
    // The text is set before the parameter is looked up, because the parameters come from the
    // command. The default company's query has none to fill.
    company.SetCommandText(columns + QStringLiteral(" WHERE COD_EMPR = :PSM_COD_EMPR"));
    company.ParamByName(QStringLiteral("PSM_COD_EMPR")).SetDataType(TFieldType::ftSmallint);
    company.ParamByName(QStringLiteral("PSM_COD_EMPR")).SetValue(context_.company);
  } else {
    company.SetCommandText(columns + QStringLiteral(" WHERE EMP_DEFA = 'S'"));
  }
  company.Open();
}

void TFrmGestorReportes::Abrir() {
  const Design d = Selected();
  RequireOwnProgram(d);
  if (!d.graph) {
    // VistaPrevia sends graphs back here in the same way. The two cannot call each other forever,
    // since each forwards only the kind it does not handle itself.
    VistaPrevia();
    return;
  }
  HMODULE graphs = LoadLibrary(QStringLiteral("Vintaro.dll"));
  if (!graphs)
    throw rtl::Exception(QStringLiteral("No se ha sido posible cargar la librería Gráficos: Vintaro.dll."));
  auto open = reinterpret_cast<TFAbrirGraficaDinamica>(GetProcAddress(graphs, "FAbrirGraficaDinamica"));
  if (!open) return;
  // The local copy d owns the program text, so the pointer from utf16 stays valid for the whole
  // call.
  open(Application().OwnerWindow(), context_.server, short(d.number),
       reinterpret_cast<const char16_t*>(d.program.utf16()), context_.dataSet);
}

void TFrmGestorReportes::VistaPrevia() {
  const Design d = Selected();
  if (d.graph) {
    Abrir();
    return;
  }
  RequireOwnProgram(d);
  brivel::report::Report report;
  brivel::report::ReportTemplate::read(ReportPlan(d), report);
  // The renderer names a screen field the design reads that the screen no longer has.
  ScreenRows rows(*context_.dataSet);
  // The report receives the address of this reader and later that of companyRow, so both, and the
  // company data set behind the second, have to stay alive while the preview runs.
  report.addDataSet(QStringLiteral("QryDatos"), &rows);
  // The letterhead of every dynamic report reads the current company's row.
  TClientDataSet company;
  OpenCompany(company);
  ScreenRows companyRow(company);
  report.addDataSet(QStringLiteral("QryGnEmpre"), &companyRow);
  // Names are matched by substring, so a key with other characters around it still matches. The
  // first match wins, and any other name leaves value unchanged.
  report.onGetValue = [this](const QString& name, QVariant& value) {
    if (name.contains(QStringLiteral("gStCodUsua")))
      value = context_.user;
    else if (name.contains(QStringLiteral("gStNomProg")))
      value = context_.program;
    else if (name.contains(QStringLiteral("gStTitulo")))
      value = QStringLiteral("Reporte Dinámico ") + context_.title;
  };
  brivel::report::ReportPreview::showReport(report, this, Application().Title());
}

void TFrmGestorReportes::Eliminar() {
  if (!context_.canDelete) throw rtl::Exception(QStringLiteral("No tiene permiso para eliminar."));
  const Design d = Selected();
  if (brivel::Desktop().MessageBox(QStringLiteral("Esta Seguro Desea Eliminar \"%1\"?").arg(d.name),
                                   windowTitle(), brivel::MsgIcon::Question,
                                   brivel::MsgButtons::YesNo) != brivel::MsgResult::Yes)
    return;
  TClientDataSet rows;
  rows.SetProviderName(d.graph ? QStringLiteral("DtsPGnDgraf") : QStringLiteral("DtsPDRepo"));
  rows.SetRemoteServer(context_.server);
  rows.SetCommandText(
      d.graph ? QStringLiteral("SELECT * FROM GN_DGRAF WHERE FOR_DGRA = :P_FOR AND RMT_DGRA = :P_RMT")
              : QStringLiteral("SELECT * FROM GN_DREPO WHERE FOR_DREP = :P_FOR AND RMT_DREP = :P_RMT"));
  rows.ParamByName(QStringLiteral("P_FOR")).SetDataType(TFieldType::ftString);
  rows.ParamByName(QStringLiteral("P_FOR")).SetValue(d.program);
  rows.ParamByName(QStringLiteral("P_RMT")).SetDataType(TFieldType::ftInteger);
  rows.ParamByName(QStringLiteral("P_RMT")).SetValue(d.number);
  rows.Open();
  // If the row has been deleted elsewhere in the meantime there is nothing to delete, and the list
  // is simply loaded again.
  if (!rows.IsEmpty()) rows.Delete();
  // Delete removes the row only locally and ApplyUpdates sends the change, with no errors
  // tolerated. A reported error or a change still pending means that the deletion was not carried
  // out, so the list is not reloaded.
  if (rows.ApplyUpdates(0) > 0 || rows.ChangeCount() > 0)
    throw rtl::Exception(QStringLiteral("El servidor no permitió eliminar \"%1\".").arg(d.name));
  Cargar();
}

}  // namespace solmex
