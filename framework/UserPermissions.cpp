/*
 * Reads the parts of a user-type text by fixed distances from its type letter. ParseUserType finds
 * that letter and gives its 1-based position; the other two functions count from such a position,
 * so passing a 0-based index shifts every part by one.
 */
#include "framework/UserPermissions.h"

#include "rtl/Exceptions.h"

namespace brivel {

UserType ParseUserType(const QString& tipoUsuario) {
  // The order of the letters decides, not their place: "1A0C" gives "C" at position 4 with company
  // code "1A0".
  for (const QChar letter : {u'C', u'D', u'A'}) {
    const int index = static_cast<int>(tipoUsuario.indexOf(letter));
    if (index >= 0) return UserType{index + 1, tipoUsuario.left(index), QString(letter)};
  }
  throw rtl::Exception(QStringLiteral("Tipo de Usuario Invalido"));
}

qint64 AdministratorNumber(const QString& tipoUsuario, int position) {
  // The 1-based position equals the 0-based index of the first permission letter, so adding 9
  // skips all nine: with the type letter at position 3 the number starts at index 12.
  QString text = tipoUsuario.mid(position + 9, 20).trimmed();
  if (text.isEmpty()) text = QStringLiteral("0");
  bool ok = false;
  const qint64 number = text.toLongLong(&ok);
  if (!ok) throw rtl::EConvertError(QStringLiteral("'%1' no es un valor entero válido").arg(text));
  return number;
}

namespace {

QString Letter(const QString& text, int position) {
  return position >= 1 && position <= text.size() ? text.mid(position - 1, 1) : QString();
}

}  // namespace

Permissions ComputePermissions(const QString& tipoUsuario, int position) {
  Permissions p;
  QString l[10];
  bool allNine = true;
  for (int i = 1; i <= 9; ++i) {
    l[i] = Letter(tipoUsuario, position + i);
    allNine = allNine && !l[i].isEmpty();
  }
  const QString type = Letter(tipoUsuario, position);
  // A "C" text with a letter missing keeps the defaults, all "S"; "D" and "A" go on, and a "D"
  // text that is too short gets empty group rights.
  if (!allNine && (type.isEmpty() || type == QLatin1String("C"))) return p;
  p.applied = true;
  const QString yes = QStringLiteral("S"), no = QStringLiteral("N");
  if (type == QLatin1String("C")) {
    p.modificar = l[1];
    p.insertar = l[2];
    p.borrar = l[3];
    p.consultar = l[4];
    p.imprimir = l[5];
    p.updRegistro = l[6];
    p.updGeneral = l[7];
    p.delRegistro = l[8];
    p.delGeneral = l[9];
  } else if (type == QLatin1String("A")) {
    p.modificar = p.insertar = p.borrar = no;
    p.consultar = p.imprimir = yes;
    p.updRegistro = p.updGeneral = p.delRegistro = p.delGeneral = no;
    p.auditor = true;
  } else {
    // The first five letters are ignored here, so "N" in them takes nothing away.
    p.modificar = p.insertar = p.borrar = p.consultar = p.imprimir = yes;
    p.updRegistro = l[6];
    p.updGeneral = l[7];
    p.delRegistro = l[8];
    p.delGeneral = l[9];
  }
  // Must follow the branches; only type "C" can have "N" here. Insert and delete keep their
  // letters.
  if (p.consultar == no) p.modificar = p.imprimir = no;
  return p;
}

}  // namespace brivel
