/*
 * Rejects malformed start-up texts by throwing; a value that passes is left unchanged, since the
 * checks return nothing.
 */
#include "host/StartupChecks.h"

#include "rtl/Exceptions.h"
#include "rtl/NumberFormat.h"

namespace brivel::host {

void CheckServer(const QString& server, const QString& where) {
  const QString text = server.trimmed();
  if (text.count(u':') != 1) return;
  bool ok = false;
  // "equipo:" fails too: the text after the colon is empty, which is not a number.
  const int port = text.mid(text.indexOf(u':') + 1).toInt(&ok);
  if (!ok || port < 1 || port > 65535)
    throw rtl::Exception(
        QStringLiteral("%1: el puerto de '%2' no es un número entre 1 y 65535").arg(where, server));
}

void CheckUserType(const QString& userType, const QString& where) {
  qsizetype letter = -1;
  // The order of the letters decides, not their place in the text: a C further on wins over an
  // earlier D or A.
  for (const QChar type : {u'C', u'D', u'A'}) {
    letter = userType.indexOf(type);
    if (letter >= 0) break;
  }
  if (letter < 0)
    throw rtl::Exception(
        QStringLiteral("%1: '%2' no tiene la letra del tipo de usuario (C, D o A)").arg(where, userType));
  int company = 0;
  if (!rtl::TryStrToInt(userType.left(letter), company))
    throw rtl::Exception(QStringLiteral("%1: '%2' no empieza por el código de empresa (un número entero) "
                                        "antes de la letra del tipo de usuario")
                             .arg(where, userType));
  const QString administrator = userType.mid(letter + 10, 20).trimmed();
  // Starts true so that a blank administrator number passes; the conversion clears it only when
  // there is text that is not a whole number.
  bool whole = true;
  if (!administrator.isEmpty()) administrator.toLongLong(&whole);
  if (!whole)
    throw rtl::Exception(QStringLiteral("%1: el número de administrador '%2' de '%3' no es un número entero")
                             .arg(where, administrator, userType));
}

}  // namespace brivel::host
