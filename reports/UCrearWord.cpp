/*
 * Lets the user pick fields of a screen's data set, writes its rows to a text file for a mail
 * merge, opens the template that uses them and stores the whole as a definition row. Control
 * follows the buttons: a successful generation enables the template and save buttons, and a
 * successful save clears the selection and disables them again. The steps share the selected list,
 * the folder labels with their file name boxes, and gQrPrinc, whose cursor the generation moves.
 * The generator and the template opener take their inputs as parameters, so they also work without
 * the window being shown.
 */
#include "reports/UCrearWord.h"

#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QVBoxLayout>
#include <memory>
#include <vector>

#include "controls/KsLsCod.h"
#include "controls/UINFOP50.h"
#include "data/USClientDataSet.h"
#include "platform/Application.h"
#include "platform/BusyCursor.h"
#include "platform/DesktopServices.h"
#include "platform/db/TDCOMConnection.h"
#include "platform/office/DocxWriter.h"
#include "platform/office/WordProcessor.h"
#include "reports/DynamicReportData.h"
#include "reports/DynamicReportWindow.h"
#include "reports/WordMergeData.h"
#include "reports/WordMergeWindow.h"
#include "rtl/Exceptions.h"
#include "rtl/SaveFile.h"

using brivel::reports::NuevoBoton;

namespace {

const QString kErrorCreando = QStringLiteral(
    "Error Creando el Archivo de Datos. Verifique que el Directorio Exista y que el Nombre del Archivo este "
    "Correcto.");

// The comparison is exact, so callers pass the name already trimmed and in upper case.
bool EsCampoAuditoria(const QString& name) {
  return name == QLatin1String("COD_EMPR") || name == QLatin1String("ACT_USUA") ||
         name == QLatin1String("ACT_HORA") || name == QLatin1String("ACT_ESTA");
}

// Selected items that are not returned to the available list.
bool EsCampoDescartable(const QString& code) {
  // A field matched here vanishes from both lists once deselected, and only reloading the lists
  // could bring it back.
  return code == QLatin1String("DtfNmbEmpleado") || code == QLatin1String("DtfApeEmpleado") ||
         code.startsWith(u'&');
}

brivel::MsgResult Preguntar(const QString& text) {
  return brivel::Desktop().MessageBox(text, Application().Title(), brivel::MsgIcon::Question,
                                      brivel::MsgButtons::YesNo);
}

[[noreturn]] void ErrorCreando(const QString& reason) {
  throw rtl::EInOutError(kErrorCreando + QStringLiteral("\r\r") + reason);
}

// Replaces `path` with `bytes` as a whole, or leaves it as it was.
void GuardarArchivo(const QString& path, const QByteArray& bytes) {
  // QSaveFile writes to a temporary file and replaces the target on commit. The conditions run
  // left to right, so a failed open or a short write never reaches the commit and the old contents
  // survive.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !rtl::CommitWhole(file))
    ErrorCreando(file.errorString());
}

}  // namespace

// Both data sets are children of the dialog and die with it; the connection is only borrowed and
// must outlive their use.
TFrmCrearWord::TFrmCrearWord(QWidget* owner, TDCOMConnection* connection)
    : QDialog(owner),
      CdsCWord(new SClientDataSet(this)),
      CdsTemporal(new SClientDataSet(this)),
      FConnection(connection) {
  setObjectName(QStringLiteral("FrmCrearWord"));
  setWindowTitle(QStringLiteral("BriveL - Combinación con Word"));
  CdsCWord->SetName(QStringLiteral("CdsCWord"));
  CdsCWord->SetProviderName(QStringLiteral("DtsPCWord"));
  CdsCWord->SetRemoteServer(connection);
  CdsTemporal->SetName(QStringLiteral("CdsTemporal"));
  CdsTemporal->SetProviderName(QStringLiteral("DtsPTemporal"));
  CdsTemporal->SetRemoteServer(connection);
  BuildLayout();
  // Has to come after BuildLayout, which creates the buttons touched here. They stay disabled
  // until a generation succeeds.
  HabilitarBotones(false);
}

TFrmCrearWord::~TFrmCrearWord() = default;

