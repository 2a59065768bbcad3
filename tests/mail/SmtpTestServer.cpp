/*
 * Runs a Python SMTP server as a child process for the mail tests and reads back what it received.
 * TestCertificates makes a short-lived CA and a server certificate with openssl, which the TLS
 * modes need before the server is constructed. The constructor returns only after the server has
 * announced its port, and the destructor ends the process. Messages travel through numbered files
 * in the server's temporary folder, which Received turns into ReceivedMail values. Failures in
 * setup or reading are thrown as std::runtime_error.
 */
#include "tests/mail/SmtpTestServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <stdexcept>

namespace brivel::testing {

namespace {

// Runs a program to its end, for at most 30 seconds, and throws with its output unless it exits
// with 0. The channels are merged so that error text is part of that message. The exit code is
// looked at last because it means nothing after a crash or a timeout.
void Run(const QString& program, const QStringList& arguments, const QString& folder) {
  QProcess process;
  process.setWorkingDirectory(folder);
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(program, arguments);
  if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit ||
      process.exitCode() != 0) {
    throw std::runtime_error(
        QStringLiteral("%1 %2 failed: %3")
            .arg(program, arguments.join(u' '), QString::fromLocal8Bit(process.readAll()))
            .toStdString());
  }
}

QString Python() {
  const QString configured = qEnvironmentVariable("BRIVEL_PYTHON");
  if (!configured.isEmpty()) return configured;
  // The system interpreter is the one that carries the packaged aiosmtpd.
  return QFileInfo::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                               : QStringLiteral("python3");
}

// The script variable wins, then the source folder from the environment, then the folder compiled
// into the test, so a moved source tree needs only a variable.
QString ServerScript() {
  const QString script = qEnvironmentVariable("BRIVEL_SMTP_SERVER_SCRIPT");
  if (!script.isEmpty()) return script;
  QString source = qEnvironmentVariable("BRIVEL_SOURCE_DIR");
  if (source.isEmpty()) source = QStringLiteral(BRIVEL_TEST_SOURCE_DIR);
  return QDir(source).filePath(QStringLiteral("tests/support/smtp_server.py"));
}

// These words are the values of the script's --mode option; both sides must change together.
QString ModeName(SmtpTestServer::Mode mode) {
  switch (mode) {
    case SmtpTestServer::Mode::Plain:
      return QStringLiteral("plain");
    case SmtpTestServer::Mode::StartTls:
      return QStringLiteral("starttls");
    case SmtpTestServer::Mode::Smtps:
      return QStringLiteral("smtps");
  }
  // Reached only with a value outside the enumeration. Without a default branch, compilers can
  // warn when a new mode is not handled above.
  return {};
}

QByteArray ReadAll(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read " + path.toStdString());
  return file.readAll();
}

// A value that is missing or not an array gives an empty list, and an item that is not a string
// gives an empty string.
QStringList Strings(const QJsonValue& value) {
  QStringList list;
  for (const QJsonValue& item : value.toArray()) list << item.toString();
  return list;
}

// Message 1 consists of 1.json, 1.body and 1.eml, plus the attachment files its JSON names. A
// missing file throws, while a missing JSON field only leaves an empty or false value, which the
// test comparing it will notice.
ReceivedMail ReadMail(const QDir& folder, int number) {
  const QString base = folder.filePath(QString::number(number));
  const QJsonObject json = QJsonDocument::fromJson(ReadAll(base + QStringLiteral(".json"))).object();
  ReceivedMail mail;
  mail.mailFrom = json[u"mail_from"].toString();
  mail.rcptTos = Strings(json[u"rcpt_tos"]);
  mail.login = json[u"login"].toString();
  mail.tls = json[u"tls"].toBool();
  mail.subject = json[u"subject"].toString();
  mail.fromName = json[u"from_name"].toString();
  mail.fromAddress = json[u"from_address"].toString();
  mail.to = Strings(json[u"to"]);
  mail.hasDate = json[u"has_date"].toBool();
  mail.hasMessageId = json[u"has_message_id"].toBool();
  mail.body = QString::fromUtf8(ReadAll(base + QStringLiteral(".body")));
  mail.defects = Strings(json[u"defects"]);
  for (const QJsonValue& item : json[u"attachments"].toArray()) {
    const QJsonObject attachment = item.toObject();
    // "filename" is the name given in the mail, "file" the one under which the server stored the
    // content in its folder.
    mail.attachments.append({attachment[u"filename"].toString(), attachment[u"content_type"].toString(),
                             ReadAll(folder.filePath(attachment[u"file"].toString()))});
  }
  mail.raw = ReadAll(base + QStringLiteral(".eml"));
  return mail;
}

}  // namespace

