// The notes window through its widgets, against the real provider core: numbering and defaults
// of new notes, the checks before saving, the alert rules, which notes a user sees, viewing one
// note, deleting a note with its files, and the file list.
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>

#include "platform/Application.h"
#include "platform/dbctrls/TDBGrid.h"
#include "rtl/Exceptions.h"
#include "tests/notes/NotesFixture.h"

namespace {

using brivel::MsgResult;
using brivel::testing::NotesFixture;

// The screen name that the seeded rows carry in FOR_NOTA. Some SQL texts and case tables below
// spell it out again as a literal, so a change here has to be made there too.
const QString kForm = QStringLiteral("KGnLgpav");
const QString kTitle = QStringLiteral("Log Interface Miravel/Pavik");

// Helpers for driving the window through its widgets. The window runs inside the call that opens
// it, so a test first hands its steps to WhileShown and then calls an entry such as
// ShowScreenNotes. Variables captured by the steps hold their results once that call returns.
class NotesWindowTest : public NotesFixture {
 protected:
  // The three empty strings are the record's field, its caption and its key. Leaving them empty
  // asks for the notes of the screen as a whole, not those of one record.
  void ShowScreenNotes(TFrmNotas& form, const QString& user = QStringLiteral("ANA")) {
    form.PGenerarNotas(nullptr, &connection, user, kForm, kTitle, QString(), QString(), QString());
  }
  // A new note typed in through the subject edit.
  void TypeNewNote(TFrmNotas& form, const QString& subject) {
    Press(form, TNavigateBtn::nbInsert);
    Type(Child<QLineEdit>(form, "DBETema"), subject);
  }
  // Walks the whole dataset, which leaves its cursor at the end, so a step that needs a current
  // note must position it again. Sorting makes the result independent of the order of the rows,
  // and expected lists have to be written in sorted order too. The dataset is closed once the
  // window is, so this belongs inside WhileShown.
  static QStringList Subjects(TFrmNotas& form) {
    QStringList subjects;
    SClientDataSet& notes = form.QryGnNotas();
    for (notes.First(); !notes.Eof(); notes.Next())
      subjects << notes.FieldByName(QStringLiteral("TEM_NOTA"))->AsString().trimmed();
    subjects.sort();
    return subjects;
  }
  // Reads the current row of the dataset, including values still being edited, so a test can look
  // at a field before the note is posted.
  static QString Text(TFrmNotas& form, const char* field) {
    return form.QryGnNotas().FieldByName(QString::fromLatin1(field))->AsString();
  }
};

TEST_F(NotesWindowTest, NewNotesTakeTheNextNumberOfTheirScreenWithTheDefaults) {
  // Number 7 on another screen shows that numbering is per screen: counted over the whole table,
  // the first note below would get 8 instead of 1.
  SeedNote(QStringLiteral("OTRA"), 7, QStringLiteral("LUIS"), QStringLiteral("U"), QStringLiteral("de otra"));
  TFrmNotas form;
  WhileShown([&](TFrmNotas& f) {
    EXPECT_EQ(f.windowTitle(), kTitle);
    TypeNewNote(f, QStringLiteral("Primera"));
    Press(f, TNavigateBtn::nbPost);
    // The number is there once the note has been posted. The second note then gets 2, the highest
    // number of this screen plus one.
    EXPECT_EQ(f.RmtNota(), 1);
    TypeNewNote(f, QStringLiteral("Segunda"));
    Type(Child<QLineEdit>(f, "DBENota2"), QStringLiteral("linea dos"));
    Press(f, TNavigateBtn::nbPost);
    EXPECT_EQ(f.RmtNota(), 2);
    EXPECT_TRUE(f.Modificado());
  });
  ShowScreenNotes(form);
  // Closing the window closes its dataset, so from here on the results have to be read from the
  // database.
  EXPECT_FALSE(form.QryGnNotas().Active());
  EXPECT_TRUE(desktop->Messages().empty());
  // The checks below go by column position. Columns 2 to 10 line up with the list of defaults, 11
  // to 14 are the ones expected to be null, and 15 and 16 are the second text line and the note's
  // date. A column added in the middle shifts them.
  const auto rows = Rows(QStringLiteral(
      "SELECT RMT_NOTA, TEM_NOTA, USU_NOTA, USU_ALTE, TIP_ALER, ALE_NOTA, MOS_NOTA, CUM_ALER, COR_ALER, "
      "ACT_ESTA, ACT_USUA, CAM_NOTA, CON_CAMP, FEC_ALER, PRI_ALER, DES_NOT2, FEC_NOTA FROM GN_NOTAS "
      "WHERE FOR_NOTA = 'KGnLgpav' ORDER BY RMT_NOTA"));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0][0].toInt(), 1);
  EXPECT_EQ(rows[1][0].toInt(), 2);
  EXPECT_EQ(rows[1][1].toString(), QStringLiteral("Segunda"));
  const QStringList defaults{QStringLiteral("ANA"), QStringLiteral("ANA"), QStringLiteral("U"),
                             QStringLiteral("N"),   QStringLiteral("S"),   QStringLiteral("N"),
                             QStringLiteral("N"),   QStringLiteral("A"),   QStringLiteral("ANA")};
  // The list starts at column 2, so defaults[0] is compared with USU_NOTA and defaults[8] with
  // ACT_USUA in column 10. The index printed on failure is that of the list, not of the query.
  for (int c = 0; c < defaults.size(); ++c) EXPECT_EQ(rows[0][c + 2].toString(), defaults[c]) << c;
  // CAM_NOTA and CON_CAMP stay null because the window was opened without a record, FEC_ALER and
  // PRI_ALER because no alert was set.
  for (int c = 11; c <= 14; ++c) EXPECT_TRUE(rows[0][c].isNull()) << c;
  EXPECT_EQ(rows[1][15].toString(), QStringLiteral("linea dos"));
  // No step typed a date, so the window itself filled it in.
  EXPECT_FALSE(rows[1][16].isNull());
  EXPECT_EQ(Rows(QStringLiteral("SELECT RMT_NOTA FROM GN_NOTAS WHERE FOR_NOTA = 'OTRA'")).size(), 1u);
}

