// The provider core in process: field definitions from the schema, bound parameters, delta
// apply with conflicts and error limits, company scope and protected columns; the login limits.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "appserver/core/DeltaApplier.h"
#include "appserver/core/LoginGuard.h"
#include "rtl/Exceptions.h"
#include "tests/appserver/Fetch.h"
#include "tests/appserver/TestDatabase.h"

using namespace brivel;
using namespace brivel::appserver;
using namespace brivel::appserver::testing;

namespace {

// Date-times travel as civil values: compare what the clock reads, whatever the zone.
QString Civil(const QDateTime& d) {
  // Two QDateTime values are equal when they name the same instant, which depends on their zones,
  // so the parts are compared as text. Milliseconds are written with three digits: 10:00 gives
  // "10:00:00.000".
  return d.date().toString(Qt::ISODate) + u' ' + d.time().toString(QStringLiteral("HH:mm:ss.zzz"));
}

// Line breaks, a tab and lower-case words are part of the sample, so the statement reader has to
// cope with them. It ends without a WHERE, which lets a test append its own. IDE_DOCU is a cast
// that takes the name of the real column.
const QString kLogSql = QStringLiteral(
    "SELECT ACT_USUA,ACT_HORA,ACT_ESTA,COD_EMPR,CAS_CONT,ADJ_GUID,RMT_LOGE,COD_RETO,MEN_RETO,RAD_DOCU\n"
    "      ,EXP_DOCU,CAST(IDE_DOCU as varchar) "
    "IDE_DOCU,IDE_UPFL,TIP_DOCU,SER_PAVI,SUB_PAVI,DEP_PAVI,CON_PAVI,"
    "PAI_PAVI,DTO_PAVI,\n\t     MPI_PAVI,COD_USUA,NOM_FILE,FEC_TRAN\n  FROM GN_LGPAV");

// The definition expected for one column of one statement. size is 0 in the cases whose type is
// not a string or fixed char.
struct FieldCase {
  const char* provider;
  const char* sql;
  const char* field;
  wire::FieldType type;
  int size;
  bool readOnly;
  bool key;
  bool required;
};

}  // namespace

