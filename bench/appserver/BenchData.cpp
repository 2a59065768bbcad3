/*
 * Builds the benchmark's data from formulas over the row number, with no random values, so runs of
 * the same size get the same rows on either engine. Fill loads the log and then the tree nodes in
 * one transaction: LogRow makes the values, and they go in by COPY on PostgreSQL or by a prepared
 * INSERT otherwise. UpdateScript and NodeName describe the change an apply round makes to those
 * nodes. The column list, the row values and the company formula are repeated in several places
 * and must stay in step.
 */
#include "bench/appserver/BenchData.h"

#include <libpq-fe.h>

#include <QSqlQuery>
#include <cstdio>

#include "appserver/core/PostgresRows.h"
#include "appserver/core/SqlValues.h"
#include "rtl/Exceptions.h"

namespace brivel::bench {

using appserver::DateTimeText;

// IDE_DOCU is read as text through the cast and keeps its column name through the alias.
const char* const kSelect =
    "SELECT "
    "ACT_USUA,ACT_HORA,ACT_ESTA,COD_EMPR,CAS_CONT,ADJ_GUID,RMT_LOGE,COD_RETO,MEN_RETO,RAD_DOCU,EXP_DOCU,"
    "CAST(IDE_DOCU as varchar) "
    "IDE_DOCU,IDE_UPFL,TIP_DOCU,SER_PAVI,SUB_PAVI,DEP_PAVI,CON_PAVI,PAI_PAVI,DTO_PAVI,"
    "MPI_PAVI,COD_USUA,NOM_FILE,FEC_TRAN FROM GN_LGPAV";

namespace {

// Pairs by position with LogRow's list and with the 24 marks in FillQt; a column added here has to
// be added in both.
const char* const kColumns =
    "ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, CAS_CONT, ADJ_GUID, RMT_LOGE, COD_RETO, MEN_RETO, RAD_DOCU, "
    "EXP_DOCU, IDE_DOCU, IDE_UPFL, TIP_DOCU, SER_PAVI, SUB_PAVI, DEP_PAVI, CON_PAVI, PAI_PAVI, DTO_PAVI, "
    "MPI_PAVI, COD_USUA, NOM_FILE, FEC_TRAN";

// The order matters: LogRow treats the first two as successes and the other three as failures.
const char* const kMessages[] = {
    "Documento radicado correctamente en Pavik",
    "Radicación exitosa; número asignado por la ventanilla única",
    "Tiempo de espera agotado al enviar el documento a Pavik",
    "El archivo adjunto no coincide con la huella registrada (código de verificación inválido)",
    "Conexión rechazada por el servicio de gestión documental — se reintentará",
};
const char* const kFiles[] = {"contrato_arrendamiento_%1.pdf", "informe_año_%1.pdf", "resolución_%1.docx",
                              "acta_reunión_%1.pdf"};
const char* const kUsers[] = {"INTERFAZ", "MUÑOZ", "PEÑA", "JOSÉ"};

QVariant Null() {
  return QVariant();
}

// The values of log row i, in kColumns order; the time moves by a whole second count per row.
QVariantList LogRow(int i) {
  // The seconds grow with every row, by 54 or, when i % 17 returns to 0, by 37: row 16 is at 864
  // and row 17 at 901. The widening keeps i * 53 from overflowing int.
  static const QDateTime start(QDate(2025, 1, 2), QTime(7, 0));
  // Selects the message and the outcome together. Row 7 has kind 2: it failed, COD_RETO is 502,
  // the message is the timeout, and RAD_DOCU and IDE_DOCU are NULL. Row 5 has kind 0: COD_RETO is
  // 0 and both numbers are filled.
  const int kind = i % 5;
  const bool failed = kind >= 2;
  const QDateTime at = start.addSecs(static_cast<qint64>(i) * 53 + i % 17);
  return {kUsers[i % 4],
          DateTimeText(at),
          "A",
          1 + i % 2,
          i % 13 == 0 ? Null() : QVariant(40000 + i / 3),
          i % 11 == 0 ? Null()
                      : QVariant(QStringLiteral("%1-0000-4000-8000-%2")
                                     .arg(i, 8, 16, QChar('0'))
                                     .arg(i * 7919, 12, 16, QChar('0'))),
          i,
          failed ? 500 + kind : 0,
          QString::fromUtf8(kMessages[kind]),
          failed ? Null() : QVariant(2026000000.0 + i),
          i % 5 == 0 ? Null() : QVariant(QStringLiteral("EXP-%1-%2").arg(1 + i % 2).arg(1000 + i / 7)),
          failed ? Null() : QVariant(880000000000LL + i * 13),
          i % 3 == 0 ? Null() : QVariant(i * 10.25 + 1),
          1 + i % 12,
          100 + i % 20,
          1 + i % 8,
          10 + i % 40,
          5,
          169,
          11,
          11001,
          kUsers[(i / 4) % 4],
          QString::fromUtf8(kFiles[i % 4]).arg(i, 6, 10, QChar('0')),
          i % 7 == 0 ? Null() : QVariant(DateTimeText(at.addSecs(-(i % 59))))};
}

// One line of COPY's text format: tabs between fields, \N for NULL, a newline at the end. Nothing
// is escaped, so values must hold no tab, newline or backslash; LogRow produces none. An empty
// text stays an empty field, distinct from NULL.
QByteArray CopyLine(const QVariantList& values) {
  QByteArray line;
  for (int v = 0; v < values.size(); ++v) {
    if (v) line += '\t';
    line += values[v].isValid() ? values[v].toString().toUtf8() : QByteArray("\\N");
  }
  return line + '\n';
}

void Check(bool ok, const QString& what) {
  if (!ok) throw rtl::EDatabaseError(QStringLiteral("No se pudo llenar la base de medición: ") + what);
}

void FillQt(QSqlDatabase& db, int rows) {
  QSqlQuery q(db);
  QString marks = QStringLiteral("?");
  // One mark is already there, so the loop adds 23 to reach the 24 columns.
  for (int c = 1; c < 24; ++c) marks += QStringLiteral(", ?");
  q.prepare(QStringLiteral("INSERT INTO GN_LGPAV (%1) VALUES (%2)").arg(QLatin1String(kColumns), marks));
  for (int i = 1; i <= rows; ++i) {
    const QVariantList values = LogRow(i);
    // The statement is prepared once and only the values change. An invalid QVariant, as Null()
    // returns, is bound as NULL.
    for (int v = 0; v < values.size(); ++v) q.bindValue(v, values[v]);
    Check(q.exec(), QStringLiteral("fila %1").arg(i));
  }
}

// PostgreSQL takes a million rows by COPY in seconds; one INSERT each would take minutes.
void FillCopy(pg_conn* conn, int rows) {
  const QByteArray sql = QByteArray("COPY GN_LGPAV (") + kColumns + ") FROM STDIN";
  PGresult* r = PQexec(conn, sql.constData());
  Check(PQresultStatus(r) == PGRES_COPY_IN, QString::fromUtf8(PQerrorMessage(conn)));
  PQclear(r);
  QByteArray chunk;
  for (int i = 1; i <= rows; ++i) {
    chunk += CopyLine(LogRow(i));
    // Sends a block once it passes 1 MiB, so memory stays bounded however many rows are asked for;
    // the last row sends whatever remains.
    if (chunk.size() > (1 << 20) || i == rows) {
      Check(PQputCopyData(conn, chunk.constData(), static_cast<int>(chunk.size())) == 1,
            QString::fromUtf8(PQerrorMessage(conn)));
      chunk.clear();
    }
  }
  Check(PQputCopyEnd(conn, nullptr) == 1, QString::fromUtf8(PQerrorMessage(conn)));
  // The server's verdict on the COPY arrives only after its end is sent. The outcome is kept while
  // the remaining results are read down to null, because libpq accepts no new command before that
  // and Fill goes on using this connection.
  r = PQgetResult(conn);
  const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
  PQclear(r);
  while ((r = PQgetResult(conn))) PQclear(r);
  Check(ok, QString::fromUtf8(PQerrorMessage(conn)));
}

}  // namespace

void AddCompaniesAndUser(appserver::ServerCore& core) {
  // Numbers 1 and 2 match the 1 + i % 2 that gives each row and node its company. Companies and
  // user are added before the grants that name them.
  core.AddCompany(1, "Miravel Andina", "MAN", 900123456, {}, true);
  core.AddCompany(2, "Miravel Caribe", "MCA", 900654321, {}, false);
  core.AddUser("BENCH", "Medición", kPassword, "D");
  core.GrantCompany("BENCH", 1, "D", "SSSSSSSSS");
  core.GrantCompany("BENCH", 2, "D", "SSSSSSSSS");
}

void Fill(const appserver::DatabaseUrl& url, int rows) {
  QSqlDatabase db = appserver::OpenConnection(url, 10000);
  db.transaction();
  if (url.engine == appserver::Engine::Postgres) {
    // COPY runs on the libpq connection beneath db, so it belongs to the transaction just begun.
    FillCopy(appserver::PostgresRows::Handle(db), rows);
  } else {
    FillQt(db, rows);
  }
  // The log is read-only for every provider: apply is measured on the tree nodes.
  QSqlQuery tree(db);
  tree.prepare(
      "INSERT INTO GN_ARBOL (COD_EMPR, COD_ARBO, IDE_ARBO, NOM_ARBO, CAN_NIVE) VALUES (?, 1, ?, ?, 3)");
  // Node i goes to company 1 + i % 2, so node 7 belongs to company 2. UpdateScript finds the nodes
  // by the same formula and would match no row for some if only one of them changed.
  for (int i = 1; i <= kModified; ++i) {
    tree.bindValue(0, 1 + i % 2);
    tree.bindValue(1, i);
    tree.bindValue(2, QStringLiteral("Nodo %1").arg(i));
    Check(tree.exec(), QStringLiteral("nodo %1").arg(i));
  }
  db.commit();
  // Drops the prepared statement before its connection is closed.
  tree = QSqlQuery();
  if (url.engine == appserver::Engine::Postgres)
    QSqlQuery(db).exec(QStringLiteral("ANALYZE GN_LGPAV, GN_ARBOL"));
  appserver::CloseConnection(db);
}

// Used for both the script and the client's apply, so the two write the same text. The round
// number makes each round change the stored name.
QString NodeName(int round, const QString& node) {
  return QStringLiteral("Reintento %1 del nodo %2 — revisión").arg(round).arg(node);
}

// The names go between plain quotes, which works because NodeName adds no quote of its own to the
// node's number.
QByteArray UpdateScript(int round) {
  QByteArray script = "BEGIN;\n";
  for (int i = 1; i <= kModified; ++i) {
    script += QStringLiteral(
                  "UPDATE GN_ARBOL SET NOM_ARBO = '%1' WHERE COD_EMPR = %2 AND "
                  "COD_ARBO = 1 AND IDE_ARBO = %3;\n")
                  .arg(NodeName(round, QString::number(i)))
                  .arg(1 + i % 2)
                  .arg(i)
                  .toUtf8();
  }
  return script + "COMMIT;\n";
}

}  // namespace brivel::bench
