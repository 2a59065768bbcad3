// The exports of the interface-log screen, loaded as the host loads it, against the real provider
// core: every command from its button or menu item with the selection window, the wait window
// while the workbook and database are written, the files read back, failures shown with the rows
// kept, and the mail library sending the rows as a workbook to a real SMTP server.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include "platform/BusyCursor.h"
#include "platform/db/TClientDataSet.h"
#include "tests/export/ExportFixture.h"
#include "tests/gui/ScreenFixture.h"
#include "tests/mail/SmtpTestServer.h"

namespace {

// The mailbox password given to the same user below is a different string, so the mail test can
// tell which of the two was used and can search every text for this one.
const QString kLoginPassword = QStringLiteral("Secreto-Diana-77");

// Logs DIANA in on the screen with three rows of company 1 already queried. A test queues the
// answers to the windows and dialogs a command will open, calls Run, and then looks at the
// messages, the started programs and the files. Queuing has to come first, because the command
// takes its answers while Run is still busy.
class ExportScreen : public ScreenFixture {
 protected:
  void SetUp() override {
    ScreenFixture::SetUp();
    // With a program named here, the workbook export starts it with the file as its argument, and
    // that argument is how the tests find the workbook.
    qputenv("BRIVEL_SPREADSHEET", "/usr/bin/true");
    core_->AddUser(QStringLiteral("DIANA"), QStringLiteral("Diana Ruiz"), kLoginPassword, QStringLiteral("D"),
                   QStringLiteral("diana@empresa.es"), QStringLiteral("buzon-diana"));
    // Company, type and flags return joined in userType below: 1, D and SSSSSNNNN give
    // 1DSSSSSNNNN. Change them together.
    core_->GrantCompany(QStringLiteral("DIANA"), 1, QStringLiteral("D"), QStringLiteral("SSSSSNNNN"));
    // The tests rely on these numbers: three rows, files doc1.pdf to doc3.pdf in that order.
    for (int i = 1; i <= 3; ++i) AddLogRow(1, i, QStringLiteral("doc%1.pdf").arg(i), "%PDF");
    LoadTexts t;
    t.user = QStringLiteral("DIANA");
    t.password = kLoginPassword;
    t.userType = QStringLiteral("1DSSSSSNNNN");
    // A fatal failure in SetUp makes googletest skip the test body, so no test runs against a
    // screen that did not open.
    ASSERT_NE(Show(t), nullptr);
    QueryLog(QStringLiteral("WHERE COD_EMPR = 1"));
    ASSERT_EQ(LogDataSet()->RecordCount(), 3);
  }
  // Looks for a tool button first and otherwise takes the name as that of an action, so one call
  // serves toolbar and menu; the name has to belong to one of them. Qt ignores click() and
  // trigger() on a disabled control, so a disabled command would show up here only as missing
  // results.
  void Run(const char* name) {
    if (auto* button = Child<QToolButton>(name))
      button->click();
    else
      Child<QAction>(name)->trigger();
    Pump();
  }
  bool Enabled(const char* name) {
    if (auto* button = Child<QToolButton>(name)) return button->isEnabled();
    return Child<QAction>(name)->isEnabled();
  }
  // Answers the selection window with every offered field, noting what it offered and whether the
  // wait window showed while the export ran.
  void ChooseAll(const QString& caption) {
    (*desktop_)->QueueModal([this, caption](QWidget& form) {
      // Only EXPECT works in this lambda: ASSERT needs a function returning void, and this one
      // returns the modal result.
      EXPECT_EQ(form.windowTitle(), caption);
      // The list's class lives in the module; its items' texts are the fields' labels.
      auto* available = form.findChild<QListWidget*>(QStringLiteral("LstCdgDatos"));
      offered_.clear();
      // Read before the click below, which moves every item out of this list.
      for (int i = 0; i < available->count(); ++i) offered_ << available->item(i)->text();
      form.findChild<QPushButton*>(QStringLiteral("SpBAgregarTodos"))->click();
      // A zero timer fires when events are next processed, which is after this lambda has returned
      // and the export is under way. It therefore sees the wait window only if the export shows it
      // and lets events run. If not, waitTexts_ stays empty and the comparison in the test fails.
      QTimer::singleShot(0, [this] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
          if (w->objectName() == QLatin1String("FrmEspera") && w->isVisible())
            waitTexts_ << w->findChild<QLabel*>(QStringLiteral("Label1"))->text();
        }
      });
      return brivel::mrOk;
    });
  }
  QStringList Messages() const { return (*desktop_)->MessageTexts(); }

  // Labels from the latest selection window only; ChooseAll clears the list each time.
  QStringList offered_;
  // Grows with every ChooseAll, so a test has to clear it between two exports.
  QStringList waitTexts_;
};

}  // namespace

