// The QBE dialog driven through its widgets (found by objectName) from the QBE button's click, with
// scripted desktop services and the real provider core behind the dataset.
#include <gtest/gtest.h>

#include <QCalendarWidget>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>

#include "controls/KsCmCod.h"
#include "controls/StringGrid.h"
#include "controls/UDateInfo.h"
#include "platform/ScriptedDesktopServices.h"
#include "qbe/KDBQBE.h"
#include "qbe/UGNDLG.h"
#include "rtl/FormatSettings.h"
#include "tests/qbe/QbeServer.h"

// Stands in for the form that owns the QBE button. Q_OBJECT gives it a class name of its own;
// without it className() would answer "QWidget" and the parent check in the first test would fail.
class TFrmPrueba : public QWidget {
  Q_OBJECT

 public:
  TFrmPrueba() { setObjectName(QStringLiteral("FrmPrueba")); }
};

namespace {

using brivel::ScriptedDesktopServices;

// Finds a widget at any depth below the dialog. A wrong name or type throws with the name in the
// message, so a test stops there and does not go on with a null pointer. The dialog keeps
// ownership of the result.
template <class T>
T* Child(QWidget& dialog, const char* name) {
  T* child = dialog.findChild<T*>(QString::fromLatin1(name));
  if (!child) throw std::runtime_error(std::string("no component ") + name);
  return child;
}

// Common ground of the dialog tests. A test calls Bind, queues a function that plays the user with
// QueueModal, and clicks the button; the queued function gets the dialog when it opens modally,
// works its widgets and returns its result. After the click the test looks at the dataset and at
// the recorded messages.
class QbeDialog : public ::testing::Test {
 protected:
  void SetUp() override { savedFormat = rtl::ProcessFormatSettings().ShortDateFormat; }
  void TearDown() override {
    // An unused entry means a dialog never opened or a question was never asked. The checks inside
    // a queued function would then not have run, and the test would pass without them.
    EXPECT_EQ(desktop->PendingAnswers(), 0u) << "a scripted dialog or answer was not used";
    // The format settings belong to the whole process, so a change left behind would reach the
    // tests that run afterwards.
    rtl::ProcessFormatSettings().ShortDateFormat = savedFormat;
    rtl::SetUpdateFormatSettings(true);
  }

  // Builds the dataset and a QBE button on the form, with Inicializar last because it works on the
  // dataset, company and date pattern set before it. The returned reference points into ds and
  // ends with the next Bind or with the fixture.
  SClientDataSet& Bind(const QString& base, const QString& company, bool auditor = false,
                       const QString& mainTable = QStringLiteral("GN_LGPAV")) {
    ds = server.DatasetWithFields(base, mainTable);
    // The personnel tests bind tables without this column, so a missing field is passed over here.
    // The label gives the search box in the first test something to find that differs from the
    // column name.
    if (TField* f = ds->FindField(QStringLiteral("COD_RETO")))
      f->SetDisplayLabel(QStringLiteral("Codigo Retorno"));
    // The form is its parent; the fixture holds a plain pointer and does not delete it.
    qbe = new TKSDBQbe(&form);
    qbe->SetDataset(ds.get());
    qbe->SetCodEmpr(company);
    qbe->SetFormatoFecha(QStringLiteral("yyyy-mm-dd"));
    qbe->Inicializar(auditor);
    return *ds;
  }

  // Row of the criteria grid whose CAMPO is `campo`.
  static int RowOf(TStringGrid& grid, const QString& campo) {
    // Starts at 1 because row 0 holds the headings. Cells takes the column first, then the row;
    // column 1 is the criterion, 2 the type and 3 the field name.
    for (int r = 1; r < grid.RowCount(); ++r)
      if (grid.Cells(3, r) == campo) return r;
    // Throwing keeps a bad name from being used as a row number in the SetCells call that usually
    // follows.
    throw std::runtime_error("no row " + campo.toStdString());
  }

  // Collects one field in the dataset's own row order, so a test can check the sorting too. It
  // leaves the dataset standing at its end.
  static QStringList Column(SClientDataSet& data, const char* field) {
    QStringList values;
    for (data.First(); !data.Eof(); data.Next())
      values << data.FieldByName(QString::fromLatin1(field))->AsString();
    return values;
  }