// Each case runs its whole statement and checks a single field of the result. The cast IDE_DOCU is
// read-only although a column has that name, because an expression cannot be written back, while
// COD_EMPR and RMT_LOGE are both marked as key.
TEST(ProviderCore, FieldDefinitionsComeFromDeclaredColumnTypes) {
  TestDatabase db;
  auto server = db.Login("LUIS");
  // The cases keep pointers into this string, so it has to stay alive and unchanged until the loop
  // ends.
  const std::string log = kLogSql.toStdString();
  const FieldCase cases[] = {
      {"SPrvdrGnLgpav", log.c_str(), "ACT_USUA", wire::FT_STRING, 8, false, false, true},
      {"SPrvdrGnLgpav", log.c_str(), "ACT_HORA", wire::FT_DATETIME, 0, false, false, true},
      {"SPrvdrGnLgpav", log.c_str(), "COD_EMPR", wire::FT_SMALLINT, 0, false, true, true},
      {"SPrvdrGnLgpav", log.c_str(), "RMT_LOGE", wire::FT_INTEGER, 0, false, true, true},
      {"SPrvdrGnLgpav", log.c_str(), "MEN_RETO", wire::FT_MEMO, 0, false, false, true},
      {"SPrvdrGnLgpav", log.c_str(), "RAD_DOCU", wire::FT_FLOAT, 0, false, false, false},
      {"SPrvdrGnLgpav", log.c_str(), "IDE_DOCU", wire::FT_STRING, 30, true, false, false},
      {"SPrvdrGnLgpav", log.c_str(), "COD_USUA", wire::FT_FIXEDCHAR, 8, false, false, false},
      {"SPrvdrGnLgpav", log.c_str(), "NOM_FILE", wire::FT_STRING, 100, false, false, false},
      {"DtsGnEmpre", "SELECT COD_EMPR, INI_EMPR, NOM_EMPR, BMP_REPO, NIT_EMPR, PAI_EMPR FROM GN_EMPRE",
       "BMP_REPO", wire::FT_BLOB, 0, false, false, false},
      {"DtsGnEmpre", "SELECT COD_EMPR, INI_EMPR, NOM_EMPR, BMP_REPO, NIT_EMPR, PAI_EMPR FROM GN_EMPRE",
       "INI_EMPR", wire::FT_FIXEDCHAR, 10, false, false, false},
      // Lower-case text and "*" give the same names and types.
      {"DtsPGnUempr", "select * from gn_uempr where cod_usua = 'LUIS'", "PER_USUA", wire::FT_FIXEDCHAR, 9,
       false, false, true},
      {"DtsPGnUsuar", "select cod_usua,nom_usua from gn_usuar", "NOM_USUA", wire::FT_STRING, 40, false, false,
       true},
      // Columns of another table than the provider's main table are not updatable.
      {"DtsPTemporal",
       "SELECT L.RMT_LOGE, E.NOM_EMPR FROM GN_LGPAV L, GN_EMPRE E WHERE L.COD_EMPR = E.COD_EMPR", "NOM_EMPR",
       wire::FT_FIXEDCHAR, 80, true, false, false},
      {"DtsPTemporal", "SELECT COUNT(*) AS CUENTA FROM GN_LGPAV", "CUENTA", wire::FT_INTEGER, 0, true, false,
       false},
      {"DtsPTemporal", "SELECT MAX(RMT_LOGE) + 0 AS SIGUIENTE, MAX(RMT_LOGE) ULTIMO FROM GN_LGPAV", "ULTIMO",
       wire::FT_INTEGER, 0, true, false, false},
  };
  for (const FieldCase& c : cases) {
    SCOPED_TRACE(std::string(c.sql) + " / " + c.field);
    const Result r = Fetch(*server, c.provider, QString::fromUtf8(c.sql));
    const wire::FieldDef& f = r.fields.at(r.Index(c.field));
    EXPECT_EQ(f.type(), c.type);
    EXPECT_EQ(f.size(), c.size);
    EXPECT_EQ(f.read_only(), c.readOnly);
    EXPECT_EQ(f.key(), c.key);
    EXPECT_EQ(f.required(), c.required);
  }
}

