// The alert mail of a note against a real SMTP server on loopback (STARTTLS with login and the
// test CA): what arrives once a note with "Correo" is stored, nothing for a note the server
// refused or a sender without mailbox, and the messages for an unreachable server, a refused
// login and a file that is gone, with the note saved in every case.
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolButton>
#include <optional>

#include "controls/UKNavegador.h"
#include "tests/mail/SmtpTestServer.h"
#include "tests/notes/NotesFixture.h"

namespace {

using brivel::testing::ClosedLoopbackPort;
using brivel::testing::NotesFixture;
using brivel::testing::SmtpTestServer;
using brivel::testing::TestCertificates;

// Drives the notes window by script and checks the outcome from outside: mails the SMTP server
// took, rows in the database and message boxes recorded by the desktop. A test first starts a
// server, or writes the settings for a closed port, because the settings file carries the port and
// the CA file. It then queues a script with WhileShown and opens the window, which runs the
// script. Checks inside the script look at states between two saves; those after the window has
// closed look at the final result.
const QString kForm = QStringLiteral("KGnLgpav");
const QString kTitle = QStringLiteral("Log Interface Miravel/Pavik");

class NotesMailTest : public NotesFixture {
 protected:
  void WriteSettings(int port) {
    // QFile does not create missing directories, so the folder is made first; mkpath also succeeds
    // when it already exists.
    QDir().mkpath(root_.filePath(QStringLiteral("Version")));
    QFile ini(root_.filePath(QStringLiteral("Version/textos.ini")));
    // WriteOnly truncates, so a later call replaces the settings and the last port written counts.
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write(QStringLiteral("[CORREO]\nSERVIDOR=127.0.0.1\nPORT=%1\nUSEASSL=S\nUSETLS=S\nUSEAEXCHANGE=N\n"
                             "CAFILE=%2\nTIMEOUT=5\n")
                  .arg(port)
                  .arg(certificates_.CaFile())
                  .toUtf8());
  }
  // A server that takes ANA's mailbox login.
  std::unique_ptr<SmtpTestServer> StartServer(const QString& password = QStringLiteral("buzon-ana")) {
    // The password here is the one the server accepts. What the client sends comes from the user's
    // data in the fixture, so passing another value gives a refused login.
    auto server = std::make_unique<SmtpTestServer>(
        SmtpTestServer::Options{
            SmtpTestServer::Mode::StartTls, QStringLiteral("ana@empresa.es"), password, {}},
        &certificates_);
    // Only possible now, since the port is known once the server exists.
    WriteSettings(server->Port());
    return server;
  }
  QString WriteFile(const QString& name, const QByteArray& data) {
    const QString path = dir_.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
    // The QFile is closed when the function returns, so the data is on disk before a caller uses
    // the path.
    return path;
  }
  // A new note with "Correo" for LUIS, typed in and saved.
  void SaveAlertNote(TFrmNotas& f, const QString& subject) {
    // Does not check that the save worked, because the test with the refused note expects it to
    // stay pending. The check boxes are toggled by click, so both have to start unchecked, as on a
    // new note.
    Press(f, TNavigateBtn::nbInsert);
    Type(Child<QLineEdit>(f, "DBETema"), subject);
    Type(Child<QLineEdit>(f, "DBENota1"), QStringLiteral("Llamar"));
    ChooseAlternate(f, QStringLiteral("Luis Gil"));
    Child<QCheckBox>(f, "DBCBAlertas")->click();
    Type(Child<QLineEdit>(f, "DBEFecha"), QStringLiteral("15/03/2027"));
    Child<QCheckBox>(f, "DBCBCorreo")->click();
    Press(f, TNavigateBtn::nbPost);
  }
  static void ChooseAlternate(TFrmNotas& f, const QString& name) {
    auto* combo = Child<QComboBox>(f, "DBLCUsuAlte");
    const int index = combo->findText(name);
    // Ends only this helper, not the test that called it; findText gives -1 for an unknown name.
    ASSERT_GE(index, 0);
    combo->setCurrentIndex(index);
    // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so the
    // signal is sent by hand.
    emit combo->activated(index);
  }
  void ShowNotes(TFrmNotas& form) {
    form.PGenerarNotas(nullptr, &connection, QStringLiteral("ANA"), kForm, kTitle, QString(), QString(),
                       QString());
  }
  // Reads through the test's own database connection, so it counts what the server really stored
  // and not what the window holds.
  int StoredNotes() { return static_cast<int>(Rows(QStringLiteral("SELECT * FROM GN_NOTAS")).size()); }
  // No message names the mail password.
  void ExpectPasswordNowhere() {
    // Looks for the password the client uses, which is also the one sent in the refused login
    // case.
    for (const QString& text : desktop->MessageTexts())
      EXPECT_FALSE(text.contains(QStringLiteral("buzon-ana")));
  }

