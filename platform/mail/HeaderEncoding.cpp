#include "platform/mail/HeaderEncoding.h"

#include <QList>

namespace brivel::mail {

namespace {

// Room for the payload of one encoded word: 75 characters less "=?UTF-8?B?" and "?=", in whole
// base64 quanta.
constexpr qsizetype kWordPayloadBytes = 45;

QString WithoutControls(const QString& text) {
  QString clean = text;
  for (QChar& c : clean) {
    if (c.unicode() < 0x20 || c.unicode() == 0x7f || c.category() == QChar::Other_Control ||
        c.category() == QChar::Separator_Line || c.category() == QChar::Separator_Paragraph) {
      c = u' ';
    }
  }
  return clean;
}

bool IsPlainAscii(const QString& text) {
  for (const QChar c : text) {
    if (c.unicode() < 0x20 || c.unicode() > 0x7e) return false;
  }
  return !text.contains(QStringLiteral("=?"));
}

// Splits UTF-8 text into pieces of at most `limit` bytes without cutting a character apart.
QList<QByteArray> SplitUtf8(const QByteArray& utf8, qsizetype limit) {
  QList<QByteArray> pieces;
  qsizetype start = 0;
  while (start < utf8.size()) {
    qsizetype end = std::min(start + limit, utf8.size());
    while (end < utf8.size() && end > start && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80) --end;
    pieces.append(utf8.mid(start, end - start));
    start = end;
  }
  return pieces;
}

QByteArray EncodedWords(const QString& text) {
  QList<QByteArray> words;
  for (const QByteArray& piece : SplitUtf8(text.toUtf8(), kWordPayloadBytes)) {
    words.append("=?UTF-8?B?" + piece.toBase64() + "?=");
  }
  return words.join("\r\n ");
}

QByteArray QuotedString(const QString& text) {
  QByteArray quoted = "\"";
  for (const char c : text.toLatin1()) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + '"';
}

bool NeedsQuoting(const QString& text) {
  for (const QChar c : text) {
    if (!c.isLetterOrNumber() && !QStringView(u" !#$%&'*+-/=?^_`{|}~").contains(c)) return true;
  }
  return false;
}

}  // namespace

QByteArray EncodeHeaderText(const QString& text) {
  const QString clean = WithoutControls(text);
  if (IsPlainAscii(clean)) return clean.toLatin1();
  return EncodedWords(clean);
}

QByteArray FormatMailbox(const MailAddress& mailbox) {
  const QString name = WithoutControls(mailbox.name).trimmed();
  const QByteArray address = mailbox.address.toUtf8();
  if (name.isEmpty()) return address;
  QByteArray phrase;
  if (!IsPlainAscii(name)) {
    phrase = EncodedWords(name);
  } else if (NeedsQuoting(name)) {
    phrase = QuotedString(name);
  } else {
    phrase = name.toLatin1();
  }
  return phrase + " <" + address + ">";
}

QByteArray EncodeParameter(const QByteArray& name, const QString& value) {
  const QString clean = WithoutControls(value);
  if (IsPlainAscii(clean)) return name + "=" + QuotedString(clean);
  const QByteArray extended = clean.toUtf8().toPercentEncoding("!#$&+-.^_`|~");
  return name + "=\"" + EncodedWords(clean).replace("\r\n ", " ") + "\";\r\n " + name + "*=UTF-8''" +
         extended;
}

}  // namespace brivel::mail
