// What users may do to notes, judged on the server and by the engine (the same outcome with the
// SQL-text checks off): a note, its files and mail rows are written by the note's author only,
// a new note is the session user's, and others' generic notes stay visible and read-only.
#include <gtest/gtest.h>

#include "tests/appserver/Fetch.h"
#include "tests/appserver/GrpcTestServer.h"

using namespace brivel;
using namespace brivel::appserver::testing;

namespace {

// LUIS's generic note 2 with a file and a mail row; ANA's personal note 3 with a file; note 6
// without an author.
void SeedNotes(const TestDatabase& db) {
  // The types decide who can read these: 'G' notes 2 and 6 show up for ANA and AUDI alike, the 'U'
  // note 3 for ANA but not for AUDI. The three numbers are also the exact list the visibility test
  // expects, so a note added here changes it.
  db.Exec(
      "INSERT INTO GN_NOTAS (FOR_NOTA, RMT_NOTA, TIP_ALER, TEM_NOTA, USU_NOTA, LIT_NOTA) VALUES "
      "('KGnLgpav', 2, 'G', 'Para todos', 'LUIS', 'generica'), "
      "('KGnLgpav', 3, 'U', 'Mia', 'ANA', 'de-ana'), ('KGnLgpav', 6, 'G', 'Sin autor', NULL, 'huerfana')");
  // One file for each of notes 2 and 3, so row 0 of a query by RMT_NOTA is the file a case means.
  db.Exec(
      "INSERT INTO GN_NFILE (FOR_NOTA, RMT_NOTA, RUT_FILE, DES_FILE) VALUES "
      "('KGnLgpav', 2, '/luis.pdf', 'de luis'), ('KGnLgpav', 3, '/ana.pdf', 'de ana')");
  db.Exec("INSERT INTO GN_CONOT (FOR_NOTA, RMT_NOTA, COD_EMPR, COD_EMPL) VALUES ('KGnLgpav', 2, 1, 100)");
}

// Every row of the three note tables as text, in key order.
QString Snapshot(const TestDatabase& db) {
  // The letters N, F and C tell the tables apart, so an expected text cannot match a row of
  // another one. Note 3 reads "NKGnLgpav/3/ANA/U/de-ana". COALESCE is needed because NULL in a
  // concatenation makes the whole text NULL, and the aggregates leave NULLs out: note 6, which has
  // no author, would vanish from the snapshot.
  const char* const rows[] = {
      "SELECT 'N' || TRIM(FOR_NOTA) || '/' || RMT_NOTA || '/' || COALESCE(TRIM(USU_NOTA), '') || '/' || "
      "COALESCE(TRIM(TIP_ALER), '') || '/' || COALESCE(LIT_NOTA, '') AS R FROM GN_NOTAS",
      "SELECT 'F' || TRIM(FOR_NOTA) || '/' || RMT_NOTA || '/' || RUT_FILE || '/' || COALESCE(DES_FILE, '') "
      "AS R FROM GN_NFILE",
      "SELECT 'C' || TRIM(FOR_NOTA) || '/' || RMT_NOTA || '/' || COD_EMPR || '/' || "
      "CAST(CAST(COD_EMPL AS INTEGER) AS VARCHAR(20)) AS R FROM GN_CONOT",
  };
  QStringList all;
  for (const char* sql : rows) {
    // Sorting by the row text gives equal contents equal strings, which the comparison of two
    // snapshots rests on. PostgreSQL sorts inside the aggregate; for SQLite the rows are sorted in
    // the subquery.
    const QString agg = UsingPostgres() ? QStringLiteral("SELECT string_agg(R, ';' ORDER BY R) FROM (%1) X")
                                        : QStringLiteral("SELECT group_concat(R, ';') FROM (%1 ORDER BY R)");
    all << db.Scalar(agg.arg(QLatin1String(sql))).toString();
  }
  return all.join(QStringLiteral(" | "));
}

using Values = std::vector<std::pair<const char*, QVariant>>;
// The first three travel as a delta through ApplyUpdates; Group goes through EjecutarSQL and needs
// neither a provider nor values.
enum class Kind { Modify, Delete, Insert, Group };

// One change by `user`: a delta of one record through `provider` on the first row `sql` reads
// (Group: `sql` is an EjecutarSQL statement).
struct Case {
  const char* name;
  const char* user;
  Kind kind;
  // Null for Group, which returns from Send before the provider is read.
  const char* provider;
  const char* sql;
  // The changed columns for Modify, the columns of the new row for Insert; empty for Delete and
  // Group.
  Values values;
  // Start of the message (empty: the engine may as well leave every row out, silently);
  // nullptr: the change is applied.
  const char* refused;
  const char* after;           // with `refused` null: a row the snapshot shows afterwards
  const char* gone = nullptr;  // and a text it no longer shows
};

// The refusal of the change; empty when it was applied.
QString Send(wire::IAppServer& c, const Case& k) {
  // A result of 1 means refused, with the message in the third argument, which the call fills in.
  // The condition runs the call before args is read, so the text is the one it left there.
  if (k.kind == Kind::Group) {
    QVariantList args{QVariantList{QString::fromLatin1(k.sql)}, QVariant(), QString()};
    return Call(c, "EjecutarSQL", args).toInt() == 1 ? args.value(2).toString() : QString();
  }
  const QString sql = QString::fromLatin1(k.sql);
  // The row is read in the user's own session, so Modify and Delete need a target the user can
  // see: AUDI can be tried on note 2, but not on ANA's personal note 3.
  const Result r = Fetch(c, k.provider, sql);
  const wire::DeltaRecord record = k.kind == Kind::Modify   ? Modify(r, 0, k.values)
                                   : k.kind == Kind::Delete ? Delete(r, 0)
                                                            : Insert(r, k.values);
  const wire::ApplyReply reply = c.ApplyUpdates(MakeApply(r, k.provider, sql, {record}));
  return reply.errors_size() > 0 ? QString::fromStdString(reply.errors(0).message()) : QString();
}

// The number alone picks one note, because the seeded notes all share FOR_NOTA 'KGnLgpav'.
const char* const kLuisNote = "SELECT * FROM GN_NOTAS WHERE RMT_NOTA = 2";
const char* const kAnaNote = "SELECT * FROM GN_NOTAS WHERE RMT_NOTA = 3";
const char* const kLuisFiles = "SELECT * FROM GN_NFILE WHERE RMT_NOTA = 2";
const char* const kAnaFiles = "SELECT * FROM GN_NFILE WHERE RMT_NOTA = 3";
const char* const kLuisMail = "SELECT * FROM GN_CONOT WHERE RMT_NOTA = 2";
// The next two texts tell the levels apart: kNotLuis refuses a change to the note itself,
// kNotLuisRow one to a file or mail row that hangs from it.
const char* const kNotLuis = "La nota es de LUIS; solo su autor puede modificarla";
const char* const kNotLuisRow = "La nota de este registro es de LUIS";
const char* const kAuthorAna = "El autor de la nota debe ser el usuario de la sesión (ANA)";

// Both the old and the new state count. Setting USU_NOTA of note 2 to ANA fails on its present
// author, LUIS; giving note 3 to LUIS fails on the new one. Likewise a file of note 2 cannot be
// moved to note 3, though ANA owns the target. The new note 5 is sent with author "ana" and
// accepted for the session of ANA, so letter case does not matter there, and the name is stored as
// sent.
const Case kCases[] = {
    {"another user's generic note rewritten",
     "ANA",
     Kind::Modify,
     "DtsPGnNotas",
     kLuisNote,
     {{"LIT_NOTA", "reescrita"}},
     kNotLuis,
     nullptr},
    {"another user's generic note deleted",
     "ANA",
     Kind::Delete,
     "DtsPGnNotas",
     kLuisNote,
     {},
     kNotLuis,
     nullptr},
    {"another user's note taken over",
     "ANA",
     Kind::Modify,
     "DtsPGnNotas",
     kLuisNote,
     {{"USU_NOTA", "ANA"}},
     kNotLuis,
     nullptr},
    {"an auditor rewrites a generic note",
     "AUDI",
     Kind::Modify,
     "DtsPTemporal",
     kLuisNote,
     {{"LIT_NOTA", "auditada"}},
     kNotLuis,
     nullptr},
    {"a note without an author rewritten",
     "ANA",
     Kind::Modify,
     "DtsPGnNotas",
     "SELECT * FROM GN_NOTAS WHERE RMT_NOTA = 6",
     {{"LIT_NOTA", "adoptada"}},
     "La nota no tiene autor; nadie puede modificarla",
     nullptr},
    {"a note in another user's name",
     "ANA",
     Kind::Insert,
     "DtsPGnNotas",
     kLuisNote,
     {{"FOR_NOTA", "KGnLgpav"}, {"RMT_NOTA", 4}, {"TEM_NOTA", "Falsa"}, {"USU_NOTA", "LUIS"}},
     kAuthorAna,
     nullptr},
    {"own note given away",
     "ANA",
     Kind::Modify,
     "DtsPGnNotas",
     kAnaNote,
     {{"USU_NOTA", "LUIS"}},
     kAuthorAna,
     nullptr},
    {"a file added to another user's note",
     "ANA",
     Kind::Insert,
     "DtsPGnNfile",
     kLuisFiles,
     {{"FOR_NOTA", "KGnLgpav"}, {"RMT_NOTA", 2}, {"RUT_FILE", "/intruso"}},
     "Solo el autor de una nota puede agregarle archivos y correos",
     nullptr},
    {"another user's note's file deleted",
     "ANA",
     Kind::Delete,
     "DtsPGnNfile",
     kLuisFiles,
     {},
     kNotLuisRow,
     nullptr},
    {"another user's note's file moved to an own note",
     "ANA",
     Kind::Modify,
     "DtsPGnNfile",
     kLuisFiles,
     {{"RMT_NOTA", 3}},
     kNotLuisRow,
     nullptr},
    {"another user's mail row changed",
     "ANA",
     Kind::Modify,
     "DtsPGnConot",
     kLuisMail,
     {{"COD_EMPL", 200}},
     kNotLuisRow,
     nullptr},
    {"a group statement on another user's note",
     "ANA",
     Kind::Group,
     nullptr,
     "UPDATE GN_NOTAS SET LIT_NOTA = 'grupo' WHERE RMT_NOTA = 2",
     {},
     "",
     nullptr},
    {"own note rewritten",
     "ANA",
     Kind::Modify,
     "DtsPGnNotas",
     kAnaNote,
     {{"LIT_NOTA", "cambiada"}},
     nullptr,
     "NKGnLgpav/3/ANA/U/cambiada"},
    {"own new note",
     "ANA",
     Kind::Insert,
     "DtsPGnNotas",
     kAnaNote,
     {{"FOR_NOTA", "KGnLgpav"},
      {"RMT_NOTA", 5},
      {"TIP_ALER", "G"},
      {"TEM_NOTA", "Nueva"},
      {"USU_NOTA", "ana"},
      {"LIT_NOTA", "nueva"}},
     nullptr,
     "NKGnLgpav/5/ana/G/nueva"},
    {"own note's file renamed",
     "ANA",
     Kind::Modify,
     "DtsPGnNfile",
     kAnaFiles,
     {{"DES_FILE", "renombrado"}},
     nullptr,
     "FKGnLgpav/3//ana.pdf/renombrado"},
    {"own note's file deleted",
     "ANA",
     Kind::Delete,
     "DtsPGnNfile",
     kAnaFiles,
     {},
     nullptr,
     "NKGnLgpav/3/ANA"},
};

}  // namespace

