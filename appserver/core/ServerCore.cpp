/*
 * Brings up the state that sessions share and then serves it. The constructor parses the database
 * location, checks the SQLite file, loads the key, migrates the schema, and builds the login
 * guard, the PostgreSQL pool and the built-in functions. That order matters: a refused database
 * must throw before a key file is created, and the key must be loaded before mail passwords can be
 * sealed again. Start-up work and the administrative inserts go through WithConnection, which
 * closes its connection even when the work throws.
 */
#include "appserver/core/ServerCore.h"

#include <sys/stat.h>

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTextStream>
#include <cstdio>

#include "appserver/core/Catalog.h"
#include "appserver/core/ConnectionPool.h"
#include "appserver/core/PostgresSecurity.h"
#include "appserver/core/Schema.h"
#include "appserver/core/Session.h"
#include "appserver/core/SqlValues.h"
#include "appserver/core/SqliteFile.h"
#include "rtl/Exceptions.h"

namespace brivel::appserver {

namespace {

// On SQLite the key sits beside the database: path "brivel.db" gives "brivel.db.key". A database
// moved without it gets a new random key, under which the values sealed earlier do not open.
QString DefaultKeyFile(const DatabaseUrl& url) {
  if (url.engine == Engine::Sqlite) return url.path + QStringLiteral(".key");
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         QStringLiteral("/Brivel/appserver.key");
}

void Run(QSqlDatabase& db, const QString& sql, const QVariantList& values) {
  QSqlQuery q(db);
  q.prepare(sql);
  for (const QVariant& v : values) q.addBindValue(v);
  if (!q.exec()) throw rtl::EDatabaseError(q.lastError().text());
}

}  // namespace

ServerCore::ServerCore(ServerSettings settings) : settings_(std::move(settings)) {
  url_ = DatabaseUrl::Parse(settings_.databaseUrl);
  // Must stay ahead of SecretBox::FromKeyFile, which creates a missing key file.
  if (url_.engine == Engine::Sqlite) RequireUsableSqliteFile();
  logins_ = std::make_unique<LoginGuard>(settings_.login);
  WithConnection([this](QSqlDatabase& db) {
    // Read before Migrate raises the version, or a fresh database would look like an old one. On
    // SQLite RequireUsableSqliteFile has already set the flag.
    if (url_.engine == Engine::Postgres) newDatabase_ = Schema::CurrentVersion(db) == 0;
    secrets_ = std::make_unique<SecretBox>(
        SecretBox::FromKeyFile(settings_.keyFile.isEmpty() ? DefaultKeyFile(url_) : settings_.keyFile));
    if (url_.engine == Engine::Postgres && !PostgresSecurity::OwnsSchema(db)) {
      // The server's login role: the tables' owner migrates them.
      const int version = Schema::CurrentVersion(db);
      // Any difference stops the start, not just an older schema: with latest version 7, both 6
      // and 8 are refused.
      if (version != Schema::LatestVersion()) {
        throw rtl::EDatabaseError(
            QStringLiteral(
                "La base de datos %1 tiene el esquema %2 y este servidor necesita el %3: el dueño de "
                "las tablas debe migrarla con brivel-appserver admin --db URL-DEL-DUEÑO migrate")
                .arg(url_.Display())
                .arg(version)
                .arg(Schema::LatestVersion()));
      }
      // Leaves only the lambda; the constructor still builds the pool and the functions.
      // Migration, PostgresSecurity::Apply and resealing are left to a start by the tables' owner.
      return;
    }
    Schema::Migrate(db, url_.engine);
    if (newDatabase_) Log(QStringLiteral("esquema del servidor creado en %1").arg(url_.Display()));
    // Applied at every start by the owner, and after Migrate, so that tables a migration has just
    // added are already there.
    if (url_.engine == Engine::Postgres) PostgresSecurity::Apply(db, Tables());
    ResealMailPasswords(db);
  });
  // On SQLite the pointer stays null, which is how Session knows to make a pool of its own.
  if (url_.engine == Engine::Postgres) {
    connections_ = std::make_unique<ConnectionPool>(
        PoolSettings{url_, &Tables(), settings_.engine, settings_.busyTimeoutMs, settings_.maxConnections,
                     [this](const QString& line) { Log(line); }, settings_.poolIdleMs},
        false);
  }
  struct stat file {};
  if (url_.engine == Engine::Sqlite && ::stat(QFile::encodeName(url_.path).constData(), &file) == 0)
    fileId_ = {file.st_dev, file.st_ino};
  RegisterFunction(QStringLiteral("FechaServidor"),
                   [](Session&, const QVariantList&) { return QVariantList{QVariant(Now())}; });
  RegisterFunction(QStringLiteral("VersionServidor"),
                   [](Session&, const QVariantList&) { return QVariantList{QVariant(Version())}; });
  // "TABLE.COLUMN" of every protected column, so clients can keep them out of their own logs.
  RegisterFunction(QStringLiteral("ColumnasProtegidas"), [](Session&, const QVariantList&) {
    QVariantList out;
    for (const TableDef& table : Catalog::Current().Tables())
      for (const ColumnDef& column : table.columns)
        if (table.ProtectionOf(column.name) != Protection::None) out << table.name + u'.' + column.name;
    return out;
  });
}

// Defined here because the header only declares ConnectionPool, and unique_ptr needs the complete
// type to delete it.
ServerCore::~ServerCore() = default;

// Tells the values apart by trying keys: one that opens under its owner's key is current, one that
// opens only under the server key is sealed again, and one that opens under neither is left as it
// is. Repeating this at each start therefore changes nothing more.
void ServerCore::ResealMailPasswords(QSqlDatabase& db) const {
  QSqlQuery q(db);
  if (!q.exec(QStringLiteral("SELECT COD_USUA, PAS_MBOX FROM GN_USUAR WHERE PAS_MBOX IS NOT NULL"))) return;
  std::vector<std::pair<QString, QString>> resealed;
  while (q.next()) {
    const QString owner = q.value(0).toString();
    const QString sealed = q.value(1).toString();
    try {
      secrets_->Open(sealed, owner);
      continue;
    } catch (const rtl::Exception&) {
    }
    try {
      resealed.emplace_back(owner, secrets_->Seal(secrets_->OpenUnbound(sealed), owner));
    } catch (const rtl::Exception&) {
    }
  }
  // Written only after the SELECT has been read through, so the table does not change under an
  // open cursor. Values not reached before a failure still open under the server key, and the next
  // start picks them up.
  for (const auto& [owner, sealed] : resealed)
    Run(db, QStringLiteral("UPDATE GN_USUAR SET PAS_MBOX = ? WHERE COD_USUA = ?"), {sealed, owner});
  if (!resealed.empty())
    Log(QStringLiteral("%1 claves de correo selladas de nuevo para su dueño").arg(resealed.size()));
}

void ServerCore::RequireUsableSqliteFile() {
  PrepareSqliteFile(url_.path, settings_.createDatabase);
  // Zero means no server schema, as version 0 does on PostgreSQL.
  newDatabase_ = InspectSqliteFile(url_.path, settings_.quickCheck) == 0;
  // A SQLite file without tables, or another program's, becomes the server's only when asked.
  if (newDatabase_ && !settings_.createDatabase) {
    throw rtl::EDatabaseError(
        QStringLiteral("La base de datos %1 no tiene el esquema del servidor de aplicaciones; %2")
            .arg(url_.path, SqliteCreateHint()));
  }
}

void ServerCore::RequireDatabaseFile() const {
  // An inode of 0 means the constructor's stat recorded no identity to compare with.
  if (url_.engine != Engine::Sqlite || fileId_.second == 0) return;
  struct stat file {};
  // A removed file stays writable through a handle already open, so SQLite need not report an
  // error. Comparing device and inode catches replacement too: inode 100 at start and 250 now is
  // another file under the same path.
  if (::stat(QFile::encodeName(url_.path).constData(), &file) != 0 ||
      std::pair<quint64, quint64>{file.st_dev, file.st_ino} != fileId_) {
    Log(QStringLiteral("la base de datos %1 ya no está en su lugar: se rechazan las escrituras")
            .arg(url_.path));
    throw rtl::EDatabaseError(
        QStringLiteral(
            "La base de datos %1 ya no está en su lugar (se borró o se reemplazó); no se guardó nada")
            .arg(url_.path));
  }
}

QString ServerCore::Version() {
  return QStringLiteral("1.0.0");
}

// 10:15:30.987 becomes 10:15:30. Date and time come from one reading, so midnight cannot fall
// between them.
QDateTime ServerCore::Now() {
  const QDateTime now = QDateTime::currentDateTime();
  return QDateTime(now.date(), QTime(now.time().hour(), now.time().minute(), now.time().second()));
}

// An empty identifier matches any entry, so either one alone is enough. When both are given they
// must belong to the same entry: the first class with the second program id is refused, and so are
// two empty texts.
void ServerCore::ConfirmIdentity(const QString& classId, const QString& progId) {
  for (const ServerIdentity& id : kServerIdentities) {
    const bool classOk =
        classId.isEmpty() || classId.compare(QLatin1String(id.classId), Qt::CaseInsensitive) == 0;
    const bool progOk =
        progId.isEmpty() || progId.compare(QLatin1String(id.progId), Qt::CaseInsensitive) == 0;
    if (classOk && progOk && !(classId.isEmpty() && progId.isEmpty())) return;
  }
  throw rtl::EDatabaseError(QStringLiteral("Clase no registrada: %1 %2")
                                .arg(classId.isEmpty() ? QStringLiteral("(vacía)") : classId, progId));
}

void ServerCore::RegisterFunction(const QString& name, GenericFunction function) {
  // Registering a name again replaces its function. Map entries do not move, so a pointer from
  // Function stays valid when other names are added.
  functions_[name.toUpper()] = std::move(function);
}

const GenericFunction* ServerCore::Function(const QString& name) const {
  const auto it = functions_.find(name.trimmed().toUpper());
  return it == functions_.end() ? nullptr : &it->second;
}

void ServerCore::Log(const QString& line) const {
  QString stamped = QDateTime::currentDateTime().toString(Qt::ISODate) + QStringLiteral(" ") + line;
  // One entry, one line: texts from clients (names, statements) cannot forge entries of their own.
  for (QChar& c : stamped) {
    if (c.category() == QChar::Other_Control) c = QLatin1Char(' ');
  }
  // Held while settings_.log runs, so that callback must not call Log again: the mutex is not
  // recursive and the thread would block itself.
  std::lock_guard lock(logMutex_);
  if (settings_.log) {
    settings_.log(stamped);
  } else {
    std::fprintf(stderr, "%s\n", stamped.toLocal8Bit().constData());
  }
}

void ServerCore::LogStatement(const QString& sql, const QStringList& params) const {
  if (!settings_.logStatements) return;
  // Both texts go into a single arg call. With chained calls, a "%2" inside the statement, as in
  // LIKE '%2', would be taken for a placeholder.
  Log(QStringLiteral("sentencia: %1%2")
          .arg(sql, params.isEmpty() ? QString() : QStringLiteral(" parámetros: ") + params.join(", ")));
}

// The connection is closed as soon as work returns or throws, so work must not keep the reference.
void ServerCore::WithConnection(const std::function<void(QSqlDatabase&)>& work) const {
  QSqlDatabase db = OpenConnection(url_, settings_.busyTimeoutMs);
  try {
    work(db);
  } catch (...) {
    CloseConnection(db);
    throw;
  }
  CloseConnection(db);
}

void ServerCore::AddCompany(int code, const QString& name, const QString& initials, double nit,
                            const QByteArray& logo, bool isDefault) {
  WithConnection([&](QSqlDatabase& db) {
    // Values bind by position: the time comes first because ACT_USUA is a literal, and initials go
    // before the name, unlike the parameters. A null logo is bound as a typed NULL, not as an
    // empty array.
    Run(db,
        QStringLiteral(
            "INSERT INTO GN_EMPRE (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, INI_EMPR, NOM_EMPR, BMP_REPO, "
            "NIT_EMPR, PAI_EMPR, EMP_DEFA) VALUES ('BRIVEL', ?, 'A', ?, ?, ?, ?, ?, 169, ?)"),
        {DateTimeText(Now()), code, initials, name,
         logo.isNull() ? QVariant(QMetaType(QMetaType::QByteArray)) : logo, nit, isDefault ? "S" : "N"});
  });
}

void ServerCore::AddUser(const QString& code, const QString& name, const QString& password,
                         const QString& typeLetter, const QString& mailbox, const QString& mailPassword) {
  // Argon2id is slow by design, so the hash is computed before a connection is opened.
  const QString hash = HashPassword(password);
  // Sealed for this user code, so the value would not open if the row's code changed later. An
  // empty mail password is stored as NULL, which ResealMailPasswords passes over.
  const QVariant sealed = mailPassword.isEmpty() ? QVariant() : QVariant(secrets_->Seal(mailPassword, code));
  WithConnection([&](QSqlDatabase& db) {
    Run(db,
        QStringLiteral(
            "INSERT INTO GN_USUAR (ACT_USUA, ACT_HORA, ACT_ESTA, COD_USUA, NOM_USUA, PAS_USUA, TIP_USUA, "
            "USU_MBOX, PAS_MBOX, IND_ACTI) VALUES ('BRIVEL', ?, 'A', ?, ?, ?, ?, ?, ?, 'S')"),
        {DateTimeText(Now()), code, name, hash, typeLetter,
         mailbox.isEmpty() ? QVariant() : QVariant(mailbox), sealed});
  });
}

void ServerCore::GrantCompany(const QString& user, int company, const QString& typeLetter,
                              const QString& permissions) {
  // A plain insert with no check of the user, company or letters here; whatever the database
  // refuses comes back as EDatabaseError from Run.
  WithConnection([&](QSqlDatabase& db) {
    Run(db,
        QStringLiteral(
            "INSERT INTO GN_UEMPR (ACT_USUA, ACT_HORA, ACT_ESTA, COD_USUA, COD_EMPR, TIP_USUA, PER_USUA) "
            "VALUES ('BRIVEL', ?, 'A', ?, ?, ?, ?)"),
        {DateTimeText(Now()), user, company, typeLetter, permissions});
  });
}

}  // namespace brivel::appserver
