// Data-aware controls on a local client dataset, the navigator's button states, and the grid
// over a million rows.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QHeaderView>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include "platform/Application.h"
#include "platform/ScriptedDesktopServices.h"
#include "platform/db/TClientDataSet.h"
#include "platform/dbctrls/TDBCheckBox.h"
#include "platform/dbctrls/TDBDateEdit.h"
#include "platform/dbctrls/TDBEdit.h"
#include "platform/dbctrls/TDBGrid.h"
#include "platform/dbctrls/TDBLookupComboBox.h"
#include "platform/dbctrls/TDBNavigator.h"
#include "platform/dbctrls/TDBRadioGroup.h"
#include "rtl/Exceptions.h"
#include "wire/Conversions.h"

namespace {

// Each test starts on row 1 of a fresh two-row dataset with a bound data source. Row 1 holds
// values the controls can show; row 2 holds values outside their lists and a null date. The
// controls are locals of the test bodies, so they are destroyed before source and ds; keep it that
// way, because they are given a pointer to source.
class DbCtrlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ds.SetName(QStringLiteral("CdsNotas"));
    ds.FieldDefs() = {{QStringLiteral("COD"), TFieldType::ftInteger},
                      {QStringLiteral("NOM"), TFieldType::ftString, 20},
                      {QStringLiteral("PRI"), TFieldType::ftFixedChar, 1},
                      {QStringLiteral("ACT"), TFieldType::ftFixedChar, 1},
                      {QStringLiteral("FEC"), TFieldType::ftDateTime}};
    ds.CreateDataSet();
    AddRow(1, "uno", "1", "S", QDateTime(QDate(2024, 5, 17), QTime(10, 30)));
    AddRow(2, "dos", "7", "X", QDateTime());
    // Turns the two appended rows into the unchanged baseline. Without it they would count as
    // pending changes, and neither the ChangeCount of 1 nor the navigator's disabled apply and
    // cancel buttons expected further down would hold.
    ds.MergeChangeLog();
    ds.First();
    source.SetDataSet(&ds);
    // Collects what the controls report, so a test can check how many errors came and what they
    // say.
    Application().OnException = [this](const std::exception* e) {
      errors << (e ? QString::fromUtf8(e->what()) : QStringLiteral("?"));
    };
  }
  // The handler captures this fixture, so it has to be removed before the fixture is destroyed.
  void TearDown() override { Application().OnException = nullptr; }

  void AddRow(int cod, const char* nom, const char* pri, const char* act, const QDateTime& fec) {
    ds.Append();
    ds.FieldByName(QStringLiteral("COD"))->SetAsInteger(cod);
    ds.FieldByName(QStringLiteral("NOM"))->SetAsString(QString::fromLatin1(nom));
    ds.FieldByName(QStringLiteral("PRI"))->SetAsString(QString::fromLatin1(pri));
    ds.FieldByName(QStringLiteral("ACT"))->SetAsString(QString::fromLatin1(act));
    // An invalid QDateTime, as passed for row 2, is written as an empty QVariant so that the field
    // becomes null.
    ds.FieldByName(QStringLiteral("FEC"))->SetValue(fec.isValid() ? QVariant(fec) : QVariant());
    ds.Post();
  }
  QString Text(const char* field) { return ds.FieldByName(QString::fromLatin1(field))->AsString(); }

  TClientDataSet ds;
  TDataSource source;
  QStringList errors;
};

TEST_F(DbCtrlsTest, EditShowsWritesAndRefusesBadText) {
  TDBEdit edit;
  edit.SetDataSource(&source);
  edit.SetDataField(QStringLiteral("NOM"));
  EXPECT_EQ(edit.text(), QStringLiteral("uno"));
  EXPECT_EQ(edit.maxLength(), 20);
  ds.Next();
  EXPECT_EQ(edit.text(), QStringLiteral("dos"));
  // Typing goes in at the cursor, here behind the loaded text, so "dos" becomes "dos!".
  QTest::keyClicks(&edit, QStringLiteral("!"));
  EXPECT_EQ(ds.State(), TDataSetState::dsEdit);  // AutoEdit
  ds.Post();                                     // the pending text goes into the field
  EXPECT_EQ(Text("NOM"), QStringLiteral("dos!"));

  TDBEdit number;
  number.SetDataSource(&source);
  number.SetDataField(QStringLiteral("COD"));
  // QLineEdit::setText does not emit textEdited, so the test sends that signal and editingFinished
  // itself, like a user who types and leaves the edit. COD is an integer field and cannot take
  // "dos"; the error is expected in OnException, not as an exception out of the emit.
  number.setText(QStringLiteral("dos"));
  emit number.textEdited(number.text());
  emit number.editingFinished();
  ASSERT_EQ(errors.size(), 1);
  EXPECT_TRUE(errors[0].contains(QStringLiteral("COD"))) << errors[0].toStdString();
  EXPECT_EQ(number.text(), QStringLiteral("2"));  // the field's value is shown again
  EXPECT_EQ(ds.FieldByName(QStringLiteral("COD"))->AsInteger(), 2);
  ds.Cancel();
  // With AutoEdit off a keystroke may not start an edit, so both the state and the shown text have
  // to stay as they were.
  source.AutoEdit = false;
  QTest::keyClicks(&edit, QStringLiteral("x"));
  EXPECT_EQ(ds.State(), TDataSetState::dsBrowse);
  EXPECT_EQ(edit.text(), QStringLiteral("dos!"));
}

