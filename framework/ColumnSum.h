#pragma once
// The tools menu's column sum: the sum of a numeric field over the rows of the screen's query,
// computed by the server from the screen's own command text.

#include <QString>
#include <optional>

class TField;
class TClientDataSet;

namespace brivel {

// " SELECT sum(<field>)" + the command text from its first "from" (any case, written "FROM").
// Throws rtl::Exception when the text has no "from".
QString ColumnSumSql(const QString& commandText, const QString& fieldName);

// The message for `field`: its display label + " : " + the sum formatted "#,###.##"; nullopt when
// the sum is null or the field is calculated or a lookup. Raises
// "Funcionalidad No Aplica Para Este Tipo de Dato!!!" for a field that is not a small integer,
// integer or float. The sum runs through `temporal` (a client dataset on the generic provider).
std::optional<QString> ColumnSumText(const TField& field, const QString& commandText,
                                     TClientDataSet& temporal);

}  // namespace brivel