// Covers the way values come back, then literals, date comparison and parameters, ending with the
// two ways in which a parameter can be refused.
TEST(ProviderCore, ReadsValuesOfEveryKindAndBindsParameters) {
  TestDatabase db;
  auto server = db.Login("LUIS");
  // The parameter is named without the colon it has in the text. The filter leaves one row, whose
  // values are checked by column name.
  const Result r = Fetch(*server, "SPrvdrGnLgpav", kLogSql + " WHERE RMT_LOGE = :P_RMT ORDER BY RMT_LOGE",
                         {MakeParam("P_RMT", wire::FT_INTEGER, 1)});
  ASSERT_EQ(r.rows.size(), 1u);
  EXPECT_EQ(Civil(r.Value(0, "ACT_HORA").toDateTime()), Civil(QDateTime(QDate(2026, 3, 1), QTime(10, 0))));
  EXPECT_EQ(r.Value(0, "IDE_DOCU").toString(), "123456789012");
  EXPECT_EQ(r.Value(0, "RAD_DOCU").toDouble(), 20260001.0);
  EXPECT_EQ(r.Value(0, "COD_USUA").toString(), "INTERFAZ");
  // A column without a value has to arrive as null and not as 0, which is a valid number.
  EXPECT_TRUE(r.Value(0, "IDE_UPFL").isNull());

  // Free integer expressions are typed as both engines type literals: bigint beyond 32 bits.
  const Result literals =
      Fetch(*server, "DtsPTemporal",
            "SELECT 7 AS CHICO, 123456789012345678 AS GRANDE FROM GN_EMPRE WHERE COD_EMPR = 1");
  ASSERT_EQ(literals.rows.size(), 1u);
  EXPECT_EQ(literals.fields[literals.Index("CHICO")].type(), wire::FT_INTEGER);
  EXPECT_EQ(literals.fields[literals.Index("GRANDE")].type(), wire::FT_LARGEINT);
  // The exact digits matter: a detour through a double would give 123456789012345680, because
  // above 2^53 not every integer can be represented.
  EXPECT_EQ(literals.Value(0, "GRANDE").toLongLong(), Q_INT64_C(123456789012345678));

  // Dates in the server's date format compare as dates; a hostile text stays a value.
  const Result since =
      Fetch(*server, "SPrvdrGnLgpav", "SELECT RMT_LOGE FROM GN_LGPAV WHERE ACT_HORA >= '2026-03-02'");
  // The bare date means midnight, so the row of 1 March at 10:00 stays out and the other two of
  // the table's three rows come back.
  EXPECT_EQ(since.rows.size(), 2u);
  const Result hostile =
      Fetch(*server, "SPrvdrGnWebse",
            "SELECT WES_URLU FROM GN_WEBSE WHERE COD_EMPR = :P_COD_EMPR AND TIP_SERV = :P_TIP_SERV",
            {MakeParam("P_COD_EMPR", wire::FT_SMALLINT, 1),
             MakeParam("P_TIP_SERV", wire::FT_STRING, "G' OR '1'='1")});
  // Pasted into the statement, the quotes would close the literal and '1'='1' would match every
  // row. Bound as a value, it is just a service type that no row has.
  EXPECT_TRUE(hostile.rows.empty());
  // A parameter named in the text but not supplied is a database error. The next case differs: the
  // parameter is supplied, but "doce" cannot be converted to the integer it is declared as.
  EXPECT_THROW(Fetch(*server, "SPrvdrGnLgpav", "SELECT RMT_LOGE FROM GN_LGPAV WHERE RMT_LOGE = :P_FALTA"),
               rtl::EDatabaseError);
  EXPECT_THROW(Fetch(*server, "SPrvdrGnLgpav", "SELECT RMT_LOGE FROM GN_LGPAV WHERE RMT_LOGE = :P",
                     {MakeParam("P", wire::FT_INTEGER, "doce")}),
               rtl::EConvertError);
}

// Parts left out of the stored text count as zero: "2026-01-02T03:04" reads as 03:04:00.000, and
// ".6" is 600 milliseconds, not 6. The last case lies one millisecond before the epoch, where a
// count rounded towards zero would land in 1970.
TEST(ProviderCore, StoredDateTextsReadAsTheirCivilDateTimes) {
  TestDatabase db;
  auto server = db.Login("LUIS");
  const std::pair<const char*, const char*> cases[] = {
      {"2026-01-02 03:04:05", "2026-01-02 03:04:05.000"},
      {"2026-01-02 03:04:05.678", "2026-01-02 03:04:05.678"},
      {"2026-01-02 03:04:05.6", "2026-01-02 03:04:05.600"},
      {"2026-01-02T03:04", "2026-01-02 03:04:00.000"},
      {"2026-01-02", "2026-01-02 00:00:00.000"},
      {"1969-12-31 23:59:59.999", "1969-12-31 23:59:59.999"},
  };
  for (const auto& [stored, civil] : cases) {
    SCOPED_TRACE(stored);
    // Written directly to the database, so the text is stored in exactly this form and only the
    // read path interprets it.
    db.Exec(QStringLiteral("UPDATE GN_LGPAV SET ACT_HORA = '%1' WHERE RMT_LOGE = 1").arg(stored));
    const Result r = Fetch(*server, "SPrvdrGnLgpav", "SELECT ACT_HORA FROM GN_LGPAV WHERE RMT_LOGE = 1");
    ASSERT_EQ(r.rows.size(), 1u);
    EXPECT_EQ(Civil(r.Value(0, "ACT_HORA").toDateTime()), QLatin1String(civil));
  }
}

