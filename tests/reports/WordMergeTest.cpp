// Word-processor merges against the provider core: the data file byte for byte (titles, values,
// nulls, Windows-1252, CR LF, TABs and line breaks inside values), the overwrite question, a stop
// in the progress window, the proposed names, generating and saving refusals, the template and
// the program that opens it, running, editing and deleting stored definitions; and, when
// LibreOffice is installed, that it reads the data file as TAB-separated text and opens the
// template as a Letter page.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "data/USClientDataSet.h"
#include "data/USDCOMConnection.h"
#include "platform/Application.h"
#include "platform/BusyCursor.h"
#include "platform/office/DocxWriter.h"
#include "reports/UCrearWord.h"
#include "reports/WordMergeCommands.h"
#include "reports/WordMergeData.h"
#include "rtl/Exceptions.h"
#include "tests/db/AppServerFixture.h"
#include "tests/reports/ReportsTestSupport.h"
#include "tests/support/MenuItems.h"

// Widgets need a live QApplication, and the fixture itself has a QWidget member, so the stock
// Google Test main would not do here.
int main(int argc, char** argv) {
  // Qt takes its own options out of argc and argv first, and Google Test then parses what is left.
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

using brivel::testing::Captions;
using brivel::testing::Item;

namespace {

using brivel::MsgResult;
using brivel::ScriptedDesktopServices;

// The program name keys the stored definitions (column FOR_CWOR) and tells upper from lower case;
// the form name goes into the proposed file names, as in CW_Data01_FrmGnLgpav.txt.
const QString kPrograma = QStringLiteral("KGnLgpav");
const QString kForma = QStringLiteral("FrmGnLgpav");
const QString kTitulo = QStringLiteral("Log Interface Miravel/Pavik");

// A file that cannot be opened reads as empty, so a test that must tell a missing file from an
// empty one has to ask QFile::exists as well.
QByteArray ReadFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces any earlier content and needs the folder to exist already. The bytes are on disk once
// the function returns, because the QFile closes as it goes out of scope. The ASSERT leaves this
// helper, not the calling test.
void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
  file.write(bytes);
}

// Searches the whole widget tree by object name. A name that is not found, or has another type, is
// recorded as a failure but still returns null, and a caller that dereferences it will crash right
// after that message.
template <class T = QWidget>
T* Find(const QWidget& form, const char* name) {
  T* child = form.findChild<T*>(QLatin1String(name));
  EXPECT_NE(child, nullptr) << name;
  return child;
}

// Presses a button the way a user could. QAbstractButton::click does nothing on a disabled button,
// so the enabled check turns a silent no-op into a failure. The call returns after the connected
// slots have run, so effects can be checked on the next line. A failed ASSERT ends this helper
// while the test goes on.
void Click(const QWidget& form, const char* name) {
  auto* button = form.findChild<QAbstractButton*>(QLatin1String(name));
  ASSERT_NE(button, nullptr) << name;
  ASSERT_TRUE(button->isEnabled()) << name;
  button->click();
}

// LibreOffice run headless with a profile of its own, so it never meets a running instance.
bool RunOffice(const QString& profile, const QStringList& arguments) {
  // The process object is local: if the wait below runs out, its destructor kills the program
  // before the function returns.
  QProcess office;
  office.start(QStringLiteral("soffice"),
               QStringList{QStringLiteral("--headless"), QStringLiteral("--norestore"),
                           QStringLiteral("-env:UserInstallation=file://") + profile} +
                   arguments);
  // Waits up to 180000 ms, three minutes, because a first start also has to build the new profile.
  // A program that never started makes the wait return false, so that case fails here too.
  return office.waitForFinished(180000) && office.exitStatus() == QProcess::NormalExit &&
         office.exitCode() == 0;
}

// Sets up one screen with three rows, a server fixture with its connection, a scripted desktop
// that answers dialogs, and temporary folders for configuration, files and programs. Tests either
// drive a TFrmCrearWord directly through Window() or go through WordMergeCommands built on
// Screen(). In both cases answers and modal callbacks must be queued before the click or command
// that shows the dialog, because that call does not return until the dialog is over.
class WordMergeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The desktop folder is read from user-dirs.dirs in the XDG configuration folder, so this
    // keeps the generated files out of the real desktop of whoever runs the tests.
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    desktopDir = files.filePath(QStringLiteral("Escritorio"));
    SetDesktop(desktopDir);
    // No word processor on PATH unless a case puts one there.
    path = qgetenv("PATH");
    // The old value has to be saved first, as the line above does. From here on the search path
    // holds one empty temporary folder, so an installed soffice cannot change which program opens
    // the template.
    qputenv("PATH", bin.path().toUtf8());
    // The connection is tied to the server fixture before any data set uses it.
    server.Attach(connection);
    connection.SetName(QStringLiteral("DCOMCnction"));
    cdsTemporal.SetRemoteServer(&connection);
    cdsTemporal.SetProviderName(QStringLiteral("DtsPTemporal"));
    // Message boxes take their caption from the application title, which the overwrite test
    // compares with this text.
    Application().SetTitle(kTitulo);
    // Each row has a purpose: the first needs Windows-1252 for ñ and €, the second has a null, and
    // the third holds a TAB and a CR LF that would break the columns. ACT_USUA is an audit column
    // and CAS_CONT the contract code, the two fields an ordinary user is not offered.
    screen = brivel::test::LocalDataSet(
        {{QStringLiteral("ACT_USUA"), TFieldType::ftString, 8},
         {QStringLiteral("CAS_CONT"), TFieldType::ftInteger},
         {QStringLiteral("NOMBRE"), TFieldType::ftString, 40},
         {QStringLiteral("VALOR"), TFieldType::ftInteger},
         {QStringLiteral("OCULTO"), TFieldType::ftString, 10}},
        {{QStringLiteral("ANA"), 1, QStringLiteral("Peña €"), 10, QStringLiteral("x")},
         {QStringLiteral("ANA"), 2, QVariant(), 20, QStringLiteral("y")},
         {QStringLiteral("ANA"), 3, QStringLiteral("a\tb\r\nc"), 30, QStringLiteral("z")}});
    // Labels differ from field names on purpose: lists and the title line of the data file show
    // "Nombre", while a stored definition holds "NOMBRE". OCULTO gets no label and is therefore
    // listed under its field name.
    screen->FieldByName(QStringLiteral("NOMBRE"))->SetDisplayLabel(QStringLiteral("Nombre"));
    screen->FieldByName(QStringLiteral("VALOR"))->SetDisplayLabel(QStringLiteral("Valor"));
    // A field hidden on the screen must still be offered for the merge.
    screen->FieldByName(QStringLiteral("OCULTO"))->Visible = false;
  }
  // Environment variables outlive the fixture. Without this the next SetUp would save the
  // temporary folder as the original search path, and the LibreOffice test would never find the
  // program.
  void TearDown() override { qputenv("PATH", path); }

  // Rewrites the whole configuration file, so a test may call it again to move the desktop;
  // windows shown afterwards use the new folder.
  void SetDesktop(const QString& folder) {
    WriteFile(config.filePath(QStringLiteral("user-dirs.dirs")),
              QByteArray("XDG_DESKTOP_DIR=\"") + folder.toUtf8() + "\"\n");
  }
  // Ends in a slash because the tests append file names directly and compare the result with the
  // folder labels, which end in one too.
  QString Folder() const { return desktopDir + QStringLiteral("/Brivel Combinacion Word/"); }

  // A creation window as the screen's command prepares it, shown (names proposed), not modal.
  std::unique_ptr<TFrmCrearWord> Window(TDataSet* data = nullptr) {
    // The steps below have an order: the properties come first, then the stored definitions, then
    // the field list, and FormShow last, because it proposes names from the program's numbers and
    // the form name.
    auto window = std::make_unique<TFrmCrearWord>(nullptr, &connection);
    window->gSmCodiEmpr = 1;
    window->gStCodiUsua = QStringLiteral("ANA");
    window->gStNombProg = kPrograma;
    window->gStForma = kForma;
    // The window keeps a plain pointer, so a data set passed in must outlive it; the tests declare
    // theirs before the window.
    window->gQrPrinc = data ? data : screen.get();
    brivel::reports::AbrirCombinaciones(*window->CdsCWord, &connection, kPrograma);
    window->CargarCampos();
    window->FormShow();
    return window;
  }
  // Moves the available fields with these labels to the selected list.
  static void Choose(TFrmCrearWord& window, const QStringList& labels) {
    // Goes through all rows and sets the selection on or off, so a selection left from before does
    // not travel along. A label that is not in the list is ignored without a failure.
    auto* available = Find<QListWidget>(window, "KLCDisp");
    for (int i = 0; i < available->count(); ++i)
      available->item(i)->setSelected(labels.contains(available->item(i)->text()));
    Click(window, "SpdBttnSeleccionar");
  }
  // Looks for an edit first with a plain findChild, because Find would record a failure for names
  // that belong to labels. Only the second search complains when neither exists.
  static QString Text(const QWidget& form, const char* name) {
    if (auto* edit = form.findChild<QLineEdit*>(QLatin1String(name))) return edit->text();
    return Find<QLabel>(form, name)->text();
  }
  static void SetText(const QWidget& form, const char* name, const QString& text) {
    Find<QLineEdit>(form, name)->setText(text);
  }

  // Opens a new data set on every call, so a test sees what the server holds and not the rows a
  // window has in memory. It returns the definitions of all programs, ordered by program and
  // number.
  std::unique_ptr<SClientDataSet> Stored() {
    auto ds = std::make_unique<SClientDataSet>();
    ds->SetRemoteServer(&connection);
    ds->SetProviderName(QStringLiteral("DtsPTemporal"));
    ds->SetCommandText(QStringLiteral("SELECT * FROM GN_CWORD ORDER BY FOR_CWOR, RMT_CWOR"));
    ds->Open();
    return ds;
  }
  // Puts a definition straight into the table, without a window and without checking that the
  // files exist, which lets tests store paths that lead nowhere.
  void Store(const QString& program, int number, const QString& name, const QString& plan,
             const QString& data, const QString& fields) {
    auto ds = std::make_unique<SClientDataSet>();
    brivel::reports::AbrirCombinaciones(*ds, &connection, program);
    ds->Append();
    ds->FieldByName(QStringLiteral("ACT_USUA"))->SetAsString(QStringLiteral("ANA"));
    // A fixed time, so that the editing test can show that changing a definition leaves this
    // column alone.
    ds->FieldByName(QStringLiteral("ACT_HORA"))->SetValue(QDateTime(QDate(2026, 1, 1), QTime(9, 0)));
    ds->FieldByName(QStringLiteral("ACT_ESTA"))->SetAsString(QStringLiteral("A"));
    ds->FieldByName(QStringLiteral("FOR_CWOR"))->SetAsString(program);
    ds->FieldByName(QStringLiteral("RMT_CWOR"))->SetAsInteger(number);
    ds->FieldByName(QStringLiteral("NOM_CWOR"))->SetAsString(name);
    ds->FieldByName(QStringLiteral("RUT_PLAN"))->SetAsString(plan);
    ds->FieldByName(QStringLiteral("RUT_DATA"))->SetAsString(data);
    ds->FieldByName(QStringLiteral("CAM_GENE"))->SetAsString(fields);
    ds->Post();
    // A client data set normally keeps posted rows in its change log until they are applied. Zero
    // pending changes after Post means the row has already gone to the server, where Stored() can
    // read it.
    ASSERT_EQ(ds->ChangeCount(), 0);
  }

  // Describes the screen to the menu commands. The result holds pointers to fixture members and
  // lambdas that capture this, so it must not outlive the fixture.
  brivel::reports::DynamicReportScreen Screen() {
    brivel::reports::DynamicReportScreen s;
    // In the tests that run commands, the form name in the proposed file names can come only from
    // this object name.
    form.setObjectName(kForma);
    s.form = &form;
    s.connection = &connection;
    s.cdsTemporal = &cdsTemporal;
    s.dataSet = [this] { return screen.get(); };
    s.programName = [] { return kPrograma; };
    s.userCode = [] { return QStringLiteral("ANA"); };
    s.formTitle = [] { return kTitulo; };
    s.auditor = [] { return false; };
    s.company = [] { return 1; };
    return s;
  }
  // Runs a command as the form's menu does: an error becomes a message.
  void Run(const std::function<void()>& command) { Application().Run(command); }
  // Puts an executable named soffice on PATH (it is only found, never run: the desktop is scripted).
  QString PutWriterOnPath() {
    // Returns the full path, which the tests compare with the program the desktop was asked to
    // start.
    const QString program = bin.filePath(QStringLiteral("soffice"));
    WriteFile(program, "#!/bin/sh\nexit 1\n");
    // Without execute permission a search along PATH would skip the file and the case would behave
    // as if there were no writer.
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return program;
  }

  // The name is split after \xF1 because a hexadecimal escape takes in all hex digits that follow,
  // and the "a" of Peña is one. In the last line the TAB of the third value has become one blank
  // and its CR LF two, hence "a b  c".
  static inline const QByteArray kExpected =
      "Nombre\tValor\t\r\n"
      "Pe\xF1"
      "a \x80\t10\t\r\n"
      "\t20\t\r\n"
      "a b  c\t30\t\r\n";

  // Members are destroyed from the last to the first: the data sets go before the connection they
  // point to, the connection before the server, and the temporary folders at the very end. Keep
  // that order when adding members.
  QTemporaryDir config;
  QTemporaryDir files;
  QTemporaryDir bin;
  QString desktopDir;
  QByteArray path;
  brivel::testing::AppServerFixture server;
  SDCOMConnection connection;
  SClientDataSet cdsTemporal;
  QWidget form;
  std::unique_ptr<TClientDataSet> screen;
  brivel::ScopedDesktopServices<ScriptedDesktopServices> desktop;
};

