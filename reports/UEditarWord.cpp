/*
 * Lets the user rename a stored word-processor merge definition and move its data file and
 * template to new paths. The list is filled from CdsCWord, and clicking an item copies that record
 * into the edits and folder labels. Changes made by the user enable the update button, while
 * gBoEnabled keeps the program's own filling from doing so. Updating validates the texts, moves
 * the files on disk and only then posts the record, so a refused post can put the files back.
 */
#include "reports/UEditarWord.h"

#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <utility>
#include <vector>

#include "controls/KsLsCod.h"
#include "data/USClientDataSet.h"
#include "platform/Application.h"
#include "platform/DesktopServices.h"
#include "reports/DynamicReportWindow.h"
#include "reports/WordMergeData.h"
#include "reports/WordMergeWindow.h"
#include "rtl/Exceptions.h"

using brivel::reports::NuevoBoton;

namespace {

// "dir/name" as the folder with its trailing "/" and the file name.
std::pair<QString, QString> PartirRuta(const QString& path) {
  // Without a slash lastIndexOf gives -1, so the folder is empty and the whole text is the name.
  // "docs/merge/a.txt" gives "docs/merge/" and "a.txt".
  const qsizetype slash = path.lastIndexOf(u'/');
  return {path.left(slash + 1), path.mid(slash + 1)};
}

// The definition's files follow its new paths: each file is moved when its path changed and
// nothing is at the new one yet (a file already there is taken as it is). A move is undone
// unless the change was stored.
class MovedFiles final {
 public:
  MovedFiles() = default;
  MovedFiles(const MovedFiles&) = delete;
  MovedFiles& operator=(const MovedFiles&) = delete;
  ~MovedFiles() {
    // Undoes in reverse order, last move first, so each step finds the disk as its move left it.
    // After Keep the list is empty and nothing is moved back.
    for (auto it = moved_.rbegin(); it != moved_.rend(); ++it) QFile::rename(it->second, it->first);
  }
  void Move(const QString& from, const QString& to) {
    // A missing source is no error: the record may then take a path where no file exists yet.
    if (from.isEmpty() || from == to || !QFile::exists(from) || QFileInfo::exists(to)) return;
    QFile file(from);
    if (!file.rename(to))
      throw rtl::EInOutError(
          QStringLiteral("No se pudo mover el archivo %1 a %2: %3").arg(from, to, file.errorString()));
    moved_.emplace_back(from, to);
  }
  void Keep() { moved_.clear(); }

 private:
  std::vector<std::pair<QString, QString>> moved_;
};

}  // namespace

