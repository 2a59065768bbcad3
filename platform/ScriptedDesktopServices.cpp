/*
 * Plays the desktop for tests: answers are queued in advance, and each dialog request takes the
 * next one instead of opening a window. One queue serves the different kinds of dialog, so answers
 * must be queued in the order the code under test will ask. A request that finds the queue empty,
 * or another kind of answer in front, throws UnexpectedDialog. Message boxes, file dialogs, modal
 * forms, opened documents and started programs are also recorded for later checks.
 */
#include "platform/ScriptedDesktopServices.h"

#include <QDir>
#include <QPrinter>
#include <QWidget>

namespace brivel {

namespace {

QString Describe(const MessageBoxRequest& request) {
  return QStringLiteral("caja de mensaje \"%1\" (título \"%2\")").arg(request.text, request.caption);
}

// Indexed by the position of the answer's type in the queue's variant, so the names must keep the
// order of its alternatives; a new alternative needs a name here.
QString KindName(std::size_t index) {
  static const char* const names[] = {"respuesta a una pregunta",
                                      "archivo a abrir",
                                      "archivo a guardar",
                                      "carpeta",
                                      "color",
                                      "forma modal",
                                      "impresora"};
  return QString::fromLatin1(names[index]);
}

}  // namespace

ScriptedDesktopServices::ScriptedDesktopServices() {
  SetTempPath(QDir::tempPath());
}

// Removes and returns the front answer if it has the type the caller needs. On a mismatch it
// throws and leaves the queue as it was; the message names the dialog and the kind of answer
// waiting.
template <class T>
T ScriptedDesktopServices::Take(const QString& what) {
  if (queue_.empty() || !std::holds_alternative<T>(queue_.front())) {
    QString message = QStringLiteral("Diálogo no previsto por la prueba: ") + what;
    if (!queue_.empty())
      message += QStringLiteral("; la siguiente respuesta es ") + KindName(queue_.front().index());
    throw UnexpectedDialog(message.toStdString());
  }
  // Moved out before pop_front(), which destroys the element.
  T answer = std::get<T>(std::move(queue_.front()));
  queue_.pop_front();
  return answer;
}

void ScriptedDesktopServices::QueueAnswer(MsgResult answer) {
  queue_.emplace_back(answer);
}
// An empty optional scripts a cancelled dialog. The wrapper types keep open, save and folder
// answers apart, although each carries an optional text.
void ScriptedDesktopServices::QueueOpenFile(std::optional<QString> file) {
  queue_.emplace_back(OpenFileAnswer{file});
}
void ScriptedDesktopServices::QueueSaveFile(std::optional<QString> file) {
  queue_.emplace_back(SaveFileAnswer{file});
}
void ScriptedDesktopServices::QueueFolder(std::optional<QString> folder) {
  queue_.emplace_back(FolderAnswer{folder});
}
void ScriptedDesktopServices::QueueColor(std::optional<QColor> color) {
  queue_.emplace_back(ColorAnswer{color});
}
void ScriptedDesktopServices::QueueModal(ModalScript script) {
  queue_.emplace_back(std::move(script));
}
// Wraps the number in a script that ignores the form, so fixed results and real scripts share one
// path in ShowModal().
void ScriptedDesktopServices::QueueModalResult(int modalResult) {
  QueueModal([modalResult](QWidget&) { return modalResult; });
}

QStringList ScriptedDesktopServices::MessageTexts() const {
  QStringList texts;
  for (const auto& shown : messages_) texts << shown.request.text;
  return texts;
}

// Clears the records and leaves the queued answers in place.
void ScriptedDesktopServices::ClearRecords() {
  messages_.clear();
  opened_.clear();
  started_.clear();
  modalForms_.clear();
  fileDialogs_.clear();
}

void ScriptedDesktopServices::SetTempPath(const QString& path) {
  // Ensures the trailing "/" that the real desktop's temporary path also has.
  tempPath_ = path.endsWith(u'/') ? path : path + u'/';
}

MsgResult ScriptedDesktopServices::MessageBox(const MessageBoxRequest& request) {
  MsgResult answer = MsgResult::Ok;
  // A box with a lone OK button offers no choice, so it takes no answer from the queue and tests
  // need not script it.
  if (request.buttons != MsgButtons::Ok) {
    // Record the question before failing, so the test can print what was asked.
    messages_.push_back({request, MsgResult::None});
    answer = Take<MsgResult>(Describe(request));
    messages_.back().answer = answer;
    return answer;
  }
  messages_.push_back({request, answer});
  return answer;
}

std::optional<QString> ScriptedDesktopServices::OpenFileName(const FileDialogRequest& request) {
  // Recorded before Take(), so the request can be inspected even when it was not expected.
  fileDialogs_.push_back(request);
  return Take<OpenFileAnswer>(QStringLiteral("abrir archivo \"%1\"").arg(request.title)).file;
}

std::optional<QString> ScriptedDesktopServices::SaveFileName(const FileDialogRequest& request) {
  fileDialogs_.push_back(request);
  return Take<SaveFileAnswer>(QStringLiteral("guardar archivo \"%1\"").arg(request.title)).file;
}

std::optional<QString> ScriptedDesktopServices::FolderName(const QString& title, const QString& initialDir) {
  return Take<FolderAnswer>(QStringLiteral("elegir carpeta \"%1\"").arg(title)).folder;
}

std::optional<QColor> ScriptedDesktopServices::ChooseColor(const QColor& initial) {
  return Take<ColorAnswer>(QStringLiteral("elegir color")).color;
}

int ScriptedDesktopServices::ShowModal(QWidget& form) {
  // An unnamed form is recorded under its class name, so the record and the error text still
  // identify it.
  const QString name =
      form.objectName().isEmpty() ? QString::fromLatin1(form.metaObject()->className()) : form.objectName();
  modalForms_ << name;
  ModalScript script = Take<ModalScript>(QStringLiteral("forma modal %1").arg(name));
  // The script may act on the form before it gives the result; the form itself is not shown. An
  // empty script counts as a cancel.
  return script ? script(form) : mrCancel;
}

void ScriptedDesktopServices::QueuePrinter(std::optional<QString> pdfFile) {
  queue_.emplace_back(PrinterAnswer{std::move(pdfFile)});
}

bool ScriptedDesktopServices::AskPrinter(QPrinter& printer, QWidget*) {
  // An empty optional means the user cancelled, and the printer stays unchanged. Otherwise output
  // goes to the given PDF file, so no real printer is involved.
  const std::optional<QString> pdfFile = Take<PrinterAnswer>(QStringLiteral("elegir impresora")).pdfFile;
  if (!pdfFile) return false;
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(*pdfFile);
  return true;
}

bool ScriptedDesktopServices::OpenDocument(const QString& pathOrUrl) {
  // Records the request and returns a preset outcome, without using the queue; StartProgram()
  // works the same way.
  opened_ << pathOrUrl;
  return openSucceeds_;
}

bool ScriptedDesktopServices::StartProgram(const QString& program, const QStringList& arguments) {
  started_.push_back({program, arguments});
  return startSucceeds_;
}

}  // namespace brivel
