/*
 * Turns the query behind a screen into a one-value aggregate and formats the answer. ColumnSumText
 * turns away unsuitable fields, has ColumnSumSql rewrite the command text, then runs it through
 * the caller's dataset, which it closes before loading the new text and again once the value is
 * read.
 */
#include "framework/ColumnSum.h"

#include "platform/db/TClientDataSet.h"
#include "platform/db/TField.h"
#include "rtl/Exceptions.h"
#include "rtl/NumberFormat.h"
#include "rtl/Variants.h"

namespace brivel {

QString ColumnSumSql(const QString& commandText, const QString& fieldName) {
  const int from = static_cast<int>(commandText.indexOf(QLatin1String("from"), 0, Qt::CaseInsensitive));
  if (from < 0) throw rtl::Exception(QStringLiteral("La consulta de la pantalla no tiene cláusula FROM"));
  // Skipping 4 characters drops the word itself: "select a from T where b=1" with field a gives "
  // SELECT sum(a)FROM T where b=1", so the filter still applies.
  return QStringLiteral(" SELECT sum(") + fieldName + u')' + QStringLiteral("FROM") +
         commandText.mid(from + 4);
}

std::optional<QString> ColumnSumText(const TField& field, const QString& commandText,
                                     TClientDataSet& temporal) {
  switch (field.DataType()) {
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftFloat:
      break;
    default:
      throw rtl::Exception(QStringLiteral("Funcionalidad No Aplica Para Este Tipo de Dato!!!"));
  }
  // Tested after the type, so a calculated text field raises the message instead of returning
  // nullopt.
  if (field.FieldKind() != TFieldKind::fkData) return std::nullopt;
  temporal.Close();
  temporal.SetCommandText(ColumnSumSql(commandText, field.FieldName()));
  temporal.Open();
  const QVariant sum = temporal.FieldCount() > 0 ? temporal.Fields()[0]->Value() : QVariant();
  temporal.Close();
  if (rtl::VarIsClear(sum)) return std::nullopt;
  return field.DisplayLabel() + QStringLiteral(" : ") +
         rtl::FormatFloat(QStringLiteral("#,###.##"), rtl::VarToFloat(sum));
}

}  // namespace brivel