// Follows two notes through the life of a record: both inserted, then one changed and the other
// deleted in a single call, then a new insert whose key is already taken.
TEST(ProviderCore, AppliesInsertModifyAndDeleteToTheMainTable) {
  TestDatabase db;
  auto server = db.Login("LUIS");
  const QString sql = QStringLiteral("SELECT * FROM GN_NOTAS WHERE FOR_NOTA = 'KGnLgpav'");
  // An empty result still brings the field definitions, and Insert needs them to put each value in
  // its position.
  Result r = Fetch(*server, "DtsPGnNotas", sql);
  ASSERT_TRUE(r.rows.empty());
  const QDateTime when(QDate(2026, 5, 1), QTime(8, 30, 15));
  // The number that closes each record is its id, which an error would report. Each note omits a
  // different column, LIT_NOTA or FEC_NOTA, so the two inserts do not have the same form.
  wire::ApplyReply reply = server->ApplyUpdates(MakeApply(r, "DtsPGnNotas", sql,
                                                          {Insert(r,
                                                                  {{"FOR_NOTA", "KGnLgpav"},
                                                                   {"RMT_NOTA", 1},
                                                                   {"TEM_NOTA", "Primera"},
                                                                   {"FEC_NOTA", when},
                                                                   {"USU_NOTA", "LUIS"}},
                                                                  1),
                                                           Insert(r,
                                                                  {{"FOR_NOTA", "KGnLgpav"},
                                                                   {"RMT_NOTA", 2},
                                                                   {"TEM_NOTA", "Segunda"},
                                                                   {"LIT_NOTA", "largo"},
                                                                   {"USU_NOTA", "LUIS"}},
                                                                  2)}));
  EXPECT_EQ(reply.error_count(), 0);
  // Read again because a change or deletion is built from the values the row had when read. The
  // order makes row 0 note 1 and row 1 note 2.
  r = Fetch(*server, "DtsPGnNotas", sql + " ORDER BY RMT_NOTA");
  ASSERT_EQ(r.rows.size(), 2u);
  EXPECT_EQ(Civil(r.Value(0, "FEC_NOTA").toDateTime()), Civil(when));

  // The first number given to Modify and Delete is the row in r, the last is the record id.
  reply = server->ApplyUpdates(
      MakeApply(r, "DtsPGnNotas", sql, {Modify(r, 0, {{"TEM_NOTA", "Cambiada"}}, 1), Delete(r, 1, 2)}));
  EXPECT_EQ(reply.error_count(), 0);
  const Result after = Fetch(*server, "DtsPGnNotas", sql);
  ASSERT_EQ(after.rows.size(), 1u);
  EXPECT_EQ(after.Value(0, "TEM_NOTA").toString(), "Cambiada");
  // The change named only TEM_NOTA, so the date written by the insert must come through unaltered.
  EXPECT_EQ(Civil(after.Value(0, "FEC_NOTA").toDateTime()), Civil(when));

  // A key that is taken: the engine refuses it, the user reads why in Spanish.
  reply = server->ApplyUpdates(MakeApply(
      after, "DtsPGnNotas", sql,
      {Insert(after, {{"FOR_NOTA", "KGnLgpav"}, {"RMT_NOTA", 1}, {"TEM_NOTA", "Otra"}, {"USU_NOTA", "LUIS"}},
              3)}));
  ASSERT_EQ(reply.error_count(), 1);
  const QString why = QString::fromStdString(reply.errors(0).message());
  EXPECT_TRUE(why.contains(QStringLiteral(": Ya existe un registro con la misma clave. Detalle técnico: ")))
      << why.toStdString();
  // QtSql opens its own error texts with words like these, and the user should get the Spanish
  // explanation without them.
  EXPECT_FALSE(why.contains(QStringLiteral("Unable to"))) << why.toStdString();
}

