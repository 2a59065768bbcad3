/*
 * Keeps the database layout as an ordered list of numbered migrations and brings a database up to
 * the last of them. The list is built once and shared by the methods that report the latest
 * version and that upgrade. An upgrade reads the highest version recorded in GN_MIGRA, skips the
 * migrations up to it and runs the rest in list order, each in its own transaction together with
 * the row that records it. The table and column definitions are written once and rendered for the
 * engine in use, while plain statements go to the database as written.
 */
#include "appserver/core/Schema.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>

#include "rtl/Exceptions.h"

// Column choices where the screens give none:
// - GN_USUAR: PAS_USUA holds the argon2id hash text; PAS_MBOX the mail password sealed with the
//   server key (base64 of nonce + ciphertext), TIP_USUA the type letter, IND_ACTI "S"/"N".
// - GN_UEMPR: one row per user and company granted, with the type letter and the nine
//   permission letters that login puts in the user-type text.
// - GN_LGPAV: IDE_DOCU is a whole number of up to 30 digits (the screen reads it cast to text);
//   the key is company + log sequence.
// - GN_LOGBO: columns 6 to 8 are LOG_IPCL (addresses), LOG_MAQU (workstation), COD_EMPL.
// - GN_PROGR: one row per program, RTF_HELP the help document relative to the help folder.
// - GN_CUSUA: one row per user whose state, password or grants the administration changed,
//   NUM_CAMB counting the changes, so open sessions notice them at their next call.
// - Timestamps are stored as "yyyy-MM-dd HH:mm:ss[.zzz]" texts on SQLite, so date texts in the
//   server's date format ("yyyy-mm-dd") compare the same way as on PostgreSQL.