// The three openssl steps build on each other: the CA, the server's key and request, and the
// request signed by the CA. All run in the temporary folder, so the relative file names meet
// there.
TestCertificates::TestCertificates() {
  if (!dir_.isValid()) throw std::runtime_error("no temporary folder for certificates");
  const QString openssl = QStringLiteral("openssl");
  const QString folder = dir_.path();
  // Without -nodes openssl would ask for a passphrase, and no one is there to type it.
  const QStringList ecKey{QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                          QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
  // With -x509 the result is a self-signed certificate instead of a request. The CA and
  // keyCertSign extensions allow it to sign the server's.
  Run(openssl,
      QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ecKey +
          QStringList{QStringLiteral("-keyout"), QStringLiteral("ca.key"), QStringLiteral("-out"),
                      QStringLiteral("ca.pem"), QStringLiteral("-days"), QStringLiteral("2"),
                      QStringLiteral("-subj"), QStringLiteral("/CN=CA de pruebas"), QStringLiteral("-addext"),
                      QStringLiteral("basicConstraints=critical,CA:TRUE"), QStringLiteral("-addext"),
                      QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")},
      folder);
  Run(openssl,
      QStringList{QStringLiteral("req")} + ecKey +
          QStringList{QStringLiteral("-keyout"), QStringLiteral("server.key"), QStringLiteral("-out"),
                      QStringLiteral("server.csr"), QStringLiteral("-subj"), QStringLiteral("/CN=localhost")},
      folder);
  QFile extensions(dir_.filePath(QStringLiteral("server.ext")));
  if (!extensions.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot write server.ext");
  extensions.write("subjectAltName=DNS:localhost,IP:127.0.0.1\nextendedKeyUsage=serverAuth\n");
  // Flushes the text to disk before openssl, a separate process, reads it.
  extensions.close();
  Run(openssl,
      {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), QStringLiteral("server.csr"),
       QStringLiteral("-CA"), QStringLiteral("ca.pem"), QStringLiteral("-CAkey"), QStringLiteral("ca.key"),
       QStringLiteral("-CAcreateserial"), QStringLiteral("-days"), QStringLiteral("2"),
       QStringLiteral("-extfile"), QStringLiteral("server.ext"), QStringLiteral("-out"),
       QStringLiteral("server.pem")},
      folder);
}

SmtpTestServer::SmtpTestServer(Options options, const TestCertificates* certificates) {
  if (!dir_.isValid()) throw std::runtime_error("no temporary folder for the SMTP server");
  QStringList arguments{ServerScript(), QStringLiteral("--mode"), ModeName(options.mode),
                        QStringLiteral("--maildir"), dir_.path()};
  // Only the plain mode may be used with a null certificates pointer.
  if (options.mode != Mode::Plain) {
    if (!certificates) throw std::runtime_error("a TLS mode needs certificates");
    arguments << QStringLiteral("--cert") << certificates->CertFile() << QStringLiteral("--key")
              << certificates->KeyFile();
  }
  // With no user the server gets no login arguments at all, and the password is ignored.
  if (!options.user.isEmpty()) {
    arguments << QStringLiteral("--user") << options.user << QStringLiteral("--password") << options.password;
  }
  for (const QString& refused : options.refusedRecipients) arguments << QStringLiteral("--refuse") << refused;

  process_.start(Python(), arguments);
  // The announcement may arrive in pieces, so output is collected up to the first line break. The
  // wait also ends when the process dies or stays silent for 15 seconds, and the check below then
  // fails.
  QByteArray line;
  while (!line.contains('\n') && process_.waitForReadyRead(15000)) line += process_.readAllStandardOutput();
  if (!line.startsWith("READY ")) {
    // The destructor does not run when a constructor throws, so the process is ended here.
    process_.kill();
    process_.waitForFinished(5000);
    throw std::runtime_error("the SMTP server did not start: " +
                             process_.readAllStandardError().toStdString());
  }
  // Skips the six characters of "READY ": the line "READY 2525" gives port 2525.
  port_ = line.mid(6).trimmed().toInt();
}

SmtpTestServer::~SmtpTestServer() {
  if (process_.state() == QProcess::NotRunning) return;
  process_.terminate();
  // A server that ignores the polite request for five seconds is killed.
  if (!process_.waitForFinished(5000)) {
    process_.kill();
    process_.waitForFinished(5000);
  }
}

QList<ReceivedMail> SmtpTestServer::Received() const {
  const QDir folder(dir_.path());
  QList<ReceivedMail> mails;
  // Numbers start at 1 and the first gap ends the list. The JSON file is the sign that a message
  // exists, so its other files must be in place by then. Every call reads the folder again, and no
  // mail gives an empty list.
  for (int number = 1; QFileInfo::exists(folder.filePath(QStringLiteral("%1.json").arg(number))); ++number) {
    mails.append(ReadMail(folder, number));
  }
  return mails;
}

// Gives a port on which nothing listens, for tests of a refused connection. Nothing reserves it
// after the close, so use it right away.
int ClosedLoopbackPort() {
  QTcpServer probe;
  if (!probe.listen(QHostAddress::LocalHost, 0)) throw std::runtime_error("no free loopback port");
  const int port = probe.serverPort();
  probe.close();
  return port;
}

}  // namespace brivel::testing
