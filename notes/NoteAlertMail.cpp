/*
 * Builds the alert mail of a note and sends it, reporting errors as an outcome the caller can
 * show. The longer SendNoteAlert derives the login from the sender, has NoteAlertMessage put the
 * mail together around the text of NoteAlertBody, and passes it to the MailSender. The message is
 * built inside the same try block, so a recipient address that is not valid also ends as a failed
 * outcome.
 */
#include "notes/NoteAlertMail.h"

#include <QRegularExpression>
#include <QStringList>

#include "platform/mail/MailError.h"

namespace brivel::notes {

using mail::EMailError;
using mail::MailLogin;
using mail::MailMessage;
using mail::MailSender;
using mail::MailSettings;

namespace {

const QString kLineBreak = QStringLiteral("\r\n");

// The file-name part of a stored path, whichever separator it was written with.
QString FileNamePart(const QString& path) {
  static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
  // Takes what follows the last separator: "docs\2\a.pdf" and "docs/2/a.pdf" both give "a.pdf",
  // and a bare name is returned whole.
  return path.section(separators, -1);
}

NoteAlertOutcome Failure(NoteAlertOutcome::Box box, QString message) {
  return {NoteAlertOutcome::Result::Failed, box, std::move(message)};
}

}  // namespace

QString NoteAlertBody(const NoteAlert& alert) {
  // The list starts with one empty entry, which becomes the leading empty line once joined.
  QStringList lines{QString()};
  if (alert.alertDate) lines << QStringLiteral("Fecha: ") + *alert.alertDate;
  if (!alert.priority.isEmpty()) lines << QStringLiteral("Prioridad: ") + alert.priority;
  lines << QString();
  for (std::size_t i = 0; i < alert.lines.size(); ++i) {
    // The number is the position in the note, not a running count: with the second line null the
    // body shows "1: " and "3: ". A line that is empty but not null still gets its number. The
    // text is added after arg, so a "%1" inside it is left alone.
    if (alert.lines[i]) lines << QStringLiteral("%1: ").arg(i + 1) + *alert.lines[i];
  }
  if (alert.longText) lines << QStringLiteral("Texto: ") << *alert.longText;
  QString fileSection;
  for (const NoteAlertFile& file : alert.files) {
    fileSection +=
        QStringLiteral("Archivo: ") + FileNamePart(file.path) + kLineBreak + file.description + kLineBreak;
  }
  // join puts no break after the last entry: the first break ends that line and the second leaves
  // an empty line before the files.
  return lines.join(kLineBreak) + kLineBreak + kLineBreak + fileSection;
}

MailMessage NoteAlertMessage(const NoteAlert& alert, const NoteAlertSender& sender,
                             const QString& recipients) {
  MailMessage message;
  message.subject = alert.subject;
  message.from = {sender.name.trimmed(), sender.address.trimmed()};
  message.body = NoteAlertBody(alert);
  // The full path is attached, while the body names only the file.
  for (const NoteAlertFile& file : alert.files) message.attachments << file.path;
  message.to = mail::ParseAddressList(recipients);
  return message;
}

NoteAlertOutcome SendNoteAlert(const NoteAlert& alert, const NoteAlertSender& from, const QString& recipients,
                               const MailSettings& settings, MailSender& sender) {
  const MailLogin login{from.address.trimmed(), from.password.trimmed()};
  // Tested after trimming, so blanks count as empty. One of the two is enough to try the sending.
  if (login.userName.isEmpty() && login.password.isEmpty()) return {};
  try {
    sender.Send(settings, login, NoteAlertMessage(alert, from, recipients));
    return {NoteAlertOutcome::Result::Sent, NoteAlertOutcome::Box::None, {}};
  } catch (const EMailError& error) {
    // The stage of the error decides the kind of box: Connect gives a plain one, any other stage
    // the error box.
    if (error.GetStage() == EMailError::Stage::Connect)
      return Failure(NoteAlertOutcome::Box::Plain, error.Message());
    return Failure(NoteAlertOutcome::Box::Error, error.Message());
  } catch (const rtl::Exception& error) {
    return Failure(NoteAlertOutcome::Box::Plain, error.Message());
  } catch (const std::exception& error) {
    // what() returns plain bytes, read here in the local 8-bit encoding.
    return Failure(NoteAlertOutcome::Box::Plain, QString::fromLocal8Bit(error.what()));
  }
}

NoteAlertOutcome SendNoteAlert(const NoteAlert& alert, const NoteAlertSender& from,
                               const QString& recipients) {
  return SendNoteAlert(alert, from, recipients, MailSettings::FromInstallRoot(), mail::CurrentMailSender());
}

}  // namespace brivel::notes
