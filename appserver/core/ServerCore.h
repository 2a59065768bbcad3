#pragma once
// State shared by every session of one server: settings, database location, catalog, providers,
// named server functions, the key for secrets at rest, and the log.

#include <QDateTime>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "appserver/core/Catalog.h"
#include "appserver/core/Database.h"
#include "appserver/core/EngineGuard.h"
#include "appserver/core/LoginGuard.h"
#include "appserver/core/Providers.h"
#include "appserver/core/Secrets.h"

namespace brivel::appserver {

class ConnectionPool;
class Session;

struct ServerSettings {
  QString databaseUrl = QStringLiteral("sqlite:brivel.db");
  // Date format (classic picture) in which the database compares date texts; sent at login.
  QString dateFormat = QStringLiteral("yyyy-mm-dd");
  // Key for secrets at rest; empty: "<sqlite file>.key" or $XDG_CONFIG_HOME/Brivel/appserver.key.
  QString keyFile;
  bool logStatements = false;
  // A missing or empty SQLite file, or one without the server's schema, becomes a new database
  // only when this is set (init-demo, admin init, --create); otherwise the start is refused, so a
  // mistyped path never starts on an empty database.
  bool createDatabase = false;
  // PRAGMA quick_check of the SQLite file at start (it reads the whole file; off for huge ones).
  bool quickCheck = true;
  // Test-only: false skips the refusals of the SQL-text checks, so that the engine alone decides
  // what a client statement may read and write (the rules must hold either way).
  bool sqlTextChecks = true;
  // Test-only: PostgreSQL reads through the QtSql driver's values instead of libpq's text, so
  // that tests can compare the two.
  bool driverReads = false;
  int busyTimeoutMs = 15000;
  // Limits (documented with the command-line flags of brivel-appserver).
  EngineLimits engine;                  // statement time, value size, SQL size, expression depth
  LoginLimits login;                    // password checks at a time, failed-login delays
  qint64 maxResultBytes = 512LL << 20;  // result of one GetRecords call
  int maxMessageBytes = 64 << 20;       // one gRPC message received
  int maxLoginMessageBytes = 64 << 10;  // one message of a session not logged in
  int minPasswordLength = 8;            // characters of a password the administrator sets
  qint64 maxBufferBytes = 256LL << 20;  // what the gRPC layer holds for all callers together
  int maxPendingSessions = 256;         // sessions not logged in, in total
  int maxPendingPerPeer = 64;           // sessions not logged in, per peer address (a terminal server
                                        // logs many users in at once)
  int pendingIdleMs = 60000;            // a session not logged in is closed after this idle time
  int maxConnections = 20;              // PostgreSQL connections the sessions share
  // A pooled PostgreSQL connection idle this long is closed (the last one stays open).
  int poolIdleMs = 15000;

  // A session's life: closed when its client sent nothing, not even a keepalive, for quietMs, or
  // when logged in and without a call for loggedInIdleMs; logins capped per user and in total.
  int quietMs = 60000;
  qint64 loggedInIdleMs = 8LL * 3600 * 1000;
  int maxSessionsPerUser = 64;
  int maxSessions = 512;
  // Receives every log line; empty: standard error.
  std::function<void(const QString&)> log;
};

// The two server identities this server hosts.
struct ServerIdentity {
  const char* classId;
  const char* progId;
};
inline constexpr ServerIdentity kServerIdentities[] = {
    {"{7FEE1370-313A-4963-B17C-7FC81F64B205}", "KGnLgpav.KGnLgPavDmr"},
    {"{907B211F-16A9-4557-B3AA-A2F27DB79C17}", "KGnLgpavBD.KGnLgpav"},
};

// A named server function of Generic: arguments in, results out; throws rtl::Exception to fail.
using GenericFunction = std::function<QVariantList(Session& session, const QVariantList& args)>;

class ServerCore final {
 public:
  // Opens and migrates the database, creating it only as settings.createDatabase allows.
  // Throws rtl::EDatabaseError (a refused or damaged database: before any key file is made).
  explicit ServerCore(ServerSettings settings);
  ~ServerCore();

  const ServerSettings& Settings() const { return settings_; }
  const DatabaseUrl& Url() const { return url_; }
  const Catalog& Tables() const { return Catalog::Current(); }
  const Providers& ProviderList() const { return Providers::Standard(); }
  const SecretBox& Secrets() const { return *secrets_; }
  LoginGuard& Logins() { return *logins_; }
  // The connections every session shares (PostgreSQL); null on SQLite.
  ConnectionPool* SharedConnections() { return connections_.get(); }
  static QString Version();
  // True when the database had no schema of the server before this start.
  bool IsNewDatabase() const { return newDatabase_; }

  // Throws rtl::EDatabaseError("Clase no registrada ...") for an identity this server does not host.
  static void ConfirmIdentity(const QString& classId, const QString& progId);

  void RegisterFunction(const QString& name, GenericFunction function);
  const GenericFunction* Function(const QString& name) const;  // case-insensitive

  void Log(const QString& line) const;
  void LogStatement(const QString& sql, const QStringList& params) const;

  // Administration, on a connection of its own (used by init-demo and by tests).
  void AddCompany(int code, const QString& name, const QString& initials, double nit, const QByteArray& logo,
                  bool isDefault);
  void AddUser(const QString& code, const QString& name, const QString& password, const QString& typeLetter,
               const QString& mailbox = QString(), const QString& mailPassword = QString());
  void GrantCompany(const QString& user, int company, const QString& typeLetter, const QString& permissions);

  // The server's clock, to the second.
  static QDateTime Now();

  // Before a write: throws rtl::EDatabaseError when the SQLite file is no longer the one the
  // server opened (removed or replaced under it), since what went into it would be lost.
  void RequireDatabaseFile() const;

 private:
  void WithConnection(const std::function<void(QSqlDatabase&)>& work) const;
  // Refuses a missing, empty or damaged SQLite file, and one without the server's schema,
  // unless creating (then never for a damaged one).
  void RequireUsableSqliteFile();
  // Mail passwords sealed under the bare server key (earlier versions) get their owner's key.
  void ResealMailPasswords(QSqlDatabase& db) const;

  ServerSettings settings_;
  DatabaseUrl url_;
  std::unique_ptr<SecretBox> secrets_;
  std::unique_ptr<LoginGuard> logins_;
  std::map<QString, GenericFunction> functions_;
  mutable std::mutex logMutex_;
  std::pair<quint64, quint64> fileId_{0, 0};  // device and inode of the SQLite file
  bool newDatabase_ = false;
  std::unique_ptr<ConnectionPool> connections_;
};

}  // namespace brivel::appserver
