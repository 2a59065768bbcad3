/*
 * Loads a CSV file into GN_LGPAV. ParseCsv splits the bytes into records that remember their
 * starting line; Run takes the first as the header, resolves its names against the catalog and
 * builds one INSERT for all rows. Later records are converted field by field to the kind of their
 * column and inserted inside a single store transaction, so one bad row leaves the table as it
 * was. Header errors are found before that transaction begins.
 */
#include "appserver/admin/LogImport.h"

#include <QFile>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <cmath>
#include <map>

#include "appserver/core/Catalog.h"
#include "appserver/core/SqlValues.h"
#include "rtl/Exceptions.h"

namespace brivel::appserver::admin {

std::vector<CsvRecord> ParseCsv(const QByteArray& raw) {
  // A UTF-8 byte order mark would otherwise stick to the first header name and make its column
  // unknown.
  const QString text = QString::fromUtf8(raw.startsWith("\xEF\xBB\xBF") ? raw.mid(3) : raw);
  std::vector<CsvRecord> records;
  CsvRecord current;
  QString field;
  bool quoted = false;
  bool fieldStarted = false;
  int line = 1;
  current.line = 1;
  auto endField = [&] {
    current.fields << field;
    field.clear();
    fieldStarted = false;
  };
  // A lone empty field is a blank line and is dropped, so it does not fail the later check on the
  // number of values. The next record takes the current line number, which has already been
  // advanced past the line break.
  auto endRecord = [&] {
    endField();
    const bool blank = current.fields.size() == 1 && current.fields[0].isEmpty();
    if (!blank) records.push_back(current);
    current = CsvRecord{};
    current.line = line;
  };
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (quoted) {
      if (c == QLatin1Char('"')) {
        // Inside quotes a doubled quote stands for one, and the second is skipped: `"a""b"` gives
        // `a"b`.
        if (i + 1 < text.size() && text[i + 1] == QLatin1Char('"')) {
          field += c;
          ++i;
        } else {
          quoted = false;
        }
      } else {
        if (c == QLatin1Char('\n')) ++line;
        field += c;
      }
      continue;
    }
    // A quote opens a quoted field only as its first character; later on, as in `5"`, it is kept
    // as ordinary text.
    if (c == QLatin1Char('"') && !fieldStarted && field.isEmpty()) {
      quoted = true;
      fieldStarted = true;
    } else if (c == QLatin1Char(',')) {
      endField();
    } else if (c == QLatin1Char('\r')) {
      // Outside quotes a carriage return is dropped, so CRLF and LF files parse alike.
      continue;
    } else if (c == QLatin1Char('\n')) {
      ++line;
      endRecord();
    } else {
      field += c;
      fieldStarted = true;
    }
  }
  // An unclosed quote swallows everything up to the end of the text, so the message gives the line
  // where its record began.
  if (quoted) throw rtl::Exception(QStringLiteral("Línea %1: comillas sin cerrar").arg(current.line));
  // Emits a last record that has no final line break; `a,` at the end still gives two fields, the
  // second empty.
  if (!field.isEmpty() || !current.fields.isEmpty()) endRecord();
  return records;
}

