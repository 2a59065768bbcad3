#pragma once
// The statements of the group operations, built from a screen's command text. Keywords are
// found by the SQL text reader; the table, its alias and the condition are taken from the text
// as written, so literals keep their case. A text that does not read as one SELECT over one
// table (a comma list or a JOIN) is refused with kUnicaTabla; one whose rows a DELETE or UPDATE
// with its condition would not reproduce (no condition, grouping, DISTINCT, a set operator, a row
// limit, parameters) is refused naming what it has.

#include <QString>
#include <QStringList>

namespace brivel {

inline const QString kUnicaTabla = QStringLiteral("La consulta principal debe ser de una única tabla.");
inline const QString kSinCondicion = QStringLiteral(
    "La consulta principal no tiene condición: la operación en grupo alcanzaría toda la tabla.");
// %1: what the query has ("GROUP BY", "DISTINCT", "parámetros (P_FEC_INIC)", ...).
inline const QString kNoTraducible =
    QStringLiteral("La operación en grupo no puede traducir fielmente una consulta con %1.");

// The table and condition of the screen's query.
struct TablaYCondicion {
  QString tabla;      // as written
  QString alias;      // empty when the table has none
  QString condicion;  // "WHERE ..." without the alias prefix and without ORDER BY; never empty
};

// Throws rtl::Exception(kUnicaTabla) for a text that is not a single-table SELECT, kSinCondicion
// for one without a condition and kNoTraducible for one the statement would widen.
TablaYCondicion LeerTablaYCondicion(const QString& commandText);

// Removes every "alias." that qualifies a name (ignoring case), leaving quoted literals alone.
QString QuitarAlias(const QString& condicion, const QString& alias);

// Appends the two lines of the group delete: " DELETE " and the table, a blank and the condition.
void GenerarSqlBorrado(const QString& commandText, QStringList& pStSql);

// The SQL string literal of `text`: quoted, every single quote doubled.
QString LiteralTexto(const QString& text);

// The table name a general log row records: the statement upper-cased, cut before the first WHERE
// (type "D") or SET (type "E"), without DELETE/UPDATE and FROM, trimmed.
QString TablaDeSentencia(const QString& sentencia, const QString& tipo);

}  // namespace brivel