  // Declared first and so destroyed last: ds, the form and the server go before the scripted
  // services do.
  brivel::ScopedDesktopServices<ScriptedDesktopServices> desktop;
  brivel::testing::QbeServer server;
  TFrmPrueba form;
  std::unique_ptr<SClientDataSet> ds;
  TKSDBQbe* qbe = nullptr;
  QString savedFormat;
};

// Runs the dialog twice on the same button: first with a criterion and an ordering, then with a
// changed criterion, to show what is remembered and that filters do not pile up.
TEST_F(QbeDialog, CriterionAndOrderingSelectTheRowsInThatOrder) {
  SClientDataSet& data = Bind(QStringLiteral("SELECT * FROM GN_LGPAV"), QStringLiteral("1"));
  int formClicks = 0;
  // The button's own OnClick must still run, once, although the click also opens the dialog.
  qbe->OnClick = [&] { ++formClicks; };
  QWidget host;  // the screen embedded in a host window
  // Now the form is no longer a top-level window. The dialog still has to take the form named by
  // SetOwnerForm as its parent, and not the host around it.
  form.setParent(&host);
  qbe->SetOwnerForm(&form);
  desktop->QueueModal([](QWidget& w) {
    EXPECT_STREQ(w.parentWidget()->metaObject()->className(), "TFrmPrueba");
    auto* grid = Child<TStringGrid>(w, "StringGrid1");
    EXPECT_EQ(grid->Cells(1, 0), QStringLiteral("EXPRESION QBE"));
    w.show();  // editors open only on a shown grid
    // The search goes by the display label, not the column name, and ignores letter case: "codigo
    // ret" is the start of "Codigo Retorno" and moves the grid to COD_RETO.
    Child<QLineEdit>(w, "Edit1")->setText(QStringLiteral("codigo ret"));
    EXPECT_EQ(grid->Cells(3, grid->Row()), QStringLiteral("COD_RETO"));
    // The search opens no editor on the row it finds, so typing goes on in the search box.
    for (QWidget* editor : grid->viewport()->findChildren<QWidget*>())
      EXPECT_FALSE(editor->isVisibleTo(grid)) << editor->metaObject()->className();
    grid->SetCells(1, grid->Row(), QStringLiteral("200"));
    // The ordering button works on the selected row, so the selection has to leave COD_RETO first.
    // The criterion typed there stays.
    grid->SelectCell(1, RowOf(*grid, QStringLiteral("RMT_LOGE")));
    // The direction is chosen before the column is added, since it becomes part of the list entry.
    Child<QRadioButton>(w, "RdBttnDesc")->click();
    Child<QToolButton>(w, "SpdBtnCriterio")->click();
    Child<QToolButton>(w, "SpdBtnCriterio")->click();  // once only
    // A second click on the same column leaves the list as it was; a repeated entry would put the
    // column twice into the order by text.
    EXPECT_EQ(Child<QListWidget>(w, "ListBoxO")->count(), 1);
    Child<QToolButton>(w, "SpdBttnAceptar")->click();
    // The queued function's return value serves as the modal result, so it has to hand on what the
    // accept button set.
    return static_cast<QDialog&>(w).result();
  });
  qbe->click();
  // host is a local variable and deletes its children when the test ends. The form is a member of
  // the fixture, so it has to be detached or it would be destroyed twice.
  form.setParent(nullptr);
  EXPECT_EQ(formClicks, 1);
  EXPECT_EQ(desktop->ModalForms(), QStringList{QStringLiteral("KQBE")});
  EXPECT_EQ(
      data.CommandText().trimmed(),
      QStringLiteral("SELECT * FROM GN_LGPAV WHERE COD_EMPR = 1 and (COD_RETO=200) order by RMT_LOGE DESC"));
  // Descending by RMT_LOGE, so 4 comes before 1.
  EXPECT_EQ(Column(data, "RMT_LOGE"), (QStringList{"4", "1"}));

  // The dialog reopens with the previous criterion and an empty ordering; a new run replaces the filter.
  desktop->QueueModal([](QWidget& w) {
    auto* grid = Child<TStringGrid>(w, "StringGrid1");
    const int row = RowOf(*grid, QStringLiteral("COD_RETO"));
    EXPECT_EQ(grid->Cells(1, row), QStringLiteral("200"));
    // Criteria survive a closed dialog, the ordering list does not.
    EXPECT_EQ(Child<QListWidget>(w, "ListBoxO")->count(), 0);
    grid->SetCells(1, row, QStringLiteral(">= 404"));
    Child<QToolButton>(w, "SpdBttnAceptar")->click();
    return static_cast<QDialog&>(w).result();
  });
  qbe->click();
  // The second run starts again from the base query. Had the old COD_RETO=200 stayed next to >=
  // 404, no row could match.
  EXPECT_EQ(Column(data, "RMT_LOGE"), (QStringList{"2", "3"}));
}

// With no criterion typed, Restingir decides: when set, accepting is refused with a message;
// otherwise the user is asked whether to read all records.
TEST_F(QbeDialog, EmptyCriteriaAreRefusedOrConfirmed) {
  SClientDataSet& data = Bind(QStringLiteral("SELECT * FROM GN_LGPAV"), QStringLiteral("1"));
  // Starts from an empty result, so that the count of 0 after the cancelled dialog shows that no
  // wider query was run.
  qbe->Kquery(QStringLiteral(" AND 1=0"));
  qbe->SetRestingir(true);
  desktop->QueueModal([](QWidget& w) {
    Child<QToolButton>(w, "SpdBttnAceptar")->click();
    // The accept click was refused and the dialog still waits, so the script has to leave it by
    // the cancel button.
    EXPECT_TRUE(static_cast<QDialog&>(w).result() != brivel::mrOk);
    Child<QToolButton>(w, "SpdBttnCancelar")->click();
    return static_cast<QDialog&>(w).result();
  });
  qbe->click();
  EXPECT_EQ(desktop->MessageTexts(), QStringList{QStringLiteral("Query Restringido a Filtrar Siempre")});
  EXPECT_EQ(data.RecordCount(), 0);

  // Drops the message recorded so far; the next check compares the full list of texts.
  desktop->ClearRecords();
  qbe->SetRestingir(false);
  desktop->QueueModal([this](QWidget& w) {
    // The answer has to be queued before the click, because the question is asked and answered
    // while the click is being handled. No keeps the dialog open, Yes lets it close.
    desktop->QueueAnswer(brivel::MsgResult::No);
    Child<QToolButton>(w, "SpdBttnAceptar")->click();
    EXPECT_TRUE(static_cast<QDialog&>(w).result() != brivel::mrOk);
    desktop->QueueAnswer(brivel::MsgResult::Yes);
    Child<QToolButton>(w, "SpdBttnAceptar")->click();
    return static_cast<QDialog&>(w).result();
  });
  qbe->click();
  // The same question twice: after a No, the next accept asks again and does not rely on the
  // earlier answer.
  EXPECT_EQ(desktop->MessageTexts(),
            (QStringList{"Consulta Todos los Registros ?", "Consulta Todos los Registros ?"}));
  EXPECT_EQ(data.RecordCount(), 4);
}

TEST_F(QbeDialog, DatesPickedIntoABetweenCriterion) {
  SClientDataSet& data = Bind(QStringLiteral("SELECT * FROM GN_LGPAV"), QStringLiteral("1"), true);
  // Queues one use of the calendar. It is called while the QBE dialog is already running, so the
  // calendar opens as a second modal dialog inside the first. The inner function copies y, m and d
  // because it runs after pick has returned.
  auto pick = [this](int y, int m, int d) {
    desktop->QueueModal([=](QWidget& calendar) {
      Child<QCalendarWidget>(calendar, "MnthClndrBrivel")->setSelectedDate(QDate(y, m, d));
      Child<QPushButton>(calendar, "BtnAceptar")->click();
      return static_cast<QDialog&>(calendar).result();
    });
  };
  desktop->QueueModal([&](QWidget& w) {
    auto* grid = Child<TStringGrid>(w, "StringGrid1");
    const int row = RowOf(*grid, QStringLiteral("ACT_HORA"));
    // A date cell without a criterion shows the pattern given by SetFormatoFecha as its template.
    EXPECT_EQ(grid->Cells(1, row), QStringLiteral("yyyy-mm-dd"));
    pick(2026, 1, 1);
    // The signal takes the row first and then the column, the reverse of Cells. The calendar entry
    // must already be queued at this point.
    emit grid->cellDoubleClicked(row, 2);
    // A date picked into an untouched cell replaces the template and carries no quotes. After the
    // word between, the picked dates are appended in quotes instead.
    EXPECT_EQ(grid->Cells(1, row), QStringLiteral("2026-01-01"));
    grid->SetCells(1, row, QStringLiteral("between"));
    pick(2026, 1, 1);
    emit grid->cellDoubleClicked(row, 2);
    // The word "and" is typed by hand between the two picks. The cell goes from "between" to
    // "between '2026-01-01'", then gets " and", and the last pick completes the range.
    grid->SetCells(1, row, grid->Cells(1, row) + QStringLiteral(" and"));
    pick(2026, 1, 16);
    emit grid->cellDoubleClicked(row, 2);
    EXPECT_EQ(grid->Cells(1, row), QStringLiteral("between '2026-01-01' and '2026-01-16'"));
    Child<QToolButton>(w, "SpdBttnAceptar")->click();
    return static_cast<QDialog&>(w).result();
  });
  // Read before the click, since the dialog works with yyyy-mm-dd and must not leave that pattern
  // in the process-wide settings.
  const QString sessionFormat = rtl::ProcessFormatSettings().ShortDateFormat;
  qbe->click();
  // The dialog writes dates in its own pattern and leaves the session's format alone.
  EXPECT_EQ(rtl::ProcessFormatSettings().ShortDateFormat, sessionFormat);
  EXPECT_EQ(Column(data, "RMT_LOGE"), (QStringList{"1", "2"}));
}

// Four things on one button: operators put in from the combo and the menu, clearing, two kinds of
// refusal, and the query that follows them. Each run builds on what the one before left in the
// dialog.
TEST_F(QbeDialog, OperatorTemplatesGuardsAndClearing) {
  SClientDataSet& data = Bind(QStringLiteral("SELECT * FROM GN_LGPAV"), QStringLiteral("1"));
  desktop->QueueModal([](QWidget& w) {
    auto& dialog = static_cast<TKQBE&>(w);
    auto* grid = dialog.StringGrid1;
    const int reto = RowOf(*grid, QStringLiteral("COD_RETO"));
    const int usua = RowOf(*grid, QStringLiteral("COD_USUA"));
    grid->SelectCell(1, reto);
    auto* combo = Child<TKsCmbCodigo>(w, "KsCmbCodigo1");
    EXPECT_EQ(combo->count(), 14);
    combo->setCurrentIndex(1);
    // Qt emits activated only when a user picks an entry; setCurrentIndex alone does not, so the
    // signal is sent by hand.
    emit combo->activated(1);
    EXPECT_EQ(grid->Cells(1, reto), QStringLiteral("<>"));
    // The menu is not shown; its action is looked up by object name and triggered directly.
    for (QAction* a : dialog.PppMnExpresiones->actions())
      if (a->objectName() == QLatin1String("PruebaToken3")) a->trigger();
    // The token is appended to what the cell holds: "<>" and ">" give "<>>". The combo entry
    // before it filled an empty cell.
    EXPECT_EQ(grid->Cells(1, reto), QStringLiteral("<>>"));
    Child<QToolButton>(w, "SpdBttnLimpiar")->click();
    EXPECT_EQ(grid->Cells(1, reto), QString());
    // Clearing empties the other cells but puts date cells back to their template, which counts as
    // no criterion.
    EXPECT_EQ(grid->Cells(1, RowOf(*grid, QStringLiteral("FEC_TRAN"))), QStringLiteral("yyyy-mm-dd"));
    grid->SetCells(1, reto, QStringLiteral("EXPR( COD_RETO = 404 OR COD_RETO = 500 )"));
    // A quote in a plain text is refused with the dialog left open on its row, then mended.
    grid->SetCells(1, usua, QStringLiteral("O'NEIL"));
    Child<QToolButton>(w, "SpdBttnAceptar")->click();
    EXPECT_TRUE(dialog.isVisible() || dialog.result() != brivel::mrOk);
    // The refusal moves the selection to the row at fault, so the user sees which cell to mend.
    // The EXPR typed on COD_RETO is kept meanwhile.
    EXPECT_EQ(grid->Row(), usua);
    grid->SetCells(1, usua, QString());
    Child<QToolButton>(w, "SpdBttnAceptar")->click();
    return dialog.result();
  });
  qbe->click();
  // ASSERT, because front() on an empty list is not allowed; the test has to stop here if no
  // message came.
  ASSERT_EQ(desktop->MessageTexts().size(), 1);
  EXPECT_TRUE(desktop->MessageTexts().front().startsWith(
      QStringLiteral("El criterio \"O'NEIL\" del campo COD_USUA no se puede usar: ")));
  EXPECT_EQ(Column(data, "RMT_LOGE"), (QStringList{"2", "3"}));

  // A statement word inside EXPR: refused, and the dialog cancelled leaves the query as it was.
  desktop->ClearRecords();
  desktop->QueueModal([](QWidget& w) {
    auto& dialog = static_cast<TKQBE&>(w);
    const int reto = RowOf(*dialog.StringGrid1, QStringLiteral("COD_RETO"));
    // The cell starts and ends like an EXPR, but closes its parenthesis early and goes on with
    // another statement. The words inside decide, not the outer form.
    dialog.StringGrid1->SetCells(1, reto, QStringLiteral("EXPR( 1=1) ; DELETE FROM GN_LGPAV where (1=1 )"));
    Child<QToolButton>(w, "SpdBttnAceptar")->click();
    Child<QToolButton>(w, "SpdBttnCancelar")->click();
    return dialog.result();
  });
  qbe->click();
  ASSERT_EQ(desktop->MessageTexts().size(), 1);
  EXPECT_TRUE(desktop->MessageTexts().front().contains(QStringLiteral("palabras de sentencias")));
  // The same rows as after the previous run: neither the refused accept nor the cancel touched the
  // dataset.
  EXPECT_EQ(Column(data, "RMT_LOGE"), (QStringList{"2", "3"}));

  desktop->QueueModal([](QWidget& w) {
    auto& dialog = static_cast<TKQBE&>(w);
    const int reto = RowOf(*dialog.StringGrid1, QStringLiteral("COD_RETO"));
    // The criterion accepted earlier comes back when the dialog reopens. Without emptying this
    // cell it would join the RMT_LOGE term and the expected text below would not match.
    dialog.StringGrid1->SetCells(1, reto, QString());
    dialog.StringGrid1->SetCells(1, RowOf(*dialog.StringGrid1, QStringLiteral("RMT_LOGE")),
                                 QStringLiteral("3"));
    Child<QToolButton>(w, "SpdBttnAceptar")->click();
    return dialog.result();
  });
  qbe->click();
  EXPECT_EQ(data.CommandText().trimmed(),
            QStringLiteral("SELECT * FROM GN_LGPAV WHERE COD_EMPR = 1 and (RMT_LOGE=3)"));
  // After several queries through the same dataset its fields must be those of a fresh one,
  // neither doubled nor lost.
  EXPECT_EQ(server.DatasetWithFields(QStringLiteral("SELECT * FROM GN_LGPAV"))->FieldCount(),
            data.FieldCount());
  auto all = server.Dataset(QStringLiteral("SELECT COUNT(*) AS N FROM GN_LGPAV"));
  all->Open();
  // Counted through a separate dataset and without a company condition, so the count covers the
  // whole table and would show a deleted row.
  EXPECT_EQ(all->FieldByName(QStringLiteral("N"))->AsInteger(), 5);
}

// The second page's filters work with the company condition, are stored in FiltrosPersonal, and
// come back in the next dialog, where the second run takes them away again.
TEST_F(QbeDialog, PersonnelFiltersJoinAndAreRemembered) {
  SClientDataSet& data =
      Bind(QStringLiteral("SELECT * FROM BI_EMPLE"), QStringLiteral("1"), false, QStringLiteral("BI_EMPLE"));
  // The page with the personnel filters is visible once this is set; within it the TbShtBiodata
  // page stays hidden.
  qbe->SetPermiteFiltro(true);
  desktop->QueueModal([](QWidget& w) {
    auto* pages = Child<QTabWidget>(w, "PageControl1");
    EXPECT_TRUE(pages->isTabVisible(pages->indexOf(Child<QWidget>(w, "TabSheet2"))));
    auto* filtros = Child<QTabWidget>(w, "PCFiltros");
    EXPECT_FALSE(filtros->isTabVisible(filtros->indexOf(Child<QWidget>(w, "TbShtBiodata"))));
    Child<QCheckBox>(w, "CBIndActiA")->setChecked(true);
    Child<QCheckBox>(w, "CBAdicContr")->setChecked(true);
    auto* contratos = Child<TStringGrid>(w, "SGAdicContr");
    // The additional contract values can be edited once CBAdicContr is ticked, so the box is
    // ticked before a value is written.
    EXPECT_TRUE(contratos->isEnabled());
    EXPECT_EQ(contratos->Cells(0, 20), QStringLiteral("Fecha de Contrato"));
    // Column 0 holds the captions and column 1 the values. Row 19 is the one read back as
    // f[cpRmtNive] after the click.
    contratos->SetCells(1, 19, QStringLiteral("7"));
    // The second page has its own accept button; the next run uses the first page's one and must
    // take the same filters into account.
    Child<QToolButton>(w, "SpdBttnAceptar2")->click();
    return static_cast<QDialog&>(w).result();
  });
  qbe->click();
  EXPECT_TRUE(desktop->Messages().empty());
  EXPECT_EQ(Column(data, "COD_EMPL"), (QStringList{"10", "20"}));
  const TFiltrosPersonal& f = qbe->FiltrosPersonal();
  EXPECT_EQ(f.ValorIndicador, QStringLiteral("A"));
  EXPECT_TRUE(f.FiltroAdicionalContr);
  EXPECT_EQ(f[cpRmtNive], QStringLiteral("7"));

  desktop->QueueModal([](QWidget& w) {
    EXPECT_TRUE(Child<QCheckBox>(w, "CBIndActiA")->isChecked());
    EXPECT_EQ(Child<TStringGrid>(w, "SGAdicContr")->Cells(1, 19), QStringLiteral("7"));
    // The box CBAdicContr is not touched in this run. With no value left in the column,
    // FiltroAdicionalContr still has to come out false.
    Child<TStringGrid>(w, "SGAdicContr")->ClearColumn(1);
    Child<QCheckBox>(w, "CBIndActiA")->setChecked(false);
    Child<QToolButton>(w, "SpdBttnAceptar")->click();
    return static_cast<QDialog&>(w).result();
  });
  qbe->click();
  // Accepting with everything cleared raises no message on this form, not even the question about
  // reading all records.
  EXPECT_TRUE(desktop->Messages().empty());
  EXPECT_FALSE(qbe->FiltrosPersonal().FiltroAdicionalContr);
  EXPECT_TRUE(qbe->FiltrosPersonal().ValorIndicador.isEmpty());
  EXPECT_EQ(data.CommandText().trimmed(), QStringLiteral("SELECT * FROM BI_EMPLE WHERE COD_EMPR = 1"));
}

// With company 0 the query gets no company condition and so has no WHERE yet. The first criterion
// must open it, where the other tests expect "and".
TEST_F(QbeDialog, CompanyZeroTellsTheDialogToOpenTheWhereClause) {
  SClientDataSet& data = Bind(QStringLiteral("SELECT * FROM GN_LGPAV"), QStringLiteral("0"));
  desktop->QueueModal([](QWidget& w) {
    auto& dialog = static_cast<TKQBE&>(w);
    dialog.StringGrid1->SetCells(1, RowOf(*dialog.StringGrid1, QStringLiteral("COD_USUA")),
                                 QStringLiteral("ANA"));
    dialog.StringGrid1->SetCells(1, RowOf(*dialog.StringGrid1, QStringLiteral("COD_RETO")),
                                 QStringLiteral("200"));
    Child<QToolButton>(w, "SpdBttnAceptar")->click();
    return dialog.result();
  });
  qbe->click();
  // The terms follow the order of the grid rows, not the order of typing: COD_USUA was filled in
  // first but comes second. trimmed() cuts the ends only, so the two blanks after "where" stay.
  EXPECT_EQ(data.CommandText().trimmed(),
            QStringLiteral("SELECT * FROM GN_LGPAV where  (COD_RETO=200) and (COD_USUA like 'ANA')"));
  EXPECT_EQ(data.RecordCount(), 3);
}

// Names inside EXPR are not checked by the dialog, so an unknown column gets as far as the query
// and fails there. The user must then see the text that was sent.
TEST_F(QbeDialog, RefusedQueryIsShownWithItsCriteria) {
  SClientDataSet& data = Bind(QStringLiteral("SELECT * FROM GN_LGPAV"), QStringLiteral("1"));
  desktop->QueueModal([](QWidget& w) {
    auto& dialog = static_cast<TKQBE&>(w);
    dialog.StringGrid1->SetCells(1, RowOf(*dialog.StringGrid1, QStringLiteral("COD_RETO")),
                                 QStringLiteral("EXPR( NO_EXISTE = 1 )"));
    Child<QToolButton>(w, "SpdBttnAceptar")->click();
    return dialog.result();
  });
  qbe->click();
  ASSERT_EQ(desktop->Messages().size(), 1u);
  // Just the end of the message is compared, because the error text of the server comes before it.
  EXPECT_TRUE(desktop->Messages()[0].request.text.endsWith(QStringLiteral(
      "\rCriterio de Busqueda :\rSELECT * FROM GN_LGPAV WHERE COD_EMPR = 1 and ( NO_EXISTE = 1 )")))
      << desktop->Messages()[0].request.text.toStdString();
  // A failed query leaves the dataset closed; the rows of an earlier filter must not pass for the
  // answer.
  EXPECT_FALSE(data.Active());
}

}  // namespace