namespace {

// Being noreturn, it lets the checks in Convert call it with no return statement after it.
[[noreturn]] void Bad(const CsvRecord& r, const QString& column, const QString& why) {
  throw rtl::Exception(QStringLiteral("Línea %1, columna %2: %3").arg(r.line).arg(column, why));
}

// The value to bind for one CSV field of a column; empty fields are NULL.
QVariant Convert(const CsvRecord& r, const ColumnDef& c, const QString& raw) {
  // Text kinds keep their spaces and the others are trimmed, so three spaces are a value in a
  // VarChar column but NULL in an Integer one.
  const QString v = c.kind == ColumnKind::Char || c.kind == ColumnKind::VarChar || c.kind == ColumnKind::Text
                        ? raw
                        : raw.trimmed();
  if (v.isEmpty()) {
    // A default in the table would not help here: the column is named in the INSERT, so NULL would
    // be bound explicitly.
    if (c.notNull) Bad(r, c.name, QStringLiteral("el valor es obligatorio"));
    return QVariant();
  }
  bool ok = false;
  switch (c.kind) {
    case ColumnKind::VarChar:
    case ColumnKind::Char:
      if (v.size() > c.size) Bad(r, c.name, QStringLiteral("el texto excede %1 caracteres").arg(c.size));
      return v;
    case ColumnKind::Text:
      return v;
    case ColumnKind::SmallInt:
    case ColumnKind::Integer:
    case ColumnKind::BigInt: {
      const qlonglong n = v.toLongLong(&ok);
      const qlonglong limit = c.kind == ColumnKind::SmallInt ? 32767 : c.kind == ColumnKind::Integer ? 2147483647LL
                                                                                                     : LLONG_MAX;
      // -limit - 1 is the lower bound: -32768 for SmallInt, and for BigInt the lowest long long,
      // reached without overflow.
      if (!ok || n > limit || n < -limit - 1) Bad(r, c.name, QStringLiteral("'%1' no es un número entero válido").arg(v));
      return n;
    }
    case ColumnKind::Float: {
      const double d = v.toDouble(&ok);
      if (!ok || !std::isfinite(d)) Bad(r, c.name, QStringLiteral("'%1' no es un número válido").arg(v));
      return d;
    }
    case ColumnKind::Numeric: {
      const qlonglong n = v.toLongLong(&ok);
      if (ok) return n;
      const double d = v.toDouble(&ok);
      if (!ok || !std::isfinite(d)) Bad(r, c.name, QStringLiteral("'%1' no es un número válido").arg(v));
      // The double only proves that the text is a number. The text itself is bound, so `0.1` does
      // not pass through binary rounding.
      return v;
    }
    case ColumnKind::Date:
    case ColumnKind::Timestamp: {
      const QByteArray latin = v.toLatin1();
      qint64 ms = 0;
      // A Date column takes exactly ten characters, aaaa-mm-dd; a time after them is refused
      // rather than cut off.
      if (!ParseCivilText(latin.constData(), latin.size(), &ms) ||
          (c.kind == ColumnKind::Date && latin.size() != 10)) {
        Bad(r, c.name, QStringLiteral("'%1' no es una fecha válida (aaaa-mm-dd hh:nn:ss)").arg(v));
      }
      const QDateTime when = QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::UTC).addMSecs(ms);
      // Comparing the resulting day with the day as written catches a date that rolled over: if
      // 2023-02-30 came out as 2 March, 2 would differ from 30.
      if (!when.isValid() || when.date().day() != latin.mid(8, 2).toInt())
        Bad(r, c.name, QStringLiteral("'%1' no es una fecha válida").arg(v));
      // UTC serves only for the arithmetic: the timestamp is rebuilt from the same date and clock
      // time, with no conversion between zones.
      return c.kind == ColumnKind::Date ? when.date().toString(Qt::ISODate)
                                        : DateTimeText(QDateTime(when.date(), when.time()));
    }
    case ColumnKind::Blob:
      Bad(r, c.name, QStringLiteral("la columna no se puede importar"));
  }
  return QVariant();
}

}  // namespace