// The parameter is the value given to sqlTextChecks.
class NotesRules : public ::testing::TestWithParam<bool> {};

TEST_P(NotesRules, OnlyTheAuthorWritesANoteItsFilesAndMailRows) {
  const bool textChecks = GetParam();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // A new server and database for each case: the seed's keys can be inserted again, and no case
    // sees what an earlier one changed.
    GrpcTestServer server([&](appserver::ServerSettings& s) { s.sqlTextChecks = textChecks; });
    SeedNotes(server.db);
    const QString before = Snapshot(server.db);
    auto client = server.Login(QString::fromLatin1(c.user));
    const QString message = Send(*client, c);
    const QString after = Snapshot(server.db);
    // A null pointer means the change must be applied; an empty string means it must have no
    // effect, whatever the message says.
    if (c.refused) {
      if (*c.refused) {
        EXPECT_TRUE(message.startsWith(QString::fromUtf8(c.refused))) << message.toStdString();
      }
      // The message alone does not prove that nothing was written, so the three tables must read
      // as before.
      EXPECT_EQ(after.toStdString(), before.toStdString());
    } else {
      EXPECT_TRUE(message.isEmpty()) << message.toStdString();
      // A substring is enough, so a case may give just the start of a row, such as
      // "NKGnLgpav/3/ANA".
      EXPECT_TRUE(after.contains(QLatin1String(c.after))) << after.toStdString();
      if (c.gone) {
        EXPECT_FALSE(after.contains(QLatin1String(c.gone))) << after.toStdString();
      }
    }
  }
}

