#pragma once
// The company code as the filters and the QBE button splice it into the command text.

#include <QString>

namespace brivel::qbe {

// True when `code` restricts the rows to one company: neither empty nor "0" (all companies).
bool CompanyRestricted(const QString& code);
// `code` as a plain integer text; raises rtl::EConvertError "'X' no es un código de empresa válido"
// for anything else, since the code reaches the SQL text.
QString CheckedCompany(const QString& code);
// "Q.COD_EMPR" for qualifier Q, "COD_EMPR" without one.
QString CompanyColumn(const QString& qualifier);

}  // namespace brivel::qbe