// Works through the line format without any window. In the third case "a\tb", "c\r\nd" and "e\nf"
// become "a b", "c  d" and "e f": one blank per control character, so three values still give
// exactly three TABs. A list without values gives a bare CR LF.
TEST(WordMergeDataTest, LinesEndInTabAndCrLfAndValuesCannotShiftColumnsOrRows) {
  const struct {
    QStringList values;
    const char* line;
  } cases[] = {
      {{QStringLiteral("Nombre"), QStringLiteral("Valor")}, "Nombre\tValor\t\r\n"},
      {{QString(), QStringLiteral("20")}, "\t20\t\r\n"},
      {{QStringLiteral("a\tb"), QStringLiteral("c\r\nd"), QStringLiteral("e\nf")}, "a b\tc  d\te f\t\r\n"},
      {{}, "\r\n"}};
  for (const auto& c : cases)
    EXPECT_EQ(brivel::reports::LineaArchivoPlano(c.values), QLatin1String(c.line)) << c.line;
}

TEST(WordMergeDataTest, TextGoesOutInWindows1252) {
  // The euro sign, the curly quotes, the dash and the trademark sign sit between 0x80 and 0x9F,
  // where Latin-1 has control characters. They tell a real Windows-1252 conversion from a Latin-1
  // one, which would pass on the accented letters alone.
  EXPECT_EQ(brivel::reports::TextoAnsi(QStringLiteral("Año ÁÉÍÓÚ ü € “x” – ™")),
            QByteArray("A\xF1o \xC1\xC9\xCD\xD3\xDA \xFC \x80 \x93x\x94 \x96 \x99"));
  // Characters the code page lacks become "?", one per character, also outside the BMP.
  EXPECT_EQ(brivel::reports::TextoAnsi(QStringLiteral("Ω ") + QString::fromUcs4(U"\U0001F600")),
            QByteArray("? ?"));
}