TEST_F(NotesWindowTest, ChecksBeforeSavingKeepTheNoteInEditingWithItsValues) {
  // Each case breaks one rule and satisfies those checked before it, so that exactly one message
  // is expected. The alert without a priority has to have a date, or the missing date would be
  // reported in its place.
  struct Case {
    const char* name;
    bool alert;
    bool date;
    bool clearPriority;
    const char* subject;
    QString message;
  } cases[] = {
      {"alert without date", true, false, false, "Con alerta",
       QStringLiteral("No Existe Fecha de Control Para Cumplimiento de Alerta!!")},
      {"alert without priority", true, true, true, "Con alerta",
       QStringLiteral("No Existe Prioridad de Alerta!!")},
      {"no subject", false, false, false, "", QStringLiteral("No Existe Tema/Objeto de NOTA/ALERTA!!!")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TFrmNotas form;
    WhileShown([&](TFrmNotas& f) {
      TypeNewNote(f, QString::fromUtf8(c.subject));
      Type(Child<QLineEdit>(f, "DBENota1"), QStringLiteral("se conserva"));
      if (c.alert) Child<QCheckBox>(f, "DBCBAlertas")->click();
      if (c.date) {
        // The picker is modal, so its script has to be queued before the button is clicked. The
        // script selects a day and closes with mrOk, which carries 15 March 2027 into FEC_ALER.
        desktop->QueueModal([](QWidget& picker) {
          picker.findChild<QCalendarWidget*>(QStringLiteral("MnthClndrBrivel"))
              ->setSelectedDate(QDate(2027, 3, 15));
          return brivel::mrOk;
        });
        Child<QToolButton>(f, "SpBFecha")->click();
        EXPECT_EQ(f.QryGnNotas().FieldByName(QStringLiteral("FEC_ALER"))->AsDateTime().date(),
                  QDate(2027, 3, 15));
      }
      // Ticking the alert box fills in a priority by itself, so the field has to be emptied after
      // the click to reach the priority check.
      if (c.clearPriority) f.QryGnNotas().FieldByName(QStringLiteral("PRI_ALER"))->Clear();
      // The navigator hands the refusal to the application, which shows it.
      desktop->ClearRecords();
      Press(f, TNavigateBtn::nbPost);
      EXPECT_EQ(desktop->MessageTexts(), QStringList{c.message});
      // The refused note is still an insert and keeps its text, so the user can correct it and
      // save again without retyping.
      EXPECT_EQ(f.QryGnNotas().State(), TDataSetState::dsInsert);
      EXPECT_EQ(Text(f, "DES_NOT1"), QStringLiteral("se conserva"));
      // Drops the refused note before the window closes. The query after the loop relies on this
      // to find an empty table.
      Press(f, TNavigateBtn::nbCancel);
    });
    ShowScreenNotes(form);
  }
  EXPECT_TRUE(Rows(QStringLiteral("SELECT * FROM GN_NOTAS")).empty());
}

TEST_F(NotesWindowTest, TheAlertCheckBoxSetsAndClearsTheAlertFields) {
  TFrmNotas form;
  WhileShown([&](TFrmNotas& f) {
    TypeNewNote(f, QStringLiteral("Alerta"));
    auto* alerts = Child<QCheckBox>(f, "DBCBAlertas");
    auto* mail = Child<QCheckBox>(f, "DBCBCorreo");
    auto* priority = Child<QComboBox>(f, "DBCCPrioridad");
    // Mail belongs to the alert, so its box is disabled until the alert box is ticked.
    EXPECT_FALSE(mail->isEnabled());
    alerts->click();
    EXPECT_TRUE(mail->isEnabled());
    EXPECT_TRUE(priority->isEnabled());
    // The tick preselects "Media", stored as code 1. The field holds the code, while the box shows
    // the word.
    EXPECT_EQ(priority->currentText(), QStringLiteral("Media"));
    EXPECT_EQ(Text(f, "PRI_ALER"), QStringLiteral("1"));
    EXPECT_EQ(Text(f, "MOS_NOTA"), QStringLiteral("S"));
    EXPECT_EQ(Text(f, "CUM_ALER"), QStringLiteral("N"));
    // Choosing "Baja" in the box stores its code.
    priority->setCurrentIndex(2);
    // Qt emits activated when a user picks an entry, not when setCurrentIndex is called from code,
    // so the test emits it by hand. Without it the field could keep code 1.
    emit priority->activated(2);
    // Typed as day, month, year. An alert without a date is refused on saving, so the post below
    // depends on this line.
    Type(Child<QLineEdit>(f, "DBEFecha"), QStringLiteral("15/03/2027"));
    mail->click();
    EXPECT_EQ(Text(f, "COR_ALER"), QStringLiteral("S"));
    Press(f, TNavigateBtn::nbPost);
    EXPECT_EQ(Text(f, "PRI_ALER"), QStringLiteral("2"));
    // Taking the alert away again clears what belonged to it.
    Press(f, TNavigateBtn::nbEdit);
    alerts->click();
    for (const char* cleared : {"FEC_ALER", "PRI_ALER"})
      EXPECT_TRUE(f.QryGnNotas().FieldByName(QString::fromLatin1(cleared))->IsNull()) << cleared;
    // A note that never had an alert is stored with MOS_NOTA "S", as the first test shows. Taking
    // an alert away sets "N", so it doesn't lead back to the values of a new note.
    EXPECT_EQ(Text(f, "MOS_NOTA"), QStringLiteral("N"));
    // The mail box was ticked above. Its field goes back to "N" together with the alert, although
    // nobody unticked it.
    EXPECT_EQ(Text(f, "COR_ALER"), QStringLiteral("N"));
    EXPECT_FALSE(mail->isEnabled());
    // Index -1 is Qt's value for no selection, which matches the priority now being null.
    EXPECT_EQ(priority->currentIndex(), -1);
    Press(f, TNavigateBtn::nbPost);
  });
  ShowScreenNotes(form);
  const auto rows =
      Rows(QStringLiteral("SELECT ALE_NOTA, FEC_ALER, PRI_ALER, MOS_NOTA, ACT_ESTA FROM GN_NOTAS"));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0].toString(), QStringLiteral("N"));
  EXPECT_TRUE(rows[0][1].isNull());
  EXPECT_TRUE(rows[0][2].isNull());
  EXPECT_EQ(rows[0][3].toString(), QStringLiteral("N"));
  // The first post stored the row as "A", as for a new note. Saving it again after the edit turned
  // the mark into "M".
  EXPECT_EQ(rows[0][4].toString(), QStringLiteral("M"));
}