void TFrmCrearWord::BuildLayout() {
  auto* layout = new QVBoxLayout(this);
  brivel::reports::AgregarBanner(this, layout, QStringLiteral("Generación de Datos"),
                                 QStringLiteral("para Combinación con Word"));

  auto* lists = new QGridLayout;
  lists->addWidget(new QLabel(QStringLiteral("Campos Disponibles"), this), 0, 0);
  lists->addWidget(new QLabel(QStringLiteral("Campos Seleccionados"), this), 0, 2);
  KLCDisp = new TKsListCodigo(this);
  KLCDisp->setObjectName(QStringLiteral("KLCDisp"));
  KLCSele = new TKsListCodigo(this);
  KLCSele->setObjectName(QStringLiteral("KLCSele"));
  for (TKsListCodigo* list : {KLCDisp, KLCSele}) list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  lists->addWidget(KLCDisp, 1, 0);
  lists->addWidget(KLCSele, 1, 2);
  auto* arrows = new QVBoxLayout;
  const struct {
    const char* name;
    const char* text;
    const char* hint;
    bool toSelected;
    bool all;
  } moves[] = {{"SpdBttnSeleccionar", ">", "Seleccionar Algunos", true, false},
               {"SpdBttnSeleccionarTodos", ">>", "Seleccionar Todos", true, true},
               {"SpdBttnDisponer", "<", "Disponer Algunos", false, false},
               {"SpdBttnDisponerTodos", "<<", "Disponer Todos", false, true}};
  for (const auto& move : moves) {
    QPushButton* button = NuevoBoton(this, move.name, QString::fromLatin1(move.text));
    button->setToolTip(QString::fromLatin1(move.hint));
    // Copied into locals so that the lambda holds plain values; the table itself is gone when the
    // button is clicked.
    const bool toSelected = move.toSelected, all = move.all;
    connect(button, &QPushButton::clicked, this,
            [this, toSelected, all] { all ? MoverTodos(toSelected) : MoverSeleccionados(toSelected); });
    arrows->addWidget(button);
  }
  lists->addLayout(arrows, 1, 1);
  layout->addLayout(lists);
  // A double click takes the same route as the single arrow, so it moves all rows selected at that
  // moment and not just the one under the mouse.
  connect(KLCDisp, &QListWidget::itemDoubleClicked, this, [this] { MoverSeleccionados(true); });
  connect(KLCSele, &QListWidget::itemDoubleClicked, this, [this] { MoverSeleccionados(false); });

  auto* files = new QGridLayout;
  // The helper creates the name, folder and file widgets; the members keep pointers to those that
  // are read or filled later.
  const auto archivos = brivel::reports::AgregarArchivosCombinacion(this, files, QStringLiteral("Nombre Reporte"));
  EdtNomRepo = archivos.nombre;
  LblDireDatos = archivos.datos.directorio;
  EdtFileDatos = archivos.datos.archivo;
  LblDirePlantilla = archivos.plantilla.directorio;
  EdtFilePlantilla = archivos.plantilla.archivo;
  connect(archivos.datos.boton, &QPushButton::clicked, this,
          [this] { Ejecutar(&TFrmCrearWord::ElegirDirectorioDatos); });
  connect(archivos.plantilla.boton, &QPushButton::clicked, this,
          [this] { Ejecutar(&TFrmCrearWord::ElegirDirectorioPlantilla); });
  layout->addLayout(files);

  auto* buttons = new QHBoxLayout;
  QPushButton* generar = NuevoBoton(this, "BtnGenerar", QStringLiteral("&Generar"));
  BtnPlantilla = NuevoBoton(this, "BtnPlantilla", QStringLiteral("&Plantilla"));
  BtnPlantilla->setDefault(true);
  BtnGuardar = NuevoBoton(this, "BtnGuardar", QStringLiteral("&Guardar"));
  BtnGuardar->setToolTip(QStringLiteral("Guardar en el Menú"));
  QPushButton* salir = NuevoBoton(this, "BtnSalir", QStringLiteral("&Salir"));
  connect(generar, &QPushButton::clicked, this, [this] { Ejecutar(&TFrmCrearWord::Generar); });
  connect(BtnPlantilla, &QPushButton::clicked, this, [this] { Ejecutar(&TFrmCrearWord::Plantilla); });
  connect(BtnGuardar, &QPushButton::clicked, this, [this] { Ejecutar(&TFrmCrearWord::Guardar); });
  connect(salir, &QPushButton::clicked, this, [this] { done(brivel::mrCancel); });
  for (QPushButton* b : {generar, BtnPlantilla, BtnGuardar, salir}) buttons->addWidget(b);
  layout->addLayout(buttons);
}

