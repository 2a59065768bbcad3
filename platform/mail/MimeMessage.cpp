/*
 * Builds a whole mail in memory as one byte array. Attachments are read and encoded first, so a
 * missing file throws before anything is put together; then come the headers and either a lone
 * text part or a multipart body. Text and files alike go as base64, which keeps lines short and
 * never starts one with a dot.
 */
#include "platform/mail/MimeMessage.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QRandomGenerator>
#include <QStringList>

#include "platform/mail/HeaderEncoding.h"
#include "platform/mail/MailError.h"

namespace brivel::mail {

namespace {

constexpr qsizetype kBase64LineLength = 76;

QByteArray RandomHex(int bytes) {
  QByteArray raw(bytes, Qt::Uninitialized);
  // Fills whole 32-bit words, so `bytes` must be a multiple of 4: 16 gives 4 words and 32 hex
  // digits, while 6 would leave two bytes unset.
  QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(raw.data()), bytes / 4);
  return raw.toHex();
}

QByteArray Base64Lines(const QByteArray& data) {
  const QByteArray encoded = data.toBase64();
  QByteArray lines;
  // Room for a CRLF per full line and one for a shorter last line: 100 characters reserve 100 + 2
  // + 2 = 104, exactly two lines. Empty data gives no line.
  lines.reserve(encoded.size() + encoded.size() / kBase64LineLength * 2 + 2);
  for (qsizetype i = 0; i < encoded.size(); i += kBase64LineLength) {
    lines += encoded.mid(i, kBase64LineLength);
    lines += "\r\n";
  }
  return lines;
}

QByteArray WithCrLf(const QString& text) {
  QString normal = text;
  // CRLF has to be reduced before the lone CR, or each CRLF would become two line breaks. All
  // breaks are "\n" by then, and the last step widens them once.
  normal.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
  return normal.toUtf8().replace("\n", "\r\n");
}

QByteArray DomainOf(const QString& address) {
  const QString domain = address.section(u'@', -1);
  // Without an "@", section() returns the whole text, hence the separate test; the Message-ID then
  // ends in "localhost".
  return domain.isEmpty() || !address.contains(u'@') ? QByteArray("localhost") : domain.toUtf8();
}

QByteArray Headers(const MailMessage& message, const QDateTime& date) {
  QByteArrayList to;
  for (const MailAddress& recipient : message.to) {
    to.append(FormatMailbox(recipient, to.isEmpty() ? 4 : 1));  // after "To: ", then after a fold
  }
  QByteArrayList cc;
  for (const MailAddress& recipient : message.cc) cc.append(FormatMailbox(recipient, cc.isEmpty() ? 4 : 1));
  QByteArray headers;
  headers += "Date: " + date.toString(Qt::RFC2822Date).toLatin1() + "\r\n";
  headers += "From: " + FormatMailbox(message.from, 6) + "\r\n";
  // Each mailbox gets its own line: the blank after the CRLF marks a continuation. That is why the
  // later ones are formatted from column 1.
  if (!to.isEmpty()) headers += "To: " + to.join(",\r\n ") + "\r\n";
  if (!cc.isEmpty()) headers += "Cc: " + cc.join(",\r\n ") + "\r\n";
  headers += "Subject: " + EncodeHeaderText(message.subject, 9) + "\r\n";
  headers += "Message-ID: <" + RandomHex(16) + "@" + DomainOf(message.from.address) + ">\r\n";
  headers += "MIME-Version: 1.0\r\n";
  // No blank line closes the headers yet, because the Content-Type lines that follow still belong
  // to them.
  return headers;
}

// Starts with header lines: in a mail without attachments they complete the mail's own headers, in
// a multipart they head the first part.
QByteArray TextPart(const QString& body) {
  return "Content-Type: text/plain; charset=UTF-8\r\n"
         "Content-Transfer-Encoding: base64\r\n\r\n" +
         Base64Lines(WithCrLf(body));
}

QByteArray ReadAttachment(const QString& path) {
  QFile file(path);
  // A folder is refused here as well, with the same text as a missing file.
  if (!QFileInfo(path).isFile()) {
    throw EMailError(EMailError::Stage::Send, {}, kFileErrorKind,
                     QStringLiteral("El archivo adjunto \"%1\" no existe.").arg(path));
  }
  if (!file.open(QIODevice::ReadOnly)) {
    throw EMailError(EMailError::Stage::Send, {}, kFileErrorKind,
                     QStringLiteral("No se puede leer el archivo adjunto \"%1\".").arg(path));
  }
  return file.readAll();
}

QByteArray AttachmentPart(const QString& path) {
  const QByteArray data = ReadAttachment(path);
  const QString fileName = QFileInfo(path).fileName();
  // File name and content together pick the type; what neither settles becomes a generic one.
  const QByteArray type = QMimeDatabase().mimeTypeForFileNameAndData(fileName, data).name().toLatin1();
  return "Content-Type: " + type + ";\r\n " + EncodeParameter("name", fileName) +
         "\r\n"
         "Content-Disposition: attachment;\r\n " +
         EncodeParameter("filename", fileName) +
         "\r\n"
         "Content-Transfer-Encoding: base64\r\n\r\n" +
         Base64Lines(data);
}

}  // namespace

QByteArray BuildMimeMessage(const MailMessage& message, const QDateTime& date) {
  QByteArrayList attachments;
  for (const QString& path : message.attachments) attachments.append(AttachmentPart(path));
  QByteArray mime = Headers(message, date);
  if (attachments.isEmpty()) return mime + TextPart(message.body);
  // Base64 lines never hold "=_", so the boundary cannot occur inside a part.
  const QByteArray boundary = "=_" + RandomHex(16);
  mime += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
  mime += "--" + boundary + "\r\n" + TextPart(message.body);
  // Each part ends in CRLF, an empty one through the blank line after its headers, so a delimiter
  // is sure to start a line. The final one carries an extra "--".
  for (const QByteArray& part : attachments) mime += "--" + boundary + "\r\n" + part;
  return mime + "--" + boundary + "--\r\n";
}

}  // namespace brivel::mail