// The same conflict is provoked twice, first without an error limit and then with a limit of 0, to
// compare what stays in the table.
TEST(ProviderCore, StaleRecordIsAConflictWithCurrentValuesAndTheErrorLimitKeepsNothing) {
  TestDatabase db;
  auto server = db.Login("LUIS");
  const QString sql = QStringLiteral("SELECT * FROM GN_WEBSE ORDER BY COD_EMPR");
  const Result r = Fetch(*server, "SPrvdrGnWebse", sql);
  ASSERT_EQ(r.rows.size(), 2u);
  // Made after the read, so r still holds the old address of company 1 and its record no longer
  // matches the table. Company 2 is untouched and can be applied.
  db.Exec("UPDATE GN_WEBSE SET WES_URLU = 'http://otro' WHERE COD_EMPR = 1");

  // No limit: the good record is kept, the stale one reported with what the server holds now.
  wire::ApplyReply reply = server->ApplyUpdates(MakeApply(
      r, "SPrvdrGnWebse", sql,
      {Modify(r, 0, {{"WES_URLU", "http://mio"}}, 7), Modify(r, 1, {{"WES_URLU", "http://dos-nuevo"}}, 8)}));
  // Of ids 7 and 8 only the stale one is reported, and the id is how the client finds its record
  // again.
  ASSERT_EQ(reply.error_count(), 1);
  EXPECT_EQ(reply.errors(0).record_id(), 7);
  EXPECT_EQ(reply.errors(0).kind(), wire::UK_MODIFY);
  EXPECT_FALSE(reply.errors(0).message().empty());
  ASSERT_TRUE(reply.errors(0).has_current());
  // Current values are placed by field position, so the index from the read serves here too. The
  // text is the other user's, neither the one first read nor the one this delta wanted.
  EXPECT_EQ(reply.errors(0).current_values().values(r.Index("WES_URLU")).text_value(), "http://otro");
  EXPECT_EQ(db.Scalar("SELECT WES_URLU FROM GN_WEBSE WHERE COD_EMPR = 2").toString(), "http://dos-nuevo");

  // Limit 0: one failure undoes the whole delta.
  const Result fresh = Fetch(*server, "SPrvdrGnWebse", sql);
  // Only the second row becomes stale, after a new read that took in both earlier changes. The
  // failure thus comes after a record that could be applied.
  db.Exec("UPDATE GN_WEBSE SET WES_URLU = 'http://tercero' WHERE COD_EMPR = 2");
  reply = server->ApplyUpdates(MakeApply(fresh, "SPrvdrGnWebse", sql,
                                         {Modify(fresh, 0, {{"WES_URLU", "http://uno-nuevo"}}, 1),
                                          Modify(fresh, 1, {{"WES_URLU", "http://x"}}, 2)},
                                         0));
  EXPECT_EQ(reply.error_count(), 1);
  // Record 1 was valid, but one error already exceeds a limit of 0, so its change is undone and
  // the value set by the other user remains.
  EXPECT_EQ(db.Scalar("SELECT WES_URLU FROM GN_WEBSE WHERE COD_EMPR = 1").toString(), "http://otro");
}

// The user's companies restrict what is read and what is written, and neither the form of the
// statement nor the values of a record can widen them.
TEST(ProviderCore, SessionSeesAndWritesOnlyGrantedCompanies) {
  TestDatabase db;
  auto ana = db.Login("ANA");  // company 1 only
  const Result log = Fetch(*ana, "SPrvdrGnLgpav", kLogSql);
  // The table holds three rows. The one missing here belongs to another company and is left out
  // without an error.
  EXPECT_EQ(log.rows.size(), 2u);
  for (const QVariantList& row : log.rows) EXPECT_EQ(row.at(log.Index("COD_EMPR")).toInt(), 1);
  // Also through joins, sub-queries and aliases.
  const Result joined = Fetch(*ana, "DtsPTemporal",
                              "SELECT A.RMT_LOGE FROM GN_LGPAV A WHERE A.COD_EMPR IN (SELECT COD_EMPR FROM "
                              "GN_EMPRE WHERE COD_EMPR = 2)");
  // The sub-query asks for company 2 by number, which is outside this session, so it yields
  // nothing and the outer condition has nothing to match.
  EXPECT_TRUE(joined.rows.empty());

  const QString sql = QStringLiteral("SELECT * FROM GN_WEBSE");
  const Result webse = Fetch(*ana, "SPrvdrGnWebse", sql);
  ASSERT_EQ(webse.rows.size(), 1u);
  // Two ways of writing into a company that was not granted: a new row there, and an own row moved
  // there by changing its COD_EMPR. Both have to be refused.
  const wire::ApplyReply reply = ana->ApplyUpdates(MakeApply(
      webse, "SPrvdrGnWebse", sql,
      {Insert(webse, {{"COD_EMPR", 2}, {"TIP_SERV", "X"}}, 1), Modify(webse, 0, {{"COD_EMPR", 2}}, 2)}));
  EXPECT_EQ(reply.error_count(), 2);
  // Counted directly on the database, outside the session's scope. The one row is the one that
  // company 2 already had.
  EXPECT_EQ(db.Scalar("SELECT COUNT(*) FROM GN_WEBSE WHERE COD_EMPR = 2").toInt(), 1);
}

