// brivel-appserver: the application server over gRPC, and `init-demo DIR` for a demo database.
#include <malloc.h>

#include <QCoreApplication>
#include <QDir>
#include <QSqlQuery>
#include <QTextStream>
#include <algorithm>
#include <csignal>
#include <thread>

#include "appserver/admin/AdminCommands.h"
#include "appserver/admin/ServerStatusFile.h"
#include "appserver/core/PostgresSecurity.h"
#include "appserver/server/AppServerService.h"
#include "appserver/server/ConfigFile.h"
#include "appserver/server/DemoData.h"
#include "appserver/server/ServerHost.h"
#include "appserver/server/StatusPublisher.h"
#include "rtl/Exceptions.h"

using namespace brivel::appserver;

namespace {

// Printed to standard output by --help. The defaults in parentheses are typed into the text rather
// than read from the settings, so a default changed elsewhere has to be changed here as well.
const char* kUsage =
    "uso: brivel-appserver [--listen HOST:PUERTO] [--db sqlite:RUTA|postgresql://USUARIO@HOST:PUERTO/BASE]\n"
    "                      [--tls-cert ARCHIVO --tls-key ARCHIVO] [--key-file ARCHIVO]\n"
    "                      [--date-format FORMATO] [--log-statements] [LÍMITES]\n"
    "                      [--create] [--skip-quick-check] [--config ARCHIVO]\n"
    "       brivel-appserver init-demo DIR [--db URL] [--listen HOST:PUERTO] [--docsim URL]\n"
    "       brivel-appserver admin --db URL [--key-file ARCHIVO] ORDEN ...   (admin --help)\n"
    "\n"
    "  --config          archivo INI con una clave por opción (listen = 127.0.0.1:21100,\n"
    "                    create = no ...), en la sección [appserver]; las opciones ganan\n"
    "  --listen          dirección de escucha (127.0.0.1:21100)\n"
    "  --db              base de datos (sqlite:brivel.db); se migra al iniciar. Un archivo SQLite\n"
    "                    que falta, vacío o sin el esquema del servidor se rechaza, salvo con --create.\n"
    "                    En PostgreSQL, el rol del servidor (brivel_servidor): la migra su dueño con\n"
    "                    admin migrate\n"
    "  --create          crea el archivo SQLite que falta (modo 0600; nunca su carpeta) o el esquema\n"
    "                    en uno vacío\n"
    "  --skip-quick-check  no revisa el archivo SQLite con PRAGMA quick_check al iniciar (la revisión\n"
    "                    lee el archivo entero; para archivos muy grandes)\n"
    "  --tls-cert/-key   certificado y llave PEM; sin ellos, fuera de 127.0.0.1 se advierte\n"
    "  --key-file        llave de los secretos guardados (por omisión RUTA.key junto al SQLite)\n"
    "  --date-format     formato en que la base compara fechas escritas como texto (yyyy-mm-dd)\n"
    "  --log-statements  escribe cada sentencia (texto y nombres de parámetros) en el registro\n"
    "  --status-file     archivo donde el servidor anota cada 5 s sus sesiones para admin status\n"
    "                    (por omisión RUTA.status junto al SQLite; en PostgreSQL, ninguno)\n"
    "  --test-no-sql-text-checks  solo para pruebas: omite los rechazos del lector de SQL; el motor\n"
    "                    decide solo (las reglas deben cumplirse igual)\n"
    "\n"
    "  Límites (valor por omisión entre paréntesis):\n"
    "  --statement-seconds N      tiempo máximo de una llamada; después se cancela la sentencia (30)\n"
    "  --max-message-mib N        tamaño máximo de un mensaje recibido (64)\n"
    "  --max-login-message-kib N  tamaño máximo de un mensaje antes de iniciar sesión (64)\n"
    "  --max-buffer-mib N         memoria de gRPC para todos los mensajes en curso (256)\n"
    "  --max-result-mib N         tamaño máximo del resultado de una lectura (512)\n"
    "  --max-value-mib N          tamaño máximo de un texto o binario que produce una sentencia (64)\n"
    "  --max-pending N            sesiones sin iniciar sesión en total (256)\n"
    "  --max-pending-per-peer N   sesiones sin iniciar sesión por dirección (64)\n"
    "  --pending-idle-seconds N   se cierra una sesión sin iniciar tras N s sin uso (60)\n"
    "  --max-connections N        conexiones a PostgreSQL que comparten las sesiones; una llamada\n"
    "                             espera una libre hasta su tiempo máximo (20)\n"
    "  --quiet-seconds N          se cierra una sesión cuyo cliente no da señal (ni llamadas ni\n"
    "                             mantenimiento) en N s (60)\n"
    "  --idle-minutes N           se cierra una sesión iniciada tras N minutos sin llamadas (480)\n"
    "  --max-sessions-per-user N  sesiones iniciadas de un mismo usuario (64)\n"
    "  --max-sessions N           sesiones iniciadas en total (512)\n"
    "  --password-checks N        verificaciones de clave a la vez; las demás esperan (4)\n"
    "  --failed-logins N          intentos fallidos por usuario o dirección antes de esperar (5);\n"
    "                             la espera empieza en 1 s y se duplica hasta 300 s\n"
    "  init-demo DIR     crea DIR/brivel.db (o llena la base vacía de --db, con la llave en\n"
    "                    DIR/brivel.key), DIR/documents y DIR/demo-profile.ini; --listen es el\n"
    "                    servidor que anota el perfil y --docsim la dirección del servicio de\n"
    "                    documentos que anota GN_WEBSE\n";

// What the configuration file and the command line add up to. ParseInto writes into the same
// object for both, so a field nobody sets keeps its default.
struct Options {
  ServerSettings settings;
  ListenOptions listen;
  QString demoDir;
  QString statusFile;
  // True once --db came from the file or the command line. init-demo needs it because databaseUrl
  // alone does not tell whether the user chose a database.
  bool databaseGiven = false;
  QString docsimUrl = QStringLiteral("http://127.0.0.1:52057/SHTTPRIOServiceManager.svc");
  bool help = false;
};

// Reads a whole number from 1 to max. Text, zero, negatives and numbers too large for int (toInt
// clears ok) all throw, with the option and its range in the message. Callers that multiply or
// shift the result choose max so that the outcome still fits its type.
int Positive(const QString& option, const QString& text, int max = 1000000) {
  bool ok = false;
  const int n = text.toInt(&ok);
  if (!ok || n <= 0 || n > max)
    throw rtl::Exception(
        QStringLiteral("Valor no válido para %1: %2 (entero de 1 a %3)").arg(option, text).arg(max));
  return n;
}

// The flags that take no value; in a configuration file their keys take "sí" or "no".
const char* const kSwitches[] = {"--log-statements", "--create", "--skip-quick-check"};
// Flags a configuration file cannot set: they are not settings of a running server.
const char* const kCommandOnly[] = {"--help", "-h", "--config", "--test-no-sql-text-checks", "--docsim"};

// Runs once for each setting of the configuration file, with one flag and perhaps its value, and
// then once for the whole command line. Each match overwrites the field, so the last writer wins,
// also when a flag is repeated.
void ParseInto(Options& o, const QStringList& args) {
  for (int i = 0; i < args.size(); ++i) {
    const QString& a = args[i];
    // Takes the argument after the flag and moves i onto it, so the loop does not read it as an
    // option. Whatever follows is taken, even text starting with "--". The reference a still names
    // the flag afterwards, as Positive's messages need.
    auto value = [&]() -> QString {
      if (i + 1 >= args.size()) throw rtl::Exception(QStringLiteral("Falta el valor de %1").arg(a));
      return args[++i];
    };
    if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (a == "--listen") {
      o.listen.listen = value();
    } else if (a == "--db") {
      o.settings.databaseUrl = value();
      o.databaseGiven = true;
    } else if (a == "--tls-cert") {
      o.listen.tlsCert = value();
    } else if (a == "--tls-key") {
      o.listen.tlsKey = value();
    } else if (a == "--key-file") {
      o.settings.keyFile = value();
    } else if (a == "--date-format") {
      o.settings.dateFormat = value();
    } else if (a == "--log-statements") {
      o.settings.logStatements = true;
    } else if (a == "--create") {
      o.settings.createDatabase = true;
    } else if (a == "--skip-quick-check") {
      o.settings.quickCheck = false;
    } else if (a == "--test-no-sql-text-checks") {
      o.settings.sqlTextChecks = false;
    } else if (a == "--statement-seconds") {
      // The default limit of 1000000 keeps the product in int: 1000000 s become 1000000000 ms,
      // below 2147483647.
      o.settings.engine.statementMs = Positive(a, value()) * 1000;
    } else if (a == "--max-message-mib") {
      // 2047 is the largest MiB count whose bytes fit in int: 2047 << 20 is 2146435072, while 2048
      // << 20 would be 2147483648, one past the maximum.
      o.settings.maxMessageBytes = Positive(a, value(), 2047) << 20;
    } else if (a == "--max-login-message-kib") {
      // The same byte ceiling expressed in KiB: the limit 2047 << 10 is 2096128 KiB, and shifting
      // by 10 again gives 2146435072 bytes.
      o.settings.maxLoginMessageBytes = Positive(a, value(), 2047 << 10) << 10;
    } else if (a == "--max-buffer-mib") {
      // Widened before the shift, because from 2048 MiB on the byte count no longer fits in int.
      o.settings.maxBufferBytes = static_cast<qint64>(Positive(a, value())) << 20;
    } else if (a == "--max-result-mib") {
      o.settings.maxResultBytes = static_cast<qint64>(Positive(a, value())) << 20;
    } else if (a == "--max-value-mib") {
      o.settings.engine.maxValueBytes = Positive(a, value(), 1000) << 20;
    } else if (a == "--max-pending") {
      o.settings.maxPendingSessions = Positive(a, value());
    } else if (a == "--max-pending-per-peer") {
      o.settings.maxPendingPerPeer = Positive(a, value());
    } else if (a == "--pending-idle-seconds") {
      o.settings.pendingIdleMs = Positive(a, value()) * 1000;
    } else if (a == "--max-connections") {
      o.settings.maxConnections = Positive(a, value(), 10000);
    } else if (a == "--quiet-seconds") {
      o.settings.quietMs = Positive(a, value(), 86400) * 1000;
    } else if (a == "--idle-minutes") {
      // The limit is 365 days in minutes. In milliseconds that is 31536000000, too large for int,
      // so the LL factor makes the multiplication 64-bit.
      o.settings.loggedInIdleMs = Positive(a, value(), 525600) * 60000LL;
    } else if (a == "--max-sessions-per-user") {
      o.settings.maxSessionsPerUser = Positive(a, value());
    } else if (a == "--max-sessions") {
      o.settings.maxSessions = Positive(a, value());
    } else if (a == "--password-checks") {
      o.settings.login.concurrentChecks = Positive(a, value());
    } else if (a == "--failed-logins") {
      o.settings.login.failuresBeforeDelay = Positive(a, value());
    } else if (a == "--docsim") {
      o.docsimUrl = value();
    } else if (a == "init-demo") {
      // Only records the directory; main writes the demo after all arguments are read, so --db,
      // --listen and --docsim may stand before or after init-demo.
      o.demoDir = value();
    } else if (a == "--status-file") {
      o.statusFile = value();
    } else if (a == "--config") {
      // Steps over the file name, which would otherwise be taken for the next option and rejected
      // as unknown.
      value();  // read before the flags (ApplyConfigFile)
    } else {
      throw rtl::Exception(QStringLiteral("Opción desconocida: %1").arg(a));
    }
  }
}

// Each key of the file as its flag would set it; a bad value names the file and its line.
void ApplyConfigFile(Options& o, const QString& path) {
  for (const ConfigEntry& entry : ReadConfigFile(path)) {
    const QString flag = QStringLiteral("--") + entry.key;
    const auto named = [&](const char* other) { return flag == QLatin1String(other); };
    if (std::any_of(std::begin(kCommandOnly), std::end(kCommandOnly), named))
      throw rtl::Exception(ConfigLocation(
          path, entry.line, QStringLiteral("%1 no se puede poner en el archivo").arg(entry.key)));
    QStringList args{flag};
    if (std::any_of(std::begin(kSwitches), std::end(kSwitches), named)) {
      // A switch set to no adds no argument and leaves the setting as it stands; ParseInto has
      // only the flag that turns it the other way.
      if (!ConfigSwitch(path, entry)) continue;
    } else {
      args << entry.value;
    }
    // ParseInto knows the flag but not where it came from, so its message is wrapped here with the
    // path and line.
    try {
      ParseInto(o, args);
    } catch (const rtl::Exception& e) {
      throw rtl::Exception(ConfigLocation(path, entry.line, e.Message()));
    }
  }
}

// The configuration file first (--config FILE), then the flags, which win.
Options Parse(const QStringList& args) {
  Options o;
  // Looked up ahead of the normal pass, so the file is applied first wherever --config stands.
  // With "--listen A --config F", a listen key in F is set first and then replaced by A. The first
  // --config found is the one read.
  const qsizetype config = args.indexOf(QLatin1String("--config"));
  if (config >= 0) {
    if (config + 1 >= args.size()) throw rtl::Exception(QStringLiteral("Falta el valor de --config"));
    ApplyConfigFile(o, args[config + 1]);
  }
  ParseInto(o, args);
  return o;
}

// Lets the signal thread reach the host, which lives on main's stack. main sets it once the host
// is built and clears it after Wait returns, before the host is destroyed.
ServerHost* gHost = nullptr;

// On PostgreSQL the server logs in as its own role, before the owner's role could migrate anything.
void RequireServingRole(const QString& databaseUrl) {
  // Uses a short connection of its own, before ServerCore exists, so a wrong role stops the start
  // with an exception. Databases on another engine return at once.
  const DatabaseUrl url = DatabaseUrl::Parse(databaseUrl);
  if (url.engine != Engine::Postgres) return;
  QSqlDatabase db = OpenConnection(url, 10000);
  try {
    PostgresSecurity::RequireServerRole(db);
  } catch (...) {
    // Closes the connection on the failing path too, then passes the same exception on to main,
    // which prints it and exits with 1.
    CloseConnection(db);
    throw;
  }
  CloseConnection(db);
}

// On SQLite a running server keeps one connection open for its whole run, also without sessions:
// in WAL mode it holds a shared lock on the file, so `admin restore` cannot replace the file
// under it.
class SqliteHold final {
 public:
  explicit SqliteHold(const DatabaseUrl& url) {
    // On another engine db_ stays default-constructed and so invalid, which is what the destructor
    // tests before closing.
    if (url.engine != Engine::Sqlite) return;
    db_ = OpenConnection(url, 10000);
    // The count itself is not used. SQLite does not read the file when a connection is opened,
    // only when a statement needs it, so this query is what makes the connection take its lock.
    QSqlQuery(QStringLiteral("SELECT COUNT(*) FROM GN_MIGRA"), db_);
  }
  ~SqliteHold() {
    if (db_.isValid()) CloseConnection(db_);
  }

