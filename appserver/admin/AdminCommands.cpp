/*
 * Runs one administration command from its argument list. Parse splits the arguments into command
 * words, options and flags, and AdminMain looks the words up through Match in two tables: first
 * the commands that take the database URL or file directly, then those that need an open
 * ServerCore and an AdminStore. Handlers of the second table receive both objects, the parsed line
 * and the output stream in a Context. Handlers report failure by throwing, and AdminMain turns a
 * UsageError into exit code 2 with the usage text and other rtl exceptions into 1.
 */
#include "appserver/admin/AdminCommands.h"

#include <QFile>
#include <functional>
#include <map>
#include <optional>
#include <set>

#include "appserver/admin/AdminStatus.h"
#include "appserver/admin/AdminStore.h"
#include "appserver/admin/LogImport.h"
#include "appserver/admin/PasswordInput.h"
#include "appserver/admin/ServerStatusFile.h"
#include "appserver/admin/SqliteBackup.h"
#include "rtl/Exceptions.h"

namespace brivel::appserver::admin {

// Printed after the message of a UsageError. It is kept by hand beside the two command tables and
// the option sets, so a command or option added there has to be added here as well.
const char* const kAdminUsage =
    "uso: brivel-appserver admin --db URL [--key-file ARCHIVO] ORDEN ...\n"
    "  init   (crea y migra una base nueva: el archivo SQLite que falta o está vacío, modo 0600)\n"
    "  migrate                      (solo crea o actualiza el esquema; en PostgreSQL, como dueño)\n"
    "  company add CÓDIGO NOMBRE [--nit N] [--logo ARCHIVO.bmp]\n"
    "  company list\n"
    "  user add CÓDIGO NOMBRE --type C|D|A\n"
    "  user list\n"
    "  user disable CÓDIGO                (sus sesiones abiertas terminan en su próxima llamada)\n"
    "  user enable CÓDIGO\n"
    "  user passwd CÓDIGO [--password-stdin] [--min-password-length N]   (8 caracteres como mínimo)\n"
    "  grant CÓDIGO EMPRESA --letters [TIPO]LETRAS   (nueve letras S/N, p. ej. CSSSSSNNNN)\n"
    "  revoke CÓDIGO EMPRESA\n"
    "  mailbox CÓDIGO --address DIRECCIÓN [--password-stdin]\n"
    "  key rotate --new-key-file ARCHIVO\n"
    "  service set EMPRESA --url URL\n"
    "  import-log ARCHIVO.csv [--company N]\n"
    "  status [--status-file ARCHIVO]   (versiones, sesiones del servidor en marcha, tamaño, última copia)\n"
    "  backup DESTINO                   (solo SQLite; con el servidor en marcha; PostgreSQL: pg_dump)\n"
    "  restore COPIA                    (solo SQLite; rechazada mientras un servidor tiene abierta la base)\n"
    "Las claves se escriben en la terminal sin eco, o llegan en la primera línea de la entrada\n"
    "estándar con --password-stdin; nunca en la línea de órdenes.\n";

namespace {

// A separate type lets AdminMain tell a malformed command line from an operation that was refused:
// only the former prints the usage text.
class UsageError : public rtl::Exception {
 public:
  using rtl::Exception::Exception;
};

// The arguments after Parse. `words` holds the command words followed by the positional arguments
// in their original order; `options` and `flags` are keyed by the full name, dashes included.
struct CommandLine {
  QString db;
  QString keyFile;
  QStringList words;
  std::map<QString, QString> options;
  std::set<QString> flags;

