// Alert mail against a real SMTP server on loopback: what arrives, over which channel, and the
// messages a user sees when the server cannot be reached or refuses.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTemporaryDir>
#include <optional>

#include "notes/NoteAlertMail.h"
#include "platform/mail/MailError.h"
#include "platform/mail/MailSender.h"
#include "tests/mail/SmtpTestServer.h"
#include "tests/support/TimeBounds.h"

namespace brivel::notes {
namespace {

using namespace brivel::mail;

using testing::ClosedLoopbackPort;
using testing::ReceivedMail;
using testing::SmtpTestServer;
using testing::TestCertificates;
using Mode = SmtpTestServer::Mode;

// Sends note alerts and plain mail messages through the production sender to a child-process SMTP
// server on loopback, then compares what that server parsed with what was put in. A test picks a
// server mode, builds client settings around the port the server got, sends, and reads the result
// back with Received(). One test goes through the settings file under BRIVEL_ROOT instead of
// passing settings in. The failure test swaps the server for a closed port or a mute listener and
// checks the outcome's box and text. The user and password below serve both as the server's
// accepted login and as the sender's own.
const QString kUser = QStringLiteral("jose@empresa.es");
const QString kPassword = QStringLiteral("Clave-de-Prueba-7391");

// QString to UTF-8 std::string, which gtest can stream into a failure message and compare with the
// plain literals used here.
std::string Text(const QString& text) {
  return text.toStdString();
}

// gtest builds a new fixture for each test, so each has its own folder and its own CA.
class MailSmtpTest : public ::testing::Test {
 protected:
  // Returns the full path, ready for an alert's file list. The QFile closes on return, so the data
  // is on disk before the mail code opens it. EXPECT is used because ASSERT cannot leave a
  // function that returns a value.
  QString WriteFile(const QString& name, const QByteArray& data) const {
    const QString path = QDir(work_.path()).filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << Text(path);
    file.write(data);
    return path;
  }

  // Client settings that match a server of `mode`. Plain gives useSsl and useTls both false,
  // StartTls both true, and Smtps useSsl alone. The CA file is set in all modes; a test that wants
  // an untrusted certificate clears it afterwards.
  MailSettings SettingsFor(Mode mode, int port) const {
    MailSettings settings;
    settings.host = QStringLiteral("127.0.0.1");
    settings.port = port;
    settings.useSsl = mode != Mode::Plain;
    settings.useTls = mode == Mode::StartTls;
    settings.caFile = certificates_.CaFile();
    // BoundMs works in milliseconds and the setting in seconds, hence the division.
    settings.timeoutSeconds = brivel::testing::BoundMs(5000) / 1000;  // a hang bound for a local exchange
    return settings;
  }

  // The login name is also the sender address, which is why the tests compare login, mailFrom and
  // fromAddress with the same kUser.
  static NoteAlertSender Sender() { return {QStringLiteral("José Peña"), kUser, kPassword}; }

  static NoteAlert SimpleAlert() {
    NoteAlert alert;
    alert.subject = QStringLiteral("Revisión pendiente");
    alert.lines[0] = QStringLiteral("Llamar al proveedor");
    return alert;
  }

  // Every line of a message within the 78 characters that mail readers expect.
  static void ExpectShortLines(const QByteArray& raw) {
    // Splitting at '\n' leaves the '\r' on each line, so 78 characters plus that one make the
    // limit 79.
    for (const QByteArray& line : raw.split('\n')) EXPECT_LE(line.size(), 79) << line.toStdString();
  }