 private:
  QSqlDatabase db_;
};

// Waits for SIGINT or SIGTERM and shuts the server down.
void WatchSignals() {
  // Must run before any thread that should ignore these signals is started: a new thread inherits
  // the mask of its creator. In a thread that left them unblocked, SIGTERM would take its default
  // action and end the process with no orderly shutdown. sigwait also needs them blocked.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  // An ordinary thread receives the signal, so Shutdown may lock and allocate, which a signal
  // handler may not. It is detached because the server can also end without a signal, and then
  // nobody could join a thread still waiting in sigwait.
  std::thread([set] {
    int signal = 0;
    sigwait(&set, &signal);
    if (gHost) gHost->Shutdown();
  }).detach();
}

}  // namespace

// Chooses one of three jobs: admin commands, writing the demo, or serving until shutdown. Exit
// code 0 is success or requested help and 1 an rtl::Exception, reported on stderr; admin without
// an order gives 2, and other admin codes come from AdminMain.
int main(int argc, char** argv) {
  // glibc gives threads malloc arenas of their own, up to eight per core; the server's per-call
  // threads then keep raising the resident memory under load. A few shared arenas keep it level.
  mallopt(M_ARENA_MAX, 8);
  QCoreApplication app(argc, argv);
  QTextStream err(stderr);
  const QStringList args = app.arguments().mid(1);
  // Checked before Parse, because the admin orders have options of their own that ParseInto would
  // reject. value(0) gives an empty string when there are no arguments, where args[0] would be out
  // of range.
  if (args.value(0) == QLatin1String("admin")) {
    QTextStream out(stdout);
    if (args.size() == 1 || args.contains(QLatin1String("--help"))) {
      out << admin::kAdminUsage;
      return args.size() == 1 ? 2 : 0;
    }
    return admin::AdminMain(args.mid(1), out, err);
  }
  try {
    Options options = Parse(args);
    if (options.help) {
      QTextStream(stdout) << kUsage;
      return 0;
    }
    if (!options.demoDir.isEmpty()) {
      // Without --db an empty string is passed instead of the default URL in the settings, so
      // DemoData can tell that no database was named.
      DemoData::Write(options.demoDir, options.listen.listen, options.docsimUrl,
                      options.databaseGiven ? options.settings.databaseUrl : QString());
      return 0;
    }
    // The signal mask comes first, so the threads started by the objects below inherit it. Those
    // objects are destroyed in reverse order: the publisher goes before the host its callback asks
    // for sessions, the SQLite hold outlasts the host, and core, which the others use, goes last.
    // Keep the declarations in this order.
    WatchSignals();
    RequireServingRole(options.settings.databaseUrl);
    ServerCore core(options.settings);
    const SqliteHold hold(core.Url());
    ServerHost host(core, options.listen);
    // Both callbacks hold references and may run on the publisher's thread, so host and core must
    // outlive this object.
    const StatusPublisher status(
        admin::StatusFilePath(options.settings.databaseUrl, options.statusFile),
        [&host] { return static_cast<int>(host.Service().SessionCount()); },
        [&core](const QString& line) { core.Log(line); });
    gHost = &host;
    // Prints the address the host reports rather than the option's text, since port 0 leaves the
    // choice to the system. Qt::endl flushes, so a program reading this through a pipe gets the
    // line at once.
    QTextStream(stdout) << "escuchando en " << host.Address() << Qt::endl;
    // Blocks the main thread for the whole run; Shutdown, called from the signal thread, is what
    // lets it return.
    host.Wait();
    gHost = nullptr;
    core.Log(QStringLiteral("servidor detenido"));
    return 0;
  } catch (const rtl::Exception& e) {
    err << "brivel-appserver: " << e.Message() << Qt::endl;
    return 1;
  }
}