  // An absent option yields a null string, so callers testing isEmpty() treat `--nit ""` the same
  // as no --nit.
  QString Option(const char* name) const {
    const auto it = options.find(QLatin1String(name));
    return it == options.end() ? QString() : it->second;
  }
  // Refuses an empty value as well as an absent option, so the handlers can use the result without
  // testing it.
  QString Required(const char* name) const {
    const QString v = Option(name);
    if (v.isEmpty()) throw UsageError(QStringLiteral("Falta %1").arg(QLatin1String(name)));
    return v;
  }
  bool Flag(const char* name) const { return flags.count(QLatin1String(name)) != 0; }
};

// Options that consume the next argument. The set is shared by all the commands, so Parse accepts
// an option wherever it appears and each handler reads just the ones it uses.
const std::set<QString> kValueOptions = {"--db",   "--key-file", "--nit",          "--logo",    "--type",
                                         "--letters", "--address", "--new-key-file", "--url", "--company",
                                         "--min-password-length", "--status-file"};
const std::set<QString> kFlags = {"--password-stdin"};

// Options may stand before, between or after the words: `--db U user add ANA --type C Ana` gives
// the words user, add, ANA, Ana and the options --db=U and --type=C.
CommandLine Parse(const QStringList& args) {
  CommandLine c;
  for (int i = 0; i < args.size(); ++i) {
    const QString& a = args[i];
    if (kFlags.count(a)) {
      c.flags.insert(a);
    } else if (kValueOptions.count(a)) {
      if (i + 1 >= args.size()) throw UsageError(QStringLiteral("Falta el valor de %1").arg(a));
      // The next argument is taken as it is, even when it begins with dashes, and the extra
      // increment keeps it out of `words`. A repeated option keeps its last value.
      c.options[a] = args[++i];
    } else if (a.startsWith(QLatin1String("--"))) {
      throw UsageError(QStringLiteral("Opción desconocida: %1").arg(a));
    } else {
      c.words << a;
    }
  }
  c.db = c.Option("--db");
  c.keyFile = c.Option("--key-file");
  // Checked after the loop because --db may come last. Every command needs it, so it is demanded
  // before the command is even looked up.
  if (c.db.isEmpty()) throw UsageError(QStringLiteral("Falta --db"));
  return c;
}

// The text as a whole must be a decimal int: `12x`, an empty string and a value too large for int
// all throw. `what` is the Spanish subject of the message.
int Number(const QString& text, const QString& what) {
  bool ok = false;
  const int n = text.toInt(&ok);
  if (!ok) throw UsageError(QStringLiteral("%1 no es un número: '%2'").arg(what, text));
  return n;
}

// An empty path means that no logo was given and returns an empty array, which AddCompany stores
// as NULL.
QByteArray ReadLogo(const QString& path) {
  if (path.isEmpty()) return {};
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    throw rtl::EInOutError(QStringLiteral("No se pudo leer el logo %1: %2").arg(path, file.errorString()));
  // The size is tested before reading so that a huge file is never loaded. A file of exactly
  // 4194304 bytes still passes.
  if (file.size() > 4 * 1024 * 1024) throw rtl::Exception(QStringLiteral("El logo %1 excede 4 MiB").arg(path));
  const QByteArray bytes = file.readAll();
  // Only the two leading signature bytes are compared; an empty file fails here too.
  if (!bytes.startsWith("BM")) throw rtl::Exception(QStringLiteral("El logo %1 no es un mapa de bits (.bmp)").arg(path));
  return bytes;
}

// What a handler works with. The members are references to locals of AdminMain, so a Context must
// not outlive that call.
struct Context {
  const CommandLine& line;
  ServerCore& core;
  AdminStore& store;
  QTextStream& out;
  // The index counts the command words too: in `company add 5 ACME`, Word(2) is "5" and Word(3) is
  // "ACME", while in `grant ANA 5` the user is Word(1). Match has already checked the count, so
  // the throw is reached only if a handler asks for more than its table entry declares.
  QString Word(int i) const {
    if (i >= line.words.size()) throw UsageError(QStringLiteral("Faltan argumentos"));
    return line.words[i];
  }
};

using Handler = std::function<void(Context&)>;

// One table entry: the words that select it, the exact number of positional arguments that must
// follow, and the handler.
struct Command {
  QStringList words;
  int arguments;  // positional arguments after the command words
  Handler run;
};

const std::vector<Command>& Commands() {
  // Built once on the first call and kept for the life of the process, which is what lets Match
  // and Find hand out pointers and references into it.
  static const std::vector<Command> commands = {
      {{"init"}, 0,
       [](Context& c) {
         // The core has already opened the database by now, so the file's existence proves
         // nothing; the core has to say whether it started from a new one.
         if (!c.core.IsNewDatabase())
           throw rtl::Exception(
               QStringLiteral("La base de datos %1 ya estaba creada; 'init' solo crea bases nuevas")
                   .arg(c.core.Url().Display()));
         c.out << QStringLiteral("Base de datos %1 creada").arg(c.core.Url().Display()) << Qt::endl;
       }},
      // Opening the store already migrated the schema and laid out the PostgreSQL rights.
      {{"migrate"}, 0, [](Context& c) { c.out << QStringLiteral("Esquema al día") << Qt::endl; }},
      {{"company", "add"}, 2,
       [](Context& c) {
         const int code = Number(c.Word(2), QStringLiteral("El código de empresa"));
         const QString nit = c.line.Option("--nit");
         bool ok = true;
         const double nitValue = nit.isEmpty() ? 0 : nit.toDouble(&ok);
         if (!ok) throw UsageError(QStringLiteral("El NIT no es un número: '%1'").arg(nit));
         c.store.AddCompany(code, c.Word(3), nitValue, ReadLogo(c.line.Option("--logo")));
         c.out << QStringLiteral("Empresa %1 agregada: %2").arg(code).arg(c.Word(3)) << Qt::endl;
       }},
      {{"company", "list"}, 0,
       [](Context& c) {
         c.out << "EMPRESA\tSIGLA\tNIT\tLOGO\tNOMBRE" << Qt::endl;
         for (const CompanyRow& r : c.store.Companies()) {
           // The fixed format without decimals prints a NIT in full: 900123456 would come out as
           // 9.00123e+08 with the default format.
           c.out << r.code << '\t' << r.initials << '\t' << QString::number(r.nit, 'f', 0) << '\t'
                 << (r.hasLogo ? "S" : "N") << '\t' << r.name << Qt::endl;
         }
       }},
      {{"user", "add"}, 2,
       [](Context& c) {
         c.store.AddUser(c.Word(2), c.Word(3), c.line.Required("--type"));
         c.out << QStringLiteral("Usuario %1 agregado; asígnele una clave con 'user passwd' y empresas con 'grant'")
                      .arg(c.Word(2).toUpper())
               << Qt::endl;
       }},
      {{"user", "list"}, 0,
       [](Context& c) {
         c.out << "USUARIO\tTIPO\tACTIVO\tCLAVE\tBUZON\tEMPRESAS\tNOMBRE" << Qt::endl;
         for (const UserRow& r : c.store.Users()) {
           c.out << r.code << '\t' << r.type << '\t' << (r.active ? "S" : "N") << '\t'
                 << (r.hasPassword ? "S" : "N") << '\t' << r.mailbox << '\t' << r.grants.join(',') << '\t'
                 << r.name << Qt::endl;
         }
       }},
      {{"user", "disable"}, 1,
       [](Context& c) {
         c.store.SetUserActive(c.Word(2), false);
         c.out << QStringLiteral("Usuario %1 inactivo").arg(c.Word(2).toUpper()) << Qt::endl;
       }},
      {{"user", "enable"}, 1,
       [](Context& c) {
         c.store.SetUserActive(c.Word(2), true);
         c.out << QStringLiteral("Usuario %1 activo").arg(c.Word(2).toUpper()) << Qt::endl;
       }},
      {{"user", "passwd"}, 1,
       [](Context& c) {
         // The password is read before the store looks the user up, so an unknown code is reported
         // only after the password was entered. SetPassword applies the length limits.
         const QString password = ReadPassword(QStringLiteral("Clave nueva de %1").arg(c.Word(2).toUpper()),
                                               c.line.Flag("--password-stdin"));
         c.store.SetPassword(c.Word(2), password);
         c.out << QStringLiteral("Clave de %1 cambiada").arg(c.Word(2).toUpper()) << Qt::endl;
       }},
      {{"grant"}, 2,
       [](Context& c) {
         const int company = Number(c.Word(2), QStringLiteral("La empresa"));
         c.store.Grant(c.Word(1), company, c.line.Required("--letters"));
         c.out << QStringLiteral("Usuario %1 con acceso a la empresa %2").arg(c.Word(1).toUpper()).arg(company)
               << Qt::endl;
       }},
      {{"revoke"}, 2,
       [](Context& c) {
         const int company = Number(c.Word(2), QStringLiteral("La empresa"));
         c.store.Revoke(c.Word(1), company);
         c.out << QStringLiteral("Usuario %1 sin acceso a la empresa %2").arg(c.Word(1).toUpper()).arg(company)
               << Qt::endl;
       }},
      {{"mailbox"}, 1,
       [](Context& c) {
         // Read ahead of the password so that a missing --address fails without prompting.
         const QString address = c.line.Required("--address");
         const QString password = ReadPassword(QStringLiteral("Clave del buzón %1").arg(address),
                                               c.line.Flag("--password-stdin"));
         c.store.SetMailbox(c.Word(1), address, password);
         c.out << QStringLiteral("Buzón de %1: %2").arg(c.Word(1).toUpper(), address) << Qt::endl;
       }},
      {{"key", "rotate"}, 0,
       [](Context& c) {
         const QString file = c.line.Required("--new-key-file");
         const int count = c.store.RotateKey(file);
         c.out << QStringLiteral("%1 secretos sellados con la llave nueva %2; inicie el servidor con --key-file %2")
                      .arg(count)
                      .arg(file)
               << Qt::endl;
       }},
      {{"service", "set"}, 1,
       [](Context& c) {
         const int company = Number(c.Word(2), QStringLiteral("La empresa"));
         c.store.SetServiceUrl(company, c.line.Required("--url"));
         c.out << QStringLiteral("Servicio de integración de la empresa %1: %2").arg(company).arg(c.line.Option("--url"))
               << Qt::endl;
       }},
      {{"import-log"}, 1,
       [](Context& c) {
         // Left unset when --company is absent, so that the import can tell "no company given"
         // from a number.
         std::optional<int> company;
         if (!c.line.Option("--company").isEmpty())
           company = Number(c.line.Option("--company"), QStringLiteral("La empresa"));
         LogImport import(c.store);
         const int rows = import.Run(c.Word(1), company);
         c.out << QStringLiteral("%1 registros importados de %2").arg(rows).arg(c.Word(1)) << Qt::endl;
       }},
  };
  return commands;
}

// Commands that work on the database without opening it as a server does (no migration, no
// connection left open while a restore replaces the file).
struct FileCommand {
  QStringList words;
  int arguments;
  // Takes the parsed line instead of a Context, because no core or store exists when it runs.
  std::function<void(const CommandLine&, QTextStream&)> run;
};

// Gives the file path of an SQLite URL and refuses other engines, so backup and restore stop
// before touching anything. `command` only names the order in the message.
QString SqlitePathOf(const CommandLine& line, const QString& command) {
  const DatabaseUrl url = DatabaseUrl::Parse(line.db);
  if (url.engine != Engine::Sqlite)
    throw rtl::Exception(
        QStringLiteral("'%1' es para bases SQLite; en PostgreSQL use pg_dump y pg_restore (README)")
            .arg(command));
  return url.path;
}

const std::vector<FileCommand>& FileCommands() {
  static const std::vector<FileCommand> commands = {
      {{"status"},
       0,
       [](const CommandLine& line, QTextStream& out) {
         // Passes the URL whole and not through SqlitePathOf, since status works for both engines.
         PrintStatus(line.db, StatusFilePath(line.db, line.Option("--status-file")), out);
       }},
      {{"backup"},
       1,
       [](const CommandLine& line, QTextStream& out) {
         const BackupRecord copy = BackupSqlite(SqlitePathOf(line, QStringLiteral("backup")), line.words[1]);
         out << QStringLiteral("Copia de %1 escrita en %2 (%3 bytes, integrity_check ok)")
                    .arg(line.db, copy.destination)
                    .arg(copy.bytes)
             << Qt::endl;
       }},
      {{"restore"},
       1,
       [](const CommandLine& line, QTextStream& out) {
         // The copy comes first and the database it replaces second, the reverse of the backup
         // call above. words[1] exists because Match has enforced one argument.
         RestoreSqlite(line.words[1], SqlitePathOf(line, QStringLiteral("restore")));
         out << QStringLiteral("Base de datos %1 restaurada de %2").arg(line.db, line.words[1]) << Qt::endl;
       }},
  };
  return commands;
}

// The command of `commands` that `words` name; null when none does (throws when one does with
// the wrong number of arguments).
template <typename CommandType>
const CommandType* Match(const std::vector<CommandType>& commands, const QStringList& words) {
  for (const CommandType& c : commands) {
    // Fewer words than the entry needs is not a match: `user` alone skips `user add` and ends up
    // as an unknown order. The test also keeps words[i] below in range.
    if (words.size() < c.words.size()) continue;
    bool same = true;
    for (int i = 0; i < c.words.size(); ++i) same = same && words[i] == c.words[i];
    if (!same) continue;
    // Tested only once the command words agree: `company add 5` has three words where 2 + 2 are
    // needed, so it is reported as a wrong count. Throwing at the first match is right only while
    // no entry's words are the beginning of another's.
    if (words.size() != c.words.size() + c.arguments)
      throw UsageError(QStringLiteral("'%1' espera %2 argumentos").arg(c.words.join(' ')).arg(c.arguments));
    return &c;
  }
  return nullptr;
}

// Unlike Match, which leaves "no such command" to its caller, this is the last lookup and throws.
const Command& Find(const QStringList& words) {
  if (const Command* command = Match(Commands(), words)) return *command;
  throw UsageError(words.isEmpty() ? QStringLiteral("Falta la orden")
                                   : QStringLiteral("Orden desconocida: %1").arg(words.join(' ')));
}

}  // namespace

int AdminMain(const QStringList& args, QTextStream& out, QTextStream& err) {
  try {
    const CommandLine line = Parse(args);
    // Tried first, so that these commands return before a ServerCore is constructed. The two
    // tables must not share command words, or the entry in the second would never run.
    if (const FileCommand* direct = Match(FileCommands(), line.words)) {
      direct->run(line, out);
      return 0;
    }
    const Command& command = Find(line.words);
    ServerSettings settings;
    settings.databaseUrl = line.db;
    settings.keyFile = line.keyFile;
    settings.log = [](const QString&) {};
    // Only init asks for a database to be created, so a mistyped path in another command does not
    // make a new one.
    settings.createDatabase = command.words == QStringList{QStringLiteral("init")};
    // Without the option the default of ServerSettings stands.
    if (!line.Option("--min-password-length").isEmpty()) {
      settings.minPasswordLength = Number(line.Option("--min-password-length"), QStringLiteral("La longitud mínima"));
      // The upper bound equals the longest password SetPassword takes; a larger minimum would
      // refuse every password.
      if (settings.minPasswordLength < 1 || settings.minPasswordLength > 256)
        throw UsageError(QStringLiteral("La longitud mínima de la clave va de 1 a 256"));
    }
    // The store and the context refer to the core, so it is declared first and destroyed last.
    ServerCore core(settings);
    AdminStore store(core);
    Context context{line, core, store, out};
    command.run(context);
    return 0;
  } catch (const UsageError& e) {
    // This handler must precede the one for rtl::Exception, the base class, which would otherwise
    // catch usage errors and return 1.
    err << "brivel-appserver admin: " << e.Message() << Qt::endl << kAdminUsage;
    return 2;
  } catch (const rtl::Exception& e) {
    err << "brivel-appserver admin: " << e.Message() << Qt::endl;
    return 1;
  }
}

}  // namespace brivel::appserver::admin