TEST_F(NotesWindowTest, AUserSeesOwnAndGenericNotesOfTheScreenOrRecord) {
  // Notes 1 to 3 belong to the screen, 4 and 5 to its record COD_EMPR 25, and the last one to
  // another screen. Type "G" may be seen by other users, type "U" by its owner alone, so LUIS has
  // one of each on both levels.
  SeedNote(kForm, 1, QStringLiteral("LUIS"), QStringLiteral("G"), QStringLiteral("generica de luis"));
  SeedNote(kForm, 2, QStringLiteral("LUIS"), QStringLiteral("U"), QStringLiteral("personal de luis"));
  SeedNote(kForm, 3, QStringLiteral("ANA"), QStringLiteral("U"), QStringLiteral("personal de ana"));
  SeedNote(kForm, 4, QStringLiteral("LUIS"), QStringLiteral("G"), QStringLiteral("registro generico"),
           QStringLiteral("COD_EMPR"), QStringLiteral("25"));
  SeedNote(kForm, 5, QStringLiteral("LUIS"), QStringLiteral("U"), QStringLiteral("registro personal"),
           QStringLiteral("COD_EMPR"), QStringLiteral("25"));
  SeedNote(QStringLiteral("OTRA"), 1, QStringLiteral("ANA"), QStringLiteral("U"),
           QStringLiteral("otra pantalla"));
  // Screen notes and record notes don't mix: asking for the screen leaves out notes 4 and 5, and
  // asking for record 25 leaves out 1 to 3. User and screen name match without regard to case. The
  // name "KGnLg_av" finds the notes of KGnLgpav, as the underscore stands for one character in an
  // SQL LIKE pattern.
  struct Case {
    const char* user;
    const char* form;
    const char* field;
    const char* key;
    QStringList expected;
  } cases[] = {
      {"ANA", "KGnLgpav", "", "", {QStringLiteral("generica de luis"), QStringLiteral("personal de ana")}},
      {"ana", "kgnlgpav", "", "", {QStringLiteral("generica de luis"), QStringLiteral("personal de ana")}},
      {"LUIS", "KGnLgpav", "", "", {QStringLiteral("generica de luis"), QStringLiteral("personal de luis")}},
      {"PEDRO", "KGnLgpav", "", "", {QStringLiteral("generica de luis")}},
      {"ANA", "KGnLgpav", "COD_EMPR", "25", {QStringLiteral("registro generico")}},
      {"LUIS",
       "KGnLgpav",
       "COD_EMPR",
       "25",
       {QStringLiteral("registro generico"), QStringLiteral("registro personal")}},
      {"ANA", "KGnLgpav", "COD_EMPR", "26", {}},
      {"ANA", "KGnLg_av", "", "", {QStringLiteral("generica de luis"), QStringLiteral("personal de ana")}},
      {"PEDRO", "OTRA", "", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.user) + " " + c.form + " " + c.field + " " + c.key);
    const QString user = QString::fromLatin1(c.user), screen = QString::fromLatin1(c.form);
    const QString field = QString::fromLatin1(c.field), key = QString::fromLatin1(c.key);
    // One case hands the window the user as "ana", yet the session is opened as "ANA". The
    // lower-case spelling therefore tests the window's own comparison and not the login.
    ConnectAs(user.toUpper());  // the server shows a session the notes its own user may see
    TFrmNotas check;
    // The existence check has to agree with the list: true exactly when the window opened below
    // with the same user, screen and record shows at least one note.
    EXPECT_EQ(check.PExistenNotas(nullptr, &connection, user, screen, field, key, key),
              !c.expected.isEmpty());
    TFrmNotas form;
    QStringList seen;
    WhileShown([&](TFrmNotas& f) { seen = Subjects(f); });
    form.PGenerarNotas(nullptr, &connection, user, screen, kTitle, field, QStringLiteral("Empresa"), key);
    EXPECT_EQ(seen, c.expected);
    // For a record, its caption and key are joined to the title, as in "Log Interface
    // Miravel/Pavik-Empresa-25".
    if (!field.isEmpty()) {
      EXPECT_EQ(form.windowTitle(), kTitle + QStringLiteral("-Empresa-") + key);
    }
  }
}

