/*
 * Decides whether a company code limits the rows, and turns it into digits and a column name for
 * SQL text.
 */
#include "qbe/CompanyCode.h"

#include "rtl/Exceptions.h"

namespace brivel::qbe {

bool CompanyRestricted(const QString& code) {
  return !code.isEmpty() && code != QLatin1String("0");
}

QString CheckedCompany(const QString& code) {
  bool ok = false;
  // The text is rebuilt from the parsed number, so " 007 " gives "7".
  const int value = code.trimmed().toInt(&ok);
  if (!ok) throw rtl::EConvertError(QStringLiteral("'%1' no es un código de empresa válido").arg(code));
  return QString::number(value);
}

QString CompanyColumn(const QString& qualifier) {
  return qualifier.isEmpty() ? QStringLiteral("COD_EMPR") : qualifier + QStringLiteral(".COD_EMPR");
}

}  // namespace brivel::qbe
