// The note alert's mail without a server: the body and when a sending is skipped.

#include <gtest/gtest.h>

#include "notes/NoteAlertMail.h"
#include "platform/mail/MailSender.h"
#include "platform/mail/MailSettings.h"

namespace brivel::notes {
namespace {

using mail::MailLogin;
using mail::MailMessage;
using mail::MailSender;
using mail::MailSettings;

// A line is numbered by its place in the array, not by its place in the mail: index 0 prints as 1
// and index 2 as 3, and the null lines between them leave no gap. Null date, priority and long
// text drop their lines too.
TEST(NoteAlertBody, LinesInOrderWithTheFileSection) {
  NoteAlert full;
  full.alertDate = QStringLiteral("15/01/2027");
  full.priority = QStringLiteral("Baja");
  full.lines[0] = QStringLiteral("uno");
  full.lines[2] = QStringLiteral("tres");
  full.lines[4] = QString();  // empty but not null: still a line
  full.longText = QStringLiteral("Primera línea\r\nSegunda línea");
  full.files = {{QStringLiteral("/srv/docs/contrato.pdf"), QStringLiteral("Contrato firmado")},
                {QStringLiteral("C:\\Docs\\anexo.xlsx"), QString()}};

  NoteAlert bare;

  const struct {
    const char* name;
    const NoteAlert& alert;
    QString body;
  } cases[] = {
      {"every part", full,
       QStringLiteral(
           "\r\nFecha: 15/01/2027\r\nPrioridad: Baja\r\n\r\n1: uno\r\n3: tres\r\n5: \r\nTexto: \r\n"
           "Primera línea\r\nSegunda línea\r\n\r\nArchivo: contrato.pdf\r\nContrato firmado\r\n"
           "Archivo: anexo.xlsx\r\n\r\n")},
      {"nothing but the subject", bare, QStringLiteral("\r\n\r\n\r\n")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(NoteAlertBody(c.alert).toStdString(), c.body.toStdString());
  }
}

// Counts the calls instead of sending, so a test can tell a skipped mail from an attempted one
// without a network.
class RecordingSender final : public MailSender {
 public:
  void Send(const MailSettings&, const MailLogin&, const MailMessage&) override { ++calls; }
  int calls = 0;
};

TEST(SendNoteAlert, SenderWithoutAddressAndPasswordSendsAndShowsNothing) {
  RecordingSender recorder;
  NoteAlert alert;
  alert.subject = QStringLiteral("Tema");
  // The address is two blanks and counts as empty. Together with the null password this makes
  // SendNoteAlert return before it reaches the sender.
  const NoteAlertOutcome outcome =
      SendNoteAlert(alert, {QStringLiteral("Ana"), QStringLiteral("  "), QString()},
                    QStringLiteral("luis@empresa.es"), MailSettings{}, recorder);
  EXPECT_EQ(outcome.result, NoteAlertOutcome::Result::Skipped);
  EXPECT_EQ(outcome.box, NoteAlertOutcome::Box::None);
  EXPECT_EQ(recorder.calls, 0);

  // With only one of the two the mail is tried.
  SendNoteAlert(alert, {QStringLiteral("Ana"), QStringLiteral("ana@empresa.es"), QString()},
                QStringLiteral("luis@empresa.es"), MailSettings{}, recorder);
  // The count went from 0 to 1 with an address and no password, so a missing password alone does
  // not stop the mail.
  EXPECT_EQ(recorder.calls, 1);
}

}  // namespace
}  // namespace brivel::notes