TEST_F(NotesWindowTest, TheSingleNoteEntryShowsOnlyTheUsersOwnNoteOfThatNumber) {
  SeedNote(kForm, 1, QStringLiteral("ANA"), QStringLiteral("U"), QStringLiteral("primera de ana"));
  SeedNote(kForm, 2, QStringLiteral("ANA"), QStringLiteral("U"), QStringLiteral("segunda de ana"));
  SeedNote(QStringLiteral("OTRA"), 2, QStringLiteral("LUIS"), QStringLiteral("G"), QStringLiteral("de luis"));
  // Number 2 exists on both screens, so the number alone doesn't decide. This entry is stricter
  // than the list: ANA gets nothing for OTRA although that note is generic, because it belongs to
  // LUIS.
  struct Case {
    const char* user;
    const char* form;
    int number;
    QStringList expected;
  } cases[] = {
      {"ANA", "KGnLgpav", 2, {QStringLiteral("segunda de ana")}},
      {"LUIS", "KGnLgpav", 2, {}},
      {"ANA", "OTRA", 2, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user);
    TFrmNotas form;
    QStringList seen;
    WhileShown([&](TFrmNotas& f) { seen = Subjects(f); });
    form.PGenerarNotaUnica(nullptr, &connection, QString::fromLatin1(c.user), QString::fromLatin1(c.form),
                           kTitle, QString(), QString(), QString(), c.number);
    EXPECT_EQ(seen, c.expected);
    // This entry shows the screen name as the window title, not the title handed to it, even when
    // no note is found.
    EXPECT_EQ(form.windowTitle(), QString::fromLatin1(c.form));
  }
}