#include "QbeDialogTest.moc"

namespace {

// A memo field takes a quoted text pattern; a date alone on a date-time field finds the whole day.
TEST_F(QbeDialog, MemoTextAndDateTimeDayCriteria) {
  // The three updates put date-times around one day: 10:15 on 1 March, midnight of 2 March, and
  // the last second of 28 February. A criterion of 2026-03-01 must find the first and neither
  // neighbour.
  server.Exec(
      QStringLiteral("UPDATE GN_LGPAV SET MEN_RETO = 'Documento radicado', FEC_TRAN = '2026-03-01 10:15:00' "
                     "WHERE RMT_LOGE = 2"));
  server.Exec(QStringLiteral("UPDATE GN_LGPAV SET FEC_TRAN = '2026-03-02 00:00:00' WHERE RMT_LOGE = 3"));
  server.Exec(QStringLiteral("UPDATE GN_LGPAV SET FEC_TRAN = '2026-02-28 23:59:59' WHERE RMT_LOGE = 4"));
  SClientDataSet& data = Bind(QStringLiteral("SELECT * FROM GN_LGPAV"), QStringLiteral("1"));
  const struct {
    const char* campo;
    // The type the grid shows for the field. A memo is listed as S, like other text, and therefore
    // takes a pattern.
    const char* tipo;
    const char* valor;
    // Expected RMT_LOGE values. "mensaje" leaves out row 2, whose memo text was replaced above.
    QStringList keys;
  } cases[] = {
      {"MEN_RETO", "S", "%radicado%", {"2"}},
      {"MEN_RETO", "S", "mensaje", {"1", "3", "4"}},
      {"FEC_TRAN", "D", "2026-03-01", {"2"}},
      {"FEC_TRAN", "D", "2026-03-02", {"3"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.campo) + " " + c.valor);
    // c is captured by reference; this holds because the click below runs the function within the
    // same turn of the loop.
    desktop->QueueModal([&c](QWidget& w) {
      auto* grid = Child<TStringGrid>(w, "StringGrid1");
      // The dialog reopens with the criterion of the previous turn, which would otherwise be
      // joined to this one.
      Child<QToolButton>(w, "SpdBttnLimpiar")->click();
      const int row = RowOf(*grid, QString::fromLatin1(c.campo));
      EXPECT_EQ(grid->Cells(2, row), QLatin1String(c.tipo));
      grid->SetCells(1, row, QString::fromLatin1(c.valor));
      Child<QToolButton>(w, "SpdBttnAceptar")->click();
      return static_cast<QDialog&>(w).result();
    });
    qbe->click();
    // The rows can only be read from an open dataset. If the query failed, its error is printed
    // here and the test stops.
    ASSERT_TRUE(data.Active()) << qbe->MensajeError().toStdString();
    QStringList keys = Column(data, "RMT_LOGE");
    // The query has no order by, so the row order is not fixed. Sorting as text is enough for
    // one-digit keys.
    keys.sort();
    EXPECT_EQ(keys, c.keys) << data.CommandText().toStdString();
  }
}

}  // namespace