// Runs the four file exports one after another on the same three rows. Messages are not cleared in
// between, so each check for none also covers the exports before it.
TEST_F(ExportScreen, EveryExportCommandWorksFromItsButtonOrMenuItem) {
  for (const char* name : {"SpExportaExcel", "MnuExcel", "spAccessExport", "MnuAccess", "Texto1",
                           "MnuIExportXML", "SpdBttnCorreo", "Correo2"})
    EXPECT_TRUE(Enabled(name)) << name;
  TClientDataSet* log = LogDataSet();
  // A middle row: a cursor left on the first or last row after the export would be noticed.
  log->SetRecNo(2);

  ChooseAll(QStringLiteral("BriveL HCM - Exportar Excel"));
  Run("SpExportaExcel");
  ASSERT_TRUE(Messages().isEmpty()) << Messages().join(u'|').toStdString();
  // The selection window shows labels, not field names, so the label is what has to be looked up
  // in offered_.
  const QString fileLabel = log->FieldByName(QStringLiteral("NOM_FILE"))->DisplayLabel();
  EXPECT_FALSE(offered_.contains(log->FieldByName(QStringLiteral("ACT_USUA"))->DisplayLabel()));  // type D
  EXPECT_TRUE(offered_.contains(fileLabel));
  EXPECT_EQ(waitTexts_, QStringList{QStringLiteral("Exportando a Excel, espere por favor.")});
  ASSERT_EQ((*desktop_)->StartedPrograms().size(), 1u);
  const QJsonObject book =
      brivel::testing::ReadWorkbook((*desktop_)->StartedPrograms()[0].arguments.value(0));
  // One title row and three data rows.
  EXPECT_EQ(book[QStringLiteral("max_row")].toInt(), 4);
  EXPECT_EQ(book[QStringLiteral("max_col")].toInt(), offered_.size());
  const QJsonArray titles = book[QStringLiteral("values")].toArray()[0].toArray();
  // The titles have to follow the order in which the window offered the fields.
  for (int i = 0; i < offered_.size(); ++i) EXPECT_EQ(titles[i].toString(), offered_[i]);
  EXPECT_EQ(log->RecNo(), 2);

  // The menu item runs the same command; closing the window exports nothing.
  (*desktop_)->QueueModalResult(brivel::mrCancel);
  Run("MnuExcel");
  // Still the one start from the first export.
  EXPECT_EQ((*desktop_)->StartedPrograms().size(), 1u);

  // Otherwise the text from the workbook export would still stand in front of the new one.
  waitTexts_.clear();
  const QString database = Path(QStringLiteral("log.sqlite"));
  ChooseAll(QStringLiteral("BriveL HCM - Exportar MS Access"));
  (*desktop_)->QueueSaveFile(database);
  Run("MnuAccess");
  ASSERT_TRUE(Messages().isEmpty()) << Messages().join(u'|').toStdString();
  EXPECT_EQ(waitTexts_, QStringList{QStringLiteral("Exportando MS Access, espere por favor.")});
  // The table takes the data set's name. The count proves that all rows arrived, and the smallest
  // file name that their values did; sqlite3 puts a bar between columns.
  EXPECT_EQ(
      brivel::testing::Sqlite(database, QStringLiteral("SELECT COUNT(*), MIN(NOM_FILE) FROM ") + log->Name()),
      QStringLiteral("3|doc1.pdf"));
  EXPECT_EQ(log->RecNo(), 1);  // the database export leaves the first row current

  const QString text = Path(QStringLiteral("log.txt"));
  (*desktop_)->QueueSaveFile(text);
  Run("Texto1");
  QFile in(text);
  ASSERT_TRUE(in.open(QIODevice::ReadOnly));
  // Text that ends in a line feed splits into one piece more than it has lines: three rows give
  // four pieces, the last one empty.
  const QList<QByteArray> lines = in.readAll().split('\n');
  ASSERT_EQ(lines.size(), 4);  // three rows, each ended by CR LF, no title line
  EXPECT_TRUE(lines[3].isEmpty());
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(lines[i].endsWith('\r'));
    EXPECT_TRUE(lines[i].contains(QStringLiteral("doc%1.pdf").arg(i + 1).toLatin1()));
  }

  const QString xml = Path(QStringLiteral("log.xml"));
  (*desktop_)->QueueSaveFile(xml);
  Run("MnuIExportXML");
  // A fresh data set, so whatever it holds can only have come from the file.
  TClientDataSet back;
  back.LoadFromFile(xml);
  EXPECT_EQ(back.RecordCount(), 3);
  EXPECT_EQ(back.FieldCount(), log->FieldCount());
  EXPECT_TRUE(Messages().isEmpty()) << Messages().join(u'|').toStdString();
}

