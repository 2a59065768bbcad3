// The master form's filters against the provider core: saved queries applied from the filter
// button, the audit-date filter and the host's start-up criteria.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>

#include "platform/ScriptedDesktopServices.h"
#include "qbe/KDBQBE.h"
#include "qbe/MasterFormFilters.h"
#include "rtl/DateTimeFormat.h"
#include "rtl/Exceptions.h"
#include "rtl/FormatSettings.h"
#include "rtl/IniFile.h"
#include "tests/qbe/QbeServer.h"

namespace {

using namespace brivel::qbe;

// Drives the saved queries, the audit dates and the start-up criteria against real rows. Form()
// must run before Save(), Keys() or a click, because it creates the dataset, the button and the
// filters they use. RMT_LOGE identifies the rows: 1 to 4 belong to company 1 and 5 to company 2.
class Filters : public ::testing::Test {
 protected:
  void SetUp() override {
    // The short date format belongs to the whole process, so it is kept here and put back in
    // TearDown. The date edits below are typed as dd/mm/yyyy.
    savedFormat = rtl::ProcessFormatSettings().ShortDateFormat;
    rtl::ProcessFormatSettings().ShortDateFormat = QStringLiteral("dd/mm/yyyy");
    form.setObjectName(QStringLiteral("FrmFiltros"));
  }
  void TearDown() override { rtl::ProcessFormatSettings().ShortDateFormat = savedFormat; }

  // The form after a company change: the QBE base SQL with the company and the always-false criterion.
  SClientDataSet& Form(const QString& sql, const QString& codigo, int tag = 0) {
    company = codigo;
    ds = server.DatasetWithFields(sql);
    qbe = std::make_unique<TKSDBQbe>(&form);
    qbe->SetDataset(ds.get());
    qbe->SetTag(tag);
    qbe->SetCodEmpr(codigo);
    qbe->Inicializar(false);
    // The always-false criterion must fit what the base already has. With a company such as "1",
    // or a tag other than 0 (used here with SQL that has its own WHERE), a WHERE exists and AND
    // continues it. With company "0" and tag 0 there is none, so this opens it.
    qbe->Kquery(tag != 0 || (codigo != QLatin1String("0") && !codigo.isEmpty())
                    ? QStringLiteral(" AND 1=0")
                    : QStringLiteral(" WHERE 1=0"));
    // Read after Kquery, so the base carries the company condition and 1=0. The filters have to
    // take both out again, or no saved query would ever find a row.
    base = ds->CommandText();
    MasterFormPieces p;
    p.form = &form;
    p.dataSet = ds.get();
    p.filterPanel = &filterPanel;
    p.mainPanel = &mainPanel;
    // The audit-date click moves this panel into mainPanel and the filter moves it back, so its
    // parent shows which state the form is in.
    p.datePanel = datePanel = new QWidget(&filterPanel);
    p.filterButton = &filterButton;
    // The company and the base are handed over as functions reading the fixture's members, so the
    // filters see the value at the time of the call.
    p.company = [this] { return company; };
    p.baseSql = [this] { return base; };
    // CrearControles has to follow at once: the date edits and the filter button used by the tests
    // are made there.
    filters = std::make_unique<MasterFormFilters>(p);
    filters->CrearControles();
    return *ds;
  }

  // Writes a query in the layout the filters read: criteria as keys of section SQL, ordering
  // entries in section ORDER under 0, 1, 2 and so on. The path comes from filters, which must
  // exist by now.
  void Save(const QString& name, const KeyValues& sql, const QStringList& order = {}) {
    rtl::IniFile ini(SavedQueryFile(filters->CarpetaConsultas(), name));
    for (const auto& [k, v] : sql) ini.WriteString(QStringLiteral("SQL"), k, v);
    for (int i = 0; i < order.size(); ++i)
      ini.WriteString(QStringLiteral("ORDER"), QString::number(i), order[i]);
  }

  // Walks the dataset in its own order, so comparing the result checks the ordering as well as the
  // selection. The cursor is left at the end.
  QStringList Keys() {
    QStringList keys;
    for (ds->First(); !ds->Eof(); ds->Next()) keys << ds->FieldByName(QStringLiteral("RMT_LOGE"))->AsString();
    return keys;
  }

