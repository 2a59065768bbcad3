// bench-appserver: 100,000 GN_LGPAV rows opened through the server (gRPC on 127.0.0.1) into an
// SClientDataSet against the sqlite3 shell reading the same SELECT into /dev/null; ApplyUpdates
// of 1,000 modified GN_ARBOL rows (the log itself is read-only) against the same UPDATEs run by
// sqlite3 in one transaction. Same file,
// same run; each figure is the best of a few rounds. Last line: "ratios: fetch=X apply=Y".
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>
#include <cstdio>
#include <functional>

#include "appserver/core/Database.h"
#include "appserver/core/ServerCore.h"
#include "appserver/core/SqlValues.h"
#include "appserver/server/ServerHost.h"
#include "data/USClientDataSet.h"
#include "data/USDCOMConnection.h"
#include "platform/db/TField.h"

using namespace brivel::appserver;

namespace {

constexpr int kRows = 100000;
constexpr int kModified = 1000;
constexpr int kRounds = 5;

const char* const kSelect =
    "SELECT "
    "ACT_USUA,ACT_HORA,ACT_ESTA,COD_EMPR,CAS_CONT,ADJ_GUID,RMT_LOGE,COD_RETO,MEN_RETO,RAD_DOCU,EXP_DOCU,"
    "CAST(IDE_DOCU as varchar) "
    "IDE_DOCU,IDE_UPFL,TIP_DOCU,SER_PAVI,SUB_PAVI,DEP_PAVI,CON_PAVI,PAI_PAVI,DTO_PAVI,"
    "MPI_PAVI,COD_USUA,NOM_FILE,FEC_TRAN FROM GN_LGPAV";

double Best(const std::function<double()>& run) {
  double best = 1e300;
  for (int i = 0; i < kRounds; ++i) best = std::min(best, run());
  return best;
}

void Fill(const DatabaseUrl& url) {
  QSqlDatabase db = OpenConnection(url, 10000);
  db.transaction();
  QSqlQuery q(db);
  q.prepare(
      "INSERT INTO GN_LGPAV (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, CAS_CONT, ADJ_GUID, RMT_LOGE, COD_RETO, "
      "MEN_RETO, "
      "RAD_DOCU, EXP_DOCU, IDE_DOCU, IDE_UPFL, TIP_DOCU, SER_PAVI, SUB_PAVI, DEP_PAVI, CON_PAVI, PAI_PAVI, "
      "DTO_PAVI, "
      "MPI_PAVI, COD_USUA, NOM_FILE, FEC_TRAN) VALUES (?, ?, 'A', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
      "?, ?, ?, "
      "?, ?, ?, ?)");
  const QDateTime start(QDate(2026, 1, 2), QTime(7, 0));
  for (int i = 1; i <= kRows; ++i) {
    const bool failed = i % 9 == 0;
    const QVariantList values{
        "INTERFAZ",
        DateTimeText(start.addSecs(i * 61)),
        1 + i % 2,
        40000 + i / 3,
        QStringLiteral("%1-0000-4000-8000-%2").arg(i, 8, 16, QChar('0')).arg(i * 7919, 12, 16, QChar('0')),
        i,
        failed ? 504 : 0,
        failed ? "Tiempo de espera agotado al enviar el documento a Pavik"
               : "Documento radicado correctamente en Pavik",
        2026000000.0 + i,
        QStringLiteral("EXP-%1-%2").arg(1 + i % 2).arg(1000 + i / 7),
        880000000000LL + i * 13,
        i * 10.0 + 1,
        1 + i % 12,
        100 + i % 20,
        1 + i % 8,
        10 + i % 40,
        5,
        169,
        11,
        11001,
        "INTERFAZ",
        QStringLiteral("contrato_arrendamiento_%1.pdf").arg(i, 6, 10, QChar('0')),
        DateTimeText(start.addSecs(i * 61 - 30))};
    for (int v = 0; v < values.size(); ++v) q.bindValue(v, values[v]);
    q.exec();
  }
  QSqlQuery tree(db);
  tree.prepare(
      "INSERT INTO GN_ARBOL (COD_EMPR, COD_ARBO, IDE_ARBO, NOM_ARBO, CAN_NIVE) VALUES (?, 1, ?, ?, 3)");
  for (int i = 1; i <= kModified; ++i) {
    tree.bindValue(0, 1 + i % 2);
    tree.bindValue(1, i);
    tree.bindValue(2, QStringLiteral("Nodo %1").arg(i));
    tree.exec();
  }
  db.commit();
  q = QSqlQuery();
  tree = QSqlQuery();
  CloseConnection(db);
}

double RunSqlite3(const QString& file, const QByteArray& script) {
  QProcess p;
  p.setStandardOutputFile(QProcess::nullDevice());
  QElapsedTimer t;
  t.start();
  p.start("sqlite3", {file});
  p.write(script);
  p.closeWriteChannel();
  p.waitForFinished(-1);
  const double ms = t.nsecsElapsed() / 1e6;
  if (p.exitCode() != 0) std::fprintf(stderr, "sqlite3 falló: %s\n", p.readAllStandardError().constData());
  return ms;
}

QByteArray UpdateScript(int round) {
  QByteArray script = "BEGIN;\n";
  for (int i = 1; i <= kModified; ++i) {
    script += QStringLiteral(
                  "UPDATE GN_ARBOL SET NOM_ARBO = 'Reintento %1 del nodo %2' WHERE COD_EMPR = %3 AND "
                  "COD_ARBO = 1 AND IDE_ARBO = %2;\n")
                  .arg(round)
                  .arg(i)
                  .arg(1 + i % 2)
                  .toUtf8();
  }
  return script + "COMMIT;\n";
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTemporaryDir dir;
  const QString file = dir.filePath("bench.db");
  ServerSettings settings;
  settings.databaseUrl = "sqlite:" + file;
  settings.log = [](const QString&) {};
  ServerCore core(settings);
  core.AddCompany(1, "Miravel Andina", "MAN", 900123456, {}, true);
  core.AddCompany(2, "Miravel Caribe", "MCA", 900654321, {}, false);
  core.AddUser("BENCH", "Medición", "clave-bench", "D");
  core.GrantCompany("BENCH", 1, "D", "SSSSSSSSS");
  core.GrantCompany("BENCH", 2, "D", "SSSSSSSSS");
  Fill(core.Url());
  ListenOptions listen;
  listen.listen = "127.0.0.1:0";
  ServerHost host(core, listen);

  SDCOMConnection connection;
  connection.SetComputerName(host.Address());
  connection.SetServerGUID("{907B211F-16A9-4557-B3AA-A2F27DB79C17}");
  connection.SetServerName("KGnLgpavBD.KGnLgpav");
  connection.SetConnected(true);
  QVariantList login{QVariantList{"1", "BENCH", "clave-bench", "D", 1, "KGnLgpav", "127.0.0.1", "TCP"},
                     QVariantList(), QString()};
  if (connection.Invoke("ProgramLogin", login).toInt() == 1) {
    std::fprintf(stderr, "no se pudo iniciar sesión\n");
    return 1;
  }

  const double sqliteFetch = Best([&] { return RunSqlite3(file, QByteArray(kSelect) + ";\n"); });
  int rows = 0;
  const double serverFetch = Best([&] {
    SClientDataSet data;
    data.SetRemoteServer(&connection);
    data.SetProviderName("SPrvdrGnLgpav");
    data.SetCommandText(kSelect);
    QElapsedTimer t;
    t.start();
    data.Open();
    rows = data.RecordCount();
    return t.nsecsElapsed() / 1e6;
  });

  int round = 0;
  const double sqliteApply = Best([&] { return RunSqlite3(file, UpdateScript(++round)); });
  const double serverApply = Best([&] {
    SClientDataSet data;
    data.SetRemoteServer(&connection);
    data.SetProviderName("DtsPTemporal");
    data.SetAutoApply(false);
    data.SetCommandText(QStringLiteral("SELECT * FROM GN_ARBOL WHERE IDE_ARBO <= %1").arg(kModified));
    data.Open();
    ++round;
    for (data.First(); !data.Eof(); data.Next()) {
      data.Edit();
      data.FieldByName("NOM_ARBO")
          ->SetAsString(QStringLiteral("Reintento %1 del nodo %2")
                            .arg(round)
                            .arg(data.FieldByName("IDE_ARBO")->AsString()));
      data.Post();
    }
    QElapsedTimer t;
    t.start();
    const int errors = data.ApplyUpdates(-1);
    const double ms = t.nsecsElapsed() / 1e6;
    if (errors != 0) std::fprintf(stderr, "%d registros rechazados\n", errors);
    return ms;
  });

  QTextStream out(stdout);
  out << "fetch: " << rows << " filas; servidor " << serverFetch << " ms, sqlite3 " << sqliteFetch << " ms\n";
  out << "apply: " << kModified << " filas; servidor " << serverApply << " ms, sqlite3 " << sqliteApply
      << " ms\n";
  out << QStringLiteral("ratios: fetch=%1 apply=%2\n")
             .arg(serverFetch / sqliteFetch, 0, 'f', 2)
             .arg(serverApply / sqliteApply, 0, 'f', 2);
  return 0;
}
