/*
 * Codes and decodes text with a numeric offset, and reads and writes comma-separated lists. The
 * offset comes from ClaveVinculos, and both coding directions need the same value. Text that
 * cannot be coded or decoded yields nullopt rather than a partial result.
 */
#include "controls/LinkParameterCoding.h"

#include "platform/InstallRoot.h"
#include "rtl/IniFile.h"

namespace brivel::controls {

std::optional<int> ClaveVinculos() {
  const rtl::IniFile textos(brivel::TextosIni());
  bool ok = false;
  const int k0 = textos.ReadString(QStringLiteral("GRILLA"), QStringLiteral("K0")).trimmed().toInt(&ok);
  if (!ok || k0 < 0 || k0 > 899) return std::nullopt;
  return k0;
}

std::optional<QString> CodificarParametro(const QString& text, int k0) {
  QString order;
  // For ABCD the two loops collect B, D and then C, A; with k0 100 the result is 166168167165.
  for (qsizetype i = 1; i < text.size(); i += 2) order += text[i];
  for (qsizetype i = text.isEmpty() ? -1 : (text.size() - 1) / 2 * 2; i >= 0; i -= 2) order += text[i];
  QString coded;
  for (QChar ch : order) {
    const int number = ch.unicode() + k0;
    // Each group must have exactly three digits, since the decoder cuts by length: A (65) with k0
    // 20 gives 85 and is refused.
    if (number < 100 || number > 999) return std::nullopt;
    coded += QString::number(number);
  }
  return coded;
}

std::optional<QString> DecodificarParametro(const QString& coded, int k0) {
  const qsizetype end = coded.indexOf(QLatin1Char('~'));
  const QString digits = end < 0 ? coded : coded.left(end);
  if (digits.size() % 3 != 0) return std::nullopt;
  QString codes;
  for (qsizetype i = 0; i < digits.size(); i += 3) {
    const QString group = digits.mid(i, 3);
    for (QChar c : group)
      if (!c.isDigit() || c.unicode() > '9') return std::nullopt;
    const int number = group.toInt();
    if (number - k0 <= 0) return std::nullopt;
    codes += QChar(char16_t(number - k0));
  }
  QString text(codes.size(), QChar());
  qsizetype front = 0, back = codes.size() - 1;
  // Undoes the order by drawing from both ends: BDCA gives A from the back, B from the front, then
  // C and D.
  for (qsizetype position = 1; position <= codes.size(); ++position)
    text[position - 1] = position % 2 != 0 ? codes[back--] : codes[front++];
  return text;
}

QStringList LeerTextoComas(const QString& text) {
  QStringList items;
  qsizetype i = 0;
  auto blank = [](QChar c) { return c.unicode() <= ' '; };
  while (i < text.size() && blank(text[i])) ++i;
  while (i < text.size()) {
    QString item;
    if (text[i] == QLatin1Char('"')) {
      ++i;
      while (i < text.size()) {
        if (text[i] == QLatin1Char('"')) {
          // A doubled quote inside quotes stands for one quote; a single one ends the item.
          if (i + 1 < text.size() && text[i + 1] == QLatin1Char('"')) {
            item += QLatin1Char('"');
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        item += text[i++];
      }
    } else {
      while (i < text.size() && text[i] != QLatin1Char(',') && !blank(text[i])) item += text[i++];
    }
    items << item;
    while (i < text.size() && blank(text[i])) ++i;
    if (i < text.size() && text[i] == QLatin1Char(',')) {
      ++i;
      while (i < text.size() && blank(text[i])) ++i;
      // A trailing comma announces one more, empty item, so "a," reads as two items.
      if (i == text.size()) items << QString();
    }
  }
  return items;
}

QString EscribirTextoComas(const QStringList& items) {
  QStringList written;
  for (const QString& item : items) {
    bool quote = false;
    // Quotes are needed for characters that LeerTextoComas would split at or take as quoting: d"e
    // is written "d""e".
    for (QChar c : item)
      if (c.unicode() <= ' ' || c == QLatin1Char(',') || c == QLatin1Char('"')) quote = true;
    if (!quote) {
      written << item;
      continue;
    }
    QString escaped = item;
    escaped.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    written << QLatin1Char('"') + escaped + QLatin1Char('"');
  }
  return written.join(QLatin1Char(','));
}

}  // namespace brivel::controls
