#include "data/GroupStatements.h"

#include <QRegularExpression>

#include "data/SqlTextReader.h"
#include "rtl/Exceptions.h"

namespace brivel {
namespace {

bool Identificador(QChar c) {
  return c.isLetterOrNumber() || c == u'_' || c == u'$' || c == u'#';
}

// The text with the inside of every quoted literal or name blanked, so words there never count.
QString SinLiterales(const QString& text) {
  QString out = text;
  QChar comilla;
  for (qsizetype i = 0; i < out.size(); ++i) {
    const QChar c = out.at(i);
    if (!comilla.isNull()) {
      if (c == comilla)
        comilla = QChar();
      else
        out[i] = u' ';
    } else if (c == u'\'' || c == u'"') {
      comilla = c;
    }
  }
  return out;
}

// What the query has that a DELETE or UPDATE with its condition would drop; empty when nothing.
QString LoQueNoSeTraduce(const SqlText& sql) {
  if (sql.compound) return QStringLiteral("UNION, INTERSECT o EXCEPT");
  if (sql.distinct) return QStringLiteral("DISTINCT");
  if (!sql.groupBy.isEmpty()) return QStringLiteral("GROUP BY");
  if (!sql.having.isEmpty()) return QStringLiteral("HAVING");
  const QString resto = SinLiterales(QStringList{sql.Head(), sql.where, sql.orderBy}.join(u' '));
  static const QRegularExpression limite(QStringLiteral("\\b(LIMIT|OFFSET|FETCH|TOP)\\b"),
                                         QRegularExpression::CaseInsensitiveOption);
  if (const auto m = limite.match(resto); m.hasMatch()) return m.captured(1).toUpper();
  // Parameters have no value in a group statement (a "::" cast is not one).
  static const QRegularExpression parametro(QStringLiteral("(?<![:\\w]):([A-Za-z_]\\w*)"));
  QStringList nombres;
  for (auto it = parametro.globalMatch(SinLiterales(sql.where)); it.hasNext();)
    nombres << it.next().captured(1);
  if (!nombres.isEmpty()) return QStringLiteral("parámetros (%1)").arg(nombres.join(QStringLiteral(", ")));
  return QString();
}

}  // namespace

TablaYCondicion LeerTablaYCondicion(const QString& commandText) {
  const SqlText sql = ReadSqlText(commandText);
  const bool join =
      QRegularExpression(QStringLiteral("\\bJOIN\\b"), QRegularExpression::CaseInsensitiveOption)
          .match(sql.from)
          .hasMatch();
  if (!sql.isSelect || sql.mainTable.isEmpty() || sql.severalTables || join || sql.from.contains(u','))
    throw rtl::Exception(kUnicaTabla);
  if (const QString motivo = LoQueNoSeTraduce(sql); !motivo.isEmpty())
    throw rtl::Exception(kNoTraducible.arg(motivo));
  if (!sql.hasWhere || sql.where.isEmpty()) throw rtl::Exception(kSinCondicion);
  TablaYCondicion out;
  out.tabla = sql.mainTable;
  out.alias = sql.alias;
  out.condicion = QuitarAlias(QStringLiteral("WHERE ") + sql.where, out.alias);
  return out;
}

// Copies the text character by character, skipping the prefix only outside quotes and at the start
// of a name. With alias C, "C.COD = 'C.1' AND ABC.X = 2" becomes "COD = 'C.1' AND ABC.X = 2": the
// literal is kept, and the C in ABC follows an identifier character. A doubled quote closes and
// reopens the literal, so it needs no special case.
QString QuitarAlias(const QString& condicion, const QString& alias) {
  if (alias.isEmpty()) return condicion;
  const QString prefijo = alias + u'.';
  QString out;
  out.reserve(condicion.size());
  QChar comilla;
  for (qsizetype i = 0; i < condicion.size(); ++i) {
    const QChar c = condicion.at(i);
    if (!comilla.isNull()) {
      out += c;
      if (c == comilla) comilla = QChar();
      continue;
    }
    if (c == u'\'' || c == u'"') {
      comilla = c;
      out += c;
      continue;
    }
    const bool inicio = i == 0 || !Identificador(condicion.at(i - 1));
    if (inicio && condicion.mid(i, prefijo.size()).compare(prefijo, Qt::CaseInsensitive) == 0) {
      // One less than the prefix length, because the loop's own increment adds the last step.
      i += prefijo.size() - 1;
      continue;
    }
    out += c;
  }
  return out;
}

void GenerarSqlBorrado(const QString& commandText, QStringList& pStSql) {
  const TablaYCondicion partes = LeerTablaYCondicion(commandText);
  pStSql << QStringLiteral(" DELETE ") << (partes.tabla + u' ' + partes.condicion);
}

QString LiteralTexto(const QString& text) {
  QString doubled = text;
  doubled.replace(u'\'', QStringLiteral("''"));
  return u'\'' + doubled + u'\'';
}

// For type "D", "DELETE CLIENTES WHERE X = 1" is cut to "DELETE CLIENTES " and gives "CLIENTES".
QString TablaDeSentencia(const QString& sentencia, const QString& tipo) {
  QString texto = sentencia.toUpper();
  const bool borrado = tipo == QLatin1String("D");
  const qsizetype corte = texto.indexOf(borrado ? QStringLiteral("WHERE") : QStringLiteral("SET"));
  if (corte >= 0) texto.truncate(corte);
  texto.remove(borrado ? QStringLiteral("DELETE") : QStringLiteral("UPDATE"));
  texto.remove(QStringLiteral("FROM"));
  return texto.trimmed();
}

}  // namespace brivel
