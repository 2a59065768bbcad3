// The worklist query of "Pendientes" through the real server, on SQLite and (pg label)
// PostgreSQL: its rows equal an independent query over a table of histories, in the session's
// companies only, and the index that keeps it fast is there after the migration.
#include <gtest/gtest.h>

#include <QStringList>

#include "module/Worklist.h"
#include "tests/appserver/Fetch.h"
#include "tests/appserver/GrpcTestServer.h"

using namespace brivel::appserver::testing;

namespace {

struct Transfer {
  int hour;
  int code;
};

struct History {
  const char* what;
  int company;
  const char* guid;  // nullptr: no identifier
  std::vector<Transfer> transfers;
};

const std::vector<History> kHistories = {
    {"failed then succeeded", 1, "g-a", {{9, 504}, {10, 0}}},
    {"failed twice", 1, "g-b", {{9, 504}, {11, 500}}},
    {"succeeded then failed", 1, "g-c", {{9, 0}, {10, 404}}},
    {"failed, succeeded, failed", 1, "g-d", {{8, 504}, {9, 0}, {12, 404}}},
    {"no identifier", 1, nullptr, {{9, 500}}},
    {"empty identifier", 1, "", {{9, 500}}},
    {"another company", 2, "g-e", {{9, 504}, {10, 504}}},
};

class WorklistTest : public ::testing::Test {
 protected:
  void SetUp() override {
    int sequence = 100;
    for (const History& h : kHistories)
      for (const Transfer& t : h.transfers)
        server.db.Exec(
            QStringLiteral("INSERT INTO GN_LGPAV (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, RMT_LOGE, "
                           "COD_RETO, MEN_RETO, ADJ_GUID) VALUES ('INTERFAZ', '2026-12-01 %1:00:00', "
                           "'A', %2, %3, %4, 'Fallo %3', %5)")
                .arg(t.hour, 2, 10, QChar(u'0'))
                .arg(h.company)
                .arg(++sequence)
                .arg(t.code)
                .arg(h.guid ? u'\'' + QString::fromLatin1(h.guid) + u'\'' : QStringLiteral("NULL")));
  }

  // "company:sequence" of the worklist rows the session of `user` reads through the server.
  QStringList Worklist(const QString& user, int company) const {
    const Result r = Fetch(*server.Login(user), "SPrvdrGnLgpav", brivel::worklist::PendingQuery(company));
    QStringList keys;
    for (const QVariantList& row : r.rows) keys << row.at(0).toString() + u':' + row.at(1).toString();
    keys.sort();
    return keys;
  }

  // The same rows by another road: each failure against the latest success of its identifier, read
  // as the tables' owner.
  QStringList Independent(const QString& companies) const {
    const QString keys =
        QStringLiteral(
            "SELECT CAST(f.COD_EMPR AS VARCHAR(6)) || ':' || CAST(f.RMT_LOGE AS VARCHAR(12)) k "
            "FROM GN_LGPAV f LEFT JOIN (SELECT ADJ_GUID, MAX(ACT_HORA) ok FROM GN_LGPAV "
            "WHERE COD_RETO = 0 GROUP BY ADJ_GUID) s ON s.ADJ_GUID = f.ADJ_GUID "
            "WHERE f.COD_EMPR IN (%1) AND f.COD_RETO <> 0 AND COALESCE(f.ADJ_GUID, '') <> '' "
            "AND (s.ok IS NULL OR s.ok <= f.ACT_HORA)")
            .arg(companies);
    const QString joined = UsingPostgres()
                               ? QStringLiteral("SELECT string_agg(k, ' ' ORDER BY k) FROM (%1) t").arg(keys)
                               : QStringLiteral("SELECT group_concat(k, ' ') FROM (%1 ORDER BY k)").arg(keys);
    QStringList list = server.db.Scalar(joined).toString().split(u' ', Qt::SkipEmptyParts);
    list.sort();
    return list;
  }

  GrpcTestServer server;
};

}  // namespace

TEST_F(WorklistTest, RowsEqualAnIndependentQueryInTheSessionsCompanies) {
  const QStringList company1 = Independent(QStringLiteral("1"));
  const QStringList both = Independent(QStringLiteral("1, 2"));
  // g-b twice, g-c once, g-d after its success, g-e twice; neither row without identifier.
  for (const char* key : {"1:103", "1:104", "1:106", "1:109", "2:112", "2:113"})
    EXPECT_TRUE(both.contains(QString::fromLatin1(key))) << key;
  for (const char* key : {"1:101", "1:105", "1:107", "1:110", "1:111"})
    EXPECT_FALSE(both.contains(QString::fromLatin1(key))) << key;

  struct Case {
    const char* user;
    int company;
    QStringList expected;
  } cases[] = {
      {"LUIS", 0, both},          // both companies granted
      {"LUIS", 1, company1},      // the company chosen on the screen
      {"ANA", 0, company1},       // company 1 only: the other never appears
      {"ANA", 2, QStringList()},  // a company not granted gives nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.user) + " " + std::to_string(c.company));
    EXPECT_EQ(Worklist(QString::fromLatin1(c.user), c.company), c.expected);
  }
}

TEST_F(WorklistTest, TheMigrationAddsTheIndexOfTheWorklist) {
  const QString sql =
      UsingPostgres()
          ? QStringLiteral("SELECT indexdef FROM pg_indexes WHERE indexname = 'gn_lgpav_pendiente'")
          : QStringLiteral(
                "SELECT sql FROM sqlite_master WHERE type = 'index' AND name = 'GN_LGPAV_PENDIENTE'");
  const QString definition = server.db.Scalar(sql).toString().toUpper().remove(u'"');
  EXPECT_TRUE(definition.contains(QStringLiteral("(ADJ_GUID, COD_RETO, ACT_HORA)")))
      << definition.toStdString();
}
