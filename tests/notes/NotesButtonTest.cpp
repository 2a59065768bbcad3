// The notes button: the key text of a record by field type, screen notes and the picture, the
// record hooks that follow a bound dataset, and the error for a key field without dataset.
#include <QLineEdit>

#include "notes/KNotas.h"
#include "platform/db/TClientDataSet.h"
#include "rtl/DateTimeFormat.h"
#include "rtl/Exceptions.h"
#include "rtl/FormatSettings.h"
#include "tests/notes/NotesFixture.h"

namespace {

using brivel::testing::NotesFixture;

// Checks NotesKeyText on its own and the TKNotas button through a fixture that gives it a form,
// title, user and server connection. A test that opens the window queues its script with
// WhileShown before calling Click, and the script hands the caption back through a captured
// variable. The record tests move the cursor of a local dataset and read the glyph name or the
// fields of a new note.
const QString kForm = QStringLiteral("KGnLgpav");
const QString kTitle = QStringLiteral("Log Interface Miravel/Pavik");

// Regional settings of a test, put back afterwards.
class RegionalSettings final {
 public:
  RegionalSettings() : saved_(rtl::ProcessFormatSettings()) {}
  ~RegionalSettings() { rtl::ProcessFormatSettings() = saved_; }

 private:
  // A copy, not a reference: it has to keep the old values while the test writes through the
  // reference that ProcessFormatSettings returns.
  rtl::FormatSettings saved_;
};

class NotesButtonTest : public NotesFixture {
 protected:
  void SetUp() override {
    // Runs first because it builds the server core and the connector that the connection uses to
    // log in.
    NotesFixture::SetUp();
    button.SetForma(kForm);
    button.SetTituloForma(kTitle);
    button.SetUsuario(QStringLiteral("ANA"));
    button.SetServidor(&connection);
  }
  // A local dataset of record keys: COD_EMPR 25 and 26 and one without key.
  void FillRecords() {
    records.AddField(QStringLiteral("COD_EMPR"), TFieldType::ftInteger)
        .SetDisplayLabel(QStringLiteral("Empresa"));
    records.CreateDataSet();
    // The null key comes last, so record 3 is the one without key.
    for (const QVariant& key : {QVariant(25), QVariant(26), QVariant()}) {
      records.Append();
      records.FieldByName(QStringLiteral("COD_EMPR"))->SetValue(key);
      records.Post();
    }
  }