TEST_F(NotesWindowTest, ViewingANoteAnswersWhetherANoteWasSaved) {
  SeedNote(kForm, 3, QStringLiteral("ANA"), QStringLiteral("U"), QStringLiteral("para ver"));
  {
    TFrmNotas form;
    QStringList seen;
    WhileShown([&](TFrmNotas& f) { seen = Subjects(f); });
    // "N" means the window was closed without saving a note. The answer comes from the call
    // itself, after the steps have run.
    EXPECT_EQ(form.PVerNota(nullptr, &connection, QStringLiteral("ANA"), kForm, 3), QStringLiteral("N"));
    EXPECT_EQ(seen, QStringList{QStringLiteral("para ver")});
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Nota"));
  }
  // A second window, so that the "S" expected below can come from this save alone and not from
  // something the first window remembered.
  TFrmNotas form;
  WhileShown([&](TFrmNotas& f) {
    Press(f, TNavigateBtn::nbEdit);
    Type(Child<QLineEdit>(f, "DBENota1"), QStringLiteral("cambio"));
    Press(f, TNavigateBtn::nbPost);
  });
  EXPECT_EQ(form.PVerNota(nullptr, &connection, QStringLiteral("ANA"), kForm, 3), QStringLiteral("S"));
  const auto rows =
      Rows(QStringLiteral("SELECT DES_NOT1, ACT_ESTA, ACT_HORA FROM GN_NOTAS WHERE RMT_NOTA = 3"));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0].toString(), QStringLiteral("cambio"));
  // The seeded note was changed, not added, so it is marked "M" as after an edit in the list
  // window.
  EXPECT_EQ(rows[0][1].toString(), QStringLiteral("M"));
  EXPECT_FALSE(rows[0][2].isNull());
}