void TFrmCrearWord::Ejecutar(void (TFrmCrearWord::*action)()) {
  Application().Run([this, action] { (this->*action)(); });
}

void TFrmCrearWord::HabilitarBotones(bool enabled) {
  BtnPlantilla->setEnabled(enabled);
  BtnGuardar->setEnabled(enabled);
}

// Empties both lists first, so an earlier selection is lost, and leaves them empty when there is
// no data set. gBoUsuaAudi must be set before the call because it decides whether the audit
// columns are listed.
void TFrmCrearWord::CargarCampos() {
  KLCDisp->ClearItems();
  KLCSele->ClearItems();
  if (!gQrPrinc) return;
  for (const auto& field : gQrPrinc->Fields()) {
    // The normalised name serves only the comparisons. The item keeps the field name as the data
    // set gives it, which is why later users of the codes trim them.
    const QString name = field->FieldName().trimmed().toUpper();
    if (name == QLatin1String("CAS_CONT")) continue;
    if (!gBoUsuaAudi && EsCampoAuditoria(name)) continue;
    KLCDisp->AddItem(field->DisplayLabel(), field->FieldName());
  }
}

// Text and code are read from the source row before it is deleted, since afterwards the index
// means another row.
void TFrmCrearWord::SeleccionarCampo(int pSmItem) {
  KLCSele->AddItem(KLCDisp->item(pSmItem)->text(), KLCDisp->CodigoAt(pSmItem));
  KLCDisp->DeleteItem(pSmItem);
}

void TFrmCrearWord::DisponerCampo(int pSmItem) {
  // Read ahead of the deletion, which would shift the rows. The row is deleted below even when its
  // field is not handed back.
  const QString code = KLCSele->CodigoAt(pSmItem);
  if (!EsCampoDescartable(code)) KLCDisp->AddItem(KLCSele->item(pSmItem)->text(), code);
  KLCSele->DeleteItem(pSmItem);
}

// With rows 1 and 2 of four selected, row 1 moves, the old row 2 slides to index 1 and moves as
// well, and the index advances only over unselected rows. This relies on both move helpers
// removing the row they are given.
void TFrmCrearWord::MoverSeleccionados(bool toSelected) {
  TKsListCodigo* from = toSelected ? KLCDisp : KLCSele;
  // After a move the same index holds the next item, so it is tested again.
  for (int i = 0; i < from->count();) {
    if (!from->item(i)->isSelected()) {
      ++i;
      continue;
    }
    toSelected ? SeleccionarCampo(i) : DisponerCampo(i);
  }
}

// Ends because either helper removes row 0 on each pass, including a field that is discarded
// instead of returned.
void TFrmCrearWord::MoverTodos(bool toSelected) {
  TKsListCodigo* from = toSelected ? KLCDisp : KLCSele;
  while (from->count() > 0) toSelected ? SeleccionarCampo(0) : DisponerCampo(0);
}

// Titles are listed in row order, so title i belongs to the code of row i when both lists are
// handed to the generator.
QStringList TFrmCrearWord::TitulosSeleccionados() const {
  QStringList titles;
  for (int i = 0; i < KLCSele->count(); ++i) titles << KLCSele->item(i)->text();
  return titles;
}

// Folder and file name are joined without adding a separator, so the folder label has to end in
// "/" already.
QString TFrmCrearWord::RutaDatos() const {
  return (LblDireDatos->text() + EdtFileDatos->text()).trimmed();
}

QString TFrmCrearWord::RutaPlantilla() const {
  return (LblDirePlantilla->text() + EdtFilePlantilla->text()).trimmed();
}

int TFrmCrearWord::Mostrar() {
  FormShow();
  return brivel::Desktop().ShowModal(*this);
}

// Proposes a number for the default names. With three rows loaded the search starts at 4, and if 4
// is taken it goes on to 5; with the data set closed it stays at 1. It is only a proposal for the
// texts, as the stored number is asked from the server when saving.
void TFrmCrearWord::FormShow() {
  LblDireDatos->clear();
  LblDirePlantilla->clear();
  gStDirectorio = brivel::reports::DirectorioCombinaciones();
  LblDireDatos->setText(gStDirectorio);
  LblDirePlantilla->setText(gStDirectorio);
  int numero = 1;
  if (CdsCWord->Active()) {
    numero = CdsCWord->RecordCount() + 1;
    while (CdsCWord->Locate(QStringLiteral("RMT_CWOR"), numero)) ++numero;
  }
  EdtNomRepo->setText(brivel::reports::NombrePropuesto(numero));
  EdtFileDatos->setText(brivel::reports::ArchivoDatosPropuesto(numero, gStForma));
  EdtFilePlantilla->setText(brivel::reports::ArchivoPlantillaPropuesto(numero, gStForma));
}