// Generic notes of others stay visible to every user; personal ones only to their author.
TEST_P(NotesRules, OthersGenericNotesStayVisible) {
  GrpcTestServer server([&](appserver::ServerSettings& s) { s.sqlTextChecks = GetParam(); });
  SeedNotes(server.db);
  for (const char* user : {"ANA", "AUDI"}) {
    SCOPED_TRACE(user);
    auto client = server.Login(QString::fromLatin1(user));
    const Result notes = Fetch(*client, "DtsPGnNotas", "SELECT RMT_NOTA FROM GN_NOTAS ORDER BY RMT_NOTA");
    std::vector<int> numbers;
    for (const QVariantList& row : notes.rows) numbers.push_back(row[0].toInt());
    // ANA also sees her personal note 3. Note 6 is listed for both users: lacking an author bars
    // changes, not reading.
    const std::vector<int> expected =
        QLatin1String(user) == QLatin1String("ANA") ? std::vector<int>{2, 3, 6} : std::vector<int>{2, 6};
    EXPECT_EQ(numbers, expected);
    // The file of LUIS's note 2 can be read along with the note, although neither user may change
    // it.
    EXPECT_EQ(Fetch(*client, "DtsPGnNfile", QString::fromLatin1(kLuisFiles)).rows.size(), 1u);
  }
}

// Runs both tests with the checks off and on; the suffix Off or On in the test name tells which
// run failed.
INSTANTIATE_TEST_SUITE_P(TextChecks, NotesRules, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "On" : "Off"; });