namespace brivel::appserver {

namespace {

// The text ends in a comma because it is spliced in front of a table's own columns; without it the
// first of them would run into the default of ACT_ESTA.
const char* const kAudit =
    "ACT_USUA VARCHAR(8) NOT NULL DEFAULT 'BRIVEL', ACT_HORA TIMESTAMP, ACT_ESTA CHAR(1) NOT NULL DEFAULT "
    "'A', ";

// Puts the shared audit columns where the marker stands: "(@AUDIT@ COD_PROG ..." becomes
// "(ACT_USUA ..., ACT_HORA ..., ACT_ESTA ... DEFAULT 'A', COD_PROG ...". The marker therefore
// needs at least one column after it. Tables whose audit columns have other types or no defaults
// spell them out instead of using it.
QString WithAudit(const char* text) {
  QString s = QString::fromLatin1(text);
  return s.replace(QLatin1String("@AUDIT@"), QLatin1String(kAudit));
}

// Leaves the statement lists empty; Migrate loops over each list, so a migration fills just the
// ones it needs.
Migration Numbered(int version, const QString& description) {
  Migration m;
  m.version = version;
  m.description = description;
  return m;
}

// Versions must ascend in the returned list, since LatestVersion takes the last entry and Migrate
// compares each with the highest one recorded. A change to the layout goes in as a new migration
// at the end: a database that has recorded a version skips it, so an edit to that version would
// reach new databases only.
std::vector<Migration> BuildMigrations() {
  Migration v1;
  v1.version = 1;
  v1.description = QStringLiteral("Tablas del módulo y del marco");
  // A comma outside the quotes ends one statement; neighbouring literals without a comma join into
  // one. Dropping such a comma would merge two tables into a single text.
  v1.createTables = {
      WithAudit("CREATE TABLE GN_PROGR (@AUDIT@ COD_PROG VARCHAR(20) NOT NULL, NOM_PROG VARCHAR(80), "
                "RTF_HELP VARCHAR(255), VER_PROG VARCHAR(20), PRIMARY KEY (COD_PROG))"),
      WithAudit("CREATE TABLE GN_EMPRE (@AUDIT@ COD_EMPR SMALLINT NOT NULL, INI_EMPR CHAR(10), "
                "NOM_EMPR CHAR(80) NOT NULL, BMP_REPO BLOB, NIT_EMPR FLOAT, PAI_EMPR SMALLINT, "
                "EMP_DEFA CHAR(1) NOT NULL DEFAULT 'N', PRIMARY KEY (COD_EMPR))"),
      WithAudit("CREATE TABLE GN_USUAR (@AUDIT@ COD_USUA VARCHAR(8) NOT NULL, NOM_USUA VARCHAR(40) NOT NULL, "
                "PAS_USUA VARCHAR(128), TIP_USUA CHAR(1) NOT NULL DEFAULT 'C', USU_MBOX VARCHAR(100), "
                "PAS_MBOX VARCHAR(255), IND_ACTI CHAR(1) NOT NULL DEFAULT 'S', PRIMARY KEY (COD_USUA))"),
      WithAudit("CREATE TABLE GN_UEMPR (@AUDIT@ COD_USUA VARCHAR(8) NOT NULL, COD_EMPR SMALLINT NOT NULL, "
                "TIP_USUA CHAR(1) NOT NULL DEFAULT 'C', PER_USUA CHAR(9) NOT NULL DEFAULT 'SSSSSNNNN', "
                "PRIMARY KEY (COD_USUA, COD_EMPR))"),
      "CREATE TABLE GN_LGPAV (ACT_USUA VARCHAR(8) NOT NULL, ACT_HORA TIMESTAMP NOT NULL, "
      "ACT_ESTA VARCHAR(1) NOT NULL, COD_EMPR SMALLINT NOT NULL, CAS_CONT INTEGER, ADJ_GUID VARCHAR(36), "
      "RMT_LOGE INTEGER NOT NULL, COD_RETO INTEGER NOT NULL, MEN_RETO TEXT NOT NULL, RAD_DOCU FLOAT, "
      "EXP_DOCU VARCHAR(20), IDE_DOCU NUMERIC(30), IDE_UPFL FLOAT, TIP_DOCU INTEGER, SER_PAVI INTEGER, "
      "SUB_PAVI INTEGER, DEP_PAVI INTEGER, CON_PAVI INTEGER, PAI_PAVI INTEGER, DTO_PAVI INTEGER, "
      "MPI_PAVI INTEGER, COD_USUA CHAR(8), NOM_FILE VARCHAR(100), FEC_TRAN TIMESTAMP, "
      "PRIMARY KEY (COD_EMPR, RMT_LOGE))",
      "CREATE TABLE GN_WEBSE (ACT_USUA CHAR(8) NOT NULL DEFAULT 'BRIVEL', ACT_HORA TIMESTAMP, "
      "ACT_ESTA CHAR(1) NOT NULL DEFAULT 'A', COD_EMPR SMALLINT NOT NULL, TIP_SERV CHAR(1) NOT NULL, "
      "WES_WSDL CHAR(100), WES_URLU VARCHAR(255), WES_SERV CHAR(100), WES_PEUR CHAR(100), BDE_SERV "
      "VARCHAR(50), "
      "BDE_NOBD VARCHAR(20), BDE_USER VARCHAR(20), BDE_PASS VARCHAR(20), BDE_MOTO CHAR(1), CAS_CONT INTEGER, "
      "EMP_CODA VARCHAR(32), MAN_CONT CHAR(1), MAN_PROX CHAR(1), RUT_CONT VARCHAR(255), DIR_PROX "
      "VARCHAR(255), "
      "PRIMARY KEY (COD_EMPR, TIP_SERV))",
      "CREATE TABLE GN_LOGBO (LOG_TIPO CHAR(1) NOT NULL, LOG_USUA VARCHAR(8) NOT NULL, LOG_FECH TIMESTAMP "
      "NOT NULL, "
      "LOG_TABL VARCHAR(30), LOG_REGI TEXT, LOG_IPCL VARCHAR(255), LOG_MAQU VARCHAR(50), COD_EMPL FLOAT)",
      "CREATE TABLE GN_NOTAS (FOR_NOTA CHAR(20) NOT NULL, RMT_NOTA INTEGER NOT NULL, CAM_NOTA CHAR(8), "
      "CON_CAMP CHAR(255), ALE_NOTA CHAR(1), TIP_ALER CHAR(1), FEC_ALER TIMESTAMP, CUM_ALER CHAR(1), "
      "TEM_NOTA CHAR(50) NOT NULL, PRI_ALER CHAR(1), COR_ALER CHAR(1), USU_NOTA CHAR(8), USU_ALTE CHAR(8), "
      "FEC_NOTA TIMESTAMP, DES_NOT1 CHAR(50), DES_NOT2 CHAR(50), DES_NOT3 CHAR(50), DES_NOT4 CHAR(50), "
      "DES_NOT5 CHAR(50), MOS_NOTA CHAR(1), LIT_NOTA TEXT, ACT_USUA CHAR(8), ACT_HORA TIMESTAMP, "
      "ACT_ESTA CHAR(1), PRIMARY KEY (FOR_NOTA, RMT_NOTA))",
      "CREATE TABLE GN_CONOT (ACT_USUA CHAR(8), ACT_HORA TIMESTAMP, ACT_ESTA CHAR(1), FOR_NOTA CHAR(20) NOT "
      "NULL, "
      "RMT_NOTA INTEGER NOT NULL, COD_EMPR SMALLINT NOT NULL, COD_EMPL FLOAT NOT NULL, "
      "PRIMARY KEY (FOR_NOTA, RMT_NOTA, COD_EMPR, COD_EMPL))",
      "CREATE TABLE GN_NFILE (ACT_USUA VARCHAR(8), ACT_HORA TIMESTAMP, ACT_ESTA VARCHAR(1), "
      "FOR_NOTA VARCHAR(20) NOT NULL, RMT_NOTA INTEGER NOT NULL, RUT_FILE VARCHAR(250) NOT NULL, "
      "DES_FILE VARCHAR(255), PRIMARY KEY (FOR_NOTA, RMT_NOTA, RUT_FILE))",
      "CREATE TABLE GN_DREPO (ACT_USUA CHAR(8) NOT NULL, ACT_HORA TIMESTAMP NOT NULL, ACT_ESTA CHAR(1) NOT "
      "NULL, "
      "FOR_DREP VARCHAR(20) NOT NULL, RMT_DREP INTEGER NOT NULL, NOM_DREP VARCHAR(50) NOT NULL, "
      "RUT_DREP VARCHAR(150) NOT NULL, REP_PLAN BLOB, PRIMARY KEY (FOR_DREP, RMT_DREP))",
      "CREATE TABLE GN_DGRAF (ACT_USUA CHAR(8) NOT NULL, ACT_HORA TIMESTAMP NOT NULL, ACT_ESTA CHAR(1) NOT "
      "NULL, "
      "FOR_DGRA VARCHAR(20) NOT NULL, RMT_DGRA INTEGER NOT NULL, NOM_DGRA VARCHAR(50) NOT NULL, "
      "GRA_PLAN BLOB, PRIMARY KEY (FOR_DGRA, RMT_DGRA))",
      "CREATE TABLE GN_CWORD (ACT_USUA CHAR(8), ACT_HORA TIMESTAMP, ACT_ESTA CHAR(1), FOR_CWOR CHAR(20) NOT "
      "NULL, "
      "RMT_CWOR INTEGER NOT NULL, NOM_CWOR CHAR(50), RUT_PLAN CHAR(150), RUT_DATA CHAR(150), CAM_GENE "
      "CHAR(255), "
      "PRIMARY KEY (FOR_CWOR, RMT_CWOR))",
      "CREATE TABLE GN_ARBOL (COD_EMPR SMALLINT NOT NULL, COD_ARBO SMALLINT NOT NULL, IDE_ARBO INTEGER NOT "
      "NULL, "
      "NOM_ARBO VARCHAR(90), CAN_NIVE SMALLINT, CAP_FIJA CHAR(1), PRIMARY KEY (COD_EMPR, COD_ARBO, "
      "IDE_ARBO))",
      "CREATE TABLE GN_NIVEL (COD_EMPR SMALLINT NOT NULL, COD_ARBO SMALLINT NOT NULL, IDE_ARBO INTEGER NOT "
      "NULL, "
      "NUM_NIVE SMALLINT NOT NULL, COD_NIVE SMALLINT NOT NULL, IDE_NIVE INTEGER NOT NULL, NOM_NIVE CHAR(90), "
      "PRIMARY KEY (COD_EMPR, COD_ARBO, IDE_ARBO, NUM_NIVE, COD_NIVE, IDE_NIVE))",
      "CREATE TABLE GN_ANIVE (RMT_ANIV INTEGER NOT NULL, RMT_ANTE INTEGER, COD_EMPR SMALLINT NOT NULL, "
      "COD_ARBO SMALLINT, IDE_ARBO INTEGER, NUM_NIVE SMALLINT, COD_NIVE SMALLINT, IDE_NIVE INTEGER, "
      "PRIMARY KEY (RMT_ANIV))",
      "CREATE TABLE NM_CONTR (COD_EMPR SMALLINT NOT NULL, COD_EMPL FLOAT NOT NULL, NRO_CONT INTEGER NOT "
      "NULL, "
      "IND_ACTI CHAR(1), FEC_INGR DATE, FEC_RETI DATE, RMT_NIVE INTEGER, "
      "PRIMARY KEY (COD_EMPR, COD_EMPL, NRO_CONT))",
      "CREATE TABLE BI_EMPLE (COD_EMPR SMALLINT NOT NULL, COD_EMPL FLOAT NOT NULL, NOM_EMPL VARCHAR(50), "
      "APE_EMPL VARCHAR(50), BOX_MAIL VARCHAR(100), PRIMARY KEY (COD_EMPR, COD_EMPL))",
  };
  // With the company first and the time second, the first index serves a time range within one
  // company.
  v1.statements = {
      "CREATE INDEX GN_LGPAV_FECHA ON GN_LGPAV (COD_EMPR, ACT_HORA)",
      "CREATE INDEX GN_LOGBO_FECHA ON GN_LOGBO (LOG_FECH)",
  };
  Migration v2 = Numbered(2, QStringLiteral("Contador de cambios de los usuarios"));
  v2.createTables = {
      "CREATE TABLE GN_CUSUA (COD_USUA VARCHAR(8) NOT NULL, NUM_CAMB INTEGER NOT NULL DEFAULT 0, "
      "PRIMARY KEY (COD_USUA))",
  };
  // The contract and employee columns the personnel criteria of the query by example name.
  Migration v3 =
      Numbered(3, QStringLiteral("Columnas de contratos y empleados de los criterios de personal"));
  // Each entry is a table name followed by one column definition. None is NOT NULL, so the columns
  // can be added to tables that already hold rows, which then read null in them.
  v3.addColumns = {
      "NM_CONTR COD_CARG VARCHAR(10)", "NM_CONTR COD_CCOS INTEGER",     "NM_CONTR COD_CENP VARCHAR(10)",
      "NM_CONTR COD_AREA VARCHAR(10)", "NM_CONTR COD_GPRO VARCHAR(10)", "NM_CONTR COD_TNOM VARCHAR(10)",
      "NM_CONTR TIP_CONT CHAR(1)",     "NM_CONTR TIP_SALA CHAR(1)",     "NM_CONTR FOR_PAGO CHAR(1)",
      "NM_CONTR COD_ARBO SMALLINT",    "NM_CONTR IDE_ARBO INTEGER",     "NM_CONTR COD_NIV1 SMALLINT",
      "NM_CONTR COD_NIV2 SMALLINT",    "NM_CONTR COD_NIV3 SMALLINT",    "NM_CONTR COD_NIV4 SMALLINT",
      "NM_CONTR COD_NIV5 SMALLINT",    "NM_CONTR COD_NIV6 SMALLINT",    "NM_CONTR COD_NIV7 SMALLINT",
      "BI_EMPLE TIP_DOCU CHAR(2)",     "BI_EMPLE COD_INTE VARCHAR(20)", "BI_EMPLE SEX_EMPL CHAR(1)",
      "BI_EMPLE NAC_IONA VARCHAR(30)", "BI_EMPLE FEC_NACI DATE",        "BI_EMPLE EST_CIVI CHAR(1)",
  };
  // Watchers of the log learn of new rows from the engine: one notification per inserting
  // statement (SQLite needs nothing: its data version moves on every commit).
  Migration v4 = Numbered(4, QStringLiteral("Aviso de registros nuevos del log"));
  // The function comes first because the trigger names it. An AFTER trigger's result is ignored,
  // hence RETURN NULL. Being per statement, an INSERT of 500 rows notifies once, and PostgreSQL
  // delivers the notification when the transaction commits, so a listener that then queries finds
  // the rows.
  v4.postgresStatements = {
      "CREATE OR REPLACE FUNCTION brivel_aviso_lgpav() RETURNS trigger LANGUAGE plpgsql AS "
      "$$ BEGIN PERFORM pg_notify('brivel_lgpav', ''); RETURN NULL; END $$",
      "CREATE TRIGGER GN_LGPAV_AVISO AFTER INSERT ON GN_LGPAV FOR EACH STATEMENT "
      "EXECUTE FUNCTION brivel_aviso_lgpav()",
  };
  // The worklist looks for a later success of each failed document's identifier.
  Migration v5 = Numbered(5, QStringLiteral("Índice de los pendientes del log"));
  // The identifier leads, so a search for one document goes straight to its entries, which are
  // sorted by result code and then by time.
  v5.statements = {
      "CREATE INDEX GN_LGPAV_PENDIENTE ON GN_LGPAV (ADJ_GUID, COD_RETO, ACT_HORA)",
  };
  return {v1, v2, v3, v4, v5};
}

// Turns a failed statement into an exception carrying the driver's text, which is what makes
// Migrate leave its loop and roll back.
void Exec(QSqlDatabase& db, const QString& sql) {
  QSqlQuery q(db);
  if (!q.exec(sql)) {
    throw rtl::EDatabaseError(
        QStringLiteral("No se pudo actualizar el esquema de la base de datos: %1").arg(q.lastError().text()));
  }
}

}  // namespace

const std::vector<Migration>& Schema::Migrations() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid; C++ makes this initialization happen once even with several threads calling.
  static const std::vector<Migration> migrations = BuildMigrations();
  return migrations;
}