int LogImport::Run(const QString& csvFile, std::optional<int> company) {
  QFile file(csvFile);
  if (!file.open(QIODevice::ReadOnly))
    throw rtl::EInOutError(QStringLiteral("No se pudo leer %1: %2").arg(csvFile, file.errorString()));
  const std::vector<CsvRecord> records = ParseCsv(file.readAll());
  if (records.empty()) throw rtl::Exception(QStringLiteral("%1 no tiene encabezado").arg(csvFile));
  const TableDef* table = Catalog::Current().Table(QStringLiteral("GN_LGPAV"));
  const CsvRecord& header = records.front();
  std::vector<const ColumnDef*> columns;
  QSet<QString> named;
  for (const QString& name : header.fields) {
    const ColumnDef* c = table->Column(name.trimmed());
    if (!c) Bad(header, name.trimmed(), QStringLiteral("GN_LGPAV no tiene esa columna"));
    // Tested on the catalog's name, so two header spellings that resolve to one column count as a
    // repeat.
    if (named.contains(c->name)) Bad(header, c->name, QStringLiteral("la columna está repetida"));
    if (company && c->name == QLatin1String("COD_EMPR"))
      Bad(header, c->name, QStringLiteral("la empresa ya viene de --company"));
    named.insert(c->name);
    columns.push_back(c);
  }
  // Audit columns the file leaves out take the import's own values.
  const QString now = DateTimeText(ServerCore::Now());
  const std::map<QString, QVariant> defaults = {
      {QStringLiteral("ACT_USUA"), QStringLiteral("IMPORTAR")},
      {QStringLiteral("ACT_HORA"), now},
      {QStringLiteral("ACT_ESTA"), QStringLiteral("A")},
  };
  // The order is file columns, then absent audit columns, then the company. The binding loop below
  // repeats it, so both must change together. Five other columns in the header plus --company give
  // 5 + 3 + 1 = 9 placeholders.
  QStringList names;
  for (const ColumnDef* c : columns) names << c->name;
  for (const auto& [name, value] : defaults) {
    if (!named.contains(name)) names << name;
  }
  if (company) names << QStringLiteral("COD_EMPR");
  // A mandatory column without a default is missed here, once and against the header, rather than
  // by the database at the first row.
  for (const ColumnDef& c : table->columns) {
    if (c.notNull && c.defaultSql.isEmpty() && !names.contains(c.name))
      Bad(header, c.name, QStringLiteral("falta la columna, que es obligatoria"));
  }
  const QString sql = QStringLiteral("INSERT INTO GN_LGPAV (%1) VALUES (%2)")
                          .arg(names.join(QStringLiteral(", ")),
                               QStringList(names.size(), QStringLiteral("?")).join(QStringLiteral(", ")));
  int imported = 0;
  store_.InTransaction([&](QSqlDatabase& db) {
    // Company codes are read once into a set, so checking a row's company needs no query.
    QSet<int> companies;
    QSqlQuery c(db);
    if (!c.exec(QStringLiteral("SELECT COD_EMPR FROM GN_EMPRE"))) throw rtl::EDatabaseError(c.lastError().text());
    while (c.next()) companies.insert(c.value(0).toInt());
    if (company && !companies.contains(*company))
      throw rtl::Exception(QStringLiteral("La empresa %1 no existe").arg(*company));
    QSqlQuery q(db);
    // Prepared once for all rows. exec() resets the bind position, so addBindValue starts again at
    // the first mark for the next row.
    if (!q.prepare(sql)) throw rtl::EDatabaseError(q.lastError().text());
    // Record 0 is the header. A file with nothing else imports 0 rows and still succeeds.
    for (size_t i = 1; i < records.size(); ++i) {
      const CsvRecord& r = records[i];
      // The counts must be equal before the loop below indexes fields by column.
      if (r.fields.size() != static_cast<qsizetype>(columns.size())) {
        throw rtl::Exception(QStringLiteral("Línea %1: tiene %2 valores y el encabezado %3")
                                 .arg(r.line)
                                 .arg(r.fields.size())
                                 .arg(columns.size()));
      }
      for (size_t k = 0; k < columns.size(); ++k) {
        const QVariant value = Convert(r, *columns[k], r.fields[k]);
        if (columns[k]->name == QLatin1String("COD_EMPR") && !companies.contains(value.toInt()))
          Bad(r, columns[k]->name, QStringLiteral("la empresa %1 no existe").arg(value.toInt()));
        q.addBindValue(value);
      }
      for (const auto& [name, value] : defaults) {
        if (!named.contains(name)) q.addBindValue(value);
      }
      if (company) q.addBindValue(*company);
      if (!q.exec()) {
        throw rtl::EDatabaseError(
            QStringLiteral("Línea %1: la base de datos rechazó el registro: %2").arg(r.line).arg(q.lastError().text()));
      }
      ++imported;
    }
  });
  return imported;
}

}  // namespace brivel::appserver::admin
