/*
 * Checks addresses by the characters they may not hold rather than by a full grammar, and splits
 * recipient lists into mailboxes without a name. One bad piece throws, so a list is taken whole or
 * not at all.
 */
#include "platform/mail/MailAddress.h"

#include <QRegularExpression>

#include "platform/mail/MailError.h"

namespace brivel::mail {

bool IsValidAddress(const QString& address) {
  const qsizetype at = address.indexOf(u'@');
  // The first test covers both a missing "@" (-1) and an empty left side (0).
  if (at <= 0 || at != address.lastIndexOf(u'@') || at == address.size() - 1) return false;
  for (const QChar c : address) {
    if (c.unicode() <= 0x20 || c.unicode() == 0x7f || c.isSpace() || c.category() == QChar::Other_Control) {
      return false;
    }
    if (QStringView(u"<>()[],;:\\\"").contains(c)) return false;
  }
  return true;
}

QList<MailAddress> ParseAddressList(const QString& list) {
  static const QRegularExpression separators(QStringLiteral("[,;]"));
  QList<MailAddress> addresses;
  for (const QString& piece : list.split(separators, Qt::SkipEmptyParts)) {
    const QString address = piece.trimmed();
    // SkipEmptyParts drops only pieces of no length; the blank one in "x; ;y" gets this far.
    if (address.isEmpty()) continue;
    if (!IsValidAddress(address)) {
      throw EMailError(EMailError::Stage::Send, {}, kAddressErrorKind,
                       QStringLiteral("La dirección de correo \"%1\" no es válida.").arg(address));
    }
    addresses.append({{}, address});
  }
  return addresses;
}

}  // namespace brivel::mail