namespace {

// Ranges and comparisons typed on a date-time field as the dialog shows dates, quoted or not: the
// whole first and last days count, checked against the server by a query written by hand; a form
// the dialog cannot read is refused with a message and the query stays as it was.
TEST_F(QbeDialog, DateRangesOnADateTimeFieldCoverWholeDaysOrAreRefused) {
  // Gives FEC_TRAN the values of ACT_HORA, so that the ranges below have date-times to find.
  server.Exec(QStringLiteral("UPDATE GN_LGPAV SET FEC_TRAN = ACT_HORA"));
  SClientDataSet& data = Bind(QStringLiteral("SELECT * FROM GN_LGPAV"), QStringLiteral("1"));
  // Fetches the expected keys through a second dataset with a condition written by hand, so the
  // dialog's own date handling is not used to check itself. The company condition is repeated
  // because the dialog's query has it too.
  auto independent = [this](const char* where) {
    auto check = server.Dataset(QStringLiteral("SELECT RMT_LOGE FROM GN_LGPAV WHERE COD_EMPR = 1 AND ") +
                                QString::fromLatin1(where) + QStringLiteral(" ORDER BY RMT_LOGE"));
    check->Open();
    QStringList keys;
    for (check->First(); !check->Eof(); check->Next()) keys << check->FieldByName("RMT_LOGE")->AsString();
    return keys;
  };
  // The hand-written conditions use the start of the following day as the limit. "<= '2026-01-15'"
  // means before 16 January, which keeps 15 January at 23:59, while a plain comparison with the
  // date would stop at its midnight. "not between" turns this round: before the first day, or from
  // the day after the last.
  const struct {
    const char* typed;
    const char* where;   // the same rows by hand; nullptr: refused
    const char* reason;  // part of the refusal
  } cases[] = {
      {"between 2026-01-01 and 2026-01-31", "FEC_TRAN >= '2026-01-01' AND FEC_TRAN < '2026-02-01'", nullptr},
      {"between '2026-01-15' and '2026-01-31'", "FEC_TRAN >= '2026-01-15' AND FEC_TRAN < '2026-02-01'",
       nullptr},
      {"BETWEEN 2026-01-01 AND 2026-01-01", "FEC_TRAN >= '2026-01-01' AND FEC_TRAN < '2026-01-02'", nullptr},
      {"not between   2026-01-02 and 2026-01-31", "(FEC_TRAN < '2026-01-02' OR FEC_TRAN >= '2026-02-01')",
       nullptr},
      {"> 2026-01-15", "FEC_TRAN >= '2026-01-16'", nullptr},
      {"<= '2026-01-15'", "FEC_TRAN < '2026-01-16'", nullptr},
      {"IS NOT NULL", "FEC_TRAN IS NOT NULL", nullptr},
      {"between 2026-01-31 and 2026-01-01", nullptr, "la fecha inicial es posterior a la final"},
      {"between 2026-13-01 and 2026-01-31", nullptr,
       "la fecha 2026-13-01 no se lee en el formato yyyy-mm-dd"},
      {"IN ('2026-01-01')", nullptr, "BETWEEN fecha AND fecha"},
      {"= 2026-01-01 or 1=1", nullptr, "BETWEEN fecha AND fecha"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    // Messages are counted per row of the table, so those of the previous turn have to go.
    desktop->ClearRecords();
    // Taken before the click, to compare with after a refusal.
    const QString before = data.CommandText();
    desktop->QueueModal([&c](QWidget& w) {
      auto* grid = Child<TStringGrid>(w, "StringGrid1");
      Child<QToolButton>(w, "SpdBttnLimpiar")->click();
      grid->SetCells(1, RowOf(*grid, QStringLiteral("FEC_TRAN")), QString::fromUtf8(c.typed));
      Child<QToolButton>(w, "SpdBttnAceptar")->click();
      // After a refused accept the dialog is still open and has to be cancelled. An accepted one
      // already has its result, which must not be overwritten.
      if (static_cast<QDialog&>(w).result() != brivel::mrOk)
        Child<QToolButton>(w, "SpdBttnCancelar")->click();
      return static_cast<QDialog&>(w).result();
    });
    qbe->click();
    if (!c.where) {
      ASSERT_EQ(desktop->MessageTexts().size(), 1);
      EXPECT_TRUE(desktop->MessageTexts().front().contains(QString::fromUtf8(c.reason)))
          << desktop->MessageTexts().front().toStdString();
      EXPECT_EQ(data.CommandText(), before);
      // For a refused row there is no result to compare; the dataset still holds the rows of the
      // last accepted query.
      continue;
    }
    EXPECT_TRUE(desktop->MessageTexts().isEmpty()) << desktop->MessageTexts().join(u'|').toStdString();
    ASSERT_TRUE(data.Active()) << qbe->MensajeError().toStdString();
    QStringList keys = Column(data, "RMT_LOGE");
    keys.sort();
    const QStringList expected = independent(c.where);
    // Two empty lists would be equal and prove nothing, so each accepted row of the table must
    // select something.
    EXPECT_FALSE(expected.isEmpty());
    EXPECT_EQ(keys, expected) << data.CommandText().toStdString();
  }
}

}  // namespace

namespace {

// A base SQL that joins two tables with "SELECT *": the QBE starts, each field's criterion names it
// with its own table's alias, and selects the rows a query written by hand selects.
TEST_F(QbeDialog, AJoinWithAStarStartsAndItsCriteriaNameTheFields) {
  // Both tables have COD_EMPR and COD_EMPL, so a bare name would be ambiguous on the server. This
  // is why the grid has to name each field with its alias.
  const QString join = QStringLiteral(
      "SELECT * FROM NM_CONTR A INNER JOIN BI_EMPLE B ON A.COD_EMPR = B.COD_EMPR AND A.COD_EMPL = "
      "B.COD_EMPL");
  SClientDataSet& data = Bind(join, QStringLiteral("1"), false, QStringLiteral("NM_CONTR"));
  // Without any fields the grid would have no rows and RowOf would throw inside the dialog, hiding
  // the real cause.
  ASSERT_FALSE(qbe->gArCampos.empty());
  const struct {
    const char* campo;  // as the grid names it
    const char* valor;
    const char* where;
  } cases[] = {
      {"B.NOM_EMPL", "JUAN", "B.NOM_EMPL = 'JUAN'"},
      {"A.RMT_NIVE", "7", "A.RMT_NIVE = 7"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.campo);
    desktop->QueueModal([&c](QWidget& w) {
      auto* grid = Child<TStringGrid>(w, "StringGrid1");
      Child<QToolButton>(w, "SpdBttnLimpiar")->click();
      grid->SetCells(1, RowOf(*grid, QString::fromLatin1(c.campo)), QString::fromLatin1(c.valor));
      Child<QToolButton>(w, "SpdBttnAceptar")->click();
      return static_cast<QDialog&>(w).result();
    });
    qbe->click();
    EXPECT_TRUE(desktop->MessageTexts().isEmpty()) << desktop->MessageTexts().join(u'|').toStdString();
    ASSERT_TRUE(data.Active()) << qbe->MensajeError().toStdString();
    // The same join and company condition, written by hand, with the criterion as plain SQL.
    // Counting is enough here, since the joined rows have no single key to list.
    auto check = server.Dataset(
        QStringLiteral(
            "SELECT COUNT(*) AS N FROM NM_CONTR A INNER JOIN BI_EMPLE B ON A.COD_EMPR = B.COD_EMPR AND "
            "A.COD_EMPL = B.COD_EMPL WHERE A.COD_EMPR = 1 AND ") +
            QString::fromLatin1(c.where),
        QStringLiteral("NM_CONTR"));
    check->Open();
    // Guards the comparison below: a criterion that matches nothing would give 0 on both sides and
    // pass.
    EXPECT_GT(check->FieldByName(QStringLiteral("N"))->AsInteger(), 0);
    EXPECT_EQ(data.RecordCount(), check->FieldByName(QStringLiteral("N"))->AsInteger())
        << data.CommandText().toStdString();
  }
}

}  // namespace