// Each case sets up its own answers, runs one command and checks the same aftermath: the message,
// no busy cursor, the row, enabled controls and no stray folder.
TEST_F(ExportScreen, FailuresAreShownWithRowsCursorAndControlsKept) {
  TClientDataSet* log = LogDataSet();
  struct Case {
    const char* why;
    const char* command;
    // A function, so that a case's answers are queued only when its turn comes and cannot be taken
    // by an earlier command.
    std::function<void()> answer;
    const char* message;
  };
  // The folder does not exist, so opening a file in it fails whatever rights the user running the
  // tests has.
  const QString missing = Path(QStringLiteral("no-existe/archivo"));
  const Case cases[] = {
      {"unwritable text file", "Texto1", [&] { (*desktop_)->QueueSaveFile(missing + ".txt"); },
       "No se pudo escribir el archivo "},
      {"unwritable database", "spAccessExport",
       [&] {
         (*desktop_)->QueueModal([](QWidget& form) {
           // This command asks twice, for the fields here and then for the file name queued below;
           // the write fails only after both answers.
           form.findChild<QPushButton*>(QStringLiteral("SpBAgregarTodos"))->click();
           return brivel::mrOk;
         });
         (*desktop_)->QueueSaveFile(missing + ".sqlite");
       },
       "No se pudo escribir el archivo "},
      {"mail window closed", "SpdBttnCorreo", [&] { (*desktop_)->QueueModalResult(brivel::mrCancel); }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    (*desktop_)->ClearRecords();
    // Set again for each case, because the database export moves the cursor to the first row.
    log->SetRecNo(3);
    c.answer();
    Run(c.command);
    // An empty expected text means that no message may appear.
    if (!*c.message) {
      EXPECT_TRUE(Messages().isEmpty()) << Messages().join(u'|').toStdString();
    } else {
      ASSERT_EQ(Messages().size(), 1) << Messages().join(u'|').toStdString();
      // Only the beginning is compared, since the message goes on after it.
      EXPECT_TRUE(Messages()[0].startsWith(QString::fromUtf8(c.message))) << Messages()[0].toStdString();
    }
    EXPECT_EQ(brivel::BusyCursor::Depth(), 0);
    // Comparing with QLatin1String compares the characters, not the pointers. The database export
    // leaves row 1 current even when it fails; the other commands keep row 3.
    EXPECT_EQ(log->RecNo(), c.command == QLatin1String("spAccessExport") ? 1 : 3);
    EXPECT_FALSE(log->ControlsDisabled());
    EXPECT_FALSE(QDir(Path(QStringLiteral("no-existe"))).exists());
  }

  // An empty screen has nothing to export to a workbook or a database; its text export is an
  // empty file (no title line), replacing what was there.
  QueryLog(QStringLiteral("WHERE COD_EMPR = 2"));
  for (const char* command : {"SpExportaExcel", "spAccessExport"}) {
    (*desktop_)->ClearRecords();
    // No window answer is queued, as the refusal is expected before the selection window would
    // open.
    Run(command);
    EXPECT_EQ(Messages(), QStringList{QStringLiteral("No ha seleccionado registros para Exportar.")})
        << command;
  }
  const QString empty = Path(QStringLiteral("vacio.txt"));
  QFile old(empty);
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  // Twenty bytes of old content, so the size of 0 checked below cannot come from a command that
  // did nothing.
  old.write("contenido anterior\r\n");
  old.close();
  (*desktop_)->ClearRecords();
  (*desktop_)->QueueSaveFile(empty);
  Run("Texto1");
  EXPECT_TRUE(Messages().isEmpty()) << Messages().join(u'|').toStdString();
  EXPECT_EQ(QFileInfo(empty).size(), 0);
}

// Follows one mail from the window to the server: settings file, typed fields, filtered rows, then
// what the server received.
TEST_F(ExportScreen, MailCarriesTheRowsAsAWorkbookThroughTheUsersMailbox) {
  // Declared before the server, which is given its address, and so destroyed after it.
  brivel::testing::TestCertificates certificates;
  brivel::testing::SmtpTestServer server({brivel::testing::SmtpTestServer::Mode::StartTls,
                                          QStringLiteral("diana@empresa.es"),
                                          QStringLiteral("buzon-diana"),
                                          {}},
                                         &certificates);
  // The screen is already open here, and the port is known only now, so this test needs the mail
  // settings to be read when the command runs.
  QDir().mkpath(Path(QStringLiteral("root/Version")));
  QFile ini(Path(QStringLiteral("root/Version/textos.ini")));
  ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
  // USETLS matches the server's StartTls mode, and CAFILE points to the authority of the test
  // certificates.
  ini.write(QStringLiteral("[CORREO]\nSERVIDOR=127.0.0.1\nPORT=%1\nUSETLS=S\nCAFILE=%2\nTIMEOUT=5\n")
                .arg(server.Port())
                .arg(certificates.CaFile())
                .toUtf8());
  // Closing flushes the text to disk before the command reads it.
  ini.close();

  QStringList shownTexts;
  (*desktop_)->QueueModal([&shownTexts](QWidget& form) {
    // Taken before anything is typed, so it holds what the window itself filled in.
    for (auto* edit : form.findChildren<QLineEdit*>()) shownTexts << edit->text();
    form.findChild<QLineEdit*>(QStringLiteral("EdtPara"))->setText(QStringLiteral("luis@empresa.es"));
    form.findChild<QLineEdit*>(QStringLiteral("EdtCC"))->setText(QStringLiteral("jefe@empresa.es"));
    form.findChild<QLineEdit*>(QStringLiteral("EdtAsunto"))->setText(QStringLiteral("Log de diciembre"));
    form.findChild<QPlainTextEdit*>(QStringLiteral("MemCuerpo"))
        ->setPlainText(QStringLiteral("Adjunto el log."));
    return brivel::mrOk;
  });
  // The screen's query with a parameter, as the audit-date filter leaves it: two of its rows.
  TClientDataSet* log = LogDataSet();
  log->Close();
  // The condition goes in front of the sort clause: "WHERE COD_EMPR = 1 ORDER BY" becomes "WHERE
  // COD_EMPR = 1 AND RMT_LOGE >= :P_DESDE ORDER BY". The replacement is case-sensitive and needs "
  // ORDER BY" in capitals after a blank.
  log->SetCommandText(
      QString(log->CommandText())
          .replace(QStringLiteral(" ORDER BY"), QStringLiteral(" AND RMT_LOGE >= :P_DESDE ORDER BY")));
  log->ParamByName(QStringLiteral("P_DESDE")).SetDataType(TFieldType::ftInteger);
  log->ParamByName(QStringLiteral("P_DESDE")).SetValue(2);
  log->Open();
  ASSERT_EQ(log->RecordCount(), 2);
  log->SetRecNo(2);
  Run("Correo2");  // the tools item clicks the toolbar button
  EXPECT_EQ(log->RecNo(), 2);
  EXPECT_EQ(Messages(), QStringList{QStringLiteral("El correo ha sido enviado.")});
  EXPECT_EQ(brivel::BusyCursor::Depth(), 0);
  const auto mails = server.Received();
  ASSERT_EQ(mails.size(), 1);
  const auto& mail = mails[0];
  EXPECT_TRUE(mail.defects.isEmpty()) << mail.defects.join(u'|').toStdString();
  EXPECT_EQ(mail.login, QStringLiteral("diana@empresa.es"));
  EXPECT_EQ(mail.fromAddress, QStringLiteral("diana@empresa.es"));
  // The envelope lists the To address first and the CC address after it.
  EXPECT_EQ(mail.rcptTos, QStringList({"luis@empresa.es", "jefe@empresa.es"}));
  EXPECT_EQ(mail.subject, QStringLiteral("Log de diciembre"));
  EXPECT_TRUE(mail.body.contains(QStringLiteral("Adjunto el log.")));
  ASSERT_EQ(mail.attachments.size(), 1);
  EXPECT_EQ(mail.attachments[0].fileName, QStringLiteral("KGnLgpav.xlsx"));
  // ReadWorkbook takes a path, so the attachment is first saved to a file.
  const QString attached = Path(QStringLiteral("adjunto.xlsx"));
  QFile out(attached);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write(mail.attachments[0].data);
  out.close();
  const QJsonObject book = brivel::testing::ReadWorkbook(attached);
  // A title and the two filtered rows; 4 would mean that the parameter was lost on the way to the
  // workbook.
  EXPECT_EQ(book[QStringLiteral("max_row")].toInt(), 3);
  const QJsonArray titles = book[QStringLiteral("values")].toArray()[0].toArray();
  // Titles are the display labels, so the bare field name must not appear.
  EXPECT_TRUE(titles.contains(QStringLiteral("Archivo Original")))
      << QJsonDocument(titles).toJson().toStdString();
  EXPECT_FALSE(titles.contains(QStringLiteral("NOM_FILE")));
  // The login password reaches neither the window nor a message nor the mail.
  for (const QString& shown : shownTexts + Messages()) EXPECT_FALSE(shown.contains(kLoginPassword));
  EXPECT_FALSE(mail.raw.contains(kLoginPassword.toUtf8()));
}

TEST_F(ExportScreen, MailServerOutOfReachIsToldAndNothingIsKept) {
  QDir().mkpath(Path(QStringLiteral("root/Version")));
  QFile ini(Path(QStringLiteral("root/Version/textos.ini")));
  ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
  // Nothing listens on this port, so the connection fails before encryption or login could matter.
  ini.write(QStringLiteral("[CORREO]\nSERVIDOR=127.0.0.1\nPORT=%1\nTIMEOUT=3\n")
                .arg(brivel::testing::ClosedLoopbackPort())
                .toUtf8());
  ini.close();
  (*desktop_)->QueueModal([](QWidget& form) {
    form.findChild<QLineEdit*>(QStringLiteral("EdtPara"))->setText(QStringLiteral("luis@empresa.es"));
    return brivel::mrOk;
  });
  // After the failure the window comes back with what was typed; the user gives up.
  QString typedAgain;
  (*desktop_)->QueueModal([&typedAgain](QWidget& form) {
    typedAgain = form.findChild<QLineEdit*>(QStringLiteral("EdtPara"))->text();
    return brivel::mrCancel;
  });
  LogDataSet()->SetRecNo(2);
  Run("SpdBttnCorreo");
  // Also proves that the window opened a second time, since the text would otherwise still be
  // empty.
  EXPECT_EQ(typedAgain, QStringLiteral("luis@empresa.es"));
  ASSERT_EQ(Messages().size(), 1);
  EXPECT_TRUE(Messages()[0].startsWith(QStringLiteral("Imposible conectar con el servidor")))
      << Messages()[0].toStdString();
  EXPECT_EQ(brivel::BusyCursor::Depth(), 0);
  EXPECT_EQ(LogDataSet()->RecNo(), 2);
  // The attachment lived in a folder of its own, gone with the command.
  EXPECT_TRUE(QDir(Path(QStringLiteral("tmp"))).entryList(QDir::Files).isEmpty());

  // A recipient that is no address is refused before anything is sent.
  (*desktop_)->ClearRecords();
  (*desktop_)->QueueModal([](QWidget& form) {
    form.findChild<QLineEdit*>(QStringLiteral("EdtPara"))->setText(QStringLiteral("luis en empresa"));
    return brivel::mrOk;
  });
  (*desktop_)->QueueModalResult(brivel::mrCancel);
  // Takes two answers: the refused address, then the cancel for the window that comes back.
  Run("SpdBttnCorreo");
  ASSERT_EQ(Messages().size(), 1);
  EXPECT_TRUE(Messages()[0].contains(QStringLiteral("luis en empresa"))) << Messages()[0].toStdString();
}