TEST_F(NotesWindowTest, DeletingANoteWithFilesAsksTwiceAndRemovesTheFilesFirst) {
  // The answers are given in the order of the questions. A first "No" ends the deletion, so the
  // question about the files is never asked and needs no answer.
  struct Case {
    const char* name;
    std::vector<MsgResult> answers;
    bool deleted;
  } cases[] = {
      {"no to the first question", {MsgResult::No}, false},
      {"no to the files", {MsgResult::Yes, MsgResult::No}, false},
      {"yes twice", {MsgResult::Yes, MsgResult::Yes}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one database. Rows left by a refused deletion have to go, or seeding the
    // same note and files again would change the counts.
    Exec(QStringLiteral("DELETE FROM GN_NOTAS"));
    Exec(QStringLiteral("DELETE FROM GN_NFILE"));
    SeedNote(kForm, 1, QStringLiteral("ANA"), QStringLiteral("U"), QStringLiteral("con archivos"));
    SeedFile(kForm, 1, QStringLiteral("/datos/uno.pdf"), QStringLiteral("Uno"));
    SeedFile(kForm, 1, QStringLiteral("/datos/dos.pdf"), QStringLiteral("Dos"));
    desktop->ClearRecords();
    TFrmNotas form;
    WhileShown([&](TFrmNotas& f) {
      // The two attached files are what brings up the second question.
      EXPECT_EQ(f.QryGnNfile().RecordCount(), 2);
      for (MsgResult a : c.answers) desktop->QueueAnswer(a);
      // As the toolkit runs a navigator click: a refusal shows nothing.
      Application().Run([&] { Press(f, TNavigateBtn::nbDelete); });
    });
    ShowScreenNotes(form);
    // Catches a question that was not asked. Together with the count of messages below, it shows
    // that each queued answer was used by one question.
    EXPECT_EQ(desktop->PendingAnswers(), 0u);
    const QStringList texts = desktop->MessageTexts();
    // An assertion that stops the test, since texts[0] below would be out of range if no question
    // had been shown.
    ASSERT_EQ(texts.size(), static_cast<qsizetype>(c.answers.size()));
    EXPECT_EQ(texts[0], QStringLiteral("Desea Eliminar el Registro?"));
    if (texts.size() > 1) {
      EXPECT_EQ(
          texts[1],
          QStringLiteral(
              "La nota seleccionada contiene archivos asociados que serán eliminados.\nDesea continuar?"));
    }
    for (const auto& m : desktop->Messages()) EXPECT_EQ(m.request.caption, kTitle);
    // Note and files go together or not at all: after a "No" to the second question both tables
    // still have their rows, after two "Yes" both are empty.
    EXPECT_EQ(Rows(QStringLiteral("SELECT * FROM GN_NOTAS")).empty(), c.deleted);
    EXPECT_EQ(Rows(QStringLiteral("SELECT * FROM GN_NFILE")).empty(), c.deleted);
  }
}

TEST_F(NotesWindowTest, FilesAreChosenStoredAndOpenedByPath) {
  SeedNote(kForm, 1, QStringLiteral("ANA"), QStringLiteral("U"), QStringLiteral("con archivos"));
  // This path is stored but never created on disk. The two paths below are created, so one list
  // offers both a missing and an existing file.
  SeedFile(kForm, 1, dir_.filePath(QStringLiteral("ya-no-existe.pdf")), QStringLiteral("Perdido"));
  const QString first = dir_.filePath(QStringLiteral("informe.pdf"));
  const QString second = dir_.filePath(QStringLiteral("acta.odt"));
  for (const QString& path : {first, second}) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("contenido");
  }
  TFrmNotas form;
  WhileShown([&](TFrmNotas& f) {
    auto* grid = Child<TDBGrid>(f, "DBGArchivos");
    // Column 0 of the grid is the description and column 1 the path. The steps below depend on
    // that order.
    auto cell = [grid](int row, int column) { return grid->model()->index(row, column); };
    auto* files = Child<TKNavegador>(f, "DBNArchivos");
    auto* choose = Child<QToolButton>(f, "SpBElegirArchivo");
    auto* open = Child<QPushButton>(f, "BtnAbrir");
    SClientDataSet& list = f.QryGnNfile();
    ASSERT_EQ(grid->model()->rowCount(), 1);
    // A path that is gone fails only when opened.
    open->click();
    // Stops the test before the message is indexed. Its caption is the general one of the notes,
    // not the title of the screen as in the deletion questions.
    ASSERT_EQ(desktop->Messages().size(), 1u);
    EXPECT_TRUE(
        desktop->Messages()[0].request.text.startsWith(QStringLiteral("Error al Abrir el Archivo: ")));
    EXPECT_EQ(desktop->Messages()[0].request.caption, QStringLiteral("Notas Brivel HCM"));
    EXPECT_EQ(desktop->Messages()[0].request.icon, brivel::MsgIcon::Error);
    // A new row: without a path, opening does nothing.
    files->BtnClick(TNavigateBtn::nbInsert);
    open->click();
    // Covers both clicks so far: neither the missing file nor the empty path was handed on to be
    // opened.
    EXPECT_TRUE(desktop->OpenedDocuments().isEmpty());
    // A new file row is marked "A" and linked to the current note as soon as it is inserted,
    // before anything is typed.
    EXPECT_EQ(list.FieldByName(QStringLiteral("ACT_ESTA"))->AsString(), QStringLiteral("A"));
    EXPECT_EQ(list.FieldByName(QStringLiteral("RMT_NOTA"))->AsInteger(), 1);
    grid->model()->setData(cell(grid->currentIndex().row(), 0), QStringLiteral("Informe final"));
    grid->setCurrentIndex(cell(grid->currentIndex().row(), 1));
    // The spaces around the path have to be trimmed when it is taken over, because Locate below
    // looks the row up by the bare path.
    desktop->QueueOpenFile(QStringLiteral("  ") + first + QStringLiteral(" "));
    choose->click();
    files->BtnClick(TNavigateBtn::nbPost);
    EXPECT_EQ(list.RecordCount(), 2);
    // A browsed row goes into editing when another file is chosen for it.
    ASSERT_TRUE(list.Locate(QStringLiteral("RUT_FILE"), first));
    // RecNo counts from 1 and the rows of the model from 0, hence the subtraction.
    grid->setCurrentIndex(cell(list.RecNo() - 1, 1));
    desktop->QueueOpenFile(second);
    choose->click();
    EXPECT_EQ(list.State(), TDataSetState::dsEdit);
    // The dialog opens on the path the row already has, so the user starts from the current file.
    EXPECT_EQ(desktop->FileDialogs().back().fileName, first);
    EXPECT_EQ(desktop->FileDialogs().back().title, QStringLiteral("Archivo a Adicionar"));
    files->BtnClick(TNavigateBtn::nbPost);
    // Opening works on the current row, so the cursor is put on the changed one after the post.
    ASSERT_TRUE(list.Locate(QStringLiteral("RUT_FILE"), second));
    open->click();
    EXPECT_EQ(desktop->OpenedDocuments(), QStringList{second});
  });
  ShowScreenNotes(form);
  // Found by its description: replacing the path changed the existing row and kept the text typed
  // earlier.
  const auto rows =
      Rows(QStringLiteral("SELECT RUT_FILE, DES_FILE FROM GN_NFILE WHERE DES_FILE = 'Informe final'"));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0].toString(), second);
}

