#pragma once
// The user-type text of the login: company code, type letter ("C", "D" or "A"), nine permission
// letters and the administrator number; and the rights those letters give.

#include <QString>

namespace brivel {

struct UserType {
  int position = 0;  // 1-based position of the type letter
  QString companyCode;
  QString letter;  // "C", "D" or "A"
};

// Finds the type letter: the first "C", else the first "D", else the first "A".
// Throws rtl::Exception("Tipo de Usuario Invalido") when there is none.
UserType ParseUserType(const QString& tipoUsuario);

// The administrator number: the 20 characters after the nine letters that follow `position`,
// trimmed; "0" when empty. Throws rtl::EConvertError when it is not a number.
qint64 AdministratorNumber(const QString& tipoUsuario, int position);

struct Permissions {
  bool applied = false;  // false: the letters were incomplete and nothing is restricted
  QString modificar = QStringLiteral("S");
  QString insertar = QStringLiteral("S");
  QString borrar = QStringLiteral("S");
  QString consultar = QStringLiteral("S");
  QString imprimir = QStringLiteral("S");
  QString updRegistro = QStringLiteral("S");  // group update by record
  QString updGeneral = QStringLiteral("S");   // group update general
  QString delRegistro = QStringLiteral("S");  // group delete by record
  QString delGeneral = QStringLiteral("S");   // group delete general
  bool auditor = false;
};

// The rights of a user-type text whose type letter stands at `position` (1-based). Type "C"
// takes the nine letters (only when all nine are there); "D" may modify, insert, delete, consult
// and print and takes the group letters; "A" (auditor) only consults and prints. A consult "N"
// also removes modify and print.
Permissions ComputePermissions(const QString& tipoUsuario, int position);

}  // namespace brivel
