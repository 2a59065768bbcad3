// The cause normaliser, its LIKE pattern, the summary builder, the SQL literal of the cause filter
// and the preview cache's limits.
#include <gtest/gtest.h>

#include "module/CauseCriteria.h"
#include "module/DocumentPreviewCache.h"
#include "module/FailureCause.h"
#include "module/FailureSummary.h"
#include "platform/db/TClientDataSet.h"

using namespace brivel::failures;

// Each row is checked twice. NormalizeCause must give the expected cause, and the LIKE pattern
// built from that cause must then match the trimmed message, so a filter made for a group finds
// the rows that formed it. The first two rows differ in number and address yet give one cause,
// which is what puts them in the same group.
TEST(FailureCause, MasksTheVaryingParts) {
  const struct {
    const char* message;
    const char* cause;
  } cases[] = {
      {"Timeout after 30 s on 10.1.2.3", "Timeout after <n> s on <n>"},
      {"Timeout after 31 s on 10.1.2.4", "Timeout after <n> s on <n>"},
      {"  Error 500 al guardar  ", "Error <n> al guardar"},
      {"Monto 1.234,50 rechazado a las 10:22:33", "Monto <n> rechazado a las <n>"},
      {"Archivo {3F2504E0-4F89-11D3-9A0C-0305E82C3301} duplicado", "Archivo {<guid>} duplicado"},
      {"id 3f2504e0-4f89-11d3-9a0c-0305e82c3301.", "id <guid>."},
      {"Vence el 2026-01-31 y el 31/01/2026", "Vence el <fecha> y el <fecha>"},
      {"No se pudo escribir /pavik/almacen/2026/000123.pdf.", "No se pudo escribir <ruta>."},
      {"Falta C:\\Datos\\x.pdf y \\\\srv\\c", "Falta <ruta> y <ruta>"},
      {"Sin respuesta de https://pavik.local:8443/api?x=1", "Sin respuesta de <ruta>"},
      {"El expediente 'EXP-1-1234' no existe", "El expediente '…' no existe"},
      {"Usuario \"ana\" y «Juan»", "Usuario \"…\" y «…»"},
      {"d'Arc y 'abierta", "d'Arc y 'abierta"},  // an apostrophe and a quote left open
      {"Versión v2 en lote7", "Versión v<n> en lote<n>"},
      {"Documento radicado correctamente", "Documento radicado correctamente"},
      {"", ""},
  };
  for (const auto& c : cases) {
    const QString message = QString::fromUtf8(c.message);
    EXPECT_EQ(NormalizeCause(message), QString::fromUtf8(c.cause)) << c.message;
    // The cause's pattern finds the message again (without the blanks at its ends, which the
    // summary lists by name; see the builder's test).
    EXPECT_TRUE(LikeMatches(CausePattern(NormalizeCause(message)), message.trimmed())) << c.message;
  }
}

// In the second pattern each quote becomes _, which stands for exactly one character, and the …
// between them becomes %. The third shows two adjacent placeholders merging into a single % and a
// backslash also becoming _.
TEST(FailureCause, PatternAndLike) {
  EXPECT_EQ(CausePattern(u"Timeout after <n> s on <n>"), QStringLiteral("Timeout after % s on %"));
  EXPECT_EQ(CausePattern(u"El expediente '…' no existe"), QStringLiteral("El expediente _%_ no existe"));
  EXPECT_EQ(CausePattern(u"<n><n> en \\x"), QStringLiteral("% en _x"));
  // The rows fix the matcher's rules: % also matches nothing, _ needs exactly one character,
  // letter case counts, and the pattern must cover the whole text, so "a%c" fails on "abcd"
  // because of the trailing d.
  const struct {
    const char* pattern;
    const char* text;
    bool matches;
  } cases[] = {{"a%c", "abbbc", true}, {"a%c", "abcd", false}, {"a_c", "abc", true},   {"a_c", "ac", false},
               {"%", "", true},        {"a%", "A", false},     {"%b%b", "abab", true}, {"%x%", "abc", false}};
  for (const auto& c : cases)
    EXPECT_EQ(LikeMatches(QString::fromUtf8(c.pattern), QString::fromUtf8(c.text)), c.matches)
        << c.pattern << " ~ " << c.text;
}