// A protected column can still be named in a statement: the query works and the column arrives as
// null, so only the value is withheld and not the row.
TEST(ProviderCore, ProtectedColumnsAreNeverReadableAndTheMailPasswordOnlyByItsOwner) {
  TestDatabase db;
  auto ana = db.Login("ANA");
  const Result users =
      Fetch(*ana, "DtsPTemporal", "SELECT COD_USUA, PAS_USUA, PAS_MBOX FROM GN_USUAR ORDER BY COD_USUA");
  // All three users are listed, which shows that the columns are blanked without dropping the rows
  // of other users.
  ASSERT_EQ(users.rows.size(), 3u);
  for (size_t i = 0; i < users.rows.size(); ++i) {
    const QString code = users.rows[i].at(0).toString();
    // Null for every user, the one who is logged in included. The mail password below is
    // different, since its owner may read it.
    EXPECT_TRUE(users.rows[i].at(1).isNull()) << code.toStdString();
    if (code == "ANA") {
      EXPECT_EQ(users.rows[i].at(2).toString(), "buzon-ana");
    } else {
      EXPECT_TRUE(users.rows[i].at(2).isNull()) << code.toStdString();
    }
  }
  // At rest the mail password is sealed, not the clear text.
  const QString stored = db.Scalar("SELECT PAS_MBOX FROM GN_USUAR WHERE COD_USUA = 'ANA'").toString();
  EXPECT_FALSE(stored.isEmpty());
  EXPECT_FALSE(stored.contains("buzon"));
  const Result webse = Fetch(*ana, "SPrvdrGnWebse", "SELECT * FROM GN_WEBSE");
  EXPECT_TRUE(webse.Value(0, "BDE_PASS").isNull());
  // The table name in front of the column must not hide it from the protection that "*" has just
  // been checked for.
  const Result qualified = Fetch(*ana, "DtsPTemporal", "SELECT GN_WEBSE.BDE_PASS FROM GN_WEBSE");
  EXPECT_TRUE(qualified.rows.at(0).at(0).isNull());
}

// A trusted server has no user and so no company restriction: it reads all three rows. One built
// directly on the same core refuses to read until someone logs in.
TEST(ProviderCore, TrustedLocalServerNeedsNoLogin) {
  TestDatabase db;
  auto server = LocalAppServer::Trusted(*db.core);
  EXPECT_EQ(Fetch(*server, "SPrvdrGnLgpav", kLogSql).rows.size(), 3u);
  LocalAppServer gated(*db.core);
  EXPECT_THROW(Fetch(gated, "SPrvdrGnLgpav", kLogSql), rtl::EDatabaseError);
}