  // Declared before the button, so it is destroyed after it and a button still bound can unhook
  // from a live dataset.
  TClientDataSet records;
  TKNotas button;
};

TEST(NotesKeyText, EachFieldTypeGivesItsText) {
  RegionalSettings regional;
  rtl::ProcessFormatSettings().DecimalSeparator = u',';
  rtl::ProcessFormatSettings().ShortDateFormat = QStringLiteral("dd/mm/yyyy");
  rtl::ProcessFormatSettings().LongTimeFormat = QStringLiteral("hh:nn:ss");
  // The float 1/3 shows the limit of 15 significant digits. A date at midnight gives the date
  // alone, 14:05:07 adds the time, blanks in a string stay, and a boolean gives empty text.
  struct Case {
    TFieldType type;
    QVariant value;
    QString text;
  } cases[] = {
      {TFieldType::ftInteger, 1234567, QStringLiteral("1234567")},
      {TFieldType::ftSmallint, -12, QStringLiteral("-12")},
      {TFieldType::ftFloat, 2.5, QStringLiteral("2,5")},
      {TFieldType::ftFloat, 1.0 / 3.0, QStringLiteral("0,333333333333333")},
      {TFieldType::ftDateTime, rtl::CivilDateTime(QDate(2026, 3, 9)), QStringLiteral("09/03/2026")},
      {TFieldType::ftDateTime, rtl::CivilDateTime(QDate(2026, 3, 9), QTime(14, 5, 7)),
       QStringLiteral("09/03/2026 14:05:07")},
      {TFieldType::ftString, QStringLiteral(" Clave 7 "), QStringLiteral(" Clave 7 ")},
      {TFieldType::ftBoolean, true, QString()},
  };
  for (const Case& c : cases) {
    TClientDataSet ds;
    ds.AddField(QStringLiteral("CAMPO"), c.type, c.type == TFieldType::ftString ? 20 : 0);
    ds.CreateDataSet();
    ds.Append();
    ds.FieldByName(QStringLiteral("CAMPO"))->SetValue(c.value);
    ds.Post();
    EXPECT_EQ(NotesKeyText(*ds.FieldByName(QStringLiteral("CAMPO"))), c.text)
        << c.value.toString().toStdString();
  }
}

TEST_F(NotesButtonTest, ScreenNotesOpenUnderTheScreenTitleAndTheGlyphFollows) {
  EXPECT_FALSE(button.ExistenNotas());
  EXPECT_EQ(button.Glyph(), QStringLiteral("NOTAS"));
  QString caption;
  // Queued before Click, which shows the window and runs this script inside it.
  WhileShown([&](TFrmNotas& f) {
    caption = f.windowTitle();
    Press(f, TNavigateBtn::nbInsert);
    Type(Child<QLineEdit>(f, "DBETema"), QStringLiteral("Nota de pantalla"));
    Press(f, TNavigateBtn::nbPost);
  });
  button.Click();
  EXPECT_EQ(caption, kTitle);
  EXPECT_EQ(button.Glyph(), QStringLiteral("NOTASB"));
  EXPECT_TRUE(button.ExistenNotas());
  // A record note does not count as a screen note.
  Exec(QStringLiteral("UPDATE GN_NOTAS SET CAM_NOTA = 'COD_EMPR', CON_CAMP = '25'"));
  // The row is still there but now has a field and key, so the answer must come from a fresh look
  // at the table.
  EXPECT_FALSE(button.ExistenNotas());
}

TEST_F(NotesButtonTest, ABoundDatasetSwitchesTheGlyphAfterItsOwnHandler) {
  SeedNote(kForm, 1, QStringLiteral("ANA"), QStringLiteral("U"), QStringLiteral("de la 25"),
           QStringLiteral("COD_EMPR"), QStringLiteral("25"));
  FillRecords();
  QStringList order;
  // Set before the button is bound, so that the button finds a handler to call first.
  records.AfterScroll = [&](TDataSet&) { order << QStringLiteral("propio"); };
  button.SetCampo(QStringLiteral("COD_EMPR"));
  button.SetDataSet(&records);
  records.First();
  EXPECT_EQ(button.Glyph(), QStringLiteral("NOTASB"));
  EXPECT_EQ(order, QStringList{QStringLiteral("propio")});
  records.Next();
  EXPECT_EQ(button.Glyph(), QStringLiteral("NOTAS"));
  records.Prior();
  EXPECT_EQ(button.Glyph(), QStringLiteral("NOTASB"));
  // A record without key leaves the picture as it is.
  records.Last();
  EXPECT_EQ(button.Glyph(), QStringLiteral("NOTASB"));
  // One call each for First, Next, Prior and Last; binding the dataset added none.
  EXPECT_EQ(order.size(), 4);
  // A second button hooks in after the first; each gives back what it found when it goes.
  {
    // Goes out of scope at the closing brace. The next move must then reach the own handler
    // exactly once, taking the count from 4 to 5.
    TKNotas second;
    second.SetCampo(QStringLiteral("COD_EMPR"));
    second.SetDataSet(&records);
  }
  records.First();
  EXPECT_EQ(order.size(), 5);
  button.SetDataSet(nullptr);
  // Moves to key 26, which has no note. The glyph stays NOTASB because the button no longer
  // follows, while the own handler still runs.
  records.Next();
  EXPECT_EQ(order.size(), 6);
  EXPECT_EQ(button.Glyph(), QStringLiteral("NOTASB"));
}

TEST_F(NotesButtonTest, RecordNotesGetTheFieldAndKeyOfTheCurrentRecord) {
  FillRecords();
  button.SetCampo(QStringLiteral("COD_EMPR"));
  button.SetDataSet(&records);
  struct Case {
    int recNo;
    QString caption;
    QVariant key;  // CON_CAMP and TEM_NOTA of a new note
  } cases[] = {
      {1, kTitle + QStringLiteral("-Empresa-25"), QStringLiteral("25")},
      {3, kTitle + QStringLiteral("-Empresa-"), QVariant()},
  };
  for (const Case& c : cases) {
    records.SetRecNo(c.recNo);
    QString caption;
    WhileShown([&](TFrmNotas& f) {
      caption = f.windowTitle();
      Press(f, TNavigateBtn::nbInsert);
      SClientDataSet& notes = f.QryGnNotas();
      EXPECT_EQ(notes.FieldByName(QStringLiteral("CAM_NOTA"))->AsString(), QStringLiteral("COD_EMPR"));
      // Compared as text, so null and empty both pass for the record without key.
      EXPECT_EQ(notes.FieldByName(QStringLiteral("CON_CAMP"))->Value().toString(), c.key.toString());
      EXPECT_EQ(notes.FieldByName(QStringLiteral("TEM_NOTA"))->IsNull(), c.key.isNull());
      // Drops the new note, so nothing is stored and the second case starts from the same table.
      Press(f, TNavigateBtn::nbCancel);
    });
    button.Click();
    EXPECT_EQ(caption, c.caption);
  }
  button.SetDataSet(nullptr);
}

TEST_F(NotesButtonTest, AKeyFieldWithoutDatasetOpensNothing) {
  button.SetCampo(QStringLiteral("COD_EMPR"));
  try {
    button.Click();
    // Records the failure without throwing, so the check for open windows below still runs.
    ADD_FAILURE() << "opened";
  } catch (const rtl::Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("La propiedad DataSet no ha sido asiganda."));
  }
  EXPECT_TRUE(desktop->ModalForms().isEmpty());
}

}  // namespace