// Checks from the cheapest condition on, and activity before emptiness, so that each situation
// gets its own message. An exception leaves the flag and the buttons as they were.
void TFrmCrearWord::Generar() {
  brivel::BusyCursor busy;
  if (KLCSele->count() == 0) throw rtl::Exception(QStringLiteral("No Ha Seleccionado ningun Campo."));
  if (!gQrPrinc || !gQrPrinc->Active())
    throw rtl::Exception(QStringLiteral("No Hay Datos Abiertos. Por Favor Abra el Query Haciendo QBE"));
  if (gQrPrinc->IsEmpty())
    throw rtl::Exception(QStringLiteral(
        "El Query QBE no Tiene Registros. Sin Registros Word no Permite Crear un Combinación."));
  const QString path = RutaDatos();
  if (path.isEmpty()) throw rtl::Exception(QStringLiteral("No Hay Definido Archivo de Datos."));
  GenerarArchivoPlano(path, KLCSele->Codigos(), TitulosSeleccionados());
  gBoGeneroReporte = true;
  // Reached also when the user chose to keep an existing data file, because the generator returns
  // normally in that case.
  HabilitarBotones(true);
}

void TFrmCrearWord::GenerarArchivoPlano(const QString& pStArchivo, const QStringList& pStlCodigos,
                                        const QStringList& pStlTitulos) {
  // Repeats the data set checks of Generar because this method is public and can be called without
  // going through that button.
  if (!gQrPrinc) throw rtl::Exception(QStringLiteral("No Ha Sido Asignado SQL Interno."));
  if (!gQrPrinc->Active())
    throw rtl::Exception(QStringLiteral("No Hay Datos Abiertos. Por Favor Abra el Query Haciendo QBE"));
  // Value i comes from the field of code i; a code without its field or title would shift them.
  std::vector<const TField*> fields;
  for (const QString& code : pStlCodigos) {
    const TField* field = gQrPrinc->FindField(code.trimmed());
    if (!field)
      throw rtl::Exception(
          QStringLiteral("El Campo %1 no Existe en los Datos de la Pantalla.").arg(code.trimmed()));
    fields.push_back(field);
  }
  // Compares the counts before the file is touched: three fields with two titles would leave the
  // last column without a heading.
  if (fields.size() != std::size_t(pStlTitulos.size()))
    throw rtl::Exception(QStringLiteral("Los Campos y los Títulos de la Combinación no Coinciden."));

  // Lives until the method is left, whichever way, so the screen's controls do not follow the
  // cursor through the rows.
  TDisableControlsGuard controls(*gQrPrinc);
  if (QFileInfo::exists(pStArchivo)) {
    if (Preguntar(QStringLiteral("Desea Sobreescribir el Archivo de Datos Existente?")) !=
        brivel::MsgResult::Yes) {
      // Declining also puts the cursor on the first record, the same position a finished run
      // leaves.
      gQrPrinc->First();
      return;
    }
    // Opens the old file before the long row loop, so an unreadable one is reported at once and
    // not after all rows were built. The handle closes at the end of this block, ahead of the
    // later replacement.
    QFile existing(pStArchivo);
    if (!existing.open(QIODevice::ReadOnly)) ErrorCreando(existing.errorString());
    existing.read(1);
  }

  // The title line is put in first, so a data set without rows still yields a file with its
  // headings.
  QString text = brivel::reports::LineaArchivoPlano(pStlTitulos);
  // The lines built so far are saved also when building fails or the user stops.
  auto save = [&] {
    // Rewinds before writing, so the cursor is back on the first record even if the write throws.
    gQrPrinc->First();
    GuardarArchivo(pStArchivo, brivel::reports::TextoAnsi(text));
  };
  try {
    const int rows = gQrPrinc->RecordCount();
    std::unique_ptr<TFrmInfoP50> info;
    // The progress window exists only for a positive count. The loop itself ends on Eof and not on
    // this number, so without the window it still covers the rows there are.
    if (rows > 0) {
      info = std::make_unique<TFrmInfoP50>(this);
      // While it pumps messages nothing else may move the rows or start another generation.
      info->setWindowModality(Qt::ApplicationModal);
      info->Inicializar(rows, true);
    }
    QStringList values;
    // A stop by the user ends the loop like Eof does, without an exception, and the lines built so
    // far go through the normal save below.
    for (gQrPrinc->First(); !gQrPrinc->Eof() && (!info || info->ContinuarProceso());) {
      if (info) {
        info->NombreItemActual(QStringLiteral("Generando Registros..."));
        info->MensajeDelProceso(QStringLiteral("Combinación con Word"));
      }
      values.clear();
      // A null becomes an empty text and is not skipped: with a null first field and "7" in the
      // second, the 7 still stands under the second title.
      for (const TField* field : fields) values << (field->IsNull() ? QString() : field->AsString());
      text += brivel::reports::LineaArchivoPlano(values);
      gQrPrinc->Next();
      if (info) info->ItemActualTerminado();
    }
    if (info) info->close();
  } catch (...) {
    // Saves the partial text first and then rethrows the same exception, so the caller still
    // learns why the run broke off.
    save();
    throw;
  }
  save();
}