// Checks the document's XML for the exact values and the saved file for its package structure.
TEST(DocxWriterTest, WritesAPackageWithThePageSetUpAndReplacesOnlyWhenComplete) {
  QTemporaryDir dir;
  brivel::office::DocxWriter doc;
  // Margins are given in millimetres and written in twentieths of a point: 30 / 25.4 * 1440 =
  // 1700.8, rounded to 1701, and 25 mm gives 1417.3, rounded to 1417.
  doc.Page().marginLeftMm = doc.Page().marginRightMm = 30;
  doc.Page().marginTopMm = doc.Page().marginBottomMm = 25;
  // The angle brackets and the ampersand must be escaped, and the control character must
  // disappear, since XML 1.0 does not allow it even as an entity.
  doc.AddParagraph(QStringLiteral("Señores <Cía> & \x01otros"));
  const QString file = dir.filePath(QStringLiteral("plantilla.docx"));
  doc.Save(file);
  const QByteArray bytes = ReadFile(file);
  // These four bytes are the signature that opens a ZIP archive with entries.
  EXPECT_TRUE(bytes.startsWith("PK\x03\x04"));
  // Entry names are stored uncompressed in a ZIP file, so they can be searched for in the raw
  // bytes.
  for (const char* entry :
       {"[Content_Types].xml", "_rels/.rels", "word/document.xml", "word/_rels/document.xml.rels"})
    EXPECT_TRUE(bytes.contains(entry)) << entry;
  const QString xml = QString::fromUtf8(doc.DocumentXml());
  for (const char* expected : {"<w:pgSz w:w=\"12240\" w:h=\"15840\"/>", "w:top=\"1417\"", "w:right=\"1701\"",
                               "w:bottom=\"1417\"", "w:left=\"1701\"", "Señores &lt;Cía&gt; &amp; otros"})
    EXPECT_TRUE(xml.contains(QString::fromUtf8(expected))) << expected << "\n" << xml.toStdString();
  // Letter width: 215.9 mm is 8.5 inches, and 8.5 * 1440 = 12240.
  EXPECT_EQ(brivel::office::MmToTwips(215.9), 12240);

  // A folder that does not exist: a clear error and no file.
  const QString missing = dir.filePath(QStringLiteral("no/existe.docx"));
  // Save does not create folders, it throws.
  EXPECT_THROW(doc.Save(missing), rtl::EInOutError);
  EXPECT_FALSE(QFile::exists(missing));
}

TEST_F(WordMergeTest, OffersEveryFieldButTheContractCodeAndTheAuditColumnsOnlyToAuditors) {
  // The audit flag is left as the window sets it, so this is the ordinary user: five fields less
  // ACT_USUA and CAS_CONT leave three.
  auto user = Window();
  QStringList labels;
  auto* available = Find<QListWidget>(*user, "KLCDisp");
  for (int i = 0; i < available->count(); ++i) labels << available->item(i)->text();
  // Invisible fields are offered too.
  EXPECT_EQ(labels, QStringList({"Nombre", "Valor", "OCULTO"}));
  // Built by hand because Window() loads the fields before it returns, and the audit flag has to
  // be set before CargarCampos to count.
  auto auditor = std::make_unique<TFrmCrearWord>(nullptr, &connection);
  auditor->gBoUsuaAudi = true;
  auditor->gQrPrinc = screen.get();
  auditor->CargarCampos();
  // Five fields less the contract code, which auditors are not offered either.
  EXPECT_EQ(Find<QListWidget>(*auditor, "KLCDisp")->count(), 4);
  EXPECT_EQ(Find<QListWidget>(*auditor, "KLCDisp")->item(0)->text(), QStringLiteral("ACT_USUA"));

  // Chosen fields go to the end of the selected list; given back, the employee name fields are
  // dropped instead of returning.
  auto employees = brivel::test::LocalDataSet({{QStringLiteral("DtfNmbEmpleado"), TFieldType::ftString, 10},
                                               {QStringLiteral("CEDULA"), TFieldType::ftInteger},
                                               {QStringLiteral("DtfApeEmpleado"), TFieldType::ftString, 10}},
                                              {});
  // Rows are not needed to offer fields, so this data set has none.
  auto window = Window(employees.get());
  // CEDULA is the middle field. Choosing it first and the rest afterwards shows that the selected
  // list keeps the order of choosing and not that of the data set.
  Choose(*window, {QStringLiteral("CEDULA")});
  Click(*window, "SpdBttnSeleccionarTodos");
  auto texts = [&](const char* list) {
    QStringList out;
    for (int i = 0; i < Find<QListWidget>(*window, list)->count(); ++i)
      out << Find<QListWidget>(*window, list)->item(i)->text();
    return out;
  };
  EXPECT_EQ(texts("KLCSele"), QStringList({"CEDULA", "DtfNmbEmpleado", "DtfApeEmpleado"}));
  // The field list joins names with commas in the order of the selected list, the same form in
  // which CAM_GENE stores it.
  EXPECT_EQ(window->ListaCamposGenerados(), QStringLiteral("CEDULA,DtfNmbEmpleado,DtfApeEmpleado"));
  Click(*window, "SpdBttnDisponerTodos");
  EXPECT_EQ(texts("KLCDisp"), QStringList({"CEDULA"}));
  EXPECT_TRUE(texts("KLCSele").isEmpty());
}

TEST_F(WordMergeTest, GeneratesTheDataFileByteForByteAndAsksBeforeReplacingIt) {
  auto window = Window();
  Choose(*window, {QStringLiteral("Nombre"), QStringLiteral("Valor")});
  // The template button waits for a data file, so it must still be off at this point.
  EXPECT_FALSE(Find<QPushButton>(*window, "BtnPlantilla")->isEnabled());
  // Starts away from the first row: the file must hold all three rows all the same, and the data
  // set must end on row 1.
  screen->SetRecNo(2);
  Click(*window, "BtnGenerar");
  EXPECT_TRUE(desktop->MessageTexts().isEmpty()) << desktop->MessageTexts().join(u'|').toStdString();
  const QString data = Folder() + QStringLiteral("CW_Data01_FrmGnLgpav.txt");
  // Four lines, two TABs each, the last character before every line break a TAB; the null is an
  // empty cell; the TAB and line break of the third value are blanks.
  EXPECT_EQ(ReadFile(data), kExpected);
  EXPECT_EQ(screen->RecNo(), 1);
  EXPECT_FALSE(screen->ControlsDisabled());
  EXPECT_TRUE(window->gBoGeneroReporte);
  EXPECT_TRUE(Find<QPushButton>(*window, "BtnPlantilla")->isEnabled());
  EXPECT_TRUE(Find<QPushButton>(*window, "BtnGuardar")->isEnabled());

  // Nothing was stored, so the next window proposes number 1 again and meets the file that is
  // already there.
  for (MsgResult answer : {MsgResult::No, MsgResult::Yes}) {
    SCOPED_TRACE(answer == MsgResult::No ? "No" : "Yes");
    auto again = Window();
    Choose(*again, {QStringLiteral("Valor")});
    // Known old content makes it plain whether the file was left alone or replaced.
    WriteFile(data, "viejo\r\n");
    desktop->ClearRecords();
    desktop->QueueAnswer(answer);
    Click(*again, "BtnGenerar");
    // ASSERT and not EXPECT, since the next lines index the first message.
    ASSERT_EQ(desktop->Messages().size(), 1u);
    EXPECT_EQ(desktop->Messages()[0].request.text,
              QStringLiteral("Desea Sobreescribir el Archivo de Datos Existente?"));
    EXPECT_EQ(desktop->Messages()[0].request.caption, kTitulo);
    EXPECT_EQ(ReadFile(data), answer == MsgResult::No ? QByteArray("viejo\r\n")
                                                      : QByteArray("Valor\t\r\n10\t\r\n20\t\r\n30\t\r\n"));
    // Declining is no failure: the template and save buttons follow as after a generation.
    EXPECT_TRUE(Find<QPushButton>(*again, "BtnPlantilla")->isEnabled());
    EXPECT_TRUE(Find<QPushButton>(*again, "BtnGuardar")->isEnabled());
    EXPECT_FALSE(screen->ControlsDisabled());
  }
}

