// The code list, the data-aware code combo and the date button on a local client dataset.
#include <gtest/gtest.h>

#include <QCalendarWidget>
#include <QDialog>
#include <QPushButton>
#include <QToolButton>

#include "controls/Kdbcmcod.h"
#include "controls/KsFecha.h"
#include "controls/KsLsCod.h"
#include "platform/ScriptedDesktopServices.h"
#include "platform/db/TClientDataSet.h"
#include "platform/db/TDataSource.h"
#include "rtl/DateTimeFormat.h"
#include "rtl/Exceptions.h"
#include "rtl/FormatSettings.h"
#include "tests/qbe/QStringPrint.h"

namespace {

// Gives each test a dataset of three records, with PRI_ALER as "1", "7" and null, positioned on
// the first. Calendar dialogs are answered by the scripted desktop, and the teardown fails a test
// that queued an answer no dialog asked for.
class Controls : public ::testing::Test {
 protected:
  void SetUp() override {
    // A process-wide setting that decides how the date button writes its text: 20 May 2026 becomes
    // 20/05/2026.
    rtl::ProcessFormatSettings().ShortDateFormat = QStringLiteral("dd/mm/yyyy");
    // The order matters, because the loop below fills the fields by index.
    ds.FieldDefs() = {{QStringLiteral("PRI_ALER"), TFieldType::ftString, 1},
                      {QStringLiteral("FEC_ALER"), TFieldType::ftDate}};
    ds.CreateDataSet();
    for (const char* value : {"1", "7"}) {
      ds.Append();
      ds.Fields()[0]->SetAsString(QString::fromLatin1(value));
      ds.Fields()[1]->SetAsDateTime(rtl::CivilDateTime(QDate(2026, 3, 4)));
      ds.Post();
    }
    ds.Append();
    ds.Post();  // PRI_ALER null
    // Appending left the dataset on the last record; the tests expect to start on "1".
    ds.First();
    source.SetDataSet(&ds);
  }
  void TearDown() override { EXPECT_EQ(desktop->PendingAnswers(), 0u); }

  // Queues one answer for the calendar dialog: a date to pick, or nothing to cancel. The pointer
  // receives the date the calendar opened with, taken before the choice changes it, and must stay
  // valid until the dialog runs.
  void QueueCalendar(std::optional<QDate> choice, QDate* shown = nullptr) {
    desktop->QueueModal([=](QWidget& w) {
      auto* calendar = w.findChild<QCalendarWidget*>(QStringLiteral("MnthClndrBrivel"));
      if (shown) *shown = calendar->selectedDate();
      if (!choice) return brivel::mrCancel;
      calendar->setSelectedDate(*choice);
      w.findChild<QPushButton*>(QStringLiteral("BtnAceptar"))->click();
      // Returns the result set by the dialog's own button, so the form's accept handling is
      // exercised rather than assumed.
      return static_cast<QDialog&>(w).result();
    });
  }