int Schema::LatestVersion() {
  return Migrations().back().version;
}

// Returns 0, below the first version, when no migration is recorded, so Migrate then runs them
// all.
int Schema::CurrentVersion(QSqlDatabase& db) {
  // PostgreSQL folds unquoted names to lower case while SQLite keeps GN_MIGRA as written, so the
  // comparison ignores case.
  if (!db.tables().contains(QStringLiteral("gn_migra"), Qt::CaseInsensitive)) return 0;
  QSqlQuery q(db);
  if (!q.exec(QStringLiteral("SELECT MAX(VER_MIGR) FROM GN_MIGRA")) || !q.next()) return 0;
  // MAX over an empty table still yields one row, holding null, which toInt turns into 0.
  return q.value(0).toInt();
}

// Can be called on a new, an older or a current database; on a current one no migration runs. If
// version 4 fails, versions 1 to 3 stay committed and the next call resumes at 4.
void Schema::Migrate(QSqlDatabase& db, Engine engine) {
  // This table belongs to no migration because it must exist before the first one can be recorded.
  Exec(db, QStringLiteral("CREATE TABLE IF NOT EXISTS GN_MIGRA (VER_MIGR INTEGER NOT NULL PRIMARY KEY, "
                          "DES_MIGR VARCHAR(100), FEC_MIGR VARCHAR(30))"));
  const int current = CurrentVersion(db);
  for (const Migration& m : Migrations()) {
    // With 3 recorded, versions 1 to 3 are skipped and 4 and 5 run.
    if (m.version <= current) continue;
    // Thrown outside the try block, as there is no transaction to roll back yet.
    if (!db.transaction())
      throw rtl::EDatabaseError(QStringLiteral("No se pudo iniciar la migración del esquema"));
    try {
      // The text is parsed and rendered again because the engines differ in types: PostgreSQL, for
      // one, has no BLOB.
      for (const QString& create : m.createTables) Exec(db, Catalog::ParseTable(create).CreateSql(engine));
      for (const QString& added : m.addColumns) {
        const auto [table, column] = Catalog::ParseAddedColumn(added);
        // Adding a column that exists is an error, so the recorded version is what keeps this from
        // running twice.
        Exec(db, QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(table, column.Sql(engine)));
      }
      // Runs after the tables and columns, which an index of the same migration may name.
      for (const QString& statement : m.statements) Exec(db, statement);
      // On SQLite these are passed over, yet the version is still recorded below, so version
      // numbers mean the same on both engines.
      if (engine == Engine::Postgres)
        for (const QString& statement : m.postgresStatements) Exec(db, statement);
      QSqlQuery q(db);
      // Written in the same transaction as the changes: both engines can roll back table
      // definitions, so a version is recorded exactly when its changes are kept.
      q.prepare(QStringLiteral("INSERT INTO GN_MIGRA (VER_MIGR, DES_MIGR, FEC_MIGR) VALUES (?, ?, ?)"));
      q.addBindValue(m.version);
      q.addBindValue(m.description);
      q.addBindValue(QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
      if (!q.exec()) throw rtl::EDatabaseError(q.lastError().text());
      // A failed commit also throws inside the try block and so reaches the rollback.
      if (!db.commit()) throw rtl::EDatabaseError(db.lastError().text());
    } catch (...) {
      db.rollback();
      // Passes on the original exception, and the later migrations, which may build on this one,
      // are not tried.
      throw;
    }
  }
}

}  // namespace brivel::appserver