// The progress window lives only while the file is being written, so the stop has to come from
// inside the run, here from the scroll event of the data set.
TEST_F(WordMergeTest, AStopInTheProgressWindowKeepsTheRowsWrittenUntilThen) {
  std::vector<QVariantList> rows;
  for (int i = 1; i <= 100; ++i) rows.push_back({i});
  auto many = brivel::test::LocalDataSet({{QStringLiteral("NUMERO"), TFieldType::ftInteger}}, rows);
  auto window = Window(many.get());
  Choose(*window, {QStringLiteral("NUMERO")});
  int stops = 0;
  // Once ten rows are built the data set moves to the eleventh: the user presses stop there.
  many->AfterScroll = [&](TDataSet& ds) {
    auto* progress = window->findChild<QWidget*>(QStringLiteral("FrmInfoP50"));
    // The order of the conditions matters: the counter goes up only on row 11 with the progress
    // window present. It is 0 the first time, so the click follows; a later visit would return
    // here.
    if (ds.RecNo() != 11 || !progress || stops++) return;
    Click(*progress, "BtnDetenerProceso");
  };
  Click(*window, "BtnGenerar");
  // The handler refers to the window and the counter, which are destroyed before the data set, so
  // it must be gone before the test ends.
  many->AfterScroll = nullptr;
  EXPECT_EQ(stops, 1);
  QByteArray expected = "NUMERO\t\r\n";
  for (int i = 1; i <= 10; ++i) expected += QByteArray::number(i) + "\t\r\n";
  EXPECT_EQ(ReadFile(Folder() + QStringLiteral("CW_Data01_FrmGnLgpav.txt")), expected);
  // A stopped run goes back to the first row just as a finished one does.
  EXPECT_EQ(many->RecNo(), 1);
  EXPECT_EQ(window->findChild<QWidget*>(QStringLiteral("FrmInfoP50")), nullptr);  // closed and freed
}

TEST_F(WordMergeTest, ProposesTheNextNumberOfThisProgramOnlyInTheDesktopFolder) {
  // Definitions 1 and 2 make 3 the next number in the name and in both file names.
  Store(kPrograma, 1, QStringLiteral("Uno"), QString(), QString(), QString());
  Store(kPrograma, 2, QStringLiteral("Dos"), QString(), QString(), QString());
  // Another program whose name differs only in case has its own numbers.
  Store(QStringLiteral("kgnlgpav"), 3, QStringLiteral("Otro"), QString(), QString(), QString());
  auto window = Window();
  EXPECT_EQ(Text(*window, "EdtNomRepo"), QStringLiteral("Combinación Word 3"));
  EXPECT_EQ(Text(*window, "EdtFileDatos"), QStringLiteral("CW_Data03_FrmGnLgpav.txt"));
  EXPECT_EQ(Text(*window, "EdtFilePlantilla"), QStringLiteral("CW_Plan03_FrmGnLgpav.docx"));
  EXPECT_EQ(Text(*window, "LblDireDatos"), Folder());
  EXPECT_EQ(Text(*window, "LblDirePlantilla"), Folder());
  // Showing the window was enough to create the folder.
  EXPECT_TRUE(QFileInfo(Folder()).isDir());
  // Returns the next number, not the highest stored: 3 after two definitions, and 1 for a spelling
  // under which nothing is stored, even though two others that differ only in case have rows.
  EXPECT_EQ(window->MaximoForma(kPrograma), 3);
  EXPECT_EQ(window->MaximoForma(QStringLiteral("KGNLGPAV")), 1);

  // Numbers go past stored ones, and from 10 on they have no leading zero.
  for (int n = 4; n <= 10; ++n) Store(kPrograma, n, QStringLiteral("N"), QString(), QString(), QString());
  // Number 3 is still free for this program, since the loop above starts at 4, yet 11 is proposed:
  // the highest number plus one, not the first gap.
  EXPECT_EQ(Text(*Window(), "EdtFileDatos"), QStringLiteral("CW_Data11_FrmGnLgpav.txt"));

  // A desktop folder that cannot be made leaves the labels empty.
  WriteFile(files.filePath(QStringLiteral("archivo")), "x");
  // The parent of this path is an ordinary file, so the folder cannot be created whatever rights
  // the tests run with.
  SetDesktop(files.filePath(QStringLiteral("archivo/Escritorio")));
  EXPECT_EQ(Text(*Window(), "LblDireDatos"), QString());
}

TEST_F(WordMergeTest, RefusesToGenerateWithoutFieldsDataRowsOrAWritableFile) {
  // The two data sets are alike at first; the first one is closed later in its case, which
  // separates data that is not open from data without rows.
  auto closed = brivel::test::LocalDataSet({{QStringLiteral("NOMBRE"), TFieldType::ftString, 10}}, {});
  auto empty = brivel::test::LocalDataSet({{QStringLiteral("NOMBRE"), TFieldType::ftString, 10}}, {});
  const QString kErrorCreando = QStringLiteral(
      "Error Creando el Archivo de Datos. Verifique que el Directorio Exista y que el Nombre del Archivo "
      "este "
      "Correcto.\r\r");
  // Each case has a single reason to be refused, reached with everything else in order, so the
  // message shows which check stopped it.
  const struct {
    const char* name;
    TDataSet* data;
    bool choose;
    bool close;
    QString folder;
    QString file;
    QString message;
  } cases[] = {
      {"sin campos", screen.get(), false, false, Folder(), QStringLiteral("d.txt"),
       QStringLiteral("No Ha Seleccionado ningun Campo.")},
      {"sin datos", closed.get(), true, true, Folder(), QStringLiteral("d.txt"),
       QStringLiteral("No Hay Datos Abiertos. Por Favor Abra el Query Haciendo QBE")},
      {"sin registros", empty.get(), true, false, Folder(), QStringLiteral("d.txt"),
       QStringLiteral(
           "El Query QBE no Tiene Registros. Sin Registros Word no Permite Crear un Combinación.")},
      {"sin archivo", screen.get(), true, false, QString(), QStringLiteral("  "),
       QStringLiteral("No Hay Definido Archivo de Datos.")},
      {"carpeta inexistente", screen.get(), true, false, files.filePath(QStringLiteral("no/existe/")),
       QStringLiteral("d.txt"), kErrorCreando},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto window = Window(c.data);
    if (c.choose) Click(*window, "SpdBttnSeleccionarTodos");
    // Closing has to wait until the fields are loaded and chosen, or the case would stop at the
    // check for selected fields.
    if (c.close) c.data->Close();
    Find<QLabel>(*window, "LblDireDatos")->setText(c.folder);
    SetText(*window, "EdtFileDatos", c.file);
    desktop->ClearRecords();
    Click(*window, "BtnGenerar");
    ASSERT_EQ(desktop->Messages().size(), 1u);
    // Compares the beginning only, which allows for details after the two line ends of the
    // creation error.
    EXPECT_TRUE(desktop->Messages()[0].request.text.startsWith(c.message))
        << desktop->Messages()[0].request.text.toStdString();
    EXPECT_FALSE(window->gBoGeneroReporte);
    EXPECT_FALSE(Find<QPushButton>(*window, "BtnGuardar")->isEnabled());
    EXPECT_FALSE(QFile::exists(c.folder + c.file.trimmed()));
    EXPECT_FALSE(screen->ControlsDisabled());
    // The busy cursor is counted, so zero shows that the refusal also undid what the run had
    // switched on.
    EXPECT_EQ(brivel::BusyCursor::Depth(), 0);
  }
}

