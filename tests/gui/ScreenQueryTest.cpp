// The interface-log screen's query path through its widgets: the host's start-up criteria, a
// refused QBE criterion, and the audit-date panel.
#include <QAbstractItemModel>
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTableView>
#include <QTableWidget>
#include <QToolButton>

#include "ScreenFixture.h"
#include "platform/db/TClientDataSet.h"
#include "rtl/DateTimeFormat.h"
#include "rtl/FormatSettings.h"
#include "tests/qbe/QStringPrint.h"

namespace {

// Fixture for the query tests: Rows fills the log, Titles, Counter and Messages read back what the
// user sees, and Key sends one key press to a widget. Counter and Titles fetch their widget or
// model at each call, so they keep working after a test has torn the screen down and loaded
// another.
class ScreenQuery : public ScreenFixture {
 protected:
  // Rows 1 and 2 belong to company 1 and row 3 to company 2, so a query that lost the company
  // condition would show a row too many. Row 2 alone gets this return message, which lets criteria
  // on MEN_RETO tell it from row 1.
  void Rows() {
    AddLogRow(1, 1, QStringLiteral("a.pdf"), "a");
    AddLogRow(1, 2, QStringLiteral("b.pdf"), "b");
    AddLogRow(2, 3, QStringLiteral("c.pdf"), "c");
    Sql(QStringLiteral("UPDATE GN_LGPAV SET MEN_RETO = 'FERNANDO ANDRES' WHERE RMT_LOGE = 2"));
  }
  // Gives an empty list when the grid has no model. Two empty lists compare equal, so a test
  // should first check that a known title is there.
  QStringList Titles() const {
    QStringList titles;
    QAbstractItemModel* model = GridModel();
    for (int c = 0; model && c < model->columnCount(); ++c)
      titles << model->headerData(c, Qt::Horizontal).toString();
    return titles;
  }
  // A missing panel yields a marker text, so the comparison fails with a readable value instead of
  // dereferencing null.
  QString Counter() const {
    auto* panel = Child<QLabel>("Panel4");
    return panel ? panel->text() : QStringLiteral("<sin Panel4>");
  }
  QStringList Messages() const { return (*desktop_)->MessageTexts(); }
  // The event goes straight to the target, whether or not it has the focus, and is handled before
  // sendEvent returns. Pump then runs what the handler posted.
  void Key(QWidget* target, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    Pump();
  }
};

// Each case loads the screen with one start-up criterion and compares the grid with a count taken
// directly from the database by a second, hand-written condition. For example "AND RMT_LOGE IN (1,
// 3)" must show row 1 only, because row 3 is in company 2.
TEST_F(ScreenQuery, HostCriteriaAreReadWithTheirQuotesAndRefusedWithAMessage) {
  const struct {
    // The leading AND is optional: one accepted case starts directly with RMT_LOGE, and its OR
    // must still stay inside the start-up company.
    const char* criteria;
    const char* where;    // the same rows by hand, in the start-up company; nullptr: refused
    const char* message;  // nullptr: none
  } cases[] = {
      {"AND MEN_RETO = 'FERNANDO ANDRES'", "MEN_RETO = 'FERNANDO ANDRES'", nullptr},
      {"AND COD_EMPR = 1", "1 = 1", nullptr},
      {"AND RMT_LOGE = 1 AND COD_USUA = 'PAVIK' AND COD_RETO = 0", "RMT_LOGE = 1", nullptr},
      {"AND RMT_LOGE IN (1, 3)", "RMT_LOGE = 1", nullptr},
      {"AND RMT_LOGE BETWEEN 1 AND 2 AND MEN_RETO LIKE 'FER%'", "RMT_LOGE = 2", nullptr},
      {"AND (RMT_LOGE = 1 OR MEN_RETO = 'FERNANDO ANDRES')", "RMT_LOGE IN (1, 2)", nullptr},
      {"RMT_LOGE = 1 OR MEN_RETO IS NULL", "RMT_LOGE = 1", nullptr},
      {"AND NOT (RMT_LOGE = 1) AND MEN_RETO IS NOT NULL", "RMT_LOGE = 2", nullptr},
      {"AND NO_EXISTE = 1", nullptr,
       "Criterio de inicio no válido: AND NO_EXISTE = 1 (el campo NO_EXISTE no está en la consulta)"},
      {"AND RMT_LOGE = 1 OR 1=1", nullptr,
       "Criterio de inicio no válido: AND RMT_LOGE = 1 OR 1=1 (se esperaba un campo en lugar de «1»)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.criteria);
    Rows();
    ASSERT_NE(Show(Diana(QString::fromUtf8(c.criteria))), nullptr);
    EXPECT_EQ(Messages(), c.message ? QStringList{QString::fromUtf8(c.message)} : QStringList{});
    // The parentheses keep the hand-written condition under the company condition whatever
    // operators it holds. A refused criterion expects an empty grid, hence 0.
    const int rows =
        c.where ? CountLog(QStringLiteral("COD_EMPR = 1 AND (%1)").arg(QString::fromUtf8(c.where))) : 0;
    // An accepted case must match at least one row; otherwise an empty grid would agree with a
    // count of zero and prove nothing.
    EXPECT_TRUE(!c.where || rows > 0);
    EXPECT_EQ(GridModel()->rowCount(), rows);
    EXPECT_EQ(Counter(), QStringLiteral("Registros: %1").arg(rows));
    // The fixture is taken down and set up again so that the next criterion meets a new screen and
    // Rows can insert the same keys. The SetUp after the last case leaves a fixture for the
    // framework's own TearDown.
    TearDown();
    SetUp();
  }
}

// Three runs of the same dialog: a good value, a refused one, and the good one again, which shows
// that the refusal left the screen usable.
TEST_F(ScreenQuery, ARefusedCriterionKeepsTheTitlesAndTheCounterTrue) {
  Rows();
  ASSERT_NE(Show(Diana()), nullptr);
  auto* qbe = Child<QToolButton>("DBQbe1");
  ASSERT_NE(qbe, nullptr);
  // Queues the answer to the criteria dialog before the click that opens it, since the modal call
  // only returns once answered. The callback looks for the row whose column 3 names COD_RETO,
  // writes the value into column 1 and accepts; row 0 is skipped.
  auto run = [&](const QString& codigoRetorno) {
    (*desktop_)->QueueModal([codigoRetorno](QWidget& w) {
      auto* grid = w.findChild<QTableWidget*>(QStringLiteral("StringGrid1"));
      for (int r = 1; grid && r < grid->rowCount(); ++r)
        if (grid->item(r, 3) && grid->item(r, 3)->text() == QLatin1String("COD_RETO"))
          grid->item(r, 1)->setText(codigoRetorno);
      w.findChild<QToolButton*>(QStringLiteral("SpdBttnAceptar"))->click();
      return static_cast<QDialog&>(w).result();
    });
    qbe->click();
    Pump();
  };
  run(QStringLiteral("0"));
  ASSERT_TRUE(Messages().isEmpty()) << Messages().join(u'|').toStdString();
  ASSERT_EQ(GridModel()->rowCount(), 2);
  // Titles of the good query, the baseline for the later runs. The check below for a known title
  // keeps the baseline from being an empty or meaningless list.
  const QStringList titles = Titles();
  ASSERT_TRUE(titles.contains(QStringLiteral("Mensaje Retorno"))) << titles.join(u'|').toStdString();
  EXPECT_EQ(Counter(), QStringLiteral("Registros: 2"));

  run(QStringLiteral("no es un número"));
  ASSERT_EQ(Messages().size(), 1);
  EXPECT_TRUE(Messages().front().contains(QStringLiteral("Criterio de Busqueda :")))
      << Messages().front().toStdString();
  EXPECT_EQ(Titles(), titles);
  // The refused query leaves no rows, and the counter has to say 0 rather than keep the 2 of the
  // earlier run.
  EXPECT_EQ(GridModel()->rowCount(), 0);
  EXPECT_EQ(Counter(), QStringLiteral("Registros: 0"));

  run(QStringLiteral("0"));
  EXPECT_EQ(Titles(), titles);
  EXPECT_EQ(Counter(), QStringLiteral("Registros: 2"));
}

}  // namespace

namespace {

// The process date settings a test starts from, put back afterwards (the login changes them).
class WithDateFormat : public ScreenQuery {
 protected:
  explicit WithDateFormat(const char* shortDateFormat) : format_(QString::fromLatin1(shortDateFormat)) {}
  void SetUp() override {
    ScreenQuery::SetUp();
    // Saved after the base SetUp and before the two assignments below, so that TearDown puts back
    // what the test found and not the test's own format.
    saved_ = rtl::ProcessFormatSettings();
    rtl::ProcessFormatSettings().ShortDateFormat = format_;
    rtl::ProcessFormatSettings().DateSeparator = u'/';
  }
  void TearDown() override {
    // The settings are process-wide and would leak into the next test if they were not restored.
    // The update flag goes back to true whatever the test left in it.
    rtl::ProcessFormatSettings() = saved_;
    rtl::SetUpdateFormatSettings(true);
    ScreenQuery::TearDown();
  }

