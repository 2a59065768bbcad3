// The entry of the note-printing library: the notes that the notes window lists, read again from
// the server with that window's own command, shown in the report engine's preview. What fails is
// handed to the application's exception hook and never leaves the entry.

#include <QApplication>
#include <QWidget>

#include "NotesReport.h"
#include "platform/Application.h"
#include "platform/WindowHandles.h"
#include "platform/db/TClientDataSet.h"
#include "platform/report/ReportPreview.h"
#include "rtl/Exceptions.h"

namespace {

QString Text(const char16_t* text) {
  return text ? QString::fromUtf16(text) : QString();
}

// The open data set that runs `command` on `server` (the notes window's own), whose parameter
// values the command needs; nullptr when there is none.
const TClientDataSet* CommandOwner(TCustomRemoteServer* server, const QString& command) {
  // Data sets carry no meta-object of their own, so they are told apart by their C++ type.
  for (QWidget* top : QApplication::topLevelWidgets())
    for (const QObject* child : top->findChildren<QObject*>()) {
      const auto* ds = dynamic_cast<const TClientDataSet*>(child);
      if (ds && ds->RemoteServer() == server && ds->CommandText() == command) return ds;
    }
  return nullptr;
}

struct Arguments {
  QString user, command, alias, keyText, keyField, screen;
};

void Print(HWND app, TCustomRemoteServer* server, const Arguments& a) {
  if (!server)
    throw rtl::Exception(QStringLiteral("La impresión de notas necesita la conexión con el servidor."));
  TClientDataSet notes;
  notes.setObjectName(QStringLiteral("QryNotasImpresion"));
  notes.SetProviderName(QStringLiteral("DtsPGnNotas"));
  notes.SetRemoteServer(server);
  notes.SetCommandText(a.command);
  const TClientDataSet* owner = CommandOwner(server, a.command);
  for (const auto& p : notes.Params()) {
    const TParam* known = owner ? owner->Params().FindParam(p->Name()) : nullptr;
    if (known) {
      p->SetDataType(known->DataType());
      p->SetValue(known->Value());
      continue;
    }
    const QString name = p->Name().toUpper();
    p->SetDataType(TFieldType::ftString);
    if (name == u"P_FOR_NOTA")
      p->SetValue(a.screen.toUpper());
    else if (name == u"FOR_NOTA")
      p->SetValue(a.screen);
    else if (name == u"P_USU_NOTA")
      p->SetValue(a.user.toUpper());
    else if (name == u"P_CAM_NOTA")
      p->SetValue(a.keyField.toUpper());
    else if (name == u"P_CON_CAMP")
      p->SetValue(a.keyText.toUpper());
    else
      throw rtl::Exception(
          QStringLiteral("No se pueden imprimir las notas: falta el valor de :%1.").arg(p->Name()));
  }
  notes.Open();
  brivel::report::MemoryDataSet rows = halvet::NotesRows(notes);
  halvet::NotesHeading heading;
  heading.title = a.screen;
  if (!a.keyField.trimmed().isEmpty())
    heading.key = a.keyField.trimmed() + QStringLiteral(" = ") + a.keyText.trimmed();
  heading.user = a.user;
  brivel::report::Report report;
  halvet::DesignNotes(report, rows, heading);
  QWidget* parent = QApplication::activeModalWidget() ? QApplication::activeModalWidget() : WidgetOf(app);
  brivel::report::ReportPreview::showReport(report, parent, Application().Title());
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void PImprimirNota(
    HWND app, TCustomRemoteServer* server, const char16_t* user, const char16_t* command,
    const char16_t* alias, const char16_t* keyText, const char16_t* keyField, const char16_t* screen) {
  const Arguments a{Text(user), Text(command), Text(alias), Text(keyText), Text(keyField), Text(screen)};
  Application().Run([&] { Print(app, server, a); });
}
