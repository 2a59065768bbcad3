/*
 * Sends one mail over SMTP with a libcurl handle of its own. Settings and addresses are checked
 * and the message is built before any connection, so faults in them never reach the server. During
 * the transfer OnRead() feeds the message bytes while OnDebug() notes how far the dialogue got; on
 * failure Fail() combines those notes with libcurl's code to choose the stage and the Spanish
 * text. Each EMailError leaves through Send(), which masks the password in its detail.
 */
#include "platform/mail/SmtpMailSender.h"

#include <curl/curl.h>

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <cstring>

#include "platform/mail/MailError.h"
#include "platform/mail/MimeMessage.h"

namespace brivel::mail {

namespace {

const char kSystemCertificateFolder[] = "/etc/ssl/certs";

struct CurlHandleDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct CurlListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using CurlHandle = std::unique_ptr<CURL, CurlHandleDeleter>;
using CurlList = std::unique_ptr<curl_slist, CurlListDeleter>;

// libcurl's global setup has to come before the first handle. A local static runs it once, even
// when several threads send their first mail together.
void InitCurlOnce() {
  static const CURLcode init = curl_global_init(CURL_GLOBAL_DEFAULT);
  (void)init;
}

// What the SMTP dialogue showed, for the error texts: the last reply of the server and the last
// command sent. AUTH lines are never looked at, so no credential is kept.
struct Dialogue {
  // Set by the first text from the server; tells a server that never spoke from one that stopped
  // midway.
  bool greeted = false;
  // Set once QUIT goes out. From then on nothing is recorded, so lastReply still holds the answer
  // that ended the dialogue.
  bool quitting = false;
  // Stays empty until the first command is sent, which Fail() counts as still connecting.
  QByteArray lastVerb;
  QString lastRecipient;
  QString lastReply;
};

// Called by libcurl for each piece of the dialogue while curl_easy_perform() runs. It has to
// return 0 in every case.
int OnDebug(CURL*, curl_infotype type, char* data, size_t size, void* userp) {
  auto* dialogue = static_cast<Dialogue*>(userp);
  // The data has no closing null, so `size` must bound the copy.
  const QByteArray text = QByteArray(data, static_cast<qsizetype>(size)).trimmed();
  // QUIT and its reply say nothing about what failed before them.
  if (dialogue->quitting) return 0;
  if (type == CURLINFO_HEADER_IN && !text.isEmpty()) {
    dialogue->greeted = true;
    // One piece may hold several lines; the last is the one kept.
    dialogue->lastReply = QString::fromUtf8(text.split('\n').constLast().trimmed());
  } else if (type == CURLINFO_HEADER_OUT && !text.isEmpty()) {
    // Lines that are not commands continue an AUTH exchange and are left unread.
    static const QByteArrayList verbs = {"EHLO", "HELO", "STARTTLS", "AUTH", "MAIL", "RCPT", "DATA", "QUIT"};
    const QByteArray verb = text.split(' ').constFirst().toUpper();
    // Leaves lastVerb as it was, so during a login it stays at AUTH while the exchange goes on.
    if (!verbs.contains(verb)) return 0;
    if (verb == "QUIT") {
      dialogue->quitting = true;
      return 0;
    }
    dialogue->lastVerb = verb;
    if (verb == "RCPT") {
      const qsizetype open = text.indexOf('<');
      // In "RCPT TO:<abc>" the brackets are at 8 and 12, so 3 characters from position 9 are
      // taken: "abc".
      dialogue->lastRecipient = QString::fromUtf8(text.mid(open + 1, text.indexOf('>') - open - 1));
    }
  }
  return 0;
}

// The reading position in the message. The bytes are borrowed and must outlive the transfer;
// Perform() holds them by reference until it returns.
struct Upload {
  const QByteArray* data = nullptr;
  qsizetype offset = 0;
};

size_t OnRead(char* buffer, size_t size, size_t count, void* userp) {
  auto* upload = static_cast<Upload*>(userp);
  const qsizetype left = upload->data->size() - upload->offset;
  // With 100000 bytes and a buffer of 65536, the calls give 65536, then 34464; a further one gives
  // 0, which tells libcurl that the upload is over.
  const qsizetype chunk = std::min<qsizetype>(left, static_cast<qsizetype>(size * count));
  std::memcpy(buffer, upload->data->constData() + upload->offset, static_cast<size_t>(chunk));
  upload->offset += chunk;
  return static_cast<size_t>(chunk);
}

// Accepts an IPv6 address with or without brackets, or a name of letters, digits, dots, hyphens
// and underscores. The host is pasted into a URL, where "/", "@" or "?" would change its meaning.
bool IsValidHost(const QString& host) {
  static const QRegularExpression pattern(
      QStringLiteral("^(\\[[0-9A-Fa-f:.]+\\]|[0-9A-Fa-f:]*:[0-9A-Fa-f:.]*|[A-Za-z0-9._-]+)$"));
  return pattern.match(host).hasMatch();
}

QByteArray ServerUrl(const MailSettings& settings) {
  // useTls wins when both flags are set: the connection then starts plain and switches over with
  // STARTTLS.
  const bool implicitTls = settings.useSsl && !settings.useTls;
  QString host = settings.host;
  // An IPv6 address needs brackets in a URL, or its colons would be read as the start of the port.
  if (host.contains(u':') && !host.startsWith(u'[')) host = u'[' + host + u']';
  QString url = (implicitTls ? QStringLiteral("smtps://") : QStringLiteral("smtp://")) + host;
  // Port 0 is left out, and libcurl takes the default of the scheme.
  if (settings.port != 0) url += u':' + QString::number(settings.port);
  return url.toUtf8();
}

// Always throws, as FailSend() does; [[noreturn]] is what lets the cases in Fail() stand without a
// break.
[[noreturn]] void FailConnect(const MailSettings& settings, const char* kind, const QString& detail) {
  throw EMailError(EMailError::Stage::Connect, settings.host, kind, detail);
}

[[noreturn]] void FailSend(const MailSettings& settings, const char* kind, const QString& detail) {
  throw EMailError(EMailError::Stage::Send, settings.host, kind, detail);
}

// Server settings come before addresses, so with faults in both the user sees the connect error.
// Port 0 passes, as it means the default.
void CheckRequest(const MailSettings& settings, const MailMessage& message) {
  if (settings.host.isEmpty())
    FailConnect(settings, kConnectErrorKind, QStringLiteral("No se ha indicado el servidor de correo."));
  if (!IsValidHost(settings.host)) {
    FailConnect(settings, kConnectErrorKind,
                QStringLiteral("El nombre del servidor de correo no es válido."));
  }
  if (settings.port < 0 || settings.port > 65535) {
    FailConnect(settings, kConnectErrorKind, QStringLiteral("El puerto %1 no es válido.").arg(settings.port));
  }
  if (!settings.caFile.isEmpty() && !QFileInfo(settings.caFile).isReadable()) {
    FailConnect(settings, kTlsErrorKind,
                QStringLiteral("No se puede leer el archivo de certificados \"%1\".").arg(settings.caFile));
  }
  if (!IsValidAddress(message.from.address)) {
    FailSend(settings, kAddressErrorKind,
             QStringLiteral("La dirección del remitente \"%1\" no es válida.").arg(message.from.address));
  }
  // Copies alone are not enough: at least one direct recipient is required.
  if (message.to.isEmpty())
    FailSend(settings, kAddressErrorKind, QStringLiteral("El correo no tiene destinatarios."));
  for (const MailAddress& recipient : message.to + message.cc) {
    if (!IsValidAddress(recipient.address)) {
      FailSend(settings, kAddressErrorKind,
               QStringLiteral("La dirección de correo \"%1\" no es válida.").arg(recipient.address));
    }
  }
}

QString WithReply(const QString& text, const Dialogue& dialogue) {
  return dialogue.lastReply.isEmpty() ? text : text + u' ' + dialogue.lastReply;
}

// Turns a libcurl failure into the error the caller shows, in Spanish and telling where the
// dialogue broke off.
[[noreturn]] void Fail(CURLcode code, const char* curlText, const MailSettings& settings,
                       const MailLogin& login, const MailMessage& message, const Dialogue& dialogue) {
  // libcurl may leave its error buffer empty; the general text for the code then stands in.
  const QString reason = QString::fromUtf8(*curlText ? curlText : curl_easy_strerror(code));
  switch (code) {
    case CURLE_URL_MALFORMAT:
      FailConnect(settings, kConnectErrorKind,
                  QStringLiteral("El nombre del servidor de correo no es válido."));
    case CURLE_COULDNT_RESOLVE_HOST:
      FailConnect(settings, kConnectErrorKind, QStringLiteral("No se encuentra el servidor de correo."));
    case CURLE_COULDNT_CONNECT:
      FailConnect(settings, kConnectErrorKind,
                  QStringLiteral("El servidor no acepta conexiones en ese puerto."));
    case CURLE_USE_SSL_FAILED:
      FailConnect(settings, kTlsErrorKind,
                  QStringLiteral("El servidor no ofrece STARTTLS y la conexión segura es obligatoria."));
    case CURLE_PEER_FAILED_VERIFICATION:
      FailConnect(settings, kTlsErrorKind,
                  QStringLiteral("El certificado del servidor no es de confianza (%1).").arg(reason));
    case CURLE_SSL_CACERT_BADFILE:
      FailConnect(settings, kTlsErrorKind,
                  QStringLiteral("No se pueden leer los certificados de confianza (%1).").arg(reason));
    case CURLE_SSL_CONNECT_ERROR:
      FailConnect(settings, kTlsErrorKind,
                  QStringLiteral("No se pudo establecer el canal seguro con el servidor (%1).").arg(reason));
    case CURLE_OPERATION_TIMEDOUT:
      // Both time limits set in Perform() end in this code. Silence before the greeting is a
      // connect failure, later silence a send failure.
      if (!dialogue.greeted) {
        FailConnect(settings, kConnectErrorKind,
                    QStringLiteral("El servidor no respondió a tiempo (%1 s).").arg(settings.timeoutSeconds));
      }
      FailSend(settings, kProtocolErrorKind, QStringLiteral("El servidor dejó de responder."));
    // Needs its own case: the last verb of a refused login is AUTH, which the tests below do not
    // single out.
    case CURLE_LOGIN_DENIED:
      FailSend(
          settings, kReplyErrorKind,
          WithReply(QStringLiteral("El servidor rechazó el inicio de sesión de \"%1\".").arg(login.userName),
                    dialogue));
    // The remaining codes say little about the cause, so the last command sent decides from here
    // on.
    default:
      break;
  }
  // Greeting, EHLO and STARTTLS belong to connecting.
  static const QByteArrayList connectVerbs = {"", "EHLO", "HELO", "STARTTLS"};
  // Must come before the next test, which also matches the empty verb of a server that never
  // greeted.
  if (!dialogue.greeted) {
    FailConnect(settings, kConnectErrorKind,
                QStringLiteral("El servidor cerró la conexión (%1).").arg(reason));
  }
  // An empty verb here means that the server spoke but no command followed, as when its greeting
  // is already a refusal.
  if (connectVerbs.contains(dialogue.lastVerb)) {
    FailConnect(settings, kConnectErrorKind,
                WithReply(QStringLiteral("El servidor no aceptó la conexión."), dialogue));
  }
  if (dialogue.lastVerb == "RCPT") {
    FailSend(
        settings, kReplyErrorKind,
        WithReply(QStringLiteral("El servidor rechazó el destinatario \"%1\".").arg(dialogue.lastRecipient),
                  dialogue));
  }
  if (dialogue.lastVerb == "MAIL") {
    FailSend(settings, kReplyErrorKind,
             WithReply(QStringLiteral("El servidor rechazó el remitente \"%1\".").arg(message.from.address),
                       dialogue));
  }
  // Also covers a refusal after the message was sent: its bytes are not commands, so the verb is
  // still DATA.
  if (dialogue.lastVerb == "DATA") {
    FailSend(settings, kReplyErrorKind,
             WithReply(QStringLiteral("El servidor rechazó el mensaje."), dialogue));
  }
  // Of the recorded verbs only AUTH is left: the dialogue broke during the login without a plain
  // refusal.
  FailSend(settings, kProtocolErrorKind,
           QStringLiteral("Falló la comunicación con el servidor (%1).").arg(reason));
}

// Keeps the password out of any text the server might echo back.
EMailError WithoutPassword(const EMailError& error, const MailLogin& login) {
  if (login.password.size() < 4 || !error.Detail().contains(login.password)) return error;
  QString detail = error.Detail();
  detail.replace(login.password, QStringLiteral("****"));
  // Built anew rather than edited, because the constructor composes the full message from the
  // detail.
  return EMailError(error.GetStage(), error.Host(), error.Kind(), detail);
}

// Runs the transfer to its end before returning. The message, the recipient list, the dialogue
// notes and the error buffer are handed to libcurl as pointers, so they must live until
// curl_easy_perform() is done.
void Perform(const MailSettings& settings, const MailLogin& login, const MailMessage& message,
             const QByteArray& mime) {
  InitCurlOnce();
  CurlHandle curl(curl_easy_init());
  if (!curl) throw rtl::EOutOfMemory(QStringLiteral("No hay memoria para preparar el envío del correo."));
  CURL* h = curl.get();

  const QByteArray url = ServerUrl(settings);
  curl_easy_setopt(h, CURLOPT_URL, url.constData());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
  // Stops libcurl from using signals for its timeouts, which would disturb a program with several
  // threads.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  // Limits the connection phase only. No limit is set on the whole transfer, so a large attachment
  // may take longer.
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, static_cast<long>(settings.timeoutSeconds));
  // A server that stops answering in the middle of the dialogue is given up as well.
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  // Less than 1 byte per second over this many seconds ends the transfer with
  // CURLE_OPERATION_TIMEDOUT.
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(settings.timeoutSeconds));

  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  // The option above checks the chain of the certificate; the 2 here also requires it to be issued
  // for this host name.
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  // Makes STARTTLS compulsory: if the server does not offer it, libcurl stops with
  // CURLE_USE_SSL_FAILED instead of going on unencrypted.
  if (settings.useTls) curl_easy_setopt(h, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
  const QByteArray caFile = QFile::encodeName(settings.caFile);
  if (!caFile.isEmpty()) {
    // The CA file replaces the default bundle; the system's hashed folder keeps its certificates.
    curl_easy_setopt(h, CURLOPT_CAINFO, caFile.constData());
    if (QFileInfo(QString::fromLatin1(kSystemCertificateFolder)).isDir()) {
      curl_easy_setopt(h, CURLOPT_CAPATH, kSystemCertificateFolder);
    }
  }

  const QByteArray user = login.userName.toUtf8();
  QByteArray password = login.password.toUtf8();
  // Without a user name and password libcurl skips AUTH, which is what useExchange asks for.
  if (!settings.useExchange) {
    curl_easy_setopt(h, CURLOPT_USERNAME, user.constData());
    curl_easy_setopt(h, CURLOPT_PASSWORD, password.constData());
  }

  const QByteArray from = '<' + message.from.address.toUtf8() + '>';
  curl_easy_setopt(h, CURLOPT_MAIL_FROM, from.constData());
  curl_slist* recipients = nullptr;
  // Copies need an envelope entry too; the Cc header alone would deliver nothing to them.
  for (const MailAddress& recipient : message.to + message.cc) {
    recipients = curl_slist_append(recipients, ('<' + recipient.address.toUtf8() + '>').constData());
  }
  // libcurl does not copy this list, so its owner has to stay in scope until the transfer is over.
  CurlList recipientList(recipients);
  curl_easy_setopt(h, CURLOPT_MAIL_RCPT, recipients);

  Upload upload{&mime, 0};
  curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(h, CURLOPT_READFUNCTION, &OnRead);
  curl_easy_setopt(h, CURLOPT_READDATA, &upload);
  // curl_easy_setopt() is variadic and converts nothing, so a number must be cast to the exact
  // type its option reads, here curl_off_t.
  curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(mime.size()));