TFrmEditarWord::TFrmEditarWord(QWidget* owner, TDCOMConnection* connection)
    : QDialog(owner), CdsCWord(new SClientDataSet(this)), FConnection(connection) {
  setObjectName(QStringLiteral("FrmEditarWord"));
  setWindowTitle(QStringLiteral("Editar Reportes Dinámicos"));
  CdsCWord->SetName(QStringLiteral("CdsCWord"));
  auto* layout = new QVBoxLayout(this);
  brivel::reports::AgregarBanner(this, layout, QStringLiteral("Editar"),
                                 QStringLiteral("Combinación con Word"));
  KLC = new TKsListCodigo(this);
  KLC->setObjectName(QStringLiteral("KLC"));
  KLC->setSelectionMode(QAbstractItemView::SingleSelection);
  layout->addWidget(KLC, 1);
  connect(KLC, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    const int row = KLC->row(item);
    Application().Run([this, row] { SeleccionarItem(row); });
  });

  auto* edits = new QGridLayout;
  const auto archivos =
      brivel::reports::AgregarArchivosCombinacion(this, edits, QStringLiteral("Nuevo Nombre Reporte"));
  EdtNomRepo = archivos.nombre;
  LblDireDatos = archivos.datos.directorio;
  EdtFileDatos = archivos.datos.archivo;
  LblDirePlantilla = archivos.plantilla.directorio;
  EdtFilePlantilla = archivos.plantilla.archivo;
  for (const auto& [boton, choose] :
       {std::pair{archivos.datos.boton, &TFrmEditarWord::ElegirDirectorioDatos},
        {archivos.plantilla.boton, &TFrmEditarWord::ElegirDirectorioPlantilla}}) {
    connect(boton, &QPushButton::clicked, this,
            [this, choose = choose] { Application().Run([this, choose] { (this->*choose)(); }); });
  }
  layout->addLayout(edits);
  // textChanged also fires for setText and clear called from code, which is why Cambio checks
  // gBoEnabled.
  for (QLineEdit* edit : {EdtNomRepo, EdtFileDatos, EdtFilePlantilla})
    connect(edit, &QLineEdit::textChanged, this, [this] { Cambio(); });

  auto* buttons = new QHBoxLayout;
  BtnActualizar = NuevoBoton(this, "BtnActualizar", QStringLiteral("&Actualizar"));
  BtnActualizar->setDefault(true);
  BtnActualizar->setEnabled(false);
  QPushButton* cancelar = NuevoBoton(this, "BtnCancelar", QStringLiteral("&Cancelar"));
  buttons->addStretch();
  buttons->addWidget(BtnActualizar);
  buttons->addWidget(cancelar);
  layout->addLayout(buttons);
  connect(BtnActualizar, &QPushButton::clicked, this,
          [this] { Application().Run([this] { Actualizar(); }); });
  connect(cancelar, &QPushButton::clicked, this, [this] { done(brivel::mrCancel); });
}

TFrmEditarWord::~TFrmEditarWord() = default;

void TFrmEditarWord::Limpiar() {
  gBoEnabled = false;
  for (QLineEdit* edit : {EdtNomRepo, EdtFileDatos, EdtFilePlantilla}) edit->clear();
  LblDireDatos->clear();
  LblDirePlantilla->clear();
  KLC->ClearItems();
  gBoEnabled = true;
  BtnActualizar->setEnabled(false);
}

void TFrmEditarWord::CargarCombinaciones(const QString& programa) {
  brivel::reports::AbrirCombinaciones(*CdsCWord, FConnection, programa);
  KLC->ClearItems();
  const TField* numero = CdsCWord->FieldByName(QStringLiteral("RMT_CWOR"));
  const TField* nombre = CdsCWord->FieldByName(QStringLiteral("NOM_CWOR"));
  for (CdsCWord->First(); !CdsCWord->Eof(); CdsCWord->Next())
    KLC->AddItem(nombre->AsString().trimmed(), numero->AsString().trimmed());
  CdsCWord->First();
}

void TFrmEditarWord::SeleccionarItem(int index) {
  if (index < 0 || index >= KLC->count()) return;
  gBoEnabled = false;
  // Sets the flag back on every way out, including an exception and the early return when the
  // record is not found; otherwise later typing would no longer enable the button.
  struct EnableAtEnd {
    bool& flag;
    ~EnableAtEnd() { flag = true; }
  } enableAtEnd{gBoEnabled};
  KLC->setCurrentRow(index);
  EdtNomRepo->setText(KLC->item(index)->text());
  if (!CdsCWord->Locate(QStringLiteral("RMT_CWOR"), KLC->CodigoAt(index).toInt())) return;
  const auto [dirDatos, archivoDatos] =
      PartirRuta(CdsCWord->FieldByName(QStringLiteral("RUT_DATA"))->AsString().trimmed());
  const auto [dirPlan, archivoPlan] =
      PartirRuta(CdsCWord->FieldByName(QStringLiteral("RUT_PLAN"))->AsString().trimmed());
  LblDireDatos->setText(dirDatos);
  EdtFileDatos->setText(archivoDatos);
  LblDirePlantilla->setText(dirPlan);
  EdtFilePlantilla->setText(archivoPlan);
}

void TFrmEditarWord::Cambio() {
  if (gBoEnabled) BtnActualizar->setEnabled(true);
}