TEST(FailureSummary, GroupsCountsAndSorts) {
  FailureSummaryBuilder builder;
  const std::int64_t day = 86400000;
  const std::int64_t jan = 20454 * day;  // 2026-01-01
  // Code 0 marks a success: the row counts in rows but in neither failures nor causes, hence 6 and
  // 5 below.
  builder.Add(0, u"Documento radicado", jan, 1);
  builder.Add(504, u"Timeout after 30 s on 10.1.2.3", jan + 5 * day, 1);
  builder.Add(504, u"Timeout after 31 s on 10.1.2.4", jan + 40 * day, 2);
  // Added last of the three timeouts but earliest in time and with the lowest code, so firstMs,
  // lastMs and the order of the codes cannot simply follow the order of the Add calls.
  builder.Add(500, u"Timeout after 2 s on 10.0.0.1", jan + 2 * day, 1);
  builder.Add(401, u"Credenciales rechazadas", 0, 2);
  // The trailing blank is trimmed from the cause, so this row joins the group of the row before.
  // The pattern has no blank at its end and misses the raw message, which therefore goes into
  // unmatched.
  builder.Add(401, u"Credenciales rechazadas ", 0, 2);
  const FailureSummary s = builder.Finish();
  EXPECT_EQ(s.rows, 6);
  EXPECT_EQ(s.failures, 5);
  ASSERT_EQ(s.causes.size(), 2u);
  const CauseStats& timeout = s.causes[0];
  EXPECT_EQ(timeout.cause, QStringLiteral("Timeout after <n> s on <n>"));
  EXPECT_EQ(timeout.count, 3);
  // The share is taken over the failures, not over all rows: 3 of 5 is 0.6.
  EXPECT_DOUBLE_EQ(timeout.share, 0.6);
  EXPECT_EQ(timeout.codes, (QList<int>{500, 504}));
  EXPECT_EQ(timeout.companies, (QList<int>{1, 2}));
  EXPECT_EQ(timeout.firstMs, jan + 2 * day);
  EXPECT_EQ(timeout.lastMs, jan + 40 * day);
  // Days 2 and 5 after 1 January fall in 202601, day 40 is 10 February and falls in 202602. The
  // keys are year * 100 + month.
  EXPECT_EQ(timeout.perMonth, (QMap<int, int>{{202601, 2}, {202602, 1}}));
  EXPECT_TRUE(timeout.unmatched.isEmpty());
  // A row without a time leaves first and last empty and counts in no month; the message its
  // pattern misses is kept by name for the filter.
  EXPECT_EQ(s.causes[1].firstMs, 0);
  EXPECT_EQ(s.causes[1].unmatched, QSet<QString>{QStringLiteral("Credenciales rechazadas ")});
  // The successful row is also dated in January, so 2 instead of 3 shows that the monthly totals
  // leave successes out.
  EXPECT_EQ(s.perMonth.value(202601), 2);
}

TEST(CauseCriteria, LiteralsSurviveTheStatementGuard) {
  EXPECT_EQ(SqlLiteral(QStringLiteral("it's")), QStringLiteral("'it''s'"));
  // A message naming a statement word is still one literal, but no longer holds the word.
  const QString literal = SqlLiteral(QStringLiteral("Could not create or DROP"));
  // Each statement word is cut after its first letter, whatever its case, and the pieces are
  // joined with ||. The database still sees the same text while no single piece holds the whole
  // word.
  EXPECT_EQ(literal, QStringLiteral("'Could not c' || 'reate or D' || 'ROP'"));
  CauseStats stats;
  stats.pattern = QStringLiteral("Timeout after % s on %");
  stats.unmatched = {QStringLiteral("Timeout after  5 s")};
  // The expression takes what the pattern matches, adds the unmatched messages by name and then
  // removes the messages of the third argument. The removed one here does fit the pattern, and the
  // outer parentheses make the AND NOT IN apply to both halves of the OR.
  EXPECT_EQ(
      CauseExpression(QStringLiteral("MEN_RETO"), stats, {QStringLiteral("Timeout after 1 s on x y")}),
      QStringLiteral("EXPR(((MEN_RETO like 'Timeout after % s on %') OR MEN_RETO IN ('Timeout after  5 s')) "
                     "AND MEN_RETO NOT IN ('Timeout after 1 s on x y'))"));
}