 private:
  QString format_;
  rtl::FormatSettings saved_;
};

// The edits show the short-date format, whose separator differs from the date separator.
class AuditDatePanel : public WithDateFormat {
 protected:
  // The format separates with a dash while DateSeparator is a slash, so code that takes the
  // separator from the wrong setting fails here.
  AuditDatePanel() : WithDateFormat("yyyy-mm-dd") {}
  // Sends one key press per character, carrying only its text, so the edit can refuse single
  // characters as it would for a user. Typing "2026-12-01x" must leave "2026-12-01".
  void Type(QLineEdit* edit, const QString& text) {
    edit->clear();
    edit->setFocus();
    for (const QChar c : text) {
      QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
      QApplication::sendEvent(edit, &press);
    }
  }
  // Only the press is sent, with no release: the panel has to react to the press itself.
  void Press(QWidget* target) {
    const QPointF local(2, 2);
    QMouseEvent press(QEvent::MouseButtonPress, local, target->mapToGlobal(local), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    Pump();
  }
};

TEST_F(AuditDatePanel, ClosesOnEscapeAClickElsewhereOrItsButtonAndKeepsTheRange) {
  Rows();
  // One minute before the December range used below, so the filter must drop row 1 and keep one
  // row.
  Sql(QStringLiteral("UPDATE GN_LGPAV SET ACT_HORA = '2026-11-30 23:59:00' WHERE RMT_LOGE = 1"));
  ASSERT_NE(Show(Diana()), nullptr);
  auto* button = Child<QToolButton>("SpFiltroFecha");
  auto* from = Child<QLineEdit>("EdtFecIfil");
  auto* to = Child<QLineEdit>("EdtFecFfil");
  ASSERT_TRUE(button && from && to);

  button->click();
  Pump();
  ASSERT_TRUE(Shown("PnlFecFilt"));
  // On its first opening the panel proposes today, written in the process date format.
  EXPECT_EQ(from->text(), rtl::DateToStr(rtl::Today()));
  Type(from, QStringLiteral("2026-12-01x"));
  Type(to, QStringLiteral("2026-12-31"));
  EXPECT_EQ(from->text(), QStringLiteral("2026-12-01"));
  EXPECT_EQ(to->text(), QStringLiteral("2026-12-31"));
  Key(to, Qt::Key_Escape);
  EXPECT_FALSE(Shown("PnlFecFilt"));

  // The date button opens it on the range it held, and closes it again.
  button->click();
  Pump();
  ASSERT_TRUE(Shown("PnlFecFilt"));
  EXPECT_EQ(from->text(), QStringLiteral("2026-12-01"));
  EXPECT_EQ(to->text(), QStringLiteral("2026-12-31"));
  button->click();
  Pump();
  EXPECT_FALSE(Shown("PnlFecFilt"));

  // Enter runs the filter; the range stays for the next opening, which a click elsewhere closes.
  button->click();
  Pump();
  Key(to, Qt::Key_Return);
  EXPECT_TRUE(Messages().isEmpty()) << Messages().join(u'|').toStdString();
  EXPECT_FALSE(Shown("PnlFecFilt"));
  EXPECT_EQ(GridModel()->rowCount(), 1);
  button->click();
  Pump();
  ASSERT_TRUE(Shown("PnlFecFilt"));
  EXPECT_EQ(to->text(), QStringLiteral("2026-12-31"));
  // A press on one of the panel's own edits must not count as a click elsewhere.
  Press(from);
  EXPECT_TRUE(Shown("PnlFecFilt"));
  // Mouse events of a table view arrive at its viewport, so that is where the press is sent.
  Press(Child<QTableView>("DBGFrm")->viewport());
  EXPECT_FALSE(Shown("PnlFecFilt"));
  EXPECT_TRUE(Messages().isEmpty()) << Messages().join(u'|').toStdString();
}

}  // namespace

namespace {

// The session's date format against a system format that differs from the login's.
class SessionDates : public WithDateFormat {
 protected:
  SessionDates() : WithDateFormat("dd/mm/yyyy") {}
  // Gives the edit the focus as a click would, with the window active so focus events flow.
  void ClickInto(QLineEdit* edit) {
    QApplication::setActiveWindow(edit->window());
    edit->setFocus(Qt::MouseFocusReason);
    Pump();
  }
  // The answer is queued before the click because the dialog is modal.
  void CancelQbe() {
    (*desktop_)->QueueModal([](QWidget& w) {
      w.findChild<QToolButton*>(QStringLiteral("SpdBttnCancelar"))->click();
      return static_cast<QDialog&>(w).result();
    });
    Child<QToolButton>("DBQbe1")->click();
    Pump();
  }
  QString Fecha() const { return Child<QLineEdit>("act_hora")->text(); }
};

TEST_F(SessionDates, TheLoginsFormatHoldsFromTheStartAndAnInvalidDateIsOneMessage) {
  Rows();
  Sql(QStringLiteral("UPDATE GN_LGPAV SET ACT_HORA = '2026-11-30 08:15:00'"));
  ASSERT_NE(Show(Diana()), nullptr);
  QueryLog(QStringLiteral("WHERE COD_EMPR = 1"));
  ASSERT_EQ(GridModel()->rowCount(), 2);
  auto* button = Child<QToolButton>("SpFiltroFecha");
  auto* from = Child<QLineEdit>("EdtFecIfil");
  auto* to = Child<QLineEdit>("EdtFecFfil");
  ASSERT_TRUE(button && from && to);
  // Kept to check later that opening and closing the panel does not rewrite the record's date.
  const QString fecha = Fecha();
  EXPECT_TRUE(fecha.startsWith(QStringLiteral("2026-11-30"))) << fecha.toStdString();

  // Panel, Escape, the QBE dialog cancelled, the panel again and a click on its second date:
  // this bounced the focus between the two edits for ever.
  button->click();
  Pump();
  // The expected text is built with a fixed format, not with the process settings, because the
  // fixture set those to dd/mm/yyyy before the screen was loaded.
  EXPECT_EQ(from->text(), QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
  Key(from, Qt::Key_Escape);
  CancelQbe();
  button->click();
  Pump();
  // Each of the two moves takes the focus out of an edit, which is when its date is read.
  ClickInto(to);
  ClickInto(from);
  EXPECT_TRUE(Messages().isEmpty()) << Messages().join(u'|').toStdString();
  EXPECT_EQ(Fecha(), fecha);

  // A query through the panel, then the panel again: both dates still read.
  Key(to, Qt::Key_Return);
  EXPECT_TRUE(Messages().isEmpty()) << Messages().join(u'|').toStdString();
  button->click();
  Pump();
  ClickInto(to);
  ClickInto(from);
  EXPECT_TRUE(Messages().isEmpty()) << Messages().join(u'|').toStdString();

  // An invalid date is said once when the focus leaves it; the focus goes where the user sent it.
  from->setText(QStringLiteral("2026-13-45"));
  ClickInto(to);
  // Compared as a whole list, so a second copy of the message would fail too.
  EXPECT_EQ(Messages(), QStringList{QStringLiteral("Formato de Fecha no Válido")});
  EXPECT_EQ(QApplication::focusWidget(), to);
  Key(from, Qt::Key_Escape);
}

}  // namespace