void TFrmEditarWord::ElegirDirectorio(QLabel* label) {
  const std::optional<QString> folder =
      brivel::Desktop().FolderName(QStringLiteral("Seleccione el Directorio"), label->text());
  if (!folder) return;
  // Actualizar joins label and file name without a separator, so the folder must end in "/":
  // "docs" becomes "docs/".
  label->setText(folder->endsWith(u'/') ? *folder : *folder + u'/');
  // The textChanged connections cover the edits and not the labels, so a new folder is reported by
  // hand.
  Cambio();
}

void TFrmEditarWord::ElegirDirectorioDatos() {
  ElegirDirectorio(LblDireDatos);
}

void TFrmEditarWord::ElegirDirectorioPlantilla() {
  ElegirDirectorio(LblDirePlantilla);
}

void TFrmEditarWord::Actualizar() {
  const int index = KLC->currentRow();
  // The current row can remain set while its item is no longer selected, so both are checked
  // before anything is asked.
  if (index < 0 || !KLC->item(index)->isSelected()) return;
  const brivel::MsgResult answer = brivel::Desktop().MessageBox(
      QStringLiteral("Esta Seguro Desea Cambiar la Información de la Combinación con Word?"),
      Application().Title(), brivel::MsgIcon::Question, brivel::MsgButtons::YesNo);
  if (answer == brivel::MsgResult::Yes) {
    const QString nombre = EdtNomRepo->text().trimmed();
    if (nombre.isEmpty()) throw rtl::Exception(QStringLiteral("Nuevo Nombre del Reporte Inválido."));
    if (EdtFileDatos->text().trimmed().isEmpty())
      throw rtl::Exception(QStringLiteral("Nombre Archivo de Datos Inválido."));
    if (EdtFilePlantilla->text().trimmed().isEmpty())
      throw rtl::Exception(QStringLiteral("Nombre Archivo de Plantilla de Word Inválido."));
    const QString datos = (LblDireDatos->text() + EdtFileDatos->text()).trimmed();
    const QString plantilla = (LblDirePlantilla->text() + EdtFilePlantilla->text()).trimmed();
    brivel::reports::ValidarLargos(nombre, plantilla, datos, QString());
    // Besides checking that the definition still exists, this makes it the current record, from
    // which the old paths are read and which Edit changes. All text checks come before the first
    // file is moved.
    if (!CdsCWord->Locate(QStringLiteral("RMT_CWOR"), KLC->CodigoAt(index).toInt()))
      throw rtl::Exception(QStringLiteral("La Combinación con Word ya no Existe."));
    // Declared outside the try block, so on a failure its destructor runs after the data set has
    // been cleaned up and moves the files back. This also covers a failed second move when the
    // first had succeeded.
    MovedFiles files;
    files.Move(CdsCWord->FieldByName(QStringLiteral("RUT_DATA"))->AsString().trimmed(), datos);
    files.Move(CdsCWord->FieldByName(QStringLiteral("RUT_PLAN"))->AsString().trimmed(), plantilla);
    try {
      CdsCWord->Edit();
      CdsCWord->FieldByName(QStringLiteral("NOM_CWOR"))->SetAsString(nombre);
      CdsCWord->FieldByName(QStringLiteral("RUT_DATA"))->SetAsString(datos);
      CdsCWord->FieldByName(QStringLiteral("RUT_PLAN"))->SetAsString(plantilla);
      CdsCWord->Post();  // applied to the server at once
      files.Keep();
    } catch (const rtl::Exception&) {
      // A refused change leaves nothing behind for a later apply.
      if (CdsCWord->State() != TDataSetState::dsBrowse) CdsCWord->Cancel();
      // Drops a change that was posted locally but refused when applied; Cancel ends just an edit
      // that is still open.
      CdsCWord->CancelUpdates();
      throw;
    }
    // The visible name changes but the item's code stays RMT_CWOR, so later lookups still find the
    // record.
    KLC->item(index)->setText(nombre);
  }
  // Reached after a stored change and after any answer other than Yes. A failed check or post
  // throws past it, so the button stays enabled for another try.
  BtnActualizar->setEnabled(false);
}
