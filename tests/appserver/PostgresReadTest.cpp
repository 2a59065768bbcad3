// PostgreSQL reads through libpq against the QtSql driver's values, on a table of unusual values,
// in a zone with daylight saving; a read left in the middle leaves the connection usable.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <functional>

#include "appserver/core/LocalAppServer.h"
#include "appserver/core/PostgresRows.h"
#include "rtl/Exceptions.h"
#include "tests/appserver/Fetch.h"
#include "tests/appserver/TestDatabase.h"

using namespace brivel;
using namespace brivel::appserver;
using namespace brivel::appserver::testing;

namespace {

// The zone of the process for one test: Madrid skips 02:00-03:00 on 2026-03-29.
class ZoneGuard {
 public:
  // Both fields are read before qputenv overwrites TZ. had_ is kept apart because qgetenv gives
  // the same empty array for a variable that is unset and one that is set to nothing.
  explicit ZoneGuard(const char* zone) : had_(qEnvironmentVariableIsSet("TZ")), old_(qgetenv("TZ")) {
    qputenv("TZ", zone);
    // The C library keeps the zone it last loaded, so changing the variable alone could leave its
    // local time functions in the old one.
    tzset();
  }
  // Runs also when an ASSERT returns from the test early, so later tests in the process see the
  // zone they started with.
  ~ZoneGuard() {
    if (had_) {
      qputenv("TZ", old_);
    } else {
      qunsetenv("TZ");
    }
    tzset();
  }

 private:
  bool had_;
  QByteArray old_;
};

// Field definitions and rows as the client receives them, one text per row.
std::vector<std::string> Read(wire::IAppServer& server, const char* provider, const QString& sql) {
  // The packets are flattened into one list of texts, so a difference in type, flag, null or value
  // shows up as a different string. Packet borders leave no mark of their own, and two servers may
  // cut the rows differently.
  wire::GetRecordsRequest request;
  request.set_provider(provider);
  request.set_command_text(sql.toStdString());
  std::vector<std::string> out;
  server.GetRecords(request, [&](const wire::RecordPacket& packet) {
    for (const wire::FieldDef& f : packet.fields()) out.push_back(f.ShortDebugString());
    for (const wire::Row& row : packet.rows()) out.push_back(row.ShortDebugString());
  });
  return out;
}

// The text in values goes unquoted into the INSERT, so it must hold exactly nine SQL literals in
// the order given below.
struct ValueCase {
  const char* what;
  const char*
      values;  // ACT_HORA, MEN_RETO, RAD_DOCU, IDE_DOCU, IDE_UPFL, CAS_CONT, COD_USUA, NOM_FILE, FEC_TRAN
};

// Each row aims at one conversion edge. 07:08:09.9996 gives .999 if cut to milliseconds but
// carries into the next second if rounded, and 1969-12-31 23:59:59.9995 does the same across the
// epoch. In Madrid 02:30 does not exist on 2026-03-29 and happens twice on 2026-10-25.
const ValueCase kValueCases[] = {
    {"nulos y texto vacío", "'2026-01-01 00:00:00', '', NULL, NULL, NULL, NULL, NULL, NULL, NULL"},
    {"acentos",
     "'2026-01-01 00:00:00', 'Añadió «el acta» — ñandú ☃ 😀', -0.000123, 1, 2.5, 0, 'ÑOÑO', "
     "'año.pdf', NULL"},
    {"antes de 1970",
     "'1969-07-20 20:17:40', 'x', 1e150, 0, -1e-300, -2147483648, 'A', 'b', "
     "'1900-02-28 23:59:59'"},
    {"fracciones",
     "'2026-01-02 03:04:05.678', 'x', 0.1, 999999999999999999999999999999, 3.25, 2147483647, "
     "'A  ', ' b ', '1969-12-31 23:59:59.999'"},
    {"cambio de hora", "'2026-03-29 02:30:00', 'x', 1, 42, 1, 1, 'A', 'b', '2026-10-25 02:30:00'"},
    {"microsegundos",
     "'2026-05-06 07:08:09.123999', 'x', 1, 42, 1, 1, 'A', 'b', '1960-01-01 00:00:00.000501'"},
    {"casi un segundo", "'2026-05-06 07:08:09.9996', 'x', 1, 42, 1, 1, 'A', 'b', '1969-12-31 23:59:59.9995'"},
    {"fin del día", "'2026-03-28 23:59:59.5', 'x', 1, 42, 1, 1, 'A', 'b', '2000-02-29 12:00:00'"},
};

// Plain columns, expressions, aggregates, a blob with NaN, and bare literals. The queries that
// return several rows are sorted, since the lists are compared position by position. The first
// entry is read again by index at the end of the test, so it must keep selecting ACT_HORA.
const char* const kReadCases[] = {
    "SELECT ACT_HORA, MEN_RETO, RAD_DOCU, IDE_DOCU, IDE_UPFL, CAS_CONT, COD_USUA, NOM_FILE, FEC_TRAN, "
    "RMT_LOGE FROM GN_LGPAV ORDER BY RMT_LOGE",
    "SELECT CAST(IDE_DOCU AS VARCHAR) IDE, CAST(ACT_HORA AS DATE) DIA, UPPER(MEN_RETO) MAYUS, "
    "RMT_LOGE > 50 GRANDE, COUNT(*) OVER () TOTAL, RAD_DOCU * 2 DOBLE FROM GN_LGPAV ORDER BY RMT_LOGE",
    "SELECT MAX(ACT_HORA) ULTIMA, MIN(FEC_TRAN) PRIMERA, SUM(CAS_CONT) SUMA, AVG(RAD_DOCU) MEDIA FROM "
    "GN_LGPAV",
    "SELECT COD_EMPR, NOM_EMPR, BMP_REPO, NIT_EMPR, INI_EMPR FROM GN_EMPRE ORDER BY COD_EMPR",
    "SELECT 123456789012345678 AS GRANDE, -7 AS CHICO, 2.5 AS MEDIO, 'ñ' AS LETRA, NULL AS NADA, "
    "COD_EMPR = 1 AS PRIMERA FROM GN_EMPRE ORDER BY COD_EMPR",
};

}  // namespace

