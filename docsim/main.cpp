// brivel-docsim: a local stand-in for the external integration service, for demos and tests.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QHostAddress>
#include <QTextStream>
#include <climits>

#include "docsim/IntegrationService.h"
#include "docsim/SoapHttpServer.h"

using namespace brivel::docsim;

namespace {

// Text for --help. It holds non-ASCII characters, so main() decodes it as UTF-8; the option names
// in it must be kept in step with the options declared there.
const char* kDescription =
    "Sustituto local del servicio de integración de documentos (no es el servicio real).\n"
    "Responde por SOAP 1.1 las siete operaciones del contrato IHTTPRIOServiceManager en\n"
    "http://HOST:PUERTO/SHTTPRIOServiceManager.svc, con los documentos de la carpeta --root.\n"
    "\n"
    "La carpeta contiene index.tsv: texto UTF-8, un documento por línea, campos separados por\n"
    "tabuladores: RADICADO, EXPEDIENTE, IDENTIFICADOR, KEY, FILE, NAME.\n"
    "  RADICADO se compara como número (\"1234\" es 1234.0); EXPEDIENTE e IDENTIFICADOR como\n"
    "  textos sin espacios a los lados; KEY es la llave de la cabecera T_KEY_HEADER escrita como\n"
    "  EMPRESA/EMPLEADO/REGISTRO/PROGRAMA/TIPOLOGIA/PID (por ejemplo 1/0/25/KGnLgpav/0/0; puede ir\n"
    "  vacía); FILE es una ruta relativa a la carpeta (sin rutas absolutas ni \"..\"); NAME es el\n"
    "  nombre de archivo que se informa. Las líneas que empiezan por \"#\" y las vacías se ignoran.\n"
    "Un documento se busca por RADICADO, EXPEDIENTE e IDENTIFICADOR de la cabecera de búsqueda o\n"
    "por la llave de la cabecera T_KEY_HEADER; una llave desconocida responde con un fallo SOAP.\n"
    "Las eliminaciones y las cargas quedan solo en memoria: la carpeta nunca se modifica.\n"
    "\n"
    "Fallos para pruebas (--fault): http500 (página de error con estado 500), truncated (la mitad\n"
    "de la respuesta), drop (se corta la conexión a la mitad), slow (responde tras --delay ms),\n"
    "nil (resultados nil), namespace (respuesta en un espacio de nombres equivocado).\n"
    "\n"
    "Límites: --max-connections conexiones a la vez (las demás reciben 503), --idle-timeout ms sin\n"
    "tráfico y --request-timeout ms para recibir la solicitud entera (luego se cierra la conexión),\n"
    "--max-request-bytes por solicitud (413) y --max-upload-bytes entre todas las cargas en memoria.\n"
    "Al arrancar escribe en la salida estándar la dirección en la que escucha.";

// Sets the fault that `mode` names; false for a name that is not a fault mode.
bool ApplyFault(const QString& mode, ServerOptions& server, ServiceOptions& service) {
  // Each name sets both the transport fault and the reply mode, so faults of the two layers cannot
  // be combined: nil leaves the transport at kNone, and slow leaves the replies normal.
  static const struct {
    const char* name;
    FaultMode transport;
    ReplyMode reply;
  } kModes[] = {{"none", FaultMode::kNone, ReplyMode::kNormal},
                {"http500", FaultMode::kHttp500, ReplyMode::kNormal},
                {"truncated", FaultMode::kTruncated, ReplyMode::kNormal},
                {"drop", FaultMode::kDrop, ReplyMode::kNormal},
                {"slow", FaultMode::kSlow, ReplyMode::kNormal},
                {"nil", FaultMode::kNone, ReplyMode::kNil},
                {"namespace", FaultMode::kNone, ReplyMode::kWrongNamespace}};
  for (const auto& m : kModes) {
    // The comparison is exact, so "Slow" matches no row, and without a match both option structs
    // stay as they were.
    if (mode != QLatin1String(m.name)) continue;
    server.fault = m.transport;
    service.mode = m.reply;
    return true;
  }
  return false;
}

}  // namespace

