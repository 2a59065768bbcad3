#include "docservice/HttpTransport.h"

#include <curl/curl.h>

#include <QElapsedTimer>
#include <exception>
#include <mutex>

#include "docservice/SoapErrors.h"

namespace brivel::docservice {
namespace {

// libcurl's global set-up must be done once before it is used, and transports may be created on
// several threads.
void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// State shared with the libcurl callbacks of one transfer.
struct Transfer {
  CURL* curl = nullptr;
  ReplyConsumer* consumer = nullptr;
  TransportSettings settings;
  qint64 limit = 0;  // reply bytes allowed
  qint64 received = 0;
  bool sizeAnnounced = false;
  // These flags keep the reason for a stop, since libcurl's own result would only say that a
  // callback ended the transfer.
  bool tooLarge = false;
  bool stalled = false;
  bool overDeadline = false;
  // What the consumer threw, held here because an exception must not travel through libcurl's C
  // frames.
  std::exception_ptr error;
  QElapsedTimer sinceActivity;
  QElapsedTimer sinceStart;
  // -1 matches no real count, so the first progress call counts as movement even when both
  // counters are still 0.
  curl_off_t lastUp = -1, lastDown = -1;
};

size_t OnData(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const size_t n = size * count;
  try {
    if (!t.sizeAnnounced) {
      t.sizeAnnounced = true;
      curl_off_t length = -1;
      if (curl_easy_getinfo(t.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= 0) {
        if (length > t.limit) {
          t.tooLarge = true;
          return 0;
        }
        t.consumer->ExpectSize(length);
      }
    }
    t.received += qint64(n);
    if (t.received > t.limit) {
      t.tooLarge = true;
      return 0;
    }
    t.consumer->Consume(data, qsizetype(n));
    return n;
  } catch (...) {
    t.error = std::current_exception();
    return 0;
  }
}

// Header lines count as data moving, like body bytes.
size_t OnHeader(char*, size_t size, size_t count, void* user) {
  static_cast<Transfer*>(user)->sinceActivity.restart();
  return size * count;
}

// Stops a transfer that has made no progress for the reply time-out, or that has gone on past the
// whole-call deadline (libcurl calls this about once a second even while nothing arrives).
int OnProgress(void* user, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up) {
  auto& t = *static_cast<Transfer*>(user);
  // Tested before activity, so a reply that trickles in steadily and keeps restarting the other
  // clock still ends at the deadline.
  if (t.sinceStart.elapsed() > t.settings.replyDeadlineMs) {
    t.overDeadline = true;
    return 1;
  }
  // Upload counts too, so sending a large request is not taken for silence.
  if (down != t.lastDown || up != t.lastUp) {
    t.lastDown = down;
    t.lastUp = up;
    t.sinceActivity.restart();
    return 0;
  }
  if (t.sinceActivity.elapsed() > t.settings.replyTimeoutMs) {
    t.stalled = true;
    return 1;
  }
  return 0;
}

// The cause in Spanish, then the transport's own words for whoever must look further.
QString TransportMessage(CURLcode code, const char* detail, const QString& url) {
  const QString technical =
      QStringLiteral("\rDetalle técnico: ") + QString::fromUtf8(*detail ? detail : curl_easy_strerror(code));
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return QStringLiteral("No se encontró el servidor de %1: su nombre no existe en la red.").arg(url) +
             technical;
    case CURLE_COULDNT_CONNECT:
      return QStringLiteral("Nada atiende en %1: el servicio está detenido o la dirección es otra.")
                 .arg(url) +
             technical;
    case CURLE_OPERATION_TIMEDOUT:
      return QStringLiteral("%1 no respondió a tiempo.").arg(url) + technical;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CACERT_BADFILE:
      return QStringLiteral(
                 "No se pudo verificar la conexión segura con %1: el certificado no es de confianza o no "
                 "corresponde a su nombre.")
                 .arg(url) +
             technical;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
      return QStringLiteral("La dirección del servicio de documentos no es válida: %1").arg(url);
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
      return QStringLiteral("La respuesta de %1 llegó incompleta: la conexión se cortó antes de terminar.")
                 .arg(url) +
             technical;
    default:
      return QStringLiteral("Falló la comunicación con %1.").arg(url) + technical;
  }
}

}  // namespace

QString HttpStatusMessage(int status, const QString& url) {
  return QStringLiteral("El servicio de documentos %1 respondió con el error HTTP %2").arg(url).arg(status);
}

namespace {

class CurlTransport final : public HttpTransport {
 public:
  explicit CurlTransport(const TransportSettings& settings) : settings_(settings) { GlobalInit(); }

  int Post(const QString& url, const QString& soapAction, const QByteArray& body,
           ReplyConsumer& consumer) override {
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
    if (!curl) throw ESoapTransportError(QStringLiteral("No se pudo preparar la conexión HTTP"));
    const QByteArray action = "SOAPAction: \"" + soapAction.toUtf8() + "\"";
    curl_slist* rawHeaders = nullptr;
    rawHeaders = curl_slist_append(rawHeaders, "Content-Type: text/xml; charset=utf-8");
    rawHeaders = curl_slist_append(rawHeaders, action.constData());
    rawHeaders = curl_slist_append(rawHeaders, "Expect:");
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(rawHeaders, &curl_slist_free_all);

    Transfer t;
    t.curl = curl.get();
    t.consumer = &consumer;
    t.settings = settings_;
    t.limit = consumer.ReplyLimit(settings_.maxReplyBytes);
    t.sinceActivity.start();
    t.sinceStart.start();
    char detail[CURL_ERROR_SIZE] = {};
    const QByteArray target = url.toUtf8();
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, target.constData());
    // The address comes from configuration data: only web protocols, and no redirects elsewhere.
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(settings_.connectTimeoutMs));
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.constData());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(c, CURLOPT_USERAGENT, "Brivel-SOAP/1.0");
    curl_easy_setopt(c, CURLOPT_BUFFERSIZE, 512L * 1024L);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &OnData);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &OnHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &OnProgress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, detail);

    const CURLcode rc = curl_easy_perform(c);
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    // An error page the consumer cannot read is reported by its status, not by its content.
    if (t.error && status != 200 && status != 0) throw ESoapTransportError(HttpStatusMessage(status, url));
    if (t.error) std::rethrow_exception(t.error);
    if (t.tooLarge)
      throw ESoapTransportError(
          QStringLiteral("La respuesta del servicio de documentos supera el límite de %1 bytes")
              .arg(t.limit));
    if (t.overDeadline)
      throw ESoapTransportError(
          QStringLiteral("El servicio de documentos %1 no completó la respuesta en %2 ms")
              .arg(url)
              .arg(settings_.replyDeadlineMs));
    if (t.stalled)
      throw ESoapTransportError(QStringLiteral("El servicio de documentos %1 no respondió en %2 ms")
                                    .arg(url)
                                    .arg(settings_.replyTimeoutMs));
    if (rc != CURLE_OK) throw ESoapTransportError(TransportMessage(rc, detail, url));
    return int(status);
  }

 private:
  TransportSettings settings_;
};

}  // namespace

std::unique_ptr<HttpTransport> NewCurlTransport(const TransportSettings& settings) {
  return std::make_unique<CurlTransport>(settings);
}

}  // namespace brivel::docservice
