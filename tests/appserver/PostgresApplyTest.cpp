// Apply on PostgreSQL in pipeline batches: records that fail or conflict in the middle of a
// batch, at its edges and at the end are undone alone, and an error limit keeps nothing.
#include <gtest/gtest.h>

#include <set>

#include "appserver/core/LocalAppServer.h"
#include "tests/appserver/Fetch.h"
#include "tests/appserver/TestDatabase.h"

using namespace brivel;
using namespace brivel::appserver;
using namespace brivel::appserver::testing;

namespace {

constexpr int kNodes = 600;  // more than two batches
const QString kNodesSql = QStringLiteral("SELECT * FROM GN_ARBOL WHERE COD_ARBO = 1 ORDER BY IDE_ARBO");

// Nodes whose new name is longer than NOM_ARBO's 90 characters: in the middle of a batch, at the
// last record of the first batch, the first of the second and the very last.
const std::set<int> kTooLong = {100, 256, 257, kNodes};
const int kStale = 300;  // changed by another user after the client read it

struct LimitCase {
  const char* what;
  int maxErrors;
  bool keeps;  // the records that did not fail are kept
};

}  // namespace

class PostgresApply : public ::testing::TestWithParam<bool> {};

TEST_P(PostgresApply, FailedAndStaleRecordsAreUndoneAloneAndAnErrorLimitKeepsNothing) {
  if (!UsingPostgres()) GTEST_SKIP() << "PostgreSQL only";
  const LimitCase cases[] = {{"sin límite", -1, true}, {"límite de errores superado", 4, false}};
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(c.what);
    TestDatabase db(true, [&](ServerSettings& s) { s.sqlTextChecks = GetParam(); });
    db.Exec(QStringLiteral("INSERT INTO GN_ARBOL (COD_EMPR, COD_ARBO, IDE_ARBO, NOM_ARBO, CAN_NIVE) "
                           "SELECT 1, 1, n, 'Nodo ' || n, 3 FROM generate_series(1, %1) n")
                .arg(kNodes));
    auto server = db.Login("LUIS");
    const Result read = Fetch(*server, "DtsPTemporal", kNodesSql);
    ASSERT_EQ(read.rows.size(), static_cast<size_t>(kNodes));
    db.Exec(
        QStringLiteral("UPDATE GN_ARBOL SET NOM_ARBO = 'Cambiado por otro' WHERE IDE_ARBO = %1").arg(kStale));
    std::vector<wire::DeltaRecord> records;
    for (int node = 1; node <= kNodes; ++node) {
      const QString name =
          kTooLong.count(node) ? QString(120, u'ñ') : QStringLiteral("Renombrado %1").arg(node);
      records.push_back(Modify(read, node - 1, {{"NOM_ARBO", name}}, node));
    }
    const wire::ApplyReply reply =
        server->ApplyUpdates(MakeApply(read, "DtsPTemporal", kNodesSql, records, c.maxErrors));

    std::vector<int64_t> failed;
    for (const wire::ApplyError& e : reply.errors()) {
      failed.push_back(e.record_id());
      if (e.record_id() == kStale) {
        EXPECT_EQ(e.error_code(), 1) << e.message();
        EXPECT_TRUE(e.has_current());
      } else {
        EXPECT_EQ(e.error_code(), 3) << e.message();
        EXPECT_TRUE(QString::fromStdString(e.message()).startsWith("No se pudo aplicar el cambio"))
            << e.message();
      }
    }
    EXPECT_EQ(failed, (std::vector<int64_t>{100, 256, 257, kStale, kNodes}));
    const int renamed = db.Scalar("SELECT count(*) FROM GN_ARBOL WHERE NOM_ARBO LIKE 'Renombrado %'").toInt();
    EXPECT_EQ(renamed, c.keeps ? kNodes - 5 : 0);
    EXPECT_EQ(
        db.Scalar(QStringLiteral("SELECT NOM_ARBO FROM GN_ARBOL WHERE IDE_ARBO = %1").arg(kStale)).toString(),
        "Cambiado por otro");
    EXPECT_EQ(db.Scalar("SELECT count(*) FROM GN_ARBOL WHERE NOM_ARBO LIKE 'ñ%'").toInt(), 0);
    // The session's connection is left ready for the next call.
    EXPECT_EQ(Fetch(*server, "DtsPTemporal", kNodesSql).rows.size(), static_cast<size_t>(kNodes));
  }
}

INSTANTIATE_TEST_SUITE_P(TextChecks, PostgresApply, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "on" : "off"; });