// A file attached while its note is still being typed: the note is stored and numbered first,
// and a file row being typed survives saving the note.
TEST_F(NotesWindowTest, AFileAttachedToAnUnsavedNoteKeepsTheNoteAndTheFile) {
  const QString path = dir_.filePath(QStringLiteral("anexo.pdf"));
  TFrmNotas form;
  WhileShown([&](TFrmNotas& f) {
    auto* grid = Child<TDBGrid>(f, "DBGArchivos");
    auto* files = Child<TKNavegador>(f, "DBNArchivos");
    auto* choose = Child<QToolButton>(f, "SpBElegirArchivo");
    SClientDataSet& list = f.QryGnNfile();
    TypeNewNote(f, QStringLiteral("Con anexo"));
    // A file row refers to its note by number, and a new note has none until it is saved.
    // Inserting the row therefore posts the note first, which is why the note is browsing with
    // number 1 right after the click.
    files->BtnClick(TNavigateBtn::nbInsert);
    EXPECT_EQ(f.QryGnNotas().State(), TDataSetState::dsBrowse);
    EXPECT_EQ(f.RmtNota(), 1);
    EXPECT_EQ(list.FieldByName(QStringLiteral("RMT_NOTA"))->AsInteger(), 1);
    // Right after "+" the description is the current cell; the ellipsis still fills the path.
    EXPECT_EQ(grid->currentIndex().column(), 0);
    desktop->QueueOpenFile(path);
    choose->click();
    EXPECT_EQ(list.FieldByName(QStringLiteral("RUT_FILE"))->AsString(), path);
    // Choosing a file moves the current cell from the description to the path.
    EXPECT_EQ(grid->currentIndex().column(), 1);
    // Saving the note again while the file row is typed keeps the row.
    Press(f, TNavigateBtn::nbEdit);
    Type(Child<QLineEdit>(f, "DBENota1"), QStringLiteral("linea"));
    Press(f, TNavigateBtn::nbPost);
    // Posting the note might have reloaded the file list and dropped the unposted row. The row has
    // to be still in insertion, ready for the post that follows.
    EXPECT_EQ(list.State(), TDataSetState::dsInsert);
    files->BtnClick(TNavigateBtn::nbPost);
    EXPECT_EQ(list.RecordCount(), 1);
  });
  ShowScreenNotes(form);
  // This flow should show no message. If one appears, its text becomes the failure, which tells
  // more than a wrong count.
  for (const auto& m : desktop->Messages()) ADD_FAILURE() << m.request.text.toStdString();
  // The note was posted twice, once for the file and once after the edit. One row shows that the
  // second post updated the first.
  EXPECT_EQ(Rows(QStringLiteral("SELECT RMT_NOTA FROM GN_NOTAS WHERE TEM_NOTA = 'Con anexo'")).size(), 1u);
  const auto rows = Rows(QStringLiteral("SELECT RMT_NOTA, RUT_FILE FROM GN_NFILE"));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0].toInt(), 1);
  EXPECT_EQ(rows[0][1].toString(), path);
}