// Checks the arguments, loads the index, starts listening and then hands control to the event
// loop. Exit code 2 means unusable arguments and 1 a failed listen; otherwise the event loop's own
// result is returned.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("brivel-docsim"));
  QCommandLineParser cli;
  cli.setApplicationDescription(QString::fromUtf8(kDescription));
  cli.addHelpOption();
  const QCommandLineOption root(QStringLiteral("root"), QStringLiteral("Carpeta de los documentos."),
                                QStringLiteral("DIR"));
  const QCommandLineOption port(QStringLiteral("port"),
                                QStringLiteral("Puerto (0: uno libre). Por omisión 52057."),
                                QStringLiteral("PUERTO"), QStringLiteral("52057"));
  const QCommandLineOption host(QStringLiteral("host"),
                                QStringLiteral("Dirección local. Por omisión 127.0.0.1."),
                                QStringLiteral("DIRECCION"), QStringLiteral("127.0.0.1"));
  const QCommandLineOption fault(QStringLiteral("fault"),
                                 QStringLiteral("Fallo inyectado en cada respuesta."), QStringLiteral("MODO"),
                                 QStringLiteral("none"));
  const QCommandLineOption delay(QStringLiteral("delay"),
                                 QStringLiteral("Demora del modo slow en ms (30000)."), QStringLiteral("MS"),
                                 QStringLiteral("30000"));
  const QCommandLineOption interface(QStringLiteral("interface"),
                                     QStringLiteral("Valor de GetInterfaceInstalledOnServer (1)."),
                                     QStringLiteral("N"), QStringLiteral("1"));
  // Created before the options because their member values serve as the defaults of the limit
  // options below, which keeps one source for both.
  ServerOptions server;
  ServiceOptions service;
  const auto number = [](const char* name, const char* help, qint64 fallback) {
    return QCommandLineOption(QString::fromLatin1(name), QString::fromUtf8(help), QStringLiteral("N"),
                              QString::number(fallback));
  };
  const QCommandLineOption maxConnections =
      number("max-connections", "Conexiones atendidas a la vez.", server.maxConnections);
  const QCommandLineOption idleTimeout =
      number("idle-timeout", "Milisegundos sin tráfico antes de cerrar una conexión.", server.idleTimeoutMs);
  const QCommandLineOption requestTimeout =
      number("request-timeout", "Milisegundos para recibir una solicitud entera.", server.requestTimeoutMs);
  const QCommandLineOption maxRequest =
      number("max-request-bytes", "Tamaño máximo de una solicitud.", server.request.maxBodyBytes);
  const QCommandLineOption maxUpload =
      number("max-upload-bytes", "Bytes de todas las cargas guardadas en memoria.", service.maxUploadBytes);
  cli.addOptions({root, port, host, fault, delay, interface, maxConnections, idleTimeout, requestTimeout,
                  maxRequest, maxUpload});
  // process() itself ends the program for --help and for unknown options, so the code after it
  // sees only options declared above.
  cli.process(app);

  QTextStream err(stderr);
  if (!cli.isSet(root) || !QDir(cli.value(root)).exists()) {
    err << "brivel-docsim: indique con --root una carpeta de documentos existente\n";
    return 2;
  }
  const QString mode = cli.value(fault);
  if (!ApplyFault(mode, server, service)) {
    err << "brivel-docsim: modo de fallo desconocido: " << mode << "\n";
    return 2;
  }
  bool ok = false;
  const uint portNumber = cli.value(port).toUInt(&ok);
  const QHostAddress address(cli.value(host));
  // Port 65536 parses but must be refused, as the later cast to quint16 would turn it into 0,
  // which asks for a free port. QHostAddress accepts only literal addresses; a host name gives a
  // null one.
  if (!ok || portNumber > 65535 || address.isNull()) {
    err << "brivel-docsim: puerto o dirección no válidos\n";
    return 2;
  }
  // Text that is not a number reads as 0, and a negative value is raised to 0; both mean a reply
  // without delay.
  server.slowDelayMs = qMax(0, cli.value(delay).toInt());
  service.installedInterface = cli.value(interface).toInt();
  bool limitsOk = true;
  // Clears limitsOk for a value that is not a number, overflows or is below 1, and never sets it
  // again, so one test after the five calls covers them all. Until that test, a returned value may
  // be unusable.
  const auto positive = [&](const QCommandLineOption& option) {
    bool ok = false;
    const qint64 v = cli.value(option).toLongLong(&ok);
    limitsOk = limitsOk && ok && v > 0;
    return v;
  };
  // The clamp works in 64 bits, before the cast to int: 3000000000 becomes 2147483647 instead of
  // wrapping to a negative number. The byte limits further down are 64-bit already and need none.
  server.maxConnections = int(qMin<qint64>(positive(maxConnections), INT_MAX));
  server.idleTimeoutMs = int(qMin<qint64>(positive(idleTimeout), INT_MAX));
  server.requestTimeoutMs = int(qMin<qint64>(positive(requestTimeout), INT_MAX));
  server.request.maxBodyBytes = positive(maxRequest);
  service.maxUploadBytes = positive(maxUpload);
  if (!limitsOk) {
    err << "brivel-docsim: los límites deben ser números positivos\n";
    return 2;
  }

  DocumentIndex index(QDir(cli.value(root)).absolutePath());
  // Loads the index now so that its warnings appear at start; the service refreshes it again while
  // handling requests.
  index.Refresh();
  for (const QString& w : index.Warnings()) err << "brivel-docsim: " << w << "\n";
  // The stream buffers, so without this the warnings could stay unseen for as long as the event
  // loop runs.
  err.flush();

  // Breaks a circle: the server needs its handler at construction, while the service needs the
  // viewer address, whose port may be known only after Listen(). The handler captures this pointer
  // by reference, and requests are handled only inside app.exec(), by which time it is set.
  IntegrationService* integration = nullptr;
  SoapHttpServer http(server, [&](const HttpRequest& request) {
    // Whatever follows '?' is ignored, so /SHTTPRIOServiceManager.svc?wsdl reaches the service,
    // which then refuses a GET with a SOAP fault.
    if (request.path.split('?').value(0) != kServicePath) {
      HttpReply r;
      r.status = 404;
      r.reason = "Not Found";
      r.contentType = "text/plain; charset=utf-8";
      r.head = "No encontrado\n";
      return r;
    }
    return integration->Handle(request);
  });
  if (!http.Listen(address, quint16(portNumber))) {
    err << "brivel-docsim: no se pudo escuchar en " << address.toString() << ":" << portNumber << ": "
        << http.ErrorString() << "\n";
    return 1;
  }
  const QString base = QStringLiteral("http://%1:%2").arg(address.toString()).arg(http.Port());
  // Must be set before the service is built, because the constructor takes its own copy of the
  // options.
  service.viewerUrl = base + QStringLiteral("/visor/");
  IntegrationService integrationService(index, service);
  integration = &integrationService;
  // Printed once the port is open, and Qt::endl flushes it, so a program waiting for this line can
  // connect.
  QTextStream(stdout) << "brivel-docsim: escuchando en " << base << kServicePath << Qt::endl;
  return app.exec();
}