// The parameter is the value of sqlTextChecks, so both ways of handling the statement text are
// read.
class PostgresValues : public ::testing::TestWithParam<bool> {};

TEST_P(PostgresValues, ReadTheSameThroughLibpqAsThroughTheDriverSaveTheSkippedHour) {
  if (!UsingPostgres()) GTEST_SKIP() << "PostgreSQL only";
  // Declared before the database and the servers, so it is destroyed after them and they live
  // wholly in this zone.
  const ZoneGuard zone("Europe/Madrid");
  const bool checks = GetParam();
  TestDatabase db(true, [&](ServerSettings& s) { s.sqlTextChecks = checks; });
  int id = 100;
  for (const ValueCase& c : kValueCases) {
    db.Exec(
        QStringLiteral("INSERT INTO GN_LGPAV (ACT_USUA, ACT_ESTA, COD_EMPR, RMT_LOGE, COD_RETO, ACT_HORA, "
                       "MEN_RETO, RAD_DOCU, IDE_DOCU, IDE_UPFL, CAS_CONT, COD_USUA, NOM_FILE, FEC_TRAN) "
                       "VALUES ('U', 'A', 1, %1, 0, %2)")
            .arg(++id)
            .arg(QString::fromUtf8(c.values)));
  }
  // The blob begins with a zero byte, which would end it at once if it were handled as C text. NaN
  // does not equal itself as a double, but the texts built by Read can still be compared.
  db.Exec(
      QStringLiteral("UPDATE GN_EMPRE SET BMP_REPO = '\\x00ff0a5c27'::bytea, NIT_EMPR = 'NaN' "
                     "WHERE COD_EMPR = 2"));

  // A second server on the same database and key file, with the same text checks. driverReads
  // selects the QtSql path whose values serve as the reference.
  ServerSettings driverSettings;
  driverSettings.databaseUrl = db.Url();
  driverSettings.keyFile = db.Dir() + QStringLiteral("/server.key");
  driverSettings.log = [](const QString&) {};
  driverSettings.sqlTextChecks = checks;
  driverSettings.driverReads = true;
  // LocalAppServer is built on this core, which is therefore declared first and destroyed last.
  ServerCore driverCore(driverSettings);
  LocalAppServer driver(driverCore);
  driver.Login(QStringLiteral("LUIS"), QStringLiteral("clave-LUIS"));
  const auto libpq = db.Login("LUIS");

  for (const char* sql : kReadCases) {
    SCOPED_TRACE(sql);
    const char* provider = QByteArray(sql).contains("GN_EMPRE") ? "DtsPTemporal" : "SPrvdrGnLgpav";
    std::vector<std::string> expected = Read(driver, provider, QString::fromUtf8(sql));
    const std::vector<std::string> got = Read(*libpq, provider, QString::fromUtf8(sql));
    // Two empty lists would be equal, so the comparison means nothing until something has been
    // read.
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got, expected);
  }
  // The hour the clocks skip is read as written.
  const std::string skipped =
      "datetime_ms: " +
      std::to_string(QDateTime(QDate(2026, 3, 29), QTime(2, 30), Qt::UTC).toMSecsSinceEpoch());
  // The expected number takes the wall clock reading as if it were UTC: 02:30 on that day is
  // 1774751400000, whatever the zone of the process.
  const std::vector<std::string> rows = Read(*libpq, "SPrvdrGnLgpav", kReadCases[0]);
  EXPECT_NE(std::find_if(rows.begin(), rows.end(),
                         [&](const std::string& r) { return r.find(skipped) != std::string::npos; }),
            rows.end());
}

