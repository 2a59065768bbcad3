#pragma once
// The alert mail of a note: the body made of the note's lines and files, and one sending that
// never throws but tells the notes window what, if anything, to show.

#include <QList>
#include <QString>
#include <array>
#include <optional>

#include "platform/mail/MailMessage.h"
#include "platform/mail/MailSender.h"
#include "platform/mail/MailSettings.h"

namespace brivel::notes {

struct NoteAlertFile {
  QString path;         // RUT_FILE
  QString description;  // DES_FILE, empty when null
};

// The note's values that go into the mail; std::nullopt stands for a null field.
struct NoteAlert {
  QString subject;                              // TEM_NOTA
  std::optional<QString> alertDate;             // FEC_ALER as text in the regional format
  QString priority;                             // item text of the priority box, empty when none
  std::array<std::optional<QString>, 5> lines;  // DES_NOT1 to DES_NOT5
  std::optional<QString> longText;              // LIT_NOTA
  QList<NoteAlertFile> files;                   // the note's file list, first to last
};

// The sending user as the users table gives it (NOM_USUA, USU_MBOX, PAS_MBOX).
struct NoteAlertSender {
  QString name;
  QString address;
  QString password;
};

// Body lines, CRLF separated: an empty line, "Fecha: ", "Prioridad: ", an empty line, "1: " to
// "5: ", "Texto: " and the long text; then a line break and "Archivo: <file name>" and the
// description for each file.
QString NoteAlertBody(const NoteAlert& alert);

// The mail: subject, sender with its name, the recipients of the stored comma-separated list, the
// body and the files attached. Throws mail::EMailError for a recipient address that is not valid.
mail::MailMessage NoteAlertMessage(const NoteAlert& alert, const NoteAlertSender& sender,
                                   const QString& recipients);

struct NoteAlertOutcome {
  enum class Result {
    Skipped,  // the sender has neither a mail address nor a password: nothing sent, nothing shown
    Sent,
    Failed
  };
  enum class Box {
    None,
    Plain,  // a plain message box with `message`
    Error   // a message box with the screen title as caption and the error icon
  };
  Result result = Result::Skipped;
  Box box = Box::None;
  QString message;
};

// Sends the alert with `settings` through `sender`. Never throws: a failure to connect (and any
// fault before the handing over) comes back as a plain message, a failed handing over (refused
// login or recipient, missing attachment) as "Error enviando correo electrónico. " with the kind
// and text of the fault. The password appears in no message.
NoteAlertOutcome SendNoteAlert(const NoteAlert& alert, const NoteAlertSender& from, const QString& recipients,
                               const mail::MailSettings& settings, mail::MailSender& sender);

// The same with the settings of the install root and the installed sender.
NoteAlertOutcome SendNoteAlert(const NoteAlert& alert, const NoteAlertSender& from,
                               const QString& recipients);

}  // namespace brivel::notes