TEST(LoginLimits, PasswordChecksWaitTheirTurnAndFailuresDelayTheUserAndThePeer) {
  // The delay of a minute is far longer than the test, so a refusal cannot expire between two
  // checks.
  LoginGuard guard(LoginLimits{.concurrentChecks = 2, .failuresBeforeDelay = 3, .firstDelayMs = 60000});
  std::atomic<int> inside{0};
  std::atomic<int> most{0};
  std::vector<std::thread> logins;
  for (int i = 0; i < 8; ++i) {
    logins.emplace_back([&] {
      // Waits here for a free place and holds it until the lambda ends. That is after inside has
      // been lowered, so a thread is no longer counted when the next one takes its place.
      const LoginGuard::Check place(guard);
      const int now = ++inside;
      // Raises most to now unless it is already as high. When the exchange fails, seen receives
      // the present value and the condition is tested again, so a larger maximum set by another
      // thread is not overwritten.
      for (int seen = most; now > seen && !most.compare_exchange_weak(seen, now);) {
      }
      // Long enough for the threads to meet inside even when they start slowly.
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      --inside;
    });
  }
  for (std::thread& t : logins) t.join();
  // Exactly 2 says two things: there were never more than the limit, and two checks did run at
  // once. With 8 threads a guard that let them in one by one would give 1.
  EXPECT_EQ(most.load(), 2);

  // Refusal is asked before each failure, so none, one and two failures are still accepted and the
  // third starts the delay.
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(guard.Refusal("ANA", "10.0.0.1").isEmpty());
    guard.Failed("ANA", "10.0.0.1");
  }
  // Failures count separately for the user and for the peer. The same user in lower case is
  // delayed from a peer that never failed, and a user who never failed is delayed at the peer that
  // did. A new user at a new peer is let in.
  EXPECT_TRUE(guard.Refusal("ana", "10.0.0.9").startsWith("Demasiados intentos fallidos"));   // the user
  EXPECT_TRUE(guard.Refusal("LUIS", "10.0.0.1").startsWith("Demasiados intentos fallidos"));  // the peer
  EXPECT_TRUE(guard.Refusal("LUIS", "10.0.0.9").isEmpty());
  // One success lifts the delay of this user and this peer, since either of them alone would still
  // refuse the next call.
  guard.Succeeded("ANA", "10.0.0.1");
  EXPECT_TRUE(guard.Refusal("ANA", "10.0.0.1").isEmpty());
}

// The number of values in the reply must follow the fields of the delta and not the number of old
// values the record happened to bring.
TEST(ProviderCore, ConflictOfADeltaWithFewerOldValuesThanFieldsReportsEveryField) {
  TestDatabase db;
  auto server = db.Login("LUIS");
  const QString sql = QStringLiteral("SELECT * FROM GN_WEBSE ORDER BY COD_EMPR");
  const Result r = Fetch(*server, "SPrvdrGnWebse", sql);
  ASSERT_EQ(r.rows.size(), 2u);
  db.Exec("UPDATE GN_WEBSE SET WES_URLU = 'http://otro' WHERE COD_EMPR = 1");
  // A stale modify whose old values stop after the key and the changed column: the current values
  // still come back with one value per field of the delta.
  wire::DeltaRecord stale = Modify(r, 0, {{"WES_URLU", "http://mio"}}, 5);
  // The highest of the three positions plus one. With positions 0, 1 and 4, for example, the first
  // 5 values stay. Values are known by position, so only the tail can be cut without shifting the
  // others.
  const int kept = std::max({r.Index("COD_EMPR"), r.Index("TIP_SERV"), r.Index("WES_URLU")}) + 1;
  // If nothing were left to cut, the record would be complete and the test would pass without
  // having tried the short form.
  ASSERT_LT(kept, stale.old_values_size());
  stale.mutable_old_values()->DeleteSubrange(kept, stale.old_values_size() - kept);
  const wire::ApplyReply reply = server->ApplyUpdates(MakeApply(r, "SPrvdrGnWebse", sql, {stale}));
  ASSERT_EQ(reply.error_count(), 1);
  ASSERT_TRUE(reply.errors(0).has_current());
  EXPECT_EQ(reply.errors(0).current_values().values_size(), int(r.fields.size()));
  EXPECT_EQ(reply.errors(0).current_values().values(r.Index("WES_URLU")).text_value(), "http://otro");
}