  // The dialogue goes to OnDebug only, which keeps no credential; nothing is printed.
  Dialogue dialogue;
  curl_easy_setopt(h, CURLOPT_DEBUGFUNCTION, &OnDebug);
  curl_easy_setopt(h, CURLOPT_DEBUGDATA, &dialogue);
  // OnDebug() is called only in verbose mode. Without it `greeted` would stay false, and Fail()
  // would report a refused recipient as a closed connection.
  curl_easy_setopt(h, CURLOPT_VERBOSE, 1L);
  // Zeroed so that Fail() can tell whether libcurl wrote a text.
  char errorText[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);

  const CURLcode code = curl_easy_perform(h);
  // Clears this UTF-8 copy ahead of Fail(), which throws and would skip a later line.
  password.fill('\0');
  if (code != CURLE_OK) Fail(code, errorText, settings, login, message, dialogue);
}

}  // namespace

void SmtpMailSender::Send(const MailSettings& settings, const MailLogin& login, const MailMessage& message) {
  try {
    CheckRequest(settings, message);
    const QByteArray mime = BuildMimeMessage(message);
    Perform(settings, login, message, mime);
  } catch (const EMailError& error) {
    // Errors from the checks and the message build pass here too; stage, host and kind stay as
    // they were.
    throw WithoutPassword(error, login);
  }
}

std::unique_ptr<MailSender> CreateSmtpMailSender() {
  return std::make_unique<SmtpMailSender>();
}

}  // namespace brivel::mail