INSTANTIATE_TEST_SUITE_P(TextChecks, PostgresValues, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "on" : "off"; });

// adjust lowers one limit before the server is built, rows is a SELECT that feeds the INSERT, and
// refusal is the start of the expected message.
struct StopCase {
  const char* what;
  std::function<void(ServerSettings&)> adjust;
  const char* rows;  // inserted as the owner
  const char* refusal;
};

TEST(PostgresReads, ARefusedReadStopsTheServerAndLeavesTheSessionReading) {
  if (!UsingPostgres()) GTEST_SKIP() << "PostgreSQL only";
  // The first case stores 40000 rows of 300 two-byte letters, about 24 MB against a limit of 1
  // MiB, with no single value being large. The second has one value of 2 MiB at n = 150, so the
  // rows sorted before it are read first and the refusal comes in the middle.
  const StopCase cases[] = {
      {"límite del resultado", [](ServerSettings& s) { s.maxResultBytes = 1 << 20; },
       "SELECT 'U', 'A', 1, n, 0, '2026-01-01', repeat('ñ', 300) FROM generate_series(100, 40099) n",
       "El resultado supera el máximo de 1 MiB por llamada"},
      {"límite de un valor", [](ServerSettings& s) { s.engine.maxValueBytes = 1 << 20; },
       "SELECT 'U', 'A', 1, n, 0, '2026-01-01', CASE WHEN n = 150 THEN repeat('x', 2 << 20) ELSE 'x' END "
       "FROM generate_series(100, 199) n",
       "Un valor del resultado supera el tamaño máximo de 1 MiB"},
  };
  for (const StopCase& c : cases) {
    SCOPED_TRACE(c.what);
    TestDatabase db(true, c.adjust);
    db.Exec(
        QStringLiteral("INSERT INTO GN_LGPAV (ACT_USUA, ACT_ESTA, COD_EMPR, RMT_LOGE, COD_RETO, ACT_HORA, "
                       "MEN_RETO) %1")
            .arg(QString::fromUtf8(c.rows)));
    auto server = db.Login("LUIS");
    const QString error = ErrorOf([&] {
      Fetch(*server, "SPrvdrGnLgpav", "SELECT RMT_LOGE, MEN_RETO FROM GN_LGPAV ORDER BY RMT_LOGE");
    });
    EXPECT_TRUE(error.startsWith(QString::fromUtf8(c.refusal))) << error.toStdString();
    // The statement was cancelled and read to its end: the same connection reads on.
    const Result after = Fetch(*server, "SPrvdrGnLgpav", "SELECT RMT_LOGE FROM GN_LGPAV WHERE RMT_LOGE < 3");
    // The inserted numbers start at 100, so these two rows were in the table before and do not
    // depend on the case.
    EXPECT_EQ(after.rows.size(), 2u);
  }
}
