// Word-processor merges on the interface-log screen, through the real module as a host loads it:
// after a QBE the tools submenu lists the program's definitions; a definition is created from the
// toolbar button (data file, template opened in Writer, saved), run again from its menu item,
// renamed and deleted with both files.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

#include "platform/Application.h"
#include "platform/BusyCursor.h"
#include "platform/db/TClientDataSet.h"
#include "tests/gui/ScreenFixture.h"
#include "tests/support/MenuItems.h"

using brivel::testing::Captions;
using brivel::testing::Item;

namespace {

// Looks for the common button base class, so push buttons and tool buttons both work. A disabled
// button is reported here because click() on one does nothing, and the test would otherwise fail
// later at an unrelated check. The assertions leave only this helper; the calling test goes on.
void Click(const QWidget& form, const char* name) {
  auto* button = form.findChild<QAbstractButton*>(QLatin1String(name));
  ASSERT_NE(button, nullptr) << name;
  ASSERT_TRUE(button->isEnabled()) << name;
  button->click();
}

// A line edit is tried before a label of the same name. When neither exists the result is a text
// such as "<sin EdtNomRepo>", so the comparison in the test fails with the missing name instead of
// using a null pointer.
QString Text(const QWidget& form, const char* name) {
  if (auto* edit = form.findChild<QLineEdit*>(QLatin1String(name))) return edit->text();
  auto* label = form.findChild<QLabel*>(QLatin1String(name));
  return label ? label->text() : QStringLiteral("<sin %1>").arg(QLatin1String(name));
}

// A file that cannot be opened gives the same empty result as an empty file, so the tests compare
// the content with something that is not empty.
QByteArray ReadFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A window grabbed to a PNG when BRIVEL_WORD_SCREENSHOTS names a folder (to look at under Xvfb).
void Grab(QWidget& form, const char* name) {
  const QString folder = qEnvironmentVariable("BRIVEL_WORD_SCREENSHOTS");
  if (folder.isEmpty()) return;
  // Fits the window to its content before the picture is taken. The result of the save is ignored,
  // so a folder that cannot be written never fails a test.
  form.adjustSize();
  form.grab().save(folder + u'/' + QLatin1String(name) + QStringLiteral(".png"));
}

}  // namespace