// Records that set the same columns can share one statement, so a failed or stale record between
// them must not lose or mix the values of its neighbours.
TEST(ProviderCore, RecordsOfTheSameFormKeepTheirOwnValuesAroundFailedAndStaleRecords) {
  TestDatabase db;
  auto server = db.Login("LUIS");
  const QString sql = QStringLiteral("SELECT * FROM GN_NOTAS WHERE FOR_NOTA = 'KForma' ORDER BY RMT_NOTA");
  Result r = Fetch(*server, "DtsPGnNotas", sql);
  ASSERT_TRUE(r.rows.empty());
  // Every note made here sets the same five columns and differs only in number, text and id. r is
  // captured by reference, so the lambda uses whatever was read last.
  auto note = [&](int number, const char* text, int64_t id) {
    return Insert(r,
                  {{"FOR_NOTA", "KForma"},
                   {"RMT_NOTA", number},
                   {"TEM_NOTA", text},
                   {"LIT_NOTA", "x"},
                   {"USU_NOTA", "LUIS"}},
                  id);
  };
  // An empty text is a value of its own, not a NULL.
  wire::DeltaRecord empty = note(1, "Uno   ", 1);
  // Replaces the "x" given by note with a text of length zero, stated directly in the record.
  empty.mutable_new_values(r.Index("LIT_NOTA"))->set_text_value("");
  // The repeated key fails between two records of its form; the last record has another form.
  wire::ApplyReply reply = server->ApplyUpdates(MakeApply(
      r, "DtsPGnNotas", sql,
      {empty, note(1, "Repetida", 2), note(2, "Dos", 3),
       Insert(r, {{"FOR_NOTA", "KForma"}, {"RMT_NOTA", 3}, {"TEM_NOTA", "Tres"}, {"USU_NOTA", "LUIS"}}, 4)}));
  // Only record 2 fails. Record 3 has the same form and comes right after it, and record 4 omits
  // LIT_NOTA, yet both are kept.
  ASSERT_EQ(reply.error_count(), 1);
  EXPECT_EQ(reply.errors(0).record_id(), 2);
  EXPECT_EQ(reply.errors(0).error_code(), kDatabaseFailure);
  // Joins one column of notes 1 to 3 with bars. COALESCE makes a NULL visible as a word, to tell
  // it from an empty text, and trimming removes trailing spaces such as those of "Uno   ".
  auto stored = [&](const char* column) {
    QStringList values;
    for (int n = 1; n <= 3; ++n) {
      values << db.Scalar(QStringLiteral("SELECT COALESCE(%1, '<nulo>') FROM GN_NOTAS WHERE FOR_NOTA = "
                                         "'KForma' AND RMT_NOTA = %2")
                              .arg(QLatin1String(column))
                              .arg(n))
                    .toString()
                    .trimmed();
    }
    return values.join('|').toStdString();
  };
  EXPECT_EQ(stored("TEM_NOTA"), "Uno|Dos|Tres");
  // The first note kept its empty text, the second has its own "x" and the third, which never
  // named the column, is NULL.
  EXPECT_EQ(stored("LIT_NOTA"), "|x|<nulo>");

  // Conditions on an empty text, on a stale value and on a NULL, in that order.
  r = Fetch(*server, "DtsPGnNotas", sql);
  ASSERT_EQ(r.rows.size(), 3u);
  wire::DeltaRecord fromEmpty = Modify(r, 0, {{"LIT_NOTA", "antes vacía"}}, 11);
  // The old value becomes part of the condition that finds the row, so it has to say empty text
  // here, which a comparison with NULL would not match.
  fromEmpty.mutable_old_values(r.Index("LIT_NOTA"))->set_text_value("");
  // Makes note 2 stale after the read, so record 12 stands between two records that must still
  // find their rows.
  db.Exec("UPDATE GN_NOTAS SET LIT_NOTA = 'otro' WHERE FOR_NOTA = 'KForma' AND RMT_NOTA = 2");
  reply = server->ApplyUpdates(MakeApply(
      r, "DtsPGnNotas", sql,
      {fromEmpty, Modify(r, 1, {{"LIT_NOTA", "y"}}, 12), Modify(r, 2, {{"LIT_NOTA", "ahora"}}, 13)}));
  ASSERT_EQ(reply.error_count(), 1);
  EXPECT_EQ(reply.errors(0).record_id(), 12);
  // A conflict, unlike the repeated key above: the engine refused nothing, the row simply no
  // longer has the value that was read.
  EXPECT_EQ(reply.errors(0).error_code(), kConflict);
  // Note 3 changed from NULL, which in SQL no equality matches, so its condition had to test for
  // null. Note 2 keeps the other user's text.
  EXPECT_EQ(stored("LIT_NOTA"), "antes vacía|otro|ahora");
}