  brivel::ScopedDesktopServices<brivel::ScriptedDesktopServices> desktop;
  brivel::testing::QbeServer server;
  QWidget form, filterPanel, mainPanel;
  QWidget* datePanel = nullptr;
  QToolButton filterButton;
  // Members are destroyed from the last to the first: the filters go before the button and the
  // dataset they point to, and all three before the widgets and the server.
  std::unique_ptr<SClientDataSet> ds;
  std::unique_ptr<TKSDBQbe> qbe;
  std::unique_ptr<MasterFormFilters> filters;
  QString company, base, savedFormat;
};

// The keys can be traced by hand. Rows 2 and 3 of company 1 have COD_RETO above 200, so adding
// RMT_LOGE >2 leaves row 3. For all companies COD_RETO 200 gives 1, 4 and 5.
TEST_F(Filters, SavedQueriesApplyOnTheBaseSql) {
  const struct {
    const char* name;
    QString sql;
    // Not 0 when the SQL brings its own WHERE, so that Form() adds 1=0 with AND.
    int tag;
    const char* company;
    KeyValues criteria;
    QStringList order;
    QStringList keys;
  } cases[] = {
      {"a quote inside a stored value",
       QStringLiteral("SELECT * FROM GN_LGPAV"),
       0,
       "1",
       {{"COD_USUA", "O'NEIL"}},
       {},
       {"3"}},
      {"pattern, comparison and ordering",
       QStringLiteral("SELECT * FROM GN_LGPAV"),
       0,
       "1",
       {{"COD_USUA", "AN%"}, {"COD_RETO", ">100"}, {"FEC_TRAN", "dd/mm/yyyy"}},
       {"RMT_LOGE - DESC"},
       {"4", "1"}},
      {"aliased table",
       QStringLiteral("SELECT L.* FROM GN_LGPAV L"),
       0,
       "2",
       {{"L.COD_RETO", "200"}},
       {},
       {"5"}},
      {"a condition before the company survives",
       QStringLiteral("SELECT * FROM GN_LGPAV WHERE COD_RETO > 200"),
       1,
       "1",
       {{"RMT_LOGE", ">2"}},
       {},
       {"3"}},
      {"nothing usable keeps the company",
       QStringLiteral("SELECT * FROM GN_LGPAV WHERE COD_RETO > 200"),
       1,
       "1",
       {{"FEC_TRAN", "yyyy/mm/dd"}},
       {"RMT_LOGE - ASC"},
       {"2", "3"}},
      {"all companies",
       QStringLiteral("SELECT * FROM GN_LGPAV"),
       0,
       "0",
       {{"COD_RETO", "200"}},
       {"RMT_LOGE - ASC"},
       {"1", "4", "5"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Form(c.sql, QString::fromLatin1(c.company), c.tag);
    Save(QStringLiteral("Mi consulta"), c.criteria, c.order);
    QMenu menu;
    // The button's click prepares the menu and the popup handler fills it from the saved files.
    // One file was saved, so one entry is expected.
    filters->TBtnFiltroClick(menu);
    filters->PpFiltroPopup(menu);
    ASSERT_EQ(menu.actions().size(), 1);
    // The ampersand is Qt's mark for a shortcut letter and no part of the query's name: the
    // handler must still find the file "Mi consulta".
    menu.actions().first()->setText(QStringLiteral("&Mi consulta"));
    menu.actions().first()->trigger();
    EXPECT_TRUE(desktop->Messages().empty()) << desktop->MessageTexts().join(u'|').toStdString();
    // ASSERT rather than EXPECT: walking a closed dataset in Keys() would hide the real reason,
    // the SQL printed here.
    ASSERT_TRUE(ds->Active()) << ds->CommandText().toStdString();
    EXPECT_EQ(Keys(), c.keys) << ds->CommandText().toStdString();
    // The next case saves under the same name. Criteria left in the file from this one would be
    // added to its own.
    QFile::remove(SavedQueryFile(filters->CarpetaConsultas(), QStringLiteral("Mi consulta")));
  }
}

TEST_F(Filters, SavedQueryNamingAnUnknownColumnLeavesTheDatasetClosed) {
  Form(QStringLiteral("SELECT * FROM GN_LGPAV"), QStringLiteral("1"));
  Save(QStringLiteral("SQL001"), {{"NO_EXISTE", "1"}});
  // The handler is called directly, as an exception must not travel through a Qt signal. The
  // dataset has to end up closed, so that no rows of the former query are shown as the result.
  EXPECT_THROW(filters->MyPopupHandler(QStringLiteral("SQL001")), rtl::EDatabaseError);
  EXPECT_FALSE(ds->Active());
}

// The final date stands for the day up to its end. Comparing a date-time with plain 31/01/2026
// would mean midnight and lose whatever was stamped later that day.
TEST_F(Filters, AuditDatesIncludeTheWholeFinalDay) {
  const struct {
    const char* name;
    QString sql;
    const char* company;
    // In the last case row 5 stands between 1 and 2: the comparison includes the order in which
    // the dataset gives its rows.
    QStringList keys;
  } cases[] = {
      {"plain table", QStringLiteral("SELECT * FROM GN_LGPAV"), "1", {"1", "2", "3"}},
      {"aliased table", QStringLiteral("SELECT L.* FROM GN_LGPAV L"), "1", {"1", "2", "3"}},
      {"all companies", QStringLiteral("SELECT * FROM GN_LGPAV"), "0", {"1", "5", "2", "3"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Form(c.sql, QString::fromLatin1(c.company));
    // Opening the panel moves it to the main panel and presets the first date edit with today,
    // written in the session's format.
    filters->SpFiltroFechaClick();
    EXPECT_EQ(datePanel->parentWidget(), &mainPanel);
    EXPECT_EQ(filters->EdtFecIfil()->text(), rtl::DateToStr(rtl::Today()));
    filters->EdtFecIfil()->setText(QStringLiteral("01/01/2026"));
    filters->EdtFecFfil()->setText(QStringLiteral("31/01/2026"));
    int texts = 0;  // the filter sets the command text once
    // The handler in place is copied into echo before the new one replaces it, and is still
    // called, so the dataset goes on reacting to its own text changes while they are counted.
    ds->SQLLines().OnChange = [&texts, echo = ds->SQLLines().OnChange] {
      ++texts;
      if (echo) echo();
    };
    filters->SpFecFiltr()->click();
    EXPECT_TRUE(desktop->Messages().empty()) << desktop->MessageTexts().join(u'|').toStdString();
    EXPECT_EQ(Keys(), c.keys) << ds->CommandText().toStdString();
    // Setting the text in two steps, such as the head first and the condition next, would count 2.
    EXPECT_EQ(texts, 1);
    EXPECT_EQ(datePanel->parentWidget(), &filterPanel);
    // isHidden() reports the panel's own state. isVisible() would be false here in either case,
    // since the windows around it are never shown.
    EXPECT_TRUE(datePanel->isHidden());
  }
}

// Both dates are checked before the query is touched. The order of the dates and their format have
// separate messages, and 32/01/2026 counts as a format error.
TEST_F(Filters, BadAuditDatesRaiseAndTouchNothing) {
  Form(QStringLiteral("SELECT * FROM GN_LGPAV"), QStringLiteral("1"));
  // Puts a filter in force that shows rows 1 and 4. Changed text, a closed dataset or a new
  // selection would all be seen against it.
  qbe->Kquery(QStringLiteral(" AND COD_RETO = 200"));
  const QString before = ds->CommandText();
  filters->SpFiltroFechaClick();
  const struct {
    const char* from;
    const char* to;
    const char* message;
  } cases[] = {
      {"31/01/2026", "01/01/2026",
       "Fechas de Auditoria inconsistentes: La fecha inicial no puede ser mayor a la final"},
      {"32/01/2026", "01/02/2026", "Formato de Fecha no válido"},
      {"01/01/2026", "enero", "Formato de Fecha no válido"},
  };
  for (const auto& c : cases) {
    filters->EdtFecIfil()->setText(QString::fromLatin1(c.from));
    filters->EdtFecFfil()->setText(QString::fromLatin1(c.to));
    try {
      // Called directly and not by a click, so the exception reaches the catch below without
      // crossing a Qt signal.
      filters->SpFecFiltrClick();
      // Reached only if no exception came, which would mean that the bad dates were accepted.
      ADD_FAILURE() << c.from << " " << c.to;
    } catch (const rtl::Exception& error) {
      EXPECT_EQ(error.Message(), QString::fromUtf8(c.message));
    }
    EXPECT_EQ(ds->CommandText(), before);
    EXPECT_EQ(Keys(), (QStringList{"1", "4"}));
  }
  // The panel stays open after a refusal so the user can correct the dates.
  EXPECT_FALSE(datePanel->isHidden());
}

// Typing is filtered key by key, but a whole date can be judged only on leaving the field: "1"
// passes the first check and fails the second.
TEST_F(Filters, DateEditsTakeDigitsAndTheSeparatorOnly) {
  Form(QStringLiteral("SELECT * FROM GN_LGPAV"), QStringLiteral("1"));
  // Besides digits and the separator, control codes must pass, or backspace, tab and enter would
  // stop working in the edit.
  for (const QChar key :
       {QChar(u'0'), QChar(u'9'), QChar(u'/'), QChar(u'\b'), QChar(u'\t'), QChar(u'\r'), QChar(7)})
    EXPECT_TRUE(MasterFormFilters::EdtFecFiltKeyPress(key)) << int(key.unicode());
  // The minus is refused because the session's format separates with a slash.
  for (const QChar key : {QChar(u'a'), QChar(u'-'), QChar(u' '), QChar(u'.')})
    EXPECT_FALSE(MasterFormFilters::EdtFecFiltKeyPress(key)) << int(key.unicode());
  QLineEdit* edit = filters->EdtFecIfil();
  edit->clear();
  QKeyEvent letter(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
  QKeyEvent digit(QEvent::KeyPress, Qt::Key_1, Qt::NoModifier, QStringLiteral("1"));
  // sendEvent delivers at once, so the text can be read straight after. The letter is swallowed
  // before it reaches the edit and the digit goes through.
  QApplication::sendEvent(edit, &letter);
  QApplication::sendEvent(edit, &digit);
  EXPECT_EQ(edit->text(), QStringLiteral("1"));
  try {
    filters->EdtFecFiltExit(*edit);
    ADD_FAILURE() << "a bad date was accepted";
  } catch (const rtl::EConvertError& error) {
    // This text has a capital V in "Válido", unlike the message of the filter button, and the
    // comparison minds the case.
    EXPECT_EQ(error.Message(), QStringLiteral("Formato de Fecha no Válido"));
  }
  // A leap day: 2024 has a 29 February, so the check must know the calendar and not only the shape
  // dd/mm/yyyy.
  edit->setText(QStringLiteral("29/02/2024"));
  EXPECT_NO_THROW(filters->EdtFecFiltExit(*edit));
}

// AplicarCriterioInicial returns true once it has acted, either by filtering or by starting a new
// record. After that the same MasterFormFilters object declines further criteria, so every later
// part of the test makes a new one.
TEST_F(Filters, StartupCriteriaFilterOnceOrPrefillANewRecord) {
  ds = server.DatasetWithFields(QStringLiteral("SELECT * FROM GN_LGPAV"));
  qbe = std::make_unique<TKSDBQbe>(&form);
  qbe->SetDataset(ds.get());
  qbe->Inicializar(false);
  // Only the form and the dataset are given and CrearControles isn't called: start-up criteria
  // must work without panels or buttons.
  MasterFormPieces p;
  p.form = &form;
  p.dataSet = ds.get();
  // Judging needs the dataset's fields, so it happens here, before the criteria are handed over.
  auto judged = [this](const char* text) {
    StartupCriteria criteria(QString::fromLatin1(text).split(u' ', Qt::SkipEmptyParts));
    criteria.Judge(*ds);
    return criteria;
  };
  filters = std::make_unique<MasterFormFilters>(p);
  // Refused for its unknown column. This attempt doesn't use up the single turn, as the next call
  // on the same object succeeds.
  EXPECT_FALSE(filters->AplicarCriterioInicial(*qbe, judged("AND NADA = 1"), QStringLiteral("1")));
  EXPECT_TRUE(filters->AplicarCriterioInicial(*qbe, judged("AND COD_RETO = 404"), QStringLiteral("1")));
  EXPECT_EQ(ds->CommandText().trimmed(),
            QStringLiteral("SELECT * FROM GN_LGPAV WHERE COD_EMPR = 1 AND COD_RETO = 404"));
  EXPECT_EQ(Keys(), QStringList{QStringLiteral("2")});
  // A good criterion, declined only because the previous call has already acted.
  EXPECT_FALSE(filters->AplicarCriterioInicial(*qbe, judged("AND COD_RETO = 200"), QStringLiteral("1")));

  // A text with the letters AND inside its quotes, and the company among the criteria.
  server.Exec(QStringLiteral("UPDATE GN_LGPAV SET COD_USUA = 'FERNANDO' WHERE RMT_LOGE = 4"));
  const struct {
    const char* text;
    const char* company;
    // Row 4 has COD_RETO 200 and now the name FERNANDO. Row 5 is found when the company stands
    // both in the criteria and in the argument.
    const char* key;
  } found[] = {{"AND COD_USUA = 'FERNANDO' AND COD_RETO = 200", "1", "4"}, {"AND COD_EMPR = 2", "2", "5"}};
  for (const auto& c : found) {
    SCOPED_TRACE(c.text);
    ds->Close();
    // The former criteria were written into the command text, so the plain SQL must be put back
    // before the next ones are applied.
    ds->SetCommandText(QStringLiteral("SELECT * FROM GN_LGPAV"));
    filters = std::make_unique<MasterFormFilters>(p);
    EXPECT_TRUE(filters->AplicarCriterioInicial(*qbe, judged(c.text), QString::fromLatin1(c.company)));
    EXPECT_EQ(Keys(), QStringList{QString::fromLatin1(c.key)});
  }

  ds->Close();
  ds->SetCommandText(QStringLiteral("SELECT * FROM GN_LGPAV"));
  filters = std::make_unique<MasterFormFilters>(p);
  // No row of company 2 matches, so a new record is started with the criteria as its first values:
  // UPPER and the quotes are gone, while the blank in 'x y.pdf' is kept.
  EXPECT_TRUE(filters->AplicarCriterioInicial(
      *qbe, judged(" AND COD_RETO = 999 AND UPPER(COD_USUA) = UPPER('zz') AND NOM_FILE = 'x y.pdf'"),
      QStringLiteral("2")));
  EXPECT_EQ(ds->State(), TDataSetState::dsInsert);
  EXPECT_EQ(ds->FieldByName(QStringLiteral("COD_RETO"))->AsInteger(), 999);
  // Trimmed so that padding in the column doesn't count.
  EXPECT_EQ(ds->FieldByName(QStringLiteral("COD_USUA"))->AsString().trimmed(), QStringLiteral("zz"));
  EXPECT_EQ(ds->FieldByName(QStringLiteral("NOM_FILE"))->AsString(), QStringLiteral("x y.pdf"));
  // Drops the unposted record before the dataset is closed and reused, so nothing reaches the
  // table.
  ds->Cancel();

  ds->Close();
  ds->SetCommandText(QStringLiteral("SELECT * FROM GN_LGPAV"));
  filters = std::make_unique<MasterFormFilters>(p);
  // A refused text must leave the SQL as it was, without even the company condition.
  EXPECT_FALSE(filters->AplicarCriterioInicial(*qbe, judged("AND COD_RETO = 1 OR 1=1"), QStringLiteral("1")));
  EXPECT_EQ(ds->CommandText().trimmed(), QStringLiteral("SELECT * FROM GN_LGPAV"));
}

}  // namespace
