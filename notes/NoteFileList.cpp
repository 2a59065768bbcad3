/*
 * Keeps the file rows of one note in step with the database. Open runs the list query for a note
 * and remembers its key, which NewRecord copies into new rows. The dataset's events carry the
 * rest: before an insert the note itself is saved, a post or a delete goes to the server at once,
 * and a post also rereads the list. Auto-apply is off, so storing depends on the ApplyUpdates
 * calls in these handlers.
 */
#include "notes/NoteFileList.h"

#include <QFileInfo>

#include "data/USClientDataSet.h"
#include "platform/DesktopServices.h"
#include "rtl/Exceptions.h"

namespace brivel::notes {

namespace {

const QStringList kListCommand{QStringLiteral(" SELECT ACT_USUA, ACT_HORA, ACT_ESTA, "),
                               QStringLiteral(" FOR_NOTA, RMT_NOTA, RUT_FILE, "),
                               QStringLiteral(" DES_FILE "),
                               QStringLiteral(" FROM GN_NFILE "),
                               QStringLiteral(" WHERE FOR_NOTA = :P_FOR_NOTA "),
                               QStringLiteral("   AND RMT_NOTA = :P_RMT_NOTA ")};

// An rtl::Exception carries its text as a QString; what() of another exception is read as UTF-8.
QString ErrorText(const std::exception& e) {
  if (const auto* r = dynamic_cast<const rtl::Exception*>(&e)) return r->Message();
  return QString::fromUtf8(e.what());
}

void ShowError(const QString& prefix, const std::exception& e) {
  Desktop().MessageBox(prefix + ErrorText(e), QString::fromUtf16(kNotesCaption), MsgIcon::Error);
}

bool Editing(const SClientDataSet& ds) {
  return ds.State() == TDataSetState::dsEdit || ds.State() == TDataSetState::dsInsert;
}

}  // namespace

NoteFileList::NoteFileList(SClientDataSet& files, Context context)
    : files_(files), context_(std::move(context)) {
  files_.SetAutoApply(false);
  // Runs before the new row exists. An exception from saveNote stops the insert, and a note that
  // gets its number here reaches Open, so forNota_ and rmtNota_ are up to date when NewRecord
  // copies them.
  files_.BeforeInsert = [this](TDataSet&) {
    if (context_.saveNote) context_.saveNote();
  };
  files_.OnNewRecord = [this](TDataSet&) { NewRecord(); };
  files_.AfterEdit = [this](TDataSet&) { AfterEdit(); };
  files_.AfterPost = [this](TDataSet&) { AfterPost(); };
  // With -1 as the error limit, errors do not stop the remaining updates.
  files_.AfterDelete = [this](TDataSet&) { files_.ApplyUpdates(-1); };
}

void NoteFileList::Open(const QVariant& forNota, const QVariant& rmtNota) {
  // A refresh of the same note must not throw away a row being typed: with a row in insert state,
  // Open("F", 7) after Open("F", 7) returns here, while Open("F", 8) closes the list and loads the
  // other note. A null number is excluded because two notes without a number would look the same.
  if (files_.Active() && Editing(files_) && forNota == forNota_ && rmtNota == rmtNota_ && !rmtNota.isNull())
    return;
  forNota_ = forNota;
  rmtNota_ = rmtNota;
  files_.Close();
  files_.SetSQL(kListCommand);
  files_.ParamByName(QStringLiteral("P_FOR_NOTA")).SetDataType(TFieldType::ftString);
  files_.ParamByName(QStringLiteral("P_RMT_NOTA")).SetDataType(TFieldType::ftInteger);
  files_.ParamByName(QStringLiteral("P_FOR_NOTA")).SetValue(forNota);
  // A null number makes the comparison RMT_NOTA = NULL, which no row satisfies in SQL, so a note
  // without a number gets an empty list.
  files_.ParamByName(QStringLiteral("P_RMT_NOTA")).SetValue(rmtNota);
  files_.Open();
  if (TField* path = files_.FindField(QStringLiteral("RUT_FILE")))
    path->SetDisplayLabel(QStringLiteral("Archivos"));
  if (TField* description = files_.FindField(QStringLiteral("DES_FILE")))
    description->SetDisplayLabel(QStringLiteral("Descripción"));
}

void NoteFileList::Close() {
  files_.Close();
}

bool NoteFileList::Active() const {
  return files_.Active();
}

// The note key comes from the last Open, not from the screen, so a new row belongs to the note
// whose files are listed.
void NoteFileList::NewRecord() {
  files_.FieldByName(QStringLiteral("ACT_USUA"))->SetValue(context_.user());
  files_.FieldByName(QStringLiteral("ACT_HORA"))->SetValue(context_.serverTime());
  files_.FieldByName(QStringLiteral("ACT_ESTA"))->SetValue(QStringLiteral("A"));
  files_.FieldByName(QStringLiteral("FOR_NOTA"))->SetValue(forNota_);
  files_.FieldByName(QStringLiteral("RMT_NOTA"))->SetValue(rmtNota_);
}

// Stamps the changed row with the user and server time. The key fields stay as they are, so an
// edit cannot move a file to another note.
void NoteFileList::AfterEdit() {
  files_.FieldByName(QStringLiteral("ACT_USUA"))->SetValue(context_.user());
  files_.FieldByName(QStringLiteral("ACT_HORA"))->SetValue(context_.serverTime());
  files_.FieldByName(QStringLiteral("ACT_ESTA"))->SetValue(QStringLiteral("A"));
}

void NoteFileList::AfterPost() {
  files_.ApplyUpdates(-1);
  // The row is posted by now and the dataset no longer in an edit state, so Open does not take its
  // early return and reads the stored rows again.
  Open(forNota_, rmtNota_);
}

void NoteFileList::ChooseFile(const QString& selectedField) {
  if (selectedField.compare(QStringLiteral("RUT_FILE"), Qt::CaseInsensitive) != 0 || !files_.Active()) return;
  try {
    TField* path = files_.FieldByName(QStringLiteral("RUT_FILE"));
    FileDialogRequest request;
    request.title = QStringLiteral("Archivo a Adicionar");
    request.fileName = path->IsNull() ? QString() : path->AsString().trimmed();
    const std::optional<QString> chosen = Desktop().OpenFileName(request);
    // No choice means the dialog was cancelled; the row has not been put into edit state yet and
    // stays untouched.
    if (!chosen) return;
    // A field can be written only in an edit state. A row already being inserted or edited goes on
    // as it is; otherwise Edit starts one and AfterEdit stamps it. The row is left unposted for
    // the user to confirm.
    if (!Editing(files_)) files_.Edit();
    path->SetAsString(chosen->trimmed());
  } catch (const rtl::Exception& e) {
    ShowError(QStringLiteral("Error al Eliminar la Especificación del Archivo: "), e);
  }
}

void NoteFileList::OpenFile() {
  if (!files_.Active()) return;
  try {
    TField* path = files_.FieldByName(QStringLiteral("RUT_FILE"));
    if (path->IsNull()) return;
    const QString file = path->AsString().trimmed();
    // The desktop reports a missing file only as a refusal, so say which file it was.
    if (!QFileInfo::exists(file))
      throw rtl::EInOutError(QStringLiteral("El archivo \"%1\" no existe").arg(file));
    if (!Desktop().OpenDocument(file))
      throw rtl::EInOutError(QStringLiteral("No hay un programa que abra \"%1\"").arg(file));
  } catch (const rtl::Exception& e) {
    ShowError(QStringLiteral("Error al Abrir el Archivo: "), e);
  }
}

QList<brivel::notes::NoteAlertFile> NoteFileList::Files() {
  QList<brivel::notes::NoteAlertFile> list;
  if (!files_.Active()) return list;
  // The scan moves the dataset's cursor; with the controls disabled the grid does not follow it
  // row by row.
  TDisableControlsGuard guard(files_);
  for (files_.First(); !files_.Eof(); files_.Next()) {
    TField* description = files_.FieldByName(QStringLiteral("DES_FILE"));
    list.push_back({files_.FieldByName(QStringLiteral("RUT_FILE"))->AsString().trimmed(),
                    description->IsNull() ? QString() : description->AsString()});
  }
  return list;
}

void NoteFileList::DeleteAll() {
  // Each Delete fires AfterDelete, which sends that deletion to the server, so three rows take
  // three separate updates. The condition is tested anew before each pass.
  while (files_.Active() && files_.RecordCount() > 0) {
    files_.Last();
    files_.Delete();
  }
}

}  // namespace brivel::notes