  // Members are destroyed in reverse order, so the data source goes before the dataset it points
  // to, and the scripted desktop goes last.
  brivel::ScopedDesktopServices<brivel::ScriptedDesktopServices> desktop;
  TClientDataSet ds;
  TDataSource source;
};

TEST_F(Controls, CodeComboShowsTheTextOfTheFieldCodeAndWritesTheChosenCode) {
  TDBCmbCodigoBox combo;
  combo.setObjectName(QStringLiteral("DBCCBPrio"));
  combo.SetItems({"Alta", "Media", "Baja"});
  combo.SetCodigos({"0", "1", "2"});
  combo.SetDataField(QStringLiteral("PRI_ALER"));
  combo.SetDataSource(&source);
  // Items and codes are matched by position: the field holds "1", which is the second code, so the
  // second text is shown.
  EXPECT_EQ(combo.currentText(), QStringLiteral("Media"));

  combo.setCurrentIndex(2);
  // Setting the index from code does not emit this signal, which Qt keeps for a user's choice, so
  // the test emits it to make the combo write to the field.
  emit combo.activated(2);
  EXPECT_EQ(ds.State(), TDataSetState::dsEdit);
  ds.Post();
  EXPECT_EQ(ds.FieldByName(QStringLiteral("PRI_ALER"))->AsString(), QStringLiteral("2"));

  ds.Next();  // "7": not among the codes
  EXPECT_EQ(combo.currentIndex(), -1);
  ds.Next();  // null
  EXPECT_EQ(combo.currentIndex(), -1);
  ds.First();
  EXPECT_EQ(combo.currentText(), QStringLiteral("Baja"));
  combo.SetCodigos({"2", "1", "0"});
  // The field still holds "2". Changing the codes makes the combo look it up again, and it is now
  // the first one.
  EXPECT_EQ(combo.currentText(), QStringLiteral("Alta"));

  combo.DataSourceFixed = true;
  try {
    // A fixed data source rules out the simple style, and the attempt raises instead of being
    // ignored.
    combo.SetStyle(true);
    ADD_FAILURE() << "simple style accepted on a fixed data source";
  } catch (const rtl::EDatabaseError& error) {
    EXPECT_EQ(error.Message(), QStringLiteral("Valor no asignado"));
  }
}

TEST_F(Controls, CodeComboDoesNotEditAReadOnlyLink) {
  TDBCmbCodigoBox combo;
  combo.SetItems({"Alta", "Media", "Baja"});
  combo.SetCodigos({"0", "1", "2"});
  combo.SetDataField(QStringLiteral("PRI_ALER"));
  combo.SetDataSource(&source);
  combo.SetReadOnly(true);
  combo.setCurrentIndex(0);
  emit combo.activated(0);
  // The choice neither starts an edit nor changes the field while the combo is read-only.
  EXPECT_EQ(ds.State(), TDataSetState::dsBrowse);
  EXPECT_EQ(ds.FieldByName(QStringLiteral("PRI_ALER"))->AsString(), QStringLiteral("1"));
}

TEST_F(Controls, CodeListKeepsCodesBesideItems) {
  TKsListCodigo list;
  list.AddItem(QStringLiteral("Nombre"), QStringLiteral("NOM_EMPL"));
  list.AddItem(QStringLiteral("Apellido"), QStringLiteral("APE_EMPL"));
  list.setCurrentRow(1);
  EXPECT_EQ(list.Codigo(), QStringLiteral("APE_EMPL"));
  EXPECT_EQ(list.IndexOfCodigo(QStringLiteral("NOM_EMPL")), 0);
  // Removing an item must remove its code as well, otherwise the codes would be one row off. An
  // index past the end gives an empty code.
  list.DeleteItem(0);
  EXPECT_EQ(list.CodigoAt(0), QStringLiteral("APE_EMPL"));
  EXPECT_EQ(list.CodigoAt(5), QString());
}

TEST_F(Controls, UnboundDateButtonRemembersThePickOrUnknown) {
  TKsFecha button;
  int clicks = 0;
  button.OnClick = [&] { ++clicks; };
  QDate shown;
  QueueCalendar(QDate(2026, 5, 20), &shown);
  button.click();
  // Without an earlier pick the calendar opens on today.
  EXPECT_EQ(shown, rtl::Today());
  EXPECT_EQ(button.Fecha(), QStringLiteral("20/05/2026"));
  QueueCalendar(std::nullopt, &shown);
  button.click();
  EXPECT_EQ(shown, QDate(2026, 5, 20));
  // Cancelling discards the remembered date, which is why the third calendar opens on today again
  // and not on 20 May.
  EXPECT_EQ(button.Fecha(), QStringLiteral("Unknown"));
  QueueCalendar(std::nullopt, &shown);
  button.click();
  EXPECT_EQ(shown, rtl::Today());
  // OnClick runs for cancelled dialogs too.
  EXPECT_EQ(clicks, 3);
}

TEST_F(Controls, BoundDateButtonWritesOnlyWhenTheRecordMayBeEdited) {
  TKsFecha button;
  button.SetDataSource(&source);
  button.SetDatField(QStringLiteral("FEC_ALER"));
  QDate shown;

  // With AutoEdit off the calendar still opens on the field's date and the button shows the pick,
  // but the record is left alone.
  source.AutoEdit = false;
  QueueCalendar(QDate(2026, 6, 1), &shown);
  button.click();
  EXPECT_EQ(shown, QDate(2026, 3, 4));
  EXPECT_EQ(button.Fecha(), QStringLiteral("01/06/2026"));
  EXPECT_EQ(ds.State(), TDataSetState::dsBrowse);
  EXPECT_EQ(ds.FieldByName(QStringLiteral("FEC_ALER"))->AsDateTime().date(), QDate(2026, 3, 4));

  source.AutoEdit = true;
  QueueCalendar(QDate(2026, 6, 2));
  button.click();
  EXPECT_EQ(ds.State(), TDataSetState::dsEdit);
  EXPECT_EQ(ds.FieldByName(QStringLiteral("FEC_ALER"))->AsDateTime().date(), QDate(2026, 6, 2));
  // The new date was in the edit buffer and not posted, so cancelling brings back 4 March for the
  // next check.
  ds.Cancel();

  QueueCalendar(std::nullopt);
  button.click();
  // A cancelled calendar does not even start an edit, although AutoEdit would allow it.
  EXPECT_EQ(ds.State(), TDataSetState::dsBrowse);
  EXPECT_EQ(ds.FieldByName(QStringLiteral("FEC_ALER"))->AsDateTime().date(), QDate(2026, 3, 4));
}

}  // namespace