TEST_F(DbCtrlsTest, AValueWiderThanItsEditShowsFromItsStartWithTheWholeOfItInTheTip) {
  ds.Edit();
  ds.FieldByName(QStringLiteral("NOM"))->SetAsString(QStringLiteral("880000000013"));
  ds.Post();
  TDBEdit edit;
  edit.setFixedWidth(edit.fontMetrics().horizontalAdvance(QStringLiteral("8800000")));
  edit.SetDataSource(&source);
  edit.SetDataField(QStringLiteral("NOM"));
  EXPECT_EQ(edit.text(), QStringLiteral("880000000013"));
  // QLineEdit scrolls to keep its cursor in view, so position 0 is what makes the start of the
  // value visible instead of its end.
  EXPECT_EQ(edit.cursorPosition(), 0);
  EXPECT_EQ(edit.toolTip(), QStringLiteral("880000000013"));
  edit.show();  // a shown edit follows its width
  // 400 pixels hold the twelve digits, so the resize alone has to clear the tip, with no new load
  // of the field.
  edit.setFixedWidth(400);
  EXPECT_TRUE(edit.toolTip().isEmpty());
}

TEST_F(DbCtrlsTest, CheckBoxRadioGroupLookupAndDateMapValues) {
  TDBCheckBox check;
  // Row 1 has "S" and shows checked. Row 2 has "X", which matches neither value and shows
  // unchecked.
  check.ValueChecked = QStringLiteral("S");
  check.ValueUnchecked = QStringLiteral("N");
  check.SetDataSource(&source);
  check.SetDataField(QStringLiteral("ACT"));
  TDBRadioGroup radio;
  radio.setObjectName(QStringLiteral("RGPrio"));
  // Items are the captions and Values the stored texts, paired by position: PRI "1" in row 1
  // selects item 1, "Media", and clicking item 2 stores "2". The "7" of row 2 has no partner and
  // gives index -1.
  radio.SetItems({QStringLiteral("Alta"), QStringLiteral("Media"), QStringLiteral("Baja")});
  radio.SetValues({QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2")});
  radio.SetDataSource(&source);
  radio.SetDataField(QStringLiteral("PRI"));
  TDBDateEdit date;
  date.SetDataSource(&source);
  date.SetDataField(QStringLiteral("FEC"));

  TClientDataSet names;
  names.FieldDefs() = {{QStringLiteral("ID"), TFieldType::ftInteger},
                       {QStringLiteral("TXT"), TFieldType::ftString, 10}};
  names.CreateDataSet();
  for (int i = 1; i <= 3; ++i) {
    names.Append();
    names.Fields()[0]->SetAsInteger(i);
    names.Fields()[1]->SetAsString(QStringList{"uno", "dos", "tres"}[i - 1]);
    names.Post();
  }
  TDataSource namesSource;
  namesSource.SetDataSet(&names);
  // The lookup joins two sources: COD of the current record is searched in ID of names, and the
  // TXT found there is shown. COD 1 gives "uno"; picking the third entry writes its ID, 3, to COD.
  TDBLookupComboBox lookup;
  lookup.SetListSource(&namesSource);
  lookup.SetKeyField(QStringLiteral("ID"));
  lookup.SetListField(QStringLiteral("TXT"));
  lookup.SetDataSource(&source);
  lookup.SetDataField(QStringLiteral("COD"));

  EXPECT_TRUE(check.isChecked());
  EXPECT_EQ(radio.Value(), QStringLiteral("1"));
  EXPECT_TRUE(radio.findChild<QRadioButton*>(QStringLiteral("RGPrioItem1"))->isChecked());
  EXPECT_EQ(lookup.currentText(), QStringLiteral("uno"));
  EXPECT_EQ(date.date(), QDate(2024, 5, 17));

  check.click();
  EXPECT_EQ(Text("ACT"), QStringLiteral("N"));
  radio.findChild<QRadioButton*>(QStringLiteral("RGPrioItem2"))->click();
  EXPECT_EQ(Text("PRI"), QStringLiteral("2"));
  lookup.setCurrentIndex(2);  // what the user picks, then the signal the pick sends
  emit lookup.activated(2);
  EXPECT_EQ(ds.FieldByName(QStringLiteral("COD"))->AsInteger(), 3);
  date.setDate(QDate(2025, 1, 2));
  emit date.editingFinished();
  // The control replaces the date part and keeps the time already in the field, here 10:30.
  EXPECT_EQ(ds.FieldByName(QStringLiteral("FEC"))->AsDateTime(), QDateTime(QDate(2025, 1, 2), QTime(10, 30)));
  ds.Post();
  // Four fields were changed, but they belong to one record and one Post, so they count as one
  // change.
  EXPECT_EQ(ds.ChangeCount(), 1);

  // Values outside the lists, and nulls, select nothing.
  ds.Next();
  EXPECT_FALSE(check.isChecked());
  EXPECT_EQ(radio.ItemIndex(), -1);
  EXPECT_EQ(lookup.currentText(), QStringLiteral("dos"));
  // The null FEC of row 2 is shown as the minimum date, since a QDateEdit has no empty state.
  EXPECT_EQ(date.date(), date.minimumDate());
  EXPECT_TRUE(errors.isEmpty());
}

TEST_F(DbCtrlsTest, NavigatorButtonsFollowTheDataSetState) {
  // Puts scripted desktop services in place for this test, so that the delete question below is
  // answered from a queue and not by a person.
  brivel::ScopedDesktopServices<brivel::ScriptedDesktopServices> desktop;
  TDBNavigator nav;
  auto enabled = [&nav] {
    QString s;
    for (int i = 0; i < kNavigateButtons; ++i)
      s += nav.Button(static_cast<TNavigateBtn>(i))->isEnabled() ? '1' : '0';
    return s;
  };
  EXPECT_EQ(enabled(), QStringLiteral("000000000000"));  // no data source
  nav.SetDataSource(&source);
  //                                 F P N L I D E P C R A U
  EXPECT_EQ(enabled(), QStringLiteral("001111100100"));  // browse on the first record
  nav.BtnClick(TNavigateBtn::nbLast);
  EXPECT_EQ(enabled(), QStringLiteral("110011100100"));
  nav.findChild<QToolButton*>(QStringLiteral("nbEdit"))->click();
  EXPECT_EQ(ds.State(), TDataSetState::dsEdit);
  EXPECT_EQ(enabled(), QStringLiteral("000000011011"));
  ds.FieldByName(QStringLiteral("NOM"))->SetAsString(QStringLiteral("cambio"));
  nav.BtnClick(TNavigateBtn::nbPost);
  EXPECT_EQ(enabled(), QStringLiteral("110011100111"));  // a pending change: apply and cancel updates
  // The queued Cancel refuses the delete, so both rows stay.
  desktop->QueueAnswer(brivel::MsgResult::Cancel);
  nav.BtnClick(TNavigateBtn::nbDelete);
  EXPECT_EQ(ds.RecordCount(), 2);
  nav.BtnClick(TNavigateBtn::nbCancelUpdates);
  EXPECT_EQ(Text("NOM"), QStringLiteral("dos"));
  ds.SetReadOnly(true);
  // Read-only switches off insert, delete and edit. The four move buttons are on although the
  // record is row 2 of 2, so being on the last record is not by itself what turns off next and
  // last.
  EXPECT_EQ(enabled(), QStringLiteral("111100000100"));
  ds.Close();
  EXPECT_EQ(enabled(), QStringLiteral("000000000000"));

  nav.SetHints({QStringLiteral("Primero"), QStringLiteral("Anterior")});
  EXPECT_EQ(nav.Hint(TNavigateBtn::nbFirst), QStringLiteral("Primero"));
  EXPECT_EQ(nav.Hint(TNavigateBtn::nbNext), QStringLiteral("Registro siguiente"));
  nav.SetVisibleButtons({TNavigateBtn::nbFirst, TNavigateBtn::nbNext});
  EXPECT_TRUE(nav.IsButtonVisible(TNavigateBtn::nbNext));
  EXPECT_FALSE(nav.IsButtonVisible(TNavigateBtn::nbPost));
  QPixmap glyph(16, 16);
  glyph.fill(Qt::red);
  nav.SetGlyph(TNavigateBtn::nbNext, QIcon(glyph));
  EXPECT_FALSE(nav.Button(TNavigateBtn::nbNext)->icon().isNull());
}

// Streams `rows` rows of (ID integer, TXT string, VAL float) in packets.
class ManyRows final : public brivel::wire::IAppServer {
 public:
  explicit ManyRows(int rows) : rows_(rows) {}
  // Calls onPacket once per block of up to 10,000 rows, with the field definitions in the first
  // packet alone. The request is ignored, so the provider name has no effect on what comes back.
  // 1,000,000 rows make 100 packets; 25,000 would make 10,000, 10,000 and 5,000; 0 rows would make
  // no packet and so send no field definitions.
  void GetRecords(const brivel::wire::GetRecordsRequest&,
                  const std::function<void(const brivel::wire::RecordPacket&)>& onPacket) override {
    for (int start = 0; start < rows_; start += 10000) {
      brivel::wire::RecordPacket p;
      if (start == 0) {
        const std::pair<const char*, brivel::wire::FieldType> defs[] = {{"ID", brivel::wire::FT_INTEGER},
                                                                        {"TXT", brivel::wire::FT_STRING},
                                                                        {"VAL", brivel::wire::FT_FLOAT}};
        for (const auto& [name, type] : defs) {
          auto* f = p.add_fields();
          f->set_name(name);
          f->set_type(type);
          f->set_size(type == brivel::wire::FT_STRING ? 20 : 0);
        }
      }
      for (int i = start; i < std::min(rows_, start + 10000); ++i) {
        auto* r = p.add_rows();
        r->add_values()->set_int_value(i);
        r->add_values()->set_text_value("fila " + std::to_string(i));
        r->add_values()->set_float_value(i / 4.0);
      }
      onPacket(p);
    }
  }
  // The interface asks for these two calls; empty replies are enough here, because the test below
  // posts a change without applying it.
  brivel::wire::ApplyReply ApplyUpdates(const brivel::wire::ApplyRequest&) override { return {}; }
  brivel::wire::InvokeReply Invoke(const brivel::wire::InvokeRequest&) override { return {}; }

 private:
  int rows_;
};

// A server in memory that reports itself connected whatever SetConnected is given. It owns the row
// source that AppServer hands out by reference, so it must outlive the dataset using it; the test
// declares it first for that order of destruction.
class ManyRowsServer final : public TCustomRemoteServer {
 public:
  bool Connected() const override { return true; }
  void SetConnected(bool) override {}
  brivel::wire::IAppServer& AppServer() override { return server_; }

 private:
  ManyRows server_{1000000};
};

TEST(DbGrid, AMillionRowsOpenAndScrollWithTheCurrentRecord) {
  ManyRowsServer server;
  TClientDataSet big;
  big.SetRemoteServer(&server);
  big.SetProviderName(QStringLiteral("DtsPTemporal"));
  big.Open();
  ASSERT_EQ(big.RecordCount(), 1000000);
  TDataSource source;
  source.SetDataSet(&big);
  TDBGrid grid;
  grid.resize(600, 400);
  // A column names its field, then optionally title, width and visibility. TXT gives no title, so
  // its header falls back to the field name.
  grid.SetColumns({{QStringLiteral("ID"), QStringLiteral("Número"), 80},
                   {QStringLiteral("TXT")},
                   {QStringLiteral("VAL"), QString(), 0, false}});
  grid.SetDataSource(&source);
  grid.show();
  TDBGridModel& model = grid.Model();
  EXPECT_EQ(model.rowCount(), 1000000);
  EXPECT_EQ(model.columnCount(), 2);  // VAL is hidden
  EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Número"));
  EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("TXT"));
  EXPECT_EQ(grid.columnWidth(0), 80);
  EXPECT_EQ(model.data(model.index(999999, 1)).toString(), QStringLiteral("fila 999999"));
  grid.scrollToBottom();
  QCoreApplication::processEvents();
  // Two pixels above the bottom edge is still inside the view. rowAt gives -1 where there is no
  // row, so the comparison also fails if the view ends in blank space.
  EXPECT_EQ(grid.rowAt(grid.viewport()->height() - 2) > 999000, true);
  // The grid's row and the dataset's record follow each other.
  grid.setCurrentIndex(model.index(500000, 0));
  // Model rows count from 0 and RecNo from 1, hence 500000 against 500001.
  EXPECT_EQ(big.RecNo(), 500001);
  big.Last();
  EXPECT_EQ(grid.currentIndex().row(), 999999);
  // Editing a cell edits that record.
  ASSERT_TRUE(model.flags(model.index(10, 1)) & Qt::ItemIsEditable);
  // The dataset is on the last record at this point. setData has to move it to the row being
  // edited, enter dsEdit and write the field; the Post is left to the caller.
  EXPECT_TRUE(model.setData(model.index(10, 1), QStringLiteral("editada")));
  EXPECT_EQ(big.RecNo(), 11);
  EXPECT_EQ(big.State(), TDataSetState::dsEdit);
  big.Post();
  EXPECT_EQ(model.data(model.index(10, 1)).toString(), QStringLiteral("editada"));
  EXPECT_EQ(big.ChangeCount(), 1);
}

}  // namespace