TEST(DocumentPreviewCache, KeepsTheLastDocumentsWithinItsLimits) {
  auto key = [](int n) { return brivel::docservice::DocumentKey{QString(), double(n), "E", "I"}; };
  // At most 3 documents and 100 bytes; whichever limit is exceeded first pushes out the least
  // recently used entries.
  DocumentPreviewCache cache(3, 100);
  for (int n = 1; n <= 4; ++n) cache.Put(key(n), QByteArray(10, 'x'));
  EXPECT_EQ(cache.Count(), 3);
  EXPECT_FALSE(cache.Find(key(1)));  // the oldest left
  ASSERT_TRUE(cache.Find(key(2)));   // and 2 is now the most recent
  // The cache holds 3, 4 and 2, from oldest to newest use, with 30 bytes. Adding 85 makes 115, so
  // 3 and then 4 leave, and 10 + 85 = 95 remain.
  cache.Put(key(5), QByteArray(85, 'y'));
  EXPECT_EQ(cache.Bytes(), 95);
  EXPECT_TRUE(cache.Find(key(2)));
  EXPECT_TRUE(cache.Find(key(5)));
  EXPECT_FALSE(cache.Find(key(3)));
  cache.Put(key(6), QByteArray(101, 'z'));  // larger than the whole budget: not kept
  EXPECT_FALSE(cache.Find(key(6)));
  EXPECT_LE(cache.Bytes(), 100);
}

TEST(FailureSummary, ReadsADataSetWithoutMovingItOrFiringItsScrollHandlers) {
  TClientDataSet ds;
  ds.FieldDefs() = {{QStringLiteral("ACT_HORA"), TFieldType::ftDateTime},
                    {QStringLiteral("COD_EMPR"), TFieldType::ftSmallint},
                    {QStringLiteral("COD_RETO"), TFieldType::ftInteger},
                    {QStringLiteral("MEN_RETO"), TFieldType::ftMemo},
                    {QStringLiteral("FEC_TRAN"), TFieldType::ftDateTime}};
  ds.CreateDataSet();
  const struct {
    int code;
    const char* message;
    bool transactionTime;
  } rows[] = {{504, "Timeout after 30 s on 10.1.2.3", true},
              {0, "Documento radicado", true},
              {504, "Timeout after 9 s on 10.1.2.4", false}};
  const QDateTime audit(QDate(2026, 3, 1), QTime(8, 0));
  for (const auto& r : rows) {
    ds.Append();
    ds.FieldByName(QStringLiteral("ACT_HORA"))->SetValue(audit);
    ds.FieldByName(QStringLiteral("COD_EMPR"))->SetValue(2);
    ds.FieldByName(QStringLiteral("COD_RETO"))->SetValue(r.code);
    ds.FieldByName(QStringLiteral("MEN_RETO"))->SetValue(QString::fromUtf8(r.message));
    if (r.transactionTime)
      ds.FieldByName(QStringLiteral("FEC_TRAN"))->SetValue(QDateTime(QDate(2026, 1, 15), QTime(10, 0)));
    ds.Post();
  }
  ds.MergeChangeLog();
  // The middle record is chosen so that a summary that ends on the first or last row is noticed.
  // The handler is attached only afterwards, so this move is not counted.
  ds.SetRecNo(2);
  int scrolls = 0;
  ds.AfterScroll = [&scrolls](TDataSet&) { ++scrolls; };
  const FailureSummary s = SummarizeDataSet(ds);
  EXPECT_EQ(scrolls, 0);
  EXPECT_EQ(ds.RecNo(), 2);
  // Checks that the handler is still attached after the summary; the Next call at the end shows
  // that it also still fires.
  ASSERT_TRUE(ds.AfterScroll);
  EXPECT_EQ(s.rows, 3);
  ASSERT_EQ(s.causes.size(), 1u);
  EXPECT_EQ(s.causes[0].count, 2);
  EXPECT_EQ(s.causes[0].companies, QList<int>{2});
  // FEC_TRAN first, ACT_HORA where it is empty.
  EXPECT_EQ(s.perMonth, (QMap<int, int>{{202601, 1}, {202603, 1}}));
  ds.Next();
  EXPECT_EQ(scrolls, 1);
}