// Takes one name per pass: "COD, NOM" gives "COD", leaves " NOM", and the trim yields "NOM". A
// blank text adds nothing. Results are appended without clearing, so callers should pass empty
// lists, and names found before a missing one remain in them when it throws.
void TFrmCrearWord::GenerarListas(QStringList& pStlCodigos, QStringList& pStlTitulos,
                                  const QString& pStListaCampos) const {
  QString rest = pStListaCampos;
  while (!rest.trimmed().isEmpty()) {
    const qsizetype comma = rest.indexOf(u',');
    const QString name = (comma < 0 ? rest : rest.left(comma)).trimmed();
    rest = comma < 0 ? QString() : rest.mid(comma + 1);
    // Without a data set each name counts as missing, so the caller gets the message naming the
    // field and no null access.
    const TField* field = gQrPrinc ? gQrPrinc->FindField(name) : nullptr;
    if (!field)
      throw rtl::Exception(QStringLiteral("El Campo %1 no Existe en los Datos de la Pantalla.").arg(name));
    pStlCodigos << name;
    pStlTitulos << field->DisplayLabel();
  }
}

void TFrmCrearWord::AbrirAplicacionWord(const QString& pStArchivoPlantilla) {
  // An existing template is opened as it is; a new page is created only when the path is free. Its
  // 215.9 by 279.4 mm are 8.5 by 11 inches, the US Letter size.
  if (!QFileInfo::exists(pStArchivoPlantilla)) {
    brivel::office::DocxWriter blank;
    auto& page = blank.Page();
    page.widthMm = 215.9;
    page.heightMm = 279.4;
    page.marginLeftMm = page.marginRightMm = 30;
    page.marginTopMm = page.marginBottomMm = 25;
    blank.Save(pStArchivoPlantilla);
  }
  brivel::BusyCursor busy;
  // Failure to open ends in a message box and not in an exception, so a caller carries on normally
  // after it.
  if (!brivel::office::OpenInWordProcessor(pStArchivoPlantilla))
    brivel::Desktop().MessageBox(
        QStringLiteral("No Fue Posible Abrir la Aplicación Word\rPosiblemente No se encuentra instalado."),
        Application().Title(), brivel::MsgIcon::Error, brivel::MsgButtons::Ok);
}

void TFrmCrearWord::Plantilla() {
  // With a blank file name the path would be just the folder, so the button then does nothing.
  if (!EdtFilePlantilla->text().trimmed().isEmpty()) AbrirAplicacionWord(RutaPlantilla());
}

QString TFrmCrearWord::ListaCamposGenerados() const {
  QStringList names;
  for (const QString& code : KLCSele->Codigos()) names << code.trimmed();
  return names.join(u',');
}

// Reuses the scratch data set, so whatever it held before is closed and lost.
int TFrmCrearWord::MaximoForma(const QString& pStForma) {
  CdsTemporal->Close();
  CdsTemporal->SetCommandText(brivel::reports::kSqlMaximoCombinacion);
  CdsTemporal->ParamByName(QStringLiteral("FORCWOR")).SetAsString(pStForma);
  CdsTemporal->Open();
  const TField* maximo = CdsTemporal->FieldByName(QStringLiteral("MAXIMO"));
  // No row and a null maximum both mean that nothing is stored, which gives 1; a maximum of 7
  // gives 8. The value is taken before the data set closes.
  const int numero = CdsTemporal->IsEmpty() || maximo->IsNull() ? 1 : maximo->AsInteger() + 1;
  CdsTemporal->Close();
  return numero;
}