TEST_F(WordMergeTest, CreatesTheTemplateOnceAndOpensItInWriterElseTheDefaultProgram) {
  // The started and opened columns say what was attempted, not what worked. In the second case the
  // writer is asked and fails, so the default program follows; in the last one opening is recorded
  // although it fails, and the error message appears.
  const struct {
    const char* name;
    bool writer;
    bool startSucceeds;
    bool openSucceeds;
    bool started;
    bool opened;
    bool message;
  } cases[] = {
      {"writer", true, true, true, true, false, false},
      {"writer que no arranca", true, false, true, true, true, false},
      {"programa del escritorio", false, true, true, false, true, false},
      {"ninguno", false, true, false, false, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The program folder lasts for the whole test, so the writer of the previous round has to go
    // first.
    QFile::remove(bin.filePath(QStringLiteral("soffice")));
    const QString writer = c.writer ? PutWriterOnPath() : QString();
    desktop->ClearRecords();
    desktop->SetStartSucceeds(c.startSucceeds);
    desktop->SetOpenSucceeds(c.openSucceeds);
    auto window = Window();
    const QString plan = Folder() + QStringLiteral("CW_Plan01_FrmGnLgpav.docx");
    // Without the old template a new one must be created, and without the old data file there is
    // no overwrite question, for which no answer is queued.
    QFile::remove(plan);
    QFile::remove(Folder() + QStringLiteral("CW_Data01_FrmGnLgpav.txt"));
    Click(*window, "SpdBttnSeleccionarTodos");
    Click(*window, "BtnGenerar");
    Click(*window, "BtnPlantilla");
    EXPECT_TRUE(ReadFile(plan).startsWith("PK\x03\x04"));
    ASSERT_EQ(desktop->StartedPrograms().size(), c.started ? 1u : 0u);
    if (c.started) {
      EXPECT_EQ(desktop->StartedPrograms()[0].program, writer);
      EXPECT_EQ(desktop->StartedPrograms()[0].arguments, QStringList({QStringLiteral("--writer"), plan}));
    }
    EXPECT_EQ(desktop->OpenedDocuments(), c.opened ? QStringList{plan} : QStringList{});
    if (c.message) {
      ASSERT_EQ(desktop->Messages().size(), 1u);
      EXPECT_EQ(
          desktop->Messages()[0].request.text,
          QStringLiteral("No Fue Posible Abrir la Aplicación Word\rPosiblemente No se encuentra instalado."));
      EXPECT_EQ(desktop->Messages()[0].request.icon, brivel::MsgIcon::Error);
    } else {
      EXPECT_TRUE(desktop->Messages().empty()) << desktop->MessageTexts().join(u'|').toStdString();
    }
    EXPECT_EQ(brivel::BusyCursor::Depth(), 0);
  }
  // An existing template is opened as it is.
  const QString plan = Folder() + QStringLiteral("CW_Plan01_FrmGnLgpav.docx");
  // Text that is not a document at all: any rewriting of the template would show.
  WriteFile(plan, "plantilla del usuario");
  QFile::remove(Folder() + QStringLiteral("CW_Data01_FrmGnLgpav.txt"));
  // The last case left opening set to fail, which would bring up the error message here.
  desktop->SetOpenSucceeds(true);
  auto window = Window();
  Click(*window, "SpdBttnSeleccionarTodos");
  Click(*window, "BtnGenerar");
  Click(*window, "BtnPlantilla");
  EXPECT_EQ(ReadFile(plan), QByteArray("plantilla del usuario"));
}

TEST_F(WordMergeTest, SavesTheDefinitionUnderTheProgramAndRefusesWhatDoesNotFit) {
  auto window = Window();
  Choose(*window, {QStringLiteral("Nombre"), QStringLiteral("Valor")});
  Click(*window, "BtnGenerar");
  Click(*window, "BtnPlantilla");
  desktop->ClearRecords();
  // Declining comes first, so that the checks below can show that nothing is stored and the
  // selection stays for another try.
  desktop->QueueAnswer(MsgResult::No);
  Click(*window, "BtnGuardar");
  EXPECT_EQ(desktop->MessageTexts(),
            QStringList{QStringLiteral("Desea Guardar Esta Definición de Combinación con Word?")});
  EXPECT_TRUE(Stored()->IsEmpty());
  EXPECT_EQ(Find<QListWidget>(*window, "KLCSele")->count(), 2);

  desktop->QueueAnswer(MsgResult::Yes);
  Click(*window, "BtnGuardar");
  auto stored = Stored();
  ASSERT_EQ(stored->RecordCount(), 1);
  // The field list holds field names and not the labels the user picked. Values are trimmed before
  // comparing, so padding up to the column width does not matter.
  const struct {
    const char* column;
    QString value;
  } columns[] = {{"FOR_CWOR", kPrograma},
                 {"RMT_CWOR", QStringLiteral("1")},
                 {"NOM_CWOR", QStringLiteral("Combinación Word 1")},
                 {"RUT_PLAN", Folder() + QStringLiteral("CW_Plan01_FrmGnLgpav.docx")},
                 {"RUT_DATA", Folder() + QStringLiteral("CW_Data01_FrmGnLgpav.txt")},
                 {"CAM_GENE", QStringLiteral("NOMBRE,VALOR")},
                 {"ACT_USUA", QStringLiteral("ANA")},
                 {"ACT_ESTA", QStringLiteral("A")}};
  for (const auto& c : columns)
    EXPECT_EQ(stored->FieldByName(QLatin1String(c.column))->AsString().trimmed(), c.value) << c.column;
  EXPECT_FALSE(stored->FieldByName(QStringLiteral("ACT_HORA"))->IsNull());
  // A successful save empties the selection and turns both buttons off, so the same definition
  // cannot be saved twice by a second press.
  EXPECT_TRUE(window->gBoCreoReporte);
  EXPECT_EQ(Find<QListWidget>(*window, "KLCSele")->count(), 0);
  EXPECT_FALSE(Find<QPushButton>(*window, "BtnPlantilla")->isEnabled());
  EXPECT_FALSE(Find<QPushButton>(*window, "BtnGuardar")->isEnabled());

  // Refusals before the insert: missing files, a path longer than its column, too many fields.
  const QString prefix = QStringLiteral("Ocurrió un error al momento de guardar la plantilla: ");
  // The last folder name alone has 150 characters, so the full path is over the limit wherever the
  // temporary folder is, while the name still fits the usual 255-byte limit of a file system.
  const QString deep = files.filePath(QString(150, u'c')) + u'/';
  // The folder must exist, or generating would fail before the path length is ever checked.
  QDir().mkpath(deep);
  std::vector<TFieldDef> wide;
  // Names such as CAMPO_000 have 9 characters: 30 of them and 29 commas make 299, over the limit
  // of 255.
  for (int i = 0; i < 30; ++i)
    wide.push_back({QStringLiteral("CAMPO_%1").arg(i, 3, 10, QLatin1Char('0')), TFieldType::ftInteger});
  auto wideData = brivel::test::LocalDataSet(wide, {QVariantList(30, 1)});
  const struct {
    const char* name;
    TDataSet* data;
    QString folder;
    bool deleteData;
    bool deleteTemplate;
    QString message;
  } cases[] = {
      {"sin datos", screen.get(), Folder(), true, false,
       QStringLiteral("Archivo de Datos no Existe o no ha sido Generado.")},
      {"sin plantilla", screen.get(), Folder(), false, true,
       QStringLiteral("Archivo de Plantilla de Word no Existe o no ha sido Creado.")},
      {"ruta larga", screen.get(), deep, false, false,
       QStringLiteral("La Ruta de la Plantilla de Word Supera los 150 Caracteres")},
      {"muchos campos", wideData.get(), Folder(), false, false,
       QStringLiteral("La Lista de Campos Seleccionados Supera los 255 Caracteres")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto refused = Window(c.data);
    for (const char* label : {"LblDireDatos", "LblDirePlantilla"})
      Find<QLabel>(*refused, label)->setText(c.folder);
    Click(*refused, "SpdBttnSeleccionarTodos");
    // After the save above these windows propose number 2. The second case leaves its data file
    // behind, so the last case, in the same folder, gets the overwrite question and needs an
    // answer.
    if (QFile::exists(c.folder + Text(*refused, "EdtFileDatos"))) desktop->QueueAnswer(MsgResult::Yes);
    Click(*refused, "BtnGenerar");
    Click(*refused, "BtnPlantilla");
    // Files are removed only after generating, because the save button is enabled by then and
    // saving has to notice the loss itself.
    if (c.deleteData) QFile::remove(c.folder + Text(*refused, "EdtFileDatos"));
    if (c.deleteTemplate) QFile::remove(c.folder + Text(*refused, "EdtFilePlantilla"));
    desktop->ClearRecords();
    desktop->QueueAnswer(MsgResult::Yes);
    Click(*refused, "BtnGuardar");
    // The question comes first and the refusal second, so the checks run after the user has agreed
    // to save.
    ASSERT_EQ(desktop->Messages().size(), 2u);
    EXPECT_TRUE(desktop->Messages()[1].request.text.startsWith(prefix + c.message))
        << desktop->Messages()[1].request.text.toStdString();
    EXPECT_FALSE(refused->gBoCreoReporte);
    EXPECT_EQ(Stored()->RecordCount(), 1);
    EXPECT_TRUE(Find<QPushButton>(*refused, "BtnGuardar")->isEnabled());
    // After a refusal the selection and the button stay, so the user can correct the cause and try
    // again.
    EXPECT_GT(Find<QListWidget>(*refused, "KLCSele")->count(), 0);
  }
}

TEST_F(WordMergeTest, RunsAStoredDefinitionFromItsMenuItem) {
  QMenu menu;
  // The commands keep a pointer to the menu, which is declared first and so outlives them.
  brivel::reports::WordMergeCommands commands(Screen(), &menu);
  commands.CargarMenuWord();
  EXPECT_EQ(Captions(menu), QStringList({"&Insertar", "&Eliminar", "E&ditar"}));

  const QString data = Folder() + QStringLiteral("datos.txt"), plan = Folder() + QStringLiteral("carta.docx");
  QDir().mkpath(Folder());
  WriteFile(data, "viejo");
  WriteFile(plan, "carta");
  // One definition that works, three that each break in one way, and one stored under another
  // spelling of the program name, which must not show up in this menu.
  Store(kPrograma, 1, QStringLiteral("Cartas"), plan, data, QStringLiteral("NOMBRE,VALOR"));
  Store(kPrograma, 2, QStringLiteral("Borrado"), plan, data, QStringLiteral("NOMBRE,BORRADO"));
  Store(kPrograma, 3, QStringLiteral("Sin plantilla"), Folder() + QStringLiteral("no.docx"), data,
        QStringLiteral("NOMBRE"));
  Store(kPrograma, 4, QStringLiteral("Sin datos"), plan, Folder() + QStringLiteral("no.txt"),
        QStringLiteral("NOMBRE"));
  Store(QStringLiteral("KGNLGPAV"), 5, QStringLiteral("De otro programa"), plan, data,
        QStringLiteral("NOMBRE"));
  commands.CargarMenuWord();
  EXPECT_EQ(Captions(menu).mid(3),
            QStringList({"-", "&1 Cartas", "&2 Borrado", "&3 Sin plantilla", "&4 Sin datos"}));

  desktop->QueueAnswer(MsgResult::Yes);
  // Positions 0 to 2 are the fixed entries and 3 is the separator, so 4 is the first stored
  // definition.
  menu.actions().at(4)->trigger();
  EXPECT_EQ(desktop->MessageTexts(),
            QStringList{QStringLiteral("Desea Sobreescribir el Archivo de Datos Existente?")});
  // The columns come from the stored list NOMBRE,VALOR, and the result equals that of choosing
  // them by hand in the window.
  EXPECT_EQ(ReadFile(data), kExpected);
  EXPECT_EQ(desktop->OpenedDocuments(), QStringList{plan});

  const QString prefix =
      QStringLiteral("Se produjo un error durante la apertura de la combinación de correspondencia: ");
  const struct {
    const char* caption;
    QString message;
  } cases[] = {
      // A field the screen no longer has: refused by name, the data file left alone.
      {"&2 Borrado", QStringLiteral("El Campo BORRADO no Existe en los Datos de la Pantalla.")},
      {"&3 Sin plantilla",
       QStringLiteral("Archivo de Plantilla de Word ") + Folder() + QStringLiteral("no.docx no Encontrato.")},
      {"&4 Sin datos", QStringLiteral("Archivo de Datos para Combinación ") + Folder() +
                           QStringLiteral("no.txt no Encontrato.")},
  };
  // The old content is written anew for each case. The single message expected below also shows
  // that the refusal comes before any overwrite question, although the data file exists in the
  // second and third definitions.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption);
    WriteFile(data, "viejo");
    desktop->ClearRecords();
    // The error has to pass through Run to become a message; called directly, the exception would
    // end the test.
    Run([&] { commands.ClickCombinacionWord(QString::fromUtf8(c.caption)); });
    EXPECT_EQ(desktop->MessageTexts(), QStringList{prefix + c.message});
    EXPECT_EQ(ReadFile(data), QByteArray("viejo"));
    EXPECT_TRUE(desktop->OpenedDocuments().isEmpty());
    EXPECT_EQ(brivel::BusyCursor::Depth(), 0);
  }
  // A number that is not stored for this program does nothing.
  desktop->ClearRecords();
  Run([&] { commands.ClickCombinacionWord(QStringLiteral("&5 De otro programa")); });
  EXPECT_TRUE(desktop->Messages().empty());
  EXPECT_TRUE(desktop->OpenedDocuments().isEmpty());
}

TEST_F(WordMergeTest, CreatesFromTheCommandAndRebuildsTheMenuOnlyWhenSaved) {
  QMenu menu;
  brivel::reports::WordMergeCommands commands(Screen(), &menu);
  // The unsaved round goes first: had the saved one come before it, the proposed number would be 2
  // and the menu would already be filled.
  for (bool save : {false, true}) {
    SCOPED_TRACE(save);
    // The callback runs while the command shows its window, so further dialogs are queued from
    // inside it, just before the clicks that open them.
    desktop->QueueModal([&](QWidget& form) {
      EXPECT_EQ(form.windowTitle(), QStringLiteral("BriveL - ") + kTitulo);
      EXPECT_EQ(Text(form, "EdtNomRepo"), QStringLiteral("Combinación Word 1"));
      Click(form, "SpdBttnSeleccionarTodos");
      // The second round finds the data file of the first.
      if (QFile::exists(Folder() + Text(form, "EdtFileDatos"))) desktop->QueueAnswer(MsgResult::Yes);
      Click(form, "BtnGenerar");
      if (save) {
        Click(form, "BtnPlantilla");
        desktop->QueueAnswer(MsgResult::Yes);
        Click(form, "BtnGuardar");
      }
      Click(form, "BtnSalir");
      // Both rounds return the same result, so it cannot be what tells a saved window from an
      // unsaved one.
      return brivel::mrCancel;
    });
    Run([&] { commands.SpBAyudaClick(); });
    // Five entries are the three fixed ones, the separator and the new definition. Zero in the
    // first round means the menu was never built, since this test does not call CargarMenuWord
    // itself.
    EXPECT_EQ(Captions(menu).size(), save ? 5 : 0);
  }
  EXPECT_EQ(Captions(menu).mid(3), QStringList({"-", "&1 Combinación Word 1"}));
  // Closing unsaved keeps the generated data file.
  EXPECT_TRUE(QFile::exists(Folder() + QStringLiteral("CW_Data01_FrmGnLgpav.txt")));
}

TEST_F(WordMergeTest, EditsNameAndPathsOfOneDefinition) {
  QMenu menu;
  brivel::reports::WordMergeCommands commands(Screen(), &menu);
  // None of these files is created by the test; the definitions must be editable all the same.
  Store(kPrograma, 1, QStringLiteral("Cartas"), QStringLiteral("/srv/word/carta.docx"),
        QStringLiteral("/srv/word/datos.txt"), QStringLiteral("NOMBRE"));
  Store(kPrograma, 2, QStringLiteral("Sobres"), QStringLiteral("/srv/word/sobre.docx"),
        QStringLiteral("/srv/word/sobre.txt"), QStringLiteral("NOMBRE"));
  const QString question =
      QStringLiteral("Esta Seguro Desea Cambiar la Información de la Combinación con Word?");
  desktop->QueueModal([&](QWidget& form) {
    EXPECT_EQ(form.windowTitle(), QStringLiteral("BriveL - ") + kTitulo);
    auto* list = Find<QListWidget>(form, "KLC");
    auto* update = Find<QPushButton>(form, "BtnActualizar");
    EXPECT_EQ(list->count(), 2);
    EXPECT_FALSE(update->isEnabled());
    list->setCurrentRow(1);
    // Setting the current row does not emit itemClicked, which a real click would, so the signal
    // is sent by hand to fill the edits.
    emit list->itemClicked(list->item(1));
    EXPECT_EQ(Text(form, "EdtNomRepo"), QStringLiteral("Sobres"));
    EXPECT_EQ(Text(form, "LblDireDatos"), QStringLiteral("/srv/word/"));
    EXPECT_EQ(Text(form, "EdtFileDatos"), QStringLiteral("sobre.txt"));
    EXPECT_EQ(Text(form, "LblDirePlantilla"), QStringLiteral("/srv/word/"));
    EXPECT_EQ(Text(form, "EdtFilePlantilla"), QStringLiteral("sobre.docx"));
    EXPECT_FALSE(update->isEnabled());  // filling is no change

    // Blank texts are refused after the question and leave the button enabled.
    const struct {
      const char* edit;
      const char* message;
    } blanks[] = {{"EdtNomRepo", "Nuevo Nombre del Reporte Inválido."},
                  {"EdtFileDatos", "Nombre Archivo de Datos Inválido."},
                  {"EdtFilePlantilla", "Nombre Archivo de Plantilla de Word Inválido."}};
    for (const auto& b : blanks) {
      const QString before = Text(form, b.edit);
      SetText(form, b.edit, QStringLiteral(" "));
      desktop->ClearRecords();
      desktop->QueueAnswer(MsgResult::Yes);
      Click(form, "BtnActualizar");
      EXPECT_EQ(desktop->MessageTexts(), QStringList({question, QString::fromUtf8(b.message)}));
      EXPECT_TRUE(update->isEnabled());
      // Puts the good text back, so that the next case fails on its own field alone.
      SetText(form, b.edit, before);
    }
    SetText(form, "EdtNomRepo", QStringLiteral("Sobres Nuevos"));
    // The picked folder has no final slash and the label must show one, because the file name is
    // appended to it directly.
    desktop->QueueFolder(QStringLiteral("/home/ana/word"));
    Click(form, "SBFileData");
    EXPECT_EQ(Text(form, "LblDireDatos"), QStringLiteral("/home/ana/word/"));
    // Declining turns the button off but keeps what was typed. The next change enables it again,
    // and the later Yes stores the new name and folder from before the refusal along with the new
    // file name.
    desktop->QueueAnswer(MsgResult::No);
    Click(form, "BtnActualizar");
    EXPECT_FALSE(update->isEnabled());
    SetText(form, "EdtFileDatos", QStringLiteral("sobres.txt"));
    desktop->QueueAnswer(MsgResult::Yes);
    Click(form, "BtnActualizar");
    EXPECT_FALSE(update->isEnabled());
    EXPECT_EQ(list->item(1)->text(), QStringLiteral("Sobres Nuevos"));
    return brivel::mrCancel;
  });
  Run([&] { commands.EditarCombinacionWord1Click(); });
  auto stored = Stored();
  // The number alone finds the row, since this test stores definitions of one program only.
  ASSERT_TRUE(stored->Locate(QStringLiteral("RMT_CWOR"), 2));
  EXPECT_EQ(stored->FieldByName(QStringLiteral("NOM_CWOR"))->AsString().trimmed(),
            QStringLiteral("Sobres Nuevos"));
  EXPECT_EQ(stored->FieldByName(QStringLiteral("RUT_DATA"))->AsString().trimmed(),
            QStringLiteral("/home/ana/word/sobres.txt"));
  EXPECT_EQ(stored->FieldByName(QStringLiteral("RUT_PLAN"))->AsString().trimmed(),
            QStringLiteral("/srv/word/sobre.docx"));
  // Still the time given by Store: editing a definition does not renew it.
  EXPECT_EQ(stored->FieldByName(QStringLiteral("ACT_HORA"))->AsDateTime(),
            QDateTime(QDate(2026, 1, 1), QTime(9, 0)));
  ASSERT_TRUE(stored->Locate(QStringLiteral("RMT_CWOR"), 1));
  EXPECT_EQ(stored->FieldByName(QStringLiteral("NOM_CWOR"))->AsString().trimmed(), QStringLiteral("Cartas"));
  // The submenu follows every use of the window.
  EXPECT_EQ(Captions(menu).mid(3), QStringList({"-", "&1 Cartas", "&2 Sobres Nuevos"}));
}

TEST_F(WordMergeTest, EditedPathsTakeTheFilesAlong) {
  QMenu menu;
  brivel::reports::WordMergeCommands commands(Screen(), &menu);
  // This folder ends in a slash, unlike the one in the previous test, and the stored path must not
  // come out with two.
  const QString moved = Folder() + QStringLiteral("movidos/");
  QDir().mkpath(moved);
  const QString plan = Folder() + QStringLiteral("carta.docx"), data = Folder() + QStringLiteral("datos.txt");
  WriteFile(plan, "plantilla");
  WriteFile(data, "datos");
  // A file already at the new name is taken as it is and the old one stays.
  WriteFile(moved + QStringLiteral("carta.docx"), "otra plantilla");
  Store(kPrograma, 1, QStringLiteral("Cartas"), plan, data, QStringLiteral("NOMBRE"));
  desktop->QueueModal([&](QWidget& form) {
    auto* list = Find<QListWidget>(form, "KLC");
    list->setCurrentRow(0);
    emit list->itemClicked(list->item(0));
    // The ñ checks that the name survives both on disk and in the table; the file is renamed
    // within its folder.
    SetText(form, "EdtFileDatos", QStringLiteral("datos año.txt"));
    desktop->QueueFolder(moved);
    Click(form, "SBFilePlantilla");
    desktop->QueueAnswer(MsgResult::Yes);
    Click(form, "BtnActualizar");
    return brivel::mrCancel;
  });
  Run([&] { commands.EditarCombinacionWord1Click(); });
  // One message is the question alone, so an occupied target name for the template counts as no
  // error.
  EXPECT_EQ(desktop->MessageTexts().size(), 1) << desktop->MessageTexts().join(u'|').toStdString();
  EXPECT_FALSE(QFile::exists(data));
  QFile renamed(Folder() + QStringLiteral("datos año.txt"));
  ASSERT_TRUE(renamed.open(QIODevice::ReadOnly));
  EXPECT_EQ(renamed.readAll(), QByteArray("datos"));
  // The old template stays because there was already a file at the new place, while the definition
  // now points to that one.
  EXPECT_TRUE(QFile::exists(plan));
  auto stored = Stored();
  ASSERT_TRUE(stored->Locate(QStringLiteral("RMT_CWOR"), 1));
  EXPECT_EQ(stored->FieldByName(QStringLiteral("RUT_DATA"))->AsString().trimmed(), renamed.fileName());
  EXPECT_EQ(stored->FieldByName(QStringLiteral("RUT_PLAN"))->AsString().trimmed(),
            moved + QStringLiteral("carta.docx"));
}

TEST_F(WordMergeTest, DeletesThePickedDefinitionsWithBothFiles) {
  QMenu menu;
  brivel::reports::WordMergeCommands commands(Screen(), &menu);
  QDir().mkpath(Folder());
  QStringList paths;
  for (int n = 1; n <= 3; ++n) {
    const QString plan = Folder() + QStringLiteral("p%1.docx").arg(n),
                  data = Folder() + QStringLiteral("d%1.txt").arg(n);
    WriteFile(plan, "p");
    WriteFile(data, "d");
    // Two paths per definition: template and data file of number n are at 2(n-1) and 2(n-1)+1, so
    // 2 and 3 belong to the second definition and 5 is the data file of the third.
    paths << plan << data;
    Store(kPrograma, n, QStringLiteral("Def %1").arg(n), plan, data, QStringLiteral("NOMBRE"));
  }
  QFile::remove(paths[5]);  // a file already gone is no obstacle
  const QString question = QStringLiteral("Esta Seguro Desea Eliminar los Reportes Dinámicos Seleccionados?");
  // Cancelled, declined, then confirmed for the first and third.
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    desktop->ClearRecords();
    desktop->QueueModal([&](QWidget& form) {
      auto* list = Find<QListWidget>(form, "KLC");
      EXPECT_EQ(list->count(), 3);
      list->item(0)->setSelected(true);
      list->item(2)->setSelected(true);
      if (round == 0) {
        Click(form, "BtnCancelar");
        return brivel::mrCancel;
      }
      desktop->QueueAnswer(round == 1 ? MsgResult::No : MsgResult::Yes);
      Click(form, "BtnAceptar");
      return brivel::mrOk;
    });
    Run([&] { commands.EliminarCombinacionWord1Click(); });
    // Cancelling asks nothing; accepting asks once for the whole selection, not once per
    // definition.
    EXPECT_EQ(desktop->MessageTexts(), round == 0 ? QStringList{} : QStringList{question});
    if (round < 2) {
      EXPECT_EQ(Stored()->RecordCount(), 3);
    }
  }
  auto stored = Stored();
  ASSERT_EQ(stored->RecordCount(), 1);
  // The remaining definition keeps its number 2, and the menu caption checked at the end shows
  // that number and not its position.
  EXPECT_EQ(stored->FieldByName(QStringLiteral("RMT_CWOR"))->AsInteger(), 2);
  for (int i = 0; i < paths.size(); ++i)
    EXPECT_EQ(QFile::exists(paths[i]), i == 2 || i == 3) << paths[i].toStdString();
  EXPECT_EQ(Captions(menu).mid(3), QStringList({"-", "&2 Def 2"}));
}