// Adds to the screen fixture a desktop folder of its own, a Writer that can be found but is never
// really run, and a screen that has gone through its first QBE. Rows of GN_CWORD that the first
// QBE is to list must be inserted before ShowAfterQbe().
class WordMergeScreen : public ScreenFixture {
 protected:
  void SetUp() override {
    ScreenFixture::SetUp();
    desktopDir_ = Path(QStringLiteral("Escritorio"));
    QDir().mkpath(Path(QStringLiteral("config")));
    QFile dirs(Path(QStringLiteral("config/user-dirs.dirs")));
    ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
    // The XDG user directories file names the desktop folder; the merge files are expected below
    // it, in Folder(). The path is quoted, as the format requires.
    dirs.write("XDG_DESKTOP_DIR=\"" + desktopDir_.toUtf8() + "\"\n");
    dirs.close();
    // A Writer on PATH that is only found: the scripted desktop records its start.
    path_ = qgetenv("PATH");
    QDir().mkpath(Path(QStringLiteral("bin")));
    writer_ = Path(QStringLiteral("bin/soffice"));
    QFile program(writer_);
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    program.write("#!/bin/sh\nexit 1\n");
    program.close();
    // A search of PATH accepts only files with execute permission, so without this step the script
    // would not count as a program.
    QFile::setPermissions(writer_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // PATH is replaced, not extended, so an office suite installed on the machine cannot be found
    // in place of this one.
    qputenv("PATH", Path(QStringLiteral("bin")).toUtf8());
  }
  void TearDown() override {
    // The environment belongs to the whole process, so the old value goes back before the next
    // test starts.
    qputenv("PATH", path_);
    ScreenFixture::TearDown();
  }
  // Ends in a slash: callers append the file name directly, and the window shows the folder in the
  // same form.
  QString Folder() const { return desktopDir_ + QStringLiteral("/Brivel Combinacion Word/"); }
  QMenu* Word() { return Child<QMenu>("MnuWord"); }

  // An auditor-free user with every right, three log rows of company 1 on screen after a QBE.
  void ShowAfterQbe() {
    AddUser(QStringLiteral("CARLA"), QStringLiteral("c1"), QStringLiteral("C"), QStringLiteral("SSSSSSSSS"),
            {1});
    // Three numbered rows, so that the later condition RMT_LOGE > 1 leaves two and a second run
    // must produce a different file.
    for (int n = 1; n <= 3; ++n) AddLogRow(1, n, QStringLiteral("remesa%1.pdf").arg(n), "x");
    LoadTexts t;
    t.user = QStringLiteral("CARLA");
    t.password = QStringLiteral("c1");
    t.userType = QStringLiteral("1CSSSSSSSSS");
    ASSERT_NE(Show(t), nullptr);
    ASSERT_TRUE((*desktop_)->MessageTexts().isEmpty())
        << (*desktop_)->MessageTexts().join(u'|').toStdString();
    // The start-up registers the help cursor as screen cursor 5.
    EXPECT_EQ(brivel::ScreenCursor(5).shape(), Qt::WhatsThisCursor);
    ASSERT_NE(Word(), nullptr);
    // Before the first QBE the submenu holds its three fixed items only.
    EXPECT_EQ(Captions(*Word()), QStringList({"&Insertar", "&Eliminar", "E&ditar"}));
    ASSERT_NE(Child<QToolButton>("SpBAyuda"), nullptr);
    EXPECT_EQ(Child<QToolButton>("SpBAyuda")->toolTip(), QStringLiteral("Combinación con Word"));
    QueryLog(QStringLiteral("WHERE COD_EMPR = 1"));
    (*desktop_)->QueueModalResult(brivel::mrCancel);  // the criteria dialog
    // The criteria dialog is cancelled, yet this QBE is enough to fill the submenu: the tests look
    // for stored definitions right after it.
    Child<QAction>("QBE1")->trigger();
    Pump();
  }
  // The expected data file of the log fields `names`, from the rows on screen.
  QByteArray Expected(const QStringList& names) {
    // Rebuilds the expected file independently of the code that writes it: one line of display
    // labels, then one per row, with a TAB after each value including the last, and CR LF. Latin-1
    // is enough for the texts used here. It moves the cursor of the screen's own data set and
    // leaves it on the first row.
    TClientDataSet* log = LogDataSet();
    QByteArray bytes;
    for (const QString& name : names) bytes += log->FieldByName(name)->DisplayLabel().toLatin1() + '\t';
    bytes += "\r\n";
    for (log->First(); !log->Eof(); log->Next()) {
      for (const QString& name : names) bytes += log->FieldByName(name)->AsString().toLatin1() + '\t';
      bytes += "\r\n";
    }
    log->First();
    return bytes;
  }

  QString desktopDir_;
  QString writer_;
  QByteArray path_;
};

// One definition goes through its whole life, and each step builds on what the one before left
// behind: the stored row, the data file, the template and the menu item. The steps cannot be
// reordered or run alone.
TEST_F(WordMergeScreen, CreateRunEditAndDeleteADefinitionFromTheToolsMenu) {
  ShowAfterQbe();
  TClientDataSet* log = LogDataSet();
  ASSERT_EQ(log->RecordCount(), 3);
  const QString title = QStringLiteral("BriveL - ") + Application().Title();
  const QString data = Folder() + QStringLiteral("CW_Data01_FrmGnLgpav.txt");
  const QString plan = Folder() + QStringLiteral("CW_Plan01_FrmGnLgpav.docx");
  const QString fileLabel = log->FieldByName(QStringLiteral("NOM_FILE"))->DisplayLabel();
  const QString numberLabel = log->FieldByName(QStringLiteral("RMT_LOGE"))->DisplayLabel();

  // Create: two fields, generate, open the template, save into the menu.
  (*desktop_)->QueueModal([&](QWidget& form) {
    EXPECT_EQ(form.windowTitle(), title);
    EXPECT_EQ(Text(form, "LblBanner1"), QStringLiteral("Generación de Datos"));
    EXPECT_EQ(Text(form, "LblBanner2"), QStringLiteral("para Combinación con Word"));
    EXPECT_EQ(Text(form, "EdtNomRepo"), QStringLiteral("Combinación Word 1"));
    EXPECT_EQ(Text(form, "LblDireDatos"), Folder());
    EXPECT_EQ(Text(form, "EdtFileDatos"), QStringLiteral("CW_Data01_FrmGnLgpav.txt"));
    EXPECT_EQ(Text(form, "EdtFilePlantilla"), QStringLiteral("CW_Plan01_FrmGnLgpav.docx"));
    auto* available = form.findChild<QListWidget*>(QStringLiteral("KLCDisp"));
    // The order of the two labels is the order of the columns in the data file, so it has to agree
    // with the names passed to Expected() below.
    for (const QString& label : {fileLabel, numberLabel}) {
      const QList<QListWidgetItem*> found = available->findItems(label, Qt::MatchExactly);
      EXPECT_EQ(found.size(), 1) << label.toStdString();
      // The lambda returns a value, so the fatal ASSERT macros cannot be used in it. A missing
      // item is reported by the line above and skipped here, because first() needs a list that is
      // not empty.
      if (found.isEmpty()) continue;
      found.first()->setSelected(true);  // a double-click moves the highlighted items
      // Emitted by hand, as no mouse event reaches the list. Selecting the item first matters,
      // since the handler works on the selection.
      emit available->itemDoubleClicked(found.first());
    }
    Click(form, "BtnGenerar");
    Click(form, "BtnPlantilla");
    Grab(form, "crear");
    (*desktop_)->QueueAnswer(brivel::MsgResult::Yes);
    Click(form, "BtnGuardar");
    Click(form, "BtnSalir");
    // The window ends with cancel although the definition was saved. The menu must show it all the
    // same, so saving and not the modal result decides the rebuild.
    return brivel::mrCancel;
  });
  Click(*screen_, "SpBAyuda");
  Pump();
  EXPECT_EQ((*desktop_)->PendingAnswers(), 0u);
  EXPECT_EQ((*desktop_)->MessageTexts(),
            QStringList{QStringLiteral("Desea Guardar Esta Definición de Combinación con Word?")});
  EXPECT_EQ(ReadFile(data), Expected({QStringLiteral("NOM_FILE"), QStringLiteral("RMT_LOGE")}));
  // A .docx file is a ZIP package, and these four bytes open the first entry of every such
  // package.
  EXPECT_TRUE(ReadFile(plan).startsWith("PK\x03\x04"));
  ASSERT_EQ((*desktop_)->StartedPrograms().size(), 1u);
  EXPECT_EQ((*desktop_)->StartedPrograms()[0].program, writer_);
  EXPECT_EQ((*desktop_)->StartedPrograms()[0].arguments, QStringList({QStringLiteral("--writer"), plan}));
  // The first three captions are the fixed items; what follows is a separator and one item per
  // definition, numbered with its shortcut.
  EXPECT_EQ(Captions(*Word()).mid(3), QStringList({"-", "&1 Combinación Word 1"}));

  // Run it again from the menu: the rows on screen now, after the overwrite question.
  QueryLog(QStringLiteral("WHERE COD_EMPR = 1 AND RMT_LOGE > 1"));
  // The record count changes before the run, and Expected() reads the rows afresh, so a file left
  // over from the first generation would have three rows and fail the comparison.
  ASSERT_EQ(log->RecordCount(), 2);
  (*desktop_)->ClearRecords();
  (*desktop_)->QueueAnswer(brivel::MsgResult::Yes);
  Item(*Word(), QStringLiteral("&1 Combinación Word 1"))->trigger();
  Pump();
  EXPECT_EQ((*desktop_)->MessageTexts(),
            QStringList{QStringLiteral("Desea Sobreescribir el Archivo de Datos Existente?")});
  EXPECT_EQ(ReadFile(data), Expected({QStringLiteral("NOM_FILE"), QStringLiteral("RMT_LOGE")}));
  EXPECT_EQ((*desktop_)->StartedPrograms().size(), 1u);

  // Rename it.
  (*desktop_)->ClearRecords();
  (*desktop_)->QueueModal([&](QWidget& form) {
    EXPECT_EQ(form.windowTitle(), title);
    auto* list = form.findChild<QListWidget*>(QStringLiteral("KLC"));
    EXPECT_EQ(list->count(), 1);
    list->setCurrentRow(0);
    // Setting the current row in code sends no click signal, and it is the click that fills the
    // edits.
    emit list->itemClicked(list->item(0));
    EXPECT_EQ(Text(form, "LblDireDatos"), Folder());
    EXPECT_EQ(Text(form, "EdtFilePlantilla"), QStringLiteral("CW_Plan01_FrmGnLgpav.docx"));
    form.findChild<QLineEdit*>(QStringLiteral("EdtNomRepo"))->setText(QStringLiteral("Remesas"));
    Grab(form, "editar");
    (*desktop_)->QueueAnswer(brivel::MsgResult::Yes);
    Click(form, "BtnActualizar");
    return brivel::mrCancel;
  });
  Item(*Word(), QStringLiteral("E&ditar"))->trigger();
  Pump();
  EXPECT_EQ((*desktop_)->PendingAnswers(), 0u);
  // Renaming changes the text only; the definition keeps its number 1.
  EXPECT_EQ(Captions(*Word()).mid(3), QStringList({"-", "&1 Remesas"}));

  // Delete it with both files.
  (*desktop_)->ClearRecords();
  (*desktop_)->QueueModal([&](QWidget& form) {
    auto* list = form.findChild<QListWidget*>(QStringLiteral("KLC"));
    EXPECT_EQ(list->count(), 1);
    list->item(0)->setSelected(true);
    Grab(form, "eliminar");
    (*desktop_)->QueueAnswer(brivel::MsgResult::Yes);
    Click(form, "BtnAceptar");
    return brivel::mrOk;
  });
  Item(*Word(), QStringLiteral("&Eliminar"))->trigger();
  Pump();
  EXPECT_EQ((*desktop_)->MessageTexts(),
            QStringList{QStringLiteral("Esta Seguro Desea Eliminar los Reportes Dinámicos Seleccionados?")});
  EXPECT_FALSE(QFile::exists(data));
  EXPECT_FALSE(QFile::exists(plan));
  // With the last definition gone the separator goes too, and the submenu is back to its three
  // fixed items. The log rows on screen are untouched.
  EXPECT_EQ(Captions(*Word()), QStringList({"&Insertar", "&Eliminar", "E&ditar"}));
  EXPECT_EQ(log->RecordCount(), 2);
}

// Both definitions are inserted before the screen is shown, because the first QBE reads them. Only
// the one whose program matches in upper and lower case may appear. Running it must end in a
// message, with no program started and no busy cursor left behind.
TEST_F(WordMergeScreen, TheFirstQbeListsTheProgramsDefinitionsAndAFailingRunIsShown) {
  // A definition whose template was moved away, and one of a program whose name differs in case.
  Sql(QStringLiteral(
          "INSERT INTO GN_CWORD (ACT_USUA, ACT_HORA, ACT_ESTA, FOR_CWOR, RMT_CWOR, NOM_CWOR, RUT_PLAN, "
          "RUT_DATA, CAM_GENE) VALUES ('ANA', '2026-12-01 10:00:00', 'A', 'KGnLgpav', 1, 'Cartas', ?, ?, "
          "'NOM_FILE')"),
      {Folder() + QStringLiteral("movida.docx"), Folder() + QStringLiteral("datos.txt")});
  Sql(
      QStringLiteral("INSERT INTO GN_CWORD (ACT_USUA, ACT_HORA, ACT_ESTA, FOR_CWOR, RMT_CWOR, NOM_CWOR) "
                     "VALUES ('ANA', '2026-12-01 10:00:00', 'A', 'KGNLGPAV', 2, 'Ajena')"));
  ShowAfterQbe();
  EXPECT_EQ(Captions(*Word()).mid(3), QStringList({"-", "&1 Cartas"}));
  (*desktop_)->ClearRecords();
  Item(*Word(), QStringLiteral("&1 Cartas"))->trigger();
  Pump();
  EXPECT_EQ((*desktop_)->MessageTexts(),
            QStringList{QStringLiteral(
                            "Se produjo un error durante la apertura de la combinación de correspondencia: "
                            "Archivo de Plantilla de Word ") +
                        Folder() + QStringLiteral("movida.docx no Encontrato.")});
  EXPECT_TRUE((*desktop_)->StartedPrograms().empty());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}
