/*
 * Turns Unicode text into the bytes of mail header lines. Control characters become blanks first;
 * then plain ASCII is folded or quoted, and anything else goes through EncodedWords(). The column
 * already used on the line is handed down, so the first line leaves room for the header name.
 */
#include "platform/mail/HeaderEncoding.h"

#include <QByteArrayList>

namespace brivel::mail {

namespace {

constexpr qsizetype kLineLimit = 78;
constexpr qsizetype kWordOverhead = 12;  // "=?UTF-8?B?" and "?="
constexpr qsizetype kParameterChunk = 48;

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
  // Text holding "=?" counts as not plain although it is ASCII: a reader could take it for an
  // encoded word, so it gets encoded itself.
  return !text.contains(QStringLiteral("=?"));
}

// Characters used on the last line of `header` that started after `used` characters.
qsizetype LastLineLength(const QByteArray& header, qsizetype used) {
  const qsizetype newline = header.lastIndexOf('\n');
  return newline < 0 ? used + header.size() : header.size() - newline - 1;
}

// Payload bytes that fit in one encoded word starting at column `column`.
qsizetype WordRoom(qsizetype column) {
  // Base64 turns 3 bytes into 4 characters, and only whole groups count. At column 9: 78 - 9 - 12
  // = 57, 14 groups, 42 bytes.
  return std::max<qsizetype>(0, (kLineLimit - column - kWordOverhead) / 4 * 3);
}

// The longest start of utf8[start..] with at most `limit` bytes that does not cut a character.
qsizetype Utf8Cut(const QByteArray& utf8, qsizetype start, qsizetype limit) {
  // Bytes of the form 10xxxxxx continue a character, so the end steps back to a lead byte; each
  // encoded word then decodes by itself.
  qsizetype end = std::min(start + limit, utf8.size());
  while (end < utf8.size() && end > start && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80) --end;
  return end;
}

QByteArray EncodedWords(const QString& text, qsizetype used) {
  const QByteArray utf8 = text.toUtf8();
  QByteArray out;
  qsizetype column = used;
  for (qsizetype start = 0; start < utf8.size();) {
    // A word that follows another, or has room for fewer than 12 bytes, starts a new line. There
    // column 1 leaves 48 bytes, more than the longest UTF-8 character, so each pass moves forward.
    if (!out.isEmpty() || WordRoom(column) < 12) {
      out += "\r\n ";
      column = 1;
    }
    const qsizetype end = Utf8Cut(utf8, start, WordRoom(column));
    const QByteArray word = "=?UTF-8?B?" + utf8.mid(start, end - start).toBase64() + "?=";
    out += word;
    column += word.size();
    start = end;
  }
  return out;
}

// Printable ASCII folded at blanks; empty when a single word would not fit on a line.
QByteArray FoldedAscii(const QString& text, qsizetype used) {
  const QByteArrayList words = text.toLatin1().split(' ');
  QByteArray out;
  qsizetype column = used;
  for (qsizetype i = 0; i < words.size(); ++i) {
    const QByteArray& word = words[i];
    if (i > 0) {
      // The fold goes in front of the blank, which then opens the next line as a continuation
      // must, so unfolding restores the text. Runs of blanks survive as empty words.
      if (column + 1 + word.size() > kLineLimit) {
        out += "\r\n";
        column = 0;
      }
      out += ' ';
      ++column;
    }
    // After "Subject: " (9 characters) a first word of 70 ends at 79 and gives up here;
    // EncodeHeaderText() then uses encoded words, which can be split.
    if (column + word.size() > kLineLimit) return {};
    out += word;
    column += word.size();
  }
  return out;
}

QByteArray QuotedString(const QString& text) {
  QByteArray quoted = "\"";
  for (const char c : text.toLatin1()) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + '"';
}

// Anything but letters, digits, blanks and the listed marks asks for quotes. A bare comma, as in
// "Ruiz, Ana", would read as the end of a mailbox.
bool NeedsQuoting(const QString& text) {
  for (const QChar c : text) {
    if (!c.isLetterOrNumber() && !QStringView(u" !#$%&'*+-/=?^_`{|}~").contains(c)) return true;
  }
  return false;
}

}  // namespace

QByteArray EncodeHeaderText(const QString& text, qsizetype used) {
  const QString clean = WithoutControls(text);
  if (IsPlainAscii(clean)) {
    const QByteArray folded = FoldedAscii(clean, used);
    // An empty result has two meanings: the text was empty, or a word was too long. Only the
    // second goes on to encoding.
    if (!folded.isEmpty() || clean.isEmpty()) return folded;
  }
  return EncodedWords(clean, used);
}

QByteArray FormatMailbox(const MailAddress& mailbox, qsizetype used) {
  const QString name = WithoutControls(mailbox.name).trimmed();
  const QByteArray address = mailbox.address.toUtf8();
  if (name.isEmpty()) return address;
  QByteArray phrase;
  if (!IsPlainAscii(name)) {
    phrase = EncodedWords(name, used);
  } else if (NeedsQuoting(name)) {
    phrase = QuotedString(name);
  } else {
    phrase = name.toLatin1();
  }
  // The 3 stands for the blank and the two angle brackets. Only the last line of the phrase
  // counts, as encoded words may already have folded it.
  const bool fits = LastLineLength(phrase, used) + 3 + address.size() <= kLineLimit;
  return phrase + (fits ? " <" : "\r\n <") + address + ">";
}

QByteArray EncodeParameter(const QByteArray& name, const QString& value) {
  const QString clean = WithoutControls(value);
  if (IsPlainAscii(clean)) return name + "=" + QuotedString(clean);
  QByteArray parameter = name + "=\"" + EncodedWords(clean, 0).replace("\r\n ", " ") + "\"";
  // RFC 2231 continuations, each piece cut between whole percent-escapes.
  const QByteArray extended = clean.toUtf8().toPercentEncoding("!#$&+-.^_`|~");
  for (qsizetype start = 0, index = 0; start < extended.size(); ++index) {
    qsizetype end = std::min(start + kParameterChunk, extended.size());
    // A cut after "%" steps back one byte and a cut after "%C" two, so "%C3" moves whole to the
    // next piece.
    if (end < extended.size() && extended[end - 1] == '%') end -= 1;
    if (end < extended.size() && end >= 2 && extended[end - 2] == '%') end -= 2;
    // Only piece 0 names the character set; the numbers tell the reader in which order to join the
    // pieces.
    parameter += ";\r\n " + name + '*' + QByteArray::number(index) + '*' + '=' +
                 (index == 0 ? "UTF-8''" : "") + extended.mid(start, end - start);
    start = end;
  }
  return parameter;
}

}  // namespace brivel::mail