TEST_F(WordMergeTest, LibreOfficeReadsTheDataFileAsTabSeparatedTextAndOpensTheTemplate) {
  // SetUp replaced the search path; the real one is needed both for the lookup below and for
  // starting the program.
  qputenv("PATH", path);
  if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty())
    GTEST_SKIP() << "soffice no está instalado: se omite la lectura con LibreOffice";
  auto window = Window();
  Choose(*window, {QStringLiteral("Nombre"), QStringLiteral("Valor")});
  Click(*window, "BtnGenerar");
  desktop->SetStartSucceeds(false);  // the scripted desktop does not start it; it is opened by default
  Click(*window, "BtnPlantilla");
  QTemporaryDir out;
  // Both conversions share this profile, so only the first has to create it.
  const QString profile = out.filePath(QStringLiteral("perfil"));
  // Text import: TAB separator, no text delimiter, Windows-1252, from line 1; CSV out in UTF-8.
  ASSERT_TRUE(RunOffice(
      profile,
      {QStringLiteral("--infilter=Text - txt - csv (StarCalc):9,,1,1"), QStringLiteral("--convert-to"),
       QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1"), QStringLiteral("--outdir"), out.path(),
       Folder() + QStringLiteral("CW_Data01_FrmGnLgpav.txt")}));
  // The converter names its output after the input file with the new extension.
  const QString csv = QString::fromUtf8(ReadFile(out.filePath(QStringLiteral("CW_Data01_FrmGnLgpav.csv"))));
  // Dropping empty parts removes the piece after the last line break; a row with an empty first
  // cell, such as ",20", is not empty and stays.
  QStringList lines = csv.split(QRegularExpression(QStringLiteral("\r?\n")), Qt::SkipEmptyParts);
  // Texts come back quoted, the numbers as numbers, the null as an empty cell.
  EXPECT_EQ(lines, QStringList({"\"Nombre\",\"Valor\"", "\"Peña €\",10", ",20", "\"a b  c\",30"}))
      << csv.toStdString();

  ASSERT_TRUE(
      RunOffice(profile, {QStringLiteral("--convert-to"), QStringLiteral("pdf"), QStringLiteral("--outdir"),
                          out.path(), Folder() + QStringLiteral("CW_Plan01_FrmGnLgpav.docx")}));
  const QByteArray pdf = ReadFile(out.filePath(QStringLiteral("CW_Plan01_FrmGnLgpav.pdf")));
  // A Letter page is 8.5 by 11 inches, at 72 points per inch 612 by 792. Latin-1 turns each byte
  // into one character, so the binary parts of the PDF do not upset the search.
  EXPECT_TRUE(QString::fromLatin1(pdf).contains(
      QRegularExpression(QStringLiteral("MediaBox\\s*\\[\\s*0 0 612(\\.0+)? 792(\\.0+)?\\s*\\]"))))
      << "no es una página carta";
}

}  // namespace