// Cancelling keeps the old folder. Otherwise a missing final "/" is added, "/datos" becoming
// "/datos/", because the path methods join folder and file name directly.
void TFrmCrearWord::ElegirDirectorio(QLabel* label) {
  const std::optional<QString> folder =
      brivel::Desktop().FolderName(QStringLiteral("Seleccione el Directorio"), label->text());
  if (!folder) return;
  label->setText(folder->endsWith(u'/') ? *folder : *folder + u'/');
}

void TFrmCrearWord::ElegirDirectorioDatos() {
  ElegirDirectorio(LblDireDatos);
}

void TFrmCrearWord::ElegirDirectorioPlantilla() {
  ElegirDirectorio(LblDirePlantilla);
}

void TFrmCrearWord::Guardar() {
  GuardarReporte();
}

// Checks both files and the text lengths before the definitions are opened, so a refused input
// costs no server call and adds no row.
void TFrmCrearWord::GuardarReporte() {
  if (Preguntar(QStringLiteral("Desea Guardar Esta Definición de Combinación con Word?")) !=
      brivel::MsgResult::Yes)
    return;
  try {
    const QString datos = RutaDatos(), plantilla = RutaPlantilla();
    if (!QFileInfo::exists(datos))
      throw rtl::Exception(QStringLiteral("Archivo de Datos no Existe o no ha sido Generado."));
    if (!QFileInfo::exists(plantilla))
      throw rtl::Exception(QStringLiteral("Archivo de Plantilla de Word no Existe o no ha sido Creado."));
    const QString nombre = EdtNomRepo->text().trimmed(), campos = ListaCamposGenerados();
    brivel::reports::ValidarLargos(nombre, plantilla, datos, campos);
    brivel::reports::AbrirCombinaciones(*CdsCWord, FConnection, gStNombProg);
    // Asked from the server just ahead of the append, since the number proposed in the window may
    // have been taken meanwhile.
    const int numero = MaximoForma(gStNombProg);
    CdsCWord->Append();
    CdsCWord->FieldByName(QStringLiteral("ACT_ESTA"))->SetAsString(QStringLiteral("A"));
    CdsCWord->FieldByName(QStringLiteral("ACT_USUA"))->SetAsString(gStCodiUsua);
    CdsCWord->FieldByName(QStringLiteral("ACT_HORA"))->SetValue(brivel::reports::FechaServidor(FConnection));
    CdsCWord->FieldByName(QStringLiteral("FOR_CWOR"))->SetAsString(gStNombProg);
    CdsCWord->FieldByName(QStringLiteral("RMT_CWOR"))->SetAsInteger(numero);
    CdsCWord->FieldByName(QStringLiteral("NOM_CWOR"))->SetAsString(nombre);
    CdsCWord->FieldByName(QStringLiteral("RUT_PLAN"))->SetAsString(plantilla);
    CdsCWord->FieldByName(QStringLiteral("RUT_DATA"))->SetAsString(datos);
    CdsCWord->FieldByName(QStringLiteral("CAM_GENE"))->SetAsString(campos);
    CdsCWord->Post();  // applied to the server at once
    gBoCreoReporte = true;
  } catch (const rtl::Exception& error) {
    gBoCreoReporte = false;
    // Nothing of a refused row stays behind for a later apply.
    if (CdsCWord->Active()) {
      // A failure between Append and Post leaves the row in edit state, which Cancel ends;
      // CancelUpdates then drops changes already posted locally but still pending.
      if (CdsCWord->State() != TDataSetState::dsBrowse) CdsCWord->Cancel();
      CdsCWord->CancelUpdates();
    }
    throw rtl::Exception(QStringLiteral("Ocurrió un error al momento de guardar la plantilla: ") +
                         error.Message());
  }
  // Only a successful save gets here, since No returns and errors throw. The selected fields are
  // dropped, not moved back to the available list, and a new generation is needed before the next
  // save.
  KLCSele->ClearItems();
  HabilitarBotones(false);
}