  // A member, so it outlives the servers local to a test, which are given a pointer to it.
  TestCertificates certificates_;
};

TEST_F(NotesMailTest, AStoredNoteWithCorreoMailsItsLinesAndFilesToTheAlternateUser) {
  auto server = StartServer();
  // The length is given because the data holds a zero byte: 9 bytes up to the line break, 4 binary
  // ones and 8 of text make 21. Without it the array would end after 9.
  const QByteArray pdf("%PDF-1.4\n\x00\x01\x02\xff binario", 21);
  const QString report = WriteFile(QStringLiteral("informe.pdf"), pdf);
  const QString minutes = WriteFile(QStringLiteral("acta.txt"), QByteArray("acta de la reunión\n"));
  TFrmNotas form;
  WhileShown([&](TFrmNotas& f) {
    // The note is stored first without mail, its files are added, then "Correo" sends it.
    Press(f, TNavigateBtn::nbInsert);
    Type(Child<QLineEdit>(f, "DBETema"), QStringLiteral("Revisión contrato"));
    Type(Child<QLineEdit>(f, "DBENota1"), QStringLiteral("Llamar al proveedor"));
    Type(Child<QLineEdit>(f, "DBENota3"), QStringLiteral("Enviar el acta"));
    auto* memo = Child<QPlainTextEdit>(f, "DBMTexto");
    memo->setPlainText(QStringLiteral("Texto largo\nsegunda línea"));
    ChooseAlternate(f, QStringLiteral("Luis Gil"));
    Child<QCheckBox>(f, "DBCBAlertas")->click();
    // Queued before the button is clicked, since the click opens the date picker as a second modal
    // window inside this script.
    desktop->QueueModal([](QWidget& picker) {
      picker.findChild<QCalendarWidget*>(QStringLiteral("MnthClndrBrivel"))
          ->setSelectedDate(QDate(2027, 3, 15));
      return brivel::mrOk;
    });
    Child<QToolButton>(f, "SpBFecha")->click();
    auto* priority = Child<QComboBox>(f, "DBCCPrioridad");
    priority->setCurrentIndex(2);
    emit priority->activated(2);
    Press(f, TNavigateBtn::nbPost);
    EXPECT_TRUE(server->Received().isEmpty());
    auto* files = Child<TKNavegador>(f, "DBNArchivos");
    // Added with informe.pdf first, the reverse of the order expected in the mail, so a mail in
    // order of insertion would fail.
    for (const auto& [path, description] :
         {std::pair{report, QStringLiteral("Informe")}, std::pair{minutes, QStringLiteral("Acta")}}) {
      files->BtnClick(TNavigateBtn::nbInsert);
      f.QryGnNfile().FieldByName(QStringLiteral("RUT_FILE"))->SetAsString(path);
      f.QryGnNfile().FieldByName(QStringLiteral("DES_FILE"))->SetAsString(description);
      files->BtnClick(TNavigateBtn::nbPost);
    }
    Press(f, TNavigateBtn::nbEdit);
    Child<QCheckBox>(f, "DBCBCorreo")->click();
    Press(f, TNavigateBtn::nbPost);
  });
  ShowNotes(form);
  // A successful sending is silent: any message box here means that something went wrong.
  EXPECT_TRUE(desktop->Messages().empty()) << desktop->MessageTexts().join(u'|').toStdString();
  const auto mails = server->Received();
  ASSERT_EQ(mails.size(), 1);
  const auto& mail = mails[0];
  EXPECT_EQ(mail.subject, QStringLiteral("Revisión contrato"));
  EXPECT_EQ(mail.fromName, QStringLiteral("Ana Ruiz"));
  EXPECT_EQ(mail.fromAddress, QStringLiteral("ana@empresa.es"));
  EXPECT_EQ(mail.login, QStringLiteral("ana@empresa.es"));
  EXPECT_TRUE(mail.tls);
  EXPECT_EQ(mail.rcptTos, QStringList{QStringLiteral("luis@empresa.es")});
  EXPECT_TRUE(mail.defects.isEmpty()) << mail.defects.join(u'|').toStdString();
  // Mail lines end in CR LF; without the CR they can be compared with plain strings.
  QStringList lines = QString(mail.body).remove(u'\r').split(u'\n');
  const QStringList expected{QString(),
                             QStringLiteral("Fecha: 15/03/2027"),
                             QStringLiteral("Prioridad: Baja"),
                             QString(),
                             QStringLiteral("1: Llamar al proveedor"),
                             QStringLiteral("3: Enviar el acta"),
                             QStringLiteral("Texto: "),
                             QStringLiteral("Texto largo"),
                             QStringLiteral("segunda línea"),
                             QString(),
                             QStringLiteral("Archivo: acta.txt"),
                             QStringLiteral("Acta"),
                             QStringLiteral("Archivo: informe.pdf"),
                             QStringLiteral("Informe")};
  // Only the beginning of the body is compared, so further lines after the last file are allowed.
  ASSERT_GE(lines.size(), expected.size()) << mail.body.toStdString();
  EXPECT_EQ(lines.mid(0, expected.size()), expected) << mail.body.toStdString();
  ASSERT_EQ(mail.attachments.size(), 2);
  // In the order of the file list, which the server gives by path.
  EXPECT_EQ(mail.attachments[0].fileName, QStringLiteral("acta.txt"));
  EXPECT_EQ(mail.attachments[0].data, QByteArray("acta de la reunión\n"));
  EXPECT_EQ(mail.attachments[1].fileName, QStringLiteral("informe.pdf"));
  EXPECT_EQ(mail.attachments[1].data, pdf);
}

TEST_F(NotesMailTest, ANoteTheServerRefusesIsNotAnnounced) {
  auto server = StartServer();
  // RAISE(ABORT) makes SQLite reject the insert, so the refusal comes from the database itself
  // while the window and the server work as usual.
  Exec(
      QStringLiteral("CREATE TRIGGER rechazo BEFORE INSERT ON GN_NOTAS BEGIN SELECT RAISE(ABORT, 'nota "
                     "rechazada'); END"));
  TFrmNotas form;
  WhileShown([&](TFrmNotas& f) {
    desktop->QueueModalResult(brivel::mrCancel);  // the reconcile dialog closed without choosing
    SaveAlertNote(f, QStringLiteral("Rechazada"));
    // The notes window and the reconcile dialog.
    EXPECT_EQ(desktop->ModalForms().size(), 2);
    EXPECT_TRUE(server->Received().isEmpty());
    // The note is still being edited, which is what lets the second post below send the same data
    // again without typing it.
    EXPECT_NE(f.QryGnNotas().State(), TDataSetState::dsBrowse);
    // Once the server takes it, the mail goes out.
    Exec(QStringLiteral("DROP TRIGGER rechazo"));
    Press(f, TNavigateBtn::nbPost);
  });
  ShowNotes(form);
  EXPECT_EQ(StoredNotes(), 1);
  // One mail for two attempts: the refused one left nothing behind to be sent later.
  ASSERT_EQ(server->Received().size(), 1);
  EXPECT_EQ(server->Received()[0].subject, QStringLiteral("Rechazada"));
}

TEST_F(NotesMailTest, ASenderWithoutMailboxSendsAndShowsNothing) {
  auto server = StartServer();
  // The fixture creates this user with an empty mailbox and mail password. The server is running
  // all the same, so a mail sent by mistake would show up in Received.
  ConnectAs(QStringLiteral("PEDRO"));
  TFrmNotas form;
  WhileShown([&](TFrmNotas& f) { SaveAlertNote(f, QStringLiteral("Sin buzon")); });
  // Called directly because ShowNotes passes ANA as the user.
  form.PGenerarNotas(nullptr, &connection, QStringLiteral("PEDRO"), kForm, kTitle, QString(), QString(),
                     QString());
  EXPECT_EQ(StoredNotes(), 1);
  EXPECT_TRUE(server->Received().isEmpty());
  EXPECT_TRUE(desktop->Messages().empty()) << desktop->MessageTexts().join(u'|').toStdString();
}

TEST_F(NotesMailTest, AFailedSendingIsShownAndTheNoteStaysSaved) {
  enum class Fault { Unreachable, RefusedLogin, MissingFile };
  struct Case {
    const char* name;
    Fault fault;
    QString start;  // how the message begins
    bool errorBox;  // error icon and the screen title as caption; else a plain box
  } cases[] = {
      {"unreachable server", Fault::Unreachable,
       QStringLiteral("Imposible conectar con el servidor \"127.0.0.1\"\n"), false},
      {"refused login", Fault::RefusedLogin, QStringLiteral("Error enviando correo electrónico. \n"), true},
      {"file that is gone", Fault::MissingFile, QStringLiteral("Error enviando correo electrónico. \n"),
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The three cases share one fixture, so the tables and the recorded messages are cleared; the
    // counts of 1 below hold for each case alone.
    Exec(QStringLiteral("DELETE FROM GN_NOTAS"));
    Exec(QStringLiteral("DELETE FROM GN_NFILE"));
    desktop->ClearRecords();
    // Stays null for the unreachable server. Declared outside the branches so that a started
    // server lives until the end of the case.
    std::unique_ptr<SmtpTestServer> server;
    if (c.fault == Fault::Unreachable)
      WriteSettings(ClosedLoopbackPort());
    else
      server = StartServer(c.fault == Fault::RefusedLogin ? QStringLiteral("otra-clave")
                                                          : QStringLiteral("buzon-ana"));
    TFrmNotas form;
    WhileShown([&](TFrmNotas& f) {
      if (c.fault == Fault::MissingFile) {
        // Note and file row are written straight to the database under the same form and number,
        // which ties them together. The path points to a file that is never created.
        SeedNote(kForm, 1, QStringLiteral("ANA"), QStringLiteral("U"), QStringLiteral("Con archivo perdido"));
        SeedFile(kForm, 1, dir_.filePath(QStringLiteral("borrado.pdf")), QStringLiteral("Borrado"));
        // The window is already open when the rows are seeded, so the dataset is reopened to read
        // them.
        f.QryGnNotas().Close();
        f.QryGnNotas().Open();
        Press(f, TNavigateBtn::nbEdit);
        ChooseAlternate(f, QStringLiteral("Luis Gil"));
        Child<QCheckBox>(f, "DBCBAlertas")->click();
        Type(Child<QLineEdit>(f, "DBEFecha"), QStringLiteral("15/03/2027"));
        Child<QCheckBox>(f, "DBCBCorreo")->click();
        Press(f, TNavigateBtn::nbPost);
      } else {
        SaveAlertNote(f, QStringLiteral("Aviso"));
      }
      // Back to browsing: the post was completed although the mail failed.
      EXPECT_EQ(f.QryGnNotas().State(), TDataSetState::dsBrowse);
    });
    ShowNotes(form);
    EXPECT_EQ(StoredNotes(), 1);
    // The mail flag stays stored as well; a failed sending does not reset it.
    EXPECT_EQ(Rows(QStringLiteral("SELECT * FROM GN_NOTAS WHERE COR_ALER = 'S'")).size(), 1u);
    // Has to be an ASSERT because the first message is read next; a failure here also ends the
    // remaining cases.
    ASSERT_EQ(desktop->Messages().size(), 1u) << desktop->MessageTexts().join(u'|').toStdString();
    const auto& shown = desktop->Messages()[0].request;
    EXPECT_TRUE(shown.text.startsWith(c.start)) << shown.text.toStdString();
    if (c.errorBox) {
      EXPECT_EQ(shown.caption, kTitle);
      EXPECT_EQ(shown.icon, brivel::MsgIcon::Error);
    }
    ExpectPasswordNowhere();
    if (server) {
      EXPECT_TRUE(server->Received().isEmpty());
    }
  }
}

}  // namespace