TEST_F(NotesWindowTest, MailDetailsTakeTheEmployeesCompanyAndNameAndWaitForTheNote) {
  // The spaces inside ' Marta ' and 'López ' are deliberate: the displayed name has to come out
  // trimmed, surname first.
  Exec(QStringLiteral(
      "INSERT INTO BI_EMPLE (COD_EMPR, COD_EMPL, NOM_EMPL, APE_EMPL) VALUES (1, 1001, ' Marta ', "
      "'López '), (1, 2002, 'Raúl', 'Vega')"));
  // Employee 1001 has a contract marked "A" and counts as active. The one of 2002 is marked "R",
  // so no company is found for that employee.
  Exec(QStringLiteral(
      "INSERT INTO NM_CONTR (COD_EMPR, COD_EMPL, NRO_CONT, IND_ACTI) VALUES (1, 1001, 1, 'A'), "
      "(1, 2002, 1, 'R')"));
  SeedNote(kForm, 4, QStringLiteral("ANA"), QStringLiteral("U"), QStringLiteral("con destinatarios"));
  TFrmNotas form;
  WhileShown([&](TFrmNotas& f) {
    SClientDataSet& details = f.QryGnConot();
    ASSERT_TRUE(details.Active());
    // An employee without an active contract changes nothing.
    details.Append();
    // Setting the employee code looks up the company at once. For 2002 the row stays open with
    // COD_EMPR null, so the code can be replaced in the same row.
    details.FieldByName(QStringLiteral("COD_EMPL"))->SetValue(2002);
    EXPECT_TRUE(details.FieldByName(QStringLiteral("COD_EMPR"))->IsNull());
    details.FieldByName(QStringLiteral("COD_EMPL"))->SetValue(1001);
    EXPECT_EQ(details.FieldByName(QStringLiteral("COD_EMPR"))->AsInteger(), 1);
    details.Post();
    ASSERT_EQ(details.RecordCount(), 1);
    EXPECT_EQ(details.FieldByName(QStringLiteral("DtfNmbEmpleado"))->AsString(),
              QStringLiteral("López Marta"));
    // While the note itself is being edited, the details wait.
    Press(f, TNavigateBtn::nbEdit);
    // Both ways into a detail row are refused while the note is in editing. The refusal reaches
    // the caller as an exception, and cancelling the edit ends that state.
    EXPECT_THROW(details.Append(), brivel::notes::ESilentRefusal);
    EXPECT_THROW(details.Edit(), brivel::notes::ESilentRefusal);
    Press(f, TNavigateBtn::nbCancel);
  });
  ShowScreenNotes(form);
  // The steps set the employee alone. Screen, note number, company, user and the "A" mark were
  // filled in by the window.
  const auto rows =
      Rows(QStringLiteral("SELECT FOR_NOTA, RMT_NOTA, COD_EMPR, COD_EMPL, ACT_USUA, ACT_ESTA FROM GN_CONOT"));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0].toString(), kForm);
  EXPECT_EQ(rows[0][1].toInt(), 4);
  EXPECT_EQ(rows[0][2].toInt(), 1);
  EXPECT_EQ(rows[0][3].toDouble(), 1001.0);
  EXPECT_EQ(rows[0][4].toString(), QStringLiteral("ANA"));
  EXPECT_EQ(rows[0][5].toString(), QStringLiteral("A"));
}

}  // namespace
