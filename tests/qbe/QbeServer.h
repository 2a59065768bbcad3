#pragma once
// The real provider core on a temporary SQLite file with log, contract and employee rows, an own
// install root for saved queries, and client datasets bound to it.

#include <QDir>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>
#include <memory>

#include "data/USClientDataSet.h"
#include "platform/db/TDCOMConnection.h"
#include "tests/db/AppServerFixture.h"
#include "tests/qbe/QStringPrint.h"

namespace brivel::testing {

// Log rows (company, sequence, return code, user, audit time, file name):
//   1/1 200 ANA   2026-01-01 08:00  a.pdf      1/2 404 LUIS  2026-01-15 12:30  b.pdf
//   1/3 500 O'NEIL 2026-01-31 23:59 c d.pdf    1/4 200 ANA   2026-02-01 00:00  e.pdf
//   2/5 200 ANA   2026-01-10 10:00  f.pdf
// Employees of company 1: 10 PEREZ JUAN (contract 1 A, contract 2 I), 20 GOMEZ ANA (contract 1 A),
// 30 RUIZ LUIS (contract 1 P); company 2: 10 DIAZ EVA (contract 1 A).
class QbeServer {
 public:
  QbeServer() {
    qputenv("BRIVEL_ROOT", root_.path().toUtf8());
    server_.Attach(connection_);
    Seed();
  }

  QString Root() const { return root_.path(); }

  std::unique_ptr<SClientDataSet> Dataset(const QString& sql,
                                          const QString& mainTable = QStringLiteral("GN_LGPAV")) {
    auto ds = std::make_unique<SClientDataSet>();
    ds->SetName(QStringLiteral("SClntDtStPrueba"));
    ds->SetRemoteServer(&connection_);
    ds->SetProviderName(QStringLiteral("DtsPTemporal"));
    ds->SetSMainTable(mainTable);
    ds->SetCommandText(sql);
    return ds;
  }

  // A dataset whose fields (persistent, as a form declares them) are those `sql` returns.
  std::unique_ptr<SClientDataSet> DatasetWithFields(const QString& sql,
                                                    const QString& mainTable = QStringLiteral("GN_LGPAV")) {
    const bool where = sql.contains(QLatin1String("WHERE"), Qt::CaseInsensitive);
    auto probe = Dataset(sql + (where ? QStringLiteral(" AND 1=0") : QStringLiteral(" WHERE 1=0")));
    probe->Open();
    auto ds = Dataset(sql, mainTable);
    for (int i = 0; i < probe->Fields().Count(); ++i) {
      const TField& f = *probe->Fields()[i];
      ds->AddField(f.FieldName(), f.DataType(), f.Size());
    }
    return ds;
  }

  void Exec(const QString& sql) {
    const QString name = QUuid::createUuid().toString();
    {
      QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
      db.setDatabaseName(QDir(server_.Dir()).filePath(QStringLiteral("brivel.db")));
      if (!db.open()) throw std::runtime_error(db.lastError().text().toStdString());
      QSqlQuery query(db);
      if (!query.exec(sql)) throw std::runtime_error((sql + u' ' + query.lastError().text()).toStdString());
    }
    QSqlDatabase::removeDatabase(name);
  }

 private:
  void Seed() {
    const char* rows[] = {
        "(1, 1, 200, 'ANA', '2026-01-01 08:00:00', 'a.pdf')",
        "(1, 2, 404, 'LUIS', '2026-01-15 12:30:00', 'b.pdf')",
        "(1, 3, 500, 'O''NEIL', '2026-01-31 23:59:00', 'c d.pdf')",
        "(1, 4, 200, 'ANA', '2026-02-01 00:00:00', 'e.pdf')",
        "(2, 5, 200, 'ANA', '2026-01-10 10:00:00', 'f.pdf')",
    };
    for (const char* row : rows)
      Exec(QStringLiteral("INSERT INTO GN_LGPAV (COD_EMPR, RMT_LOGE, COD_RETO, COD_USUA, ACT_HORA, NOM_FILE, "
                          "ACT_USUA, ACT_ESTA, MEN_RETO) VALUES ") +
           QString::fromLatin1(row).chopped(1) + QStringLiteral(", 'BRIVEL', 'A', 'mensaje')"));
    Exec(QStringLiteral(
        "INSERT INTO BI_EMPLE (COD_EMPR, COD_EMPL, NOM_EMPL, APE_EMPL, SEX_EMPL, EST_CIVI) VALUES "
        "(1, 10, 'JUAN', 'PEREZ', 'M', 'C'), (1, 20, 'ANA', 'GOMEZ', 'F', 'S'), "
        "(1, 30, 'LUIS', 'RUIZ', 'M', 'S'), (2, 10, 'EVA', 'DIAZ', 'F', 'C')"));
    Exec(QStringLiteral(
        "INSERT INTO NM_CONTR (COD_EMPR, COD_EMPL, NRO_CONT, IND_ACTI, FEC_INGR, RMT_NIVE, COD_CARG, "
        "COD_CCOS) "
        "VALUES (1, 10, 1, 'A', '2020-01-01', 7, 'ANAL', 100), (1, 10, 2, 'I', '2015-05-05', 8, 'AUX', "
        "100), "
        "(1, 20, 1, 'A', '2021-03-01', 7, 'AUX', 200), (1, 30, 1, 'P', '2010-01-01', 9, 'JEFE', 100), "
        "(2, 10, 1, 'A', '2019-01-01', 7, 'AUX', 100)"));
  }

  QTemporaryDir root_;
  AppServerFixture server_;
  TDCOMConnection connection_;
};

}  // namespace brivel::testing