  QTemporaryDir work_;
  // A fixture member, so it outlives the servers the tests create as locals, as SmtpTestServer
  // requires of its certificates.
  TestCertificates certificates_;
};

TEST_F(MailSmtpTest, AlertArrivesWithSubjectSenderRecipientsBodyLinesAndAttachmentsByteForByte) {
  SmtpTestServer server({Mode::StartTls, kUser, kPassword, {}}, &certificates_);

  QByteArray binary;
  // Within each run of 256 bytes i * 7 takes every byte value once, NUL, CR and LF included; i /
  // 256 shifts the next run by one (i = 0 gives 0, i = 256 gives 1). A transfer that alters line
  // ends or drops bytes therefore shows up.
  for (int i = 0; i < 40000; ++i) binary.append(static_cast<char>((i * 7 + i / 256) & 0xFF));
  // Lines that start with a dot are special in SMTP: a lone "." ends the message data. The text
  // also ends without a line break, so an added one would be noticed.
  const QByteArray text = QStringLiteral(".\r\nUna línea con punto inicial\r\n..\r\nÚltima").toUtf8();
  NoteAlert alert;
  alert.subject = QStringLiteral("Revisión del contrato: señal y cláusulas — urgente");
  alert.alertDate = QStringLiteral("15/01/2027");
  alert.priority = QStringLiteral("Baja");
  alert.lines[0] = QStringLiteral("Llamar a Núñez");
  alert.lines[2] = QStringLiteral("Enviar copia");
  alert.longText = QStringLiteral("Primera línea\n.\nTercera línea");
  alert.files = {
      {WriteFile(QStringLiteral("contrato.bin"), binary), QStringLiteral("Contrato firmado")},
      {WriteFile(QStringLiteral("Año 2026 – resumen.txt"), text), QStringLiteral("Resumen del año")}};

  // The spaces around the recipient list and the comma without one must not reach the addresses;
  // two clean recipients are expected below.
  const NoteAlertOutcome outcome =
      SendNoteAlert(alert, Sender(), QStringLiteral(" ana@empresa.es,luis@empresa.es "),
                    SettingsFor(Mode::StartTls, server.Port()), CurrentMailSender());
  ASSERT_EQ(outcome.result, NoteAlertOutcome::Result::Sent) << Text(outcome.message);

  const QList<ReceivedMail> mails = server.Received();
  // ASSERT, since the reference taken next would be out of range on an empty list.
  ASSERT_EQ(mails.size(), 1);
  const ReceivedMail& mail = mails[0];
  EXPECT_TRUE(mail.defects.isEmpty()) << Text(mail.defects.join(u' '));
  EXPECT_TRUE(mail.tls);
  EXPECT_EQ(mail.login, kUser);
  EXPECT_EQ(mail.mailFrom, kUser);
  EXPECT_EQ(mail.rcptTos, QStringList({QStringLiteral("ana@empresa.es"), QStringLiteral("luis@empresa.es")}));
  EXPECT_EQ(mail.to, mail.rcptTos);
  EXPECT_EQ(Text(mail.subject), Text(alert.subject));
  EXPECT_EQ(Text(mail.fromName), "José Peña");
  EXPECT_EQ(mail.fromAddress, kUser);
  EXPECT_TRUE(mail.hasDate);
  EXPECT_TRUE(mail.hasMessageId);

  // The body split at CRLF. The empty first entry is a leading blank line and the empty last one
  // the final line break. The long text was given with bare '\n' and must arrive with CRLF, its
  // lone "." intact.
  const QStringList expectedLines{"",
                                  "Fecha: 15/01/2027",
                                  "Prioridad: Baja",
                                  "",
                                  "1: Llamar a Núñez",
                                  "3: Enviar copia",
                                  "Texto: ",
                                  "Primera línea",
                                  ".",
                                  "Tercera línea",
                                  "",
                                  "Archivo: contrato.bin",
                                  "Contrato firmado",
                                  "Archivo: Año 2026 – resumen.txt",
                                  "Resumen del año",
                                  ""};
  // Joined with '|' so that a difference prints as one line of text instead of two lists.
  EXPECT_EQ(Text(mail.body.split(QStringLiteral("\r\n")).join(u'|')), Text(expectedLines.join(u'|')));

  ASSERT_EQ(mail.attachments.size(), 2);
  EXPECT_EQ(mail.attachments[0].fileName, u"contrato.bin");
  EXPECT_EQ(mail.attachments[0].data, binary);
  EXPECT_EQ(Text(mail.attachments[1].fileName), "Año 2026 – resumen.txt");
  EXPECT_EQ(mail.attachments[1].contentType, u"text/plain");
  EXPECT_EQ(mail.attachments[1].data, text);

  ExpectShortLines(mail.raw);
  EXPECT_FALSE(mail.raw.contains(kPassword.toUtf8()));
}

// Uses the SendNoteAlert overload without settings, which has to find server, channel and login
// mode in Version/textos.ini under BRIVEL_ROOT.
TEST_F(MailSmtpTest, EachChannelAndLoginModeOfTheSettingsFileDelivers) {
  // USETLS=S selects STARTTLS whether or not USEASSL is set; USEASSL=S alone means TLS from the
  // first byte. The case without login sets USEAEXCHANGE=S, although Sender() still carries a
  // password.
  const struct {
    const char* name;
    Mode mode;
    bool login;
    const char* ini;  // CORREO keys besides SERVIDOR, PORT and CAFILE
  } cases[] = {
      {"plain without login", Mode::Plain, false, "USEASSL=N\nUSETLS=N\nUSEAEXCHANGE=S\n"},
      {"plain with login", Mode::Plain, true, "USEASSL=N\nUSETLS=N\nUSEAEXCHANGE=N\n"},
      {"STARTTLS required", Mode::StartTls, true, "USEASSL=S\nUSETLS=S\n"},
      {"STARTTLS without the secure flag", Mode::StartTls, true, "USEASSL=N\nUSETLS=S\n"},
      {"SMTPS", Mode::Smtps, true, "USEASSL=S\nUSETLS=N\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // An empty user makes a server that does not require AUTH.
    SmtpTestServer server({c.mode, c.login ? kUser : QString(), kPassword, {}}, &certificates_);

    QTemporaryDir root;
    QDir(root.path()).mkpath(QStringLiteral("Version"));
    QFile ini(root.path() + QStringLiteral("/Version/textos.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    // The case's own keys are appended after the arguments are filled in and fall under [CORREO],
    // the only section.
    ini.write(QStringLiteral("[CORREO]\nSERVIDOR=127.0.0.1\nPORT=%1\nCAFILE=%2\nTIMEOUT=5\n")
                  .arg(server.Port())
                  .arg(certificates_.CaFile())
                  .toUtf8() +
              c.ini);
    // `ini` stays in scope during the send, so without this close the text could still sit in its
    // buffer when the file is read.
    ini.close();
    // The variable belongs to the whole process. It is put back right after the send, ahead of the
    // ASSERTs, which would leave the test early.
    const QByteArray previousRoot = qgetenv("BRIVEL_ROOT");
    qputenv("BRIVEL_ROOT", root.path().toUtf8());
    const NoteAlertOutcome outcome = SendNoteAlert(SimpleAlert(), Sender(), QStringLiteral("ana@empresa.es"));
    qputenv("BRIVEL_ROOT", previousRoot);

    ASSERT_EQ(outcome.result, NoteAlertOutcome::Result::Sent) << Text(outcome.message);
    const QList<ReceivedMail> mails = server.Received();
    ASSERT_EQ(mails.size(), 1);
    EXPECT_EQ(mails[0].tls, c.mode != Mode::Plain);
    EXPECT_EQ(mails[0].login, c.login ? kUser : QString());
    EXPECT_EQ(mails[0].subject, SimpleAlert().subject);
  }
}

TEST_F(MailSmtpTest, HeaderTextsArriveDecodedAndCannotAddHeaders) {
  // One server takes all the cases, so its message list grows by one per case.
  SmtpTestServer server({Mode::Plain, {}, {}, {}});
  MailSettings settings = SettingsFor(Mode::Plain, server.Port());
  settings.useExchange = true;

  // The long subject is 12 times 11 characters, 132 in all, more than the 75 that one encoded word
  // may hold, so it must be split and rejoined without losing a space. In the line break case CR
  // and LF each become a space, hence the two spaces in "Hola  Bcc".
  const struct {
    const char* name;
    QString subject;
    QString senderName;
    QString expectedSubject;
  } cases[] = {
      {"plain ASCII", "Reunion de las 10", "Ana Lopez", "Reunion de las 10"},
      {"long Spanish text over several encoded words", QString("Revisión ñ ").repeated(12),
       "María José Ñúñez de la Peña y Álvarez", QString("Revisión ñ ").repeated(12)},
      {"text that looks like an encoded word", "=?UTF-8?B?SG9sYQ==?= literal", "Ana",
       "=?UTF-8?B?SG9sYQ==?= literal"},
      {"line breaks trying to add a header", "Hola\r\nBcc: intruso@fuera.es", "Ana\r\nBcc: intruso@fuera.es",
       "Hola  Bcc: intruso@fuera.es"},
      {"name with specials", "Tema", "Peña, \"Pepe\" \\ Ana", "Tema"},
      {"empty subject and name", "", "", ""},
  };
  int expected = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MailMessage message;
    message.from = {c.senderName, kUser};
    message.to = {{QStringLiteral("Luis Núñez"), QStringLiteral("luis@empresa.es")}};
    message.subject = c.subject;
    message.body = QStringLiteral("Cuerpo");
    CurrentMailSender().Send(settings, {}, message);
    const QList<ReceivedMail> mails = server.Received();
    // The count rises by exactly one per message; the newest is then the last, as Received() keeps
    // the order of arrival.
    ASSERT_EQ(mails.size(), ++expected);
    const ReceivedMail& mail = mails.last();
    EXPECT_TRUE(mail.defects.isEmpty()) << Text(mail.defects.join(u' '));
    EXPECT_EQ(Text(mail.subject), Text(c.expectedSubject));
    // A copy, because replace() changes the string in place and the case is const. It applies the
    // same two-space rule as the expected subjects.
    QString expectedName = c.senderName;
    EXPECT_EQ(Text(mail.fromName), Text(expectedName.replace(QStringLiteral("\r\n"), QStringLiteral("  "))));
    EXPECT_EQ(mail.fromAddress, kUser);
    EXPECT_EQ(mail.rcptTos, QStringList{QStringLiteral("luis@empresa.es")});
    // Only a "Bcc:" at the start of a line would be a header; the same letters inside the subject
    // or name are allowed.
    EXPECT_FALSE(mail.raw.contains("\nBcc:"));
    ExpectShortLines(mail.raw);
  }
}

// Failures to reach a usable server (closed, silent, untrusted certificate, no STARTTLS, no host)
// expect the Plain box and "Imposible conectar"; those about login, recipients or attachments
// expect the Error box with an error class name in the text.
TEST_F(MailSmtpTest, FailuresShowTheirMessageAndSendNothing) {
  enum class Peer { Closed, Silent, Plain, StartTlsLogin };
  // Never created, so the path is valid but the file is absent.
  const QString missing = QDir(work_.path()).filePath(QStringLiteral("ya no existe.pdf"));
  const struct {
    const char* name;
    Peer peer;
    bool useTls;   // STARTTLS required by the settings
    bool trustCa;  // the settings carry the test CA
    QString host;  // replaces 127.0.0.1 when set to "-"
    QString password;
    QString recipients;
    bool missingFile;
    NoteAlertOutcome::Box box;
    QString start;     // the message starts so
    QString contains;  // and holds this
  } cases[] = {
      {"unreachable server",
       Peer::Closed,
       false,
       true,
       {},
       kPassword,
       "ana@empresa.es",
       false,
       NoteAlertOutcome::Box::Plain,
       "Imposible conectar con el servidor \"127.0.0.1\"\n",
       "no acepta conexiones"},
      {"no settings",
       Peer::Closed,
       false,
       true,
       "-",
       kPassword,
       "ana@empresa.es",
       false,
       NoteAlertOutcome::Box::Plain,
       "Imposible conectar con el servidor \"\"\nNo se ha indicado el servidor de correo.",
       {}},
      {"server that never answers",
       Peer::Silent,
       false,
       true,
       {},
       kPassword,
       "ana@empresa.es",
       false,
       NoteAlertOutcome::Box::Plain,
       "Imposible conectar con el servidor \"127.0.0.1\"\n",
       "no respondió a tiempo"},
      {"refused login",
       Peer::StartTlsLogin,
       true,
       true,
       {},
       "clave-equivocada",
       "ana@empresa.es",
       false,
       NoteAlertOutcome::Box::Error,
       "Error enviando correo electrónico. \nESmtpReplyError: El servidor rechazó el inicio de sesión de "
       "\"jose@empresa.es\".",
       "535"},
      {"refused recipient",
       Peer::StartTlsLogin,
       true,
       true,
       {},
       kPassword,
       "ana@empresa.es, nadie@empresa.es",
       false,
       NoteAlertOutcome::Box::Error,
       "Error enviando correo electrónico. \nESmtpReplyError: El servidor rechazó el destinatario "
       "\"nadie@empresa.es\".",
       "550"},
      {"attachment that no longer exists",
       Peer::StartTlsLogin,
       true,
       true,
       {},
       kPassword,
       "ana@empresa.es",
       true,
       NoteAlertOutcome::Box::Error,
       "Error enviando correo electrónico. \nEInOutError: El archivo adjunto \"" + missing + "\" no existe.",
       {}},
      {"recipient address with a line break",
       Peer::StartTlsLogin,
       true,
       true,
       {},
       kPassword,
       "ana@empresa.es\r\nRCPT TO:<otro@fuera.es>",
       false,
       NoteAlertOutcome::Box::Error,
       "Error enviando correo electrónico. \nEMailAddressError: ",
       {}},
      {"certificate of an unknown CA",
       Peer::StartTlsLogin,
       true,
       false,
       {},
       kPassword,
       "ana@empresa.es",
       false,
       NoteAlertOutcome::Box::Plain,
       "Imposible conectar con el servidor \"127.0.0.1\"\n",
       "El certificado del servidor no es de confianza"},
      {"STARTTLS required but not offered",
       Peer::Plain,
       true,
       true,
       {},
       kPassword,
       "ana@empresa.es",
       false,
       NoteAlertOutcome::Box::Plain,
       "Imposible conectar con el servidor \"127.0.0.1\"\n",
       "STARTTLS"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Filled only for the peers that run a real server. emplace builds it in place, as the class
    // cannot be copied, and it ends with each case.
    std::optional<SmtpTestServer> server;
    QTcpServer silent;  // listens, so connections are taken, but never greets
    int port = 0;
    switch (c.peer) {
      case Peer::Closed:
        port = ClosedLoopbackPort();
        break;
      case Peer::Silent:
        ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
        port = silent.serverPort();
        break;
      case Peer::Plain:
        server.emplace(SmtpTestServer::Options{Mode::Plain, {}, {}, {}});
        port = server->Port();
        break;
      case Peer::StartTlsLogin:
        server.emplace(SmtpTestServer::Options{Mode::StartTls, kUser, kPassword, {"nadie@empresa.es"}},
                       &certificates_);
        port = server->Port();
        break;
    }
    // Follows what the settings demand, not what the peer offers: Peer::Plain with useTls is how a
    // server without STARTTLS meets a client that insists on it.
    MailSettings settings = SettingsFor(c.useTls ? Mode::StartTls : Mode::Plain, port);
    if (!c.trustCa) settings.caFile.clear();
    // Replaces the whole settings, not just the host, so the port and CA set above are gone too
    // and the message shows an empty server name.
    if (c.host == u"-") settings = MailSettings{};
    // This case always waits out its full timeout, so it gets the shortest one.
    if (c.peer == Peer::Silent) settings.timeoutSeconds = 1;

    NoteAlert alert = SimpleAlert();
    // Each case carries an attachment that exists; the missing one comes after it, so a good first
    // file must not let the mail go out.
    alert.files = {{WriteFile(QStringLiteral("presente.txt"), "hay"), QStringLiteral("Presente")}};
    if (c.missingFile) alert.files.append({missing, QStringLiteral("Borrado")});
    NoteAlertSender sender = Sender();
    sender.password = c.password;

    const NoteAlertOutcome outcome =
        SendNoteAlert(alert, sender, c.recipients, settings, CurrentMailSender());
    EXPECT_EQ(outcome.result, NoteAlertOutcome::Result::Failed);
    EXPECT_EQ(outcome.box, c.box);
    EXPECT_TRUE(outcome.message.startsWith(c.start)) << Text(outcome.message);
    EXPECT_TRUE(outcome.message.contains(c.contains)) << Text(outcome.message);
    EXPECT_FALSE(outcome.message.contains(kPassword)) << Text(outcome.message);
    // Differs from the check above only in the refused login, where the wrong password must stay
    // out of the message as well.
    EXPECT_FALSE(outcome.message.contains(c.password)) << Text(outcome.message);
    // With a closed port or the mute listener there is no server to ask.
    if (server) {
      EXPECT_TRUE(server->Received().isEmpty());
    }
  }
}

}  // namespace
}  // namespace brivel::notes
