#pragma once
// Test fixture pieces for mail: a throw-away CA with a server certificate for 127.0.0.1, and the
// real SMTP server of tests/support/smtp_server.py run as a child process on a free loopback port.
// BRIVEL_SMTP_SERVER_SCRIPT names another copy of the script, BRIVEL_PYTHON the interpreter (by
// default /usr/bin/python3, which carries the packaged aiosmtpd).

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace brivel::testing {

// A CA and a server certificate signed by it (names localhost and 127.0.0.1), made with openssl
// in a folder of their own. Throws std::runtime_error when openssl fails.
class TestCertificates final {
 public:
  TestCertificates();
  QString CaFile() const { return dir_.filePath(QStringLiteral("ca.pem")); }
  QString CertFile() const { return dir_.filePath(QStringLiteral("server.pem")); }
  QString KeyFile() const { return dir_.filePath(QStringLiteral("server.key")); }

 private:
  QTemporaryDir dir_;
};

struct ReceivedAttachment {
  QString fileName;
  QString contentType;
  QByteArray data;
};

// One message as the server received and parsed it.
struct ReceivedMail {
  QString mailFrom;     // envelope sender
  QStringList rcptTos;  // envelope recipients
  QString login;        // the user that logged in; empty without login
  bool tls = false;     // the message travelled over TLS
  QString subject;      // decoded
  QString fromName;     // decoded display name of From
  QString fromAddress;
  QStringList to;  // addresses of the To header
  bool hasDate = false;
  bool hasMessageId = false;
  QString body;         // decoded text part
  QStringList defects;  // what the parser found wrong with the message; empty when sound
  QList<ReceivedAttachment> attachments;
  QByteArray raw;  // the bytes as received
};

class SmtpTestServer final {
 public:
  enum class Mode { Plain, StartTls, Smtps };
  struct Options {
    Mode mode = Mode::Plain;
    QString user;  // with a user, the server requires AUTH with this user and password
    QString password;
    QStringList refusedRecipients;
  };

  // Starts the server and waits until it listens. Throws std::runtime_error when it does not
  // start. TLS modes use `certificates`, which must outlive the server.
  explicit SmtpTestServer(Options options, const TestCertificates* certificates = nullptr);
  ~SmtpTestServer();
  SmtpTestServer(const SmtpTestServer&) = delete;
  SmtpTestServer& operator=(const SmtpTestServer&) = delete;

  int Port() const { return port_; }
  // Messages received so far, in order.
  QList<ReceivedMail> Received() const;

 private:
  QTemporaryDir dir_;
  QProcess process_;
  int port_ = 0;
};

// A loopback port with nothing listening on it.
int ClosedLoopbackPort();

}  // namespace brivel::testing
