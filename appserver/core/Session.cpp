/*
 * Carries out one client's calls. A public call checks the login where one is needed and hands its
 * work to RunCall, which borrows a connection, brings the user's rights up to date and only then
 * runs the task. During the task lease_ points at that connection, and Db and Guard work only
 * then. The granted rights are kept in companies_ and typeTexts_; LoginScope turns the companies
 * into read limits, ChangeScope puts them in force under a new token, and Context copies the state
 * for the readers and writers.
 */
#include "appserver/core/Session.h"

#include <QSqlQuery>

#include "appserver/core/ConnectionPool.h"
#include "appserver/core/DeltaApplier.h"
#include "appserver/core/EngineGuard.h"
#include "appserver/core/Methods.h"
#include "appserver/core/RecordReader.h"
#include "appserver/core/SessionRights.h"
#include "appserver/core/SqlText.h"
#include "rtl/Exceptions.h"
#include "wire/PacketDecoder.h"

namespace brivel::appserver {

Session::Session(ServerCore& core, QString id, bool trusted)
    : core_(core), id_(std::move(id)), trusted_(trusted) {
  Touch();
  connections_ = core_.SharedConnections();
  if (!connections_) {
    // A SQLite session's temporary views live on its connection: it keeps one of its own.
    const ServerSettings& settings = core_.Settings();
    // The 1 is the connection limit: a second connection would lack the session's temporary views.
    ownConnection_ = std::make_unique<ConnectionPool>(
        PoolSettings{core_.Url(), &core_.Tables(), settings.engine, settings.busyTimeoutMs, 1, {}}, true);
    connections_ = ownConnection_.get();
  }
  // No SetLogin happens here, so user_ and companies_ stay empty; LoginScope opens every company
  // through trusted_ instead.
  if (trusted_) loggedIn_ = true;
}

Session::~Session() = default;

void Session::RunCall(const CallControl& control, const std::function<void()>& task,
                      const std::atomic<bool>* answered) {
  PoolCall call;
  call.owner = this;
  // A function rather than a value, so each use gets the token and rights of that moment, not
  // those at the start of the call.
  call.scope = [this] { return CallScope{scopeToken_, LoginScope()}; };
  call.clientDeadlineMs = control.deadlineMs;
  call.cancelled = control.cancelled;
  if (answered) call.answered = [answered] { return answered->load(); };
  connections_->Run(call, [&](Lease& lease) {
    lease_ = &lease;
    try {
      // Runs on the same connection, ahead of the task, so a withdrawn right counts before the
      // task's first statement. When the session ends it throws, and the task is skipped.
      FollowRights();
      task();
    } catch (const rtl::EDatabaseError& e) {
      // lease_ is cleared on every way out, because the lease belongs to this call alone. Only
      // database errors go through Explain; other exceptions pass on unchanged.
      lease_ = nullptr;
      throw rtl::EDatabaseError(lease.Guard().Explain(e.Message()));
    } catch (...) {
      lease_ = nullptr;
      throw;
    }
    lease_ = nullptr;
  });
}

QSqlDatabase& Session::Db() {
  return lease_->Db();
}

EngineGuard& Session::Guard() {
  return lease_->Guard();
}

void Session::FollowRights() {
  if (!loggedIn_ || trusted_) return;
  // Usually the only rights query of a call. The full rights are read again only when the counter
  // differs, for example 4 at login and 5 now.
  const qint64 count = SessionRights::ChangeCount(Db(), Guard().MainName(QStringLiteral("GN_CUSUA")), user_);
  if (count == changeCount_) return;
  // Read with the server's own rights: the session's scope would hide new grants.
  ChangeScope(false);
  const UserRights rights = SessionRights::Read(Db(), user_);
  if (!rights.found || !rights.active)
    End(QStringLiteral("La sesión terminó: el administrador desactivó el usuario %1").arg(user_));
  // The digest was taken at login, so a session opened with the old password does not outlive a
  // password change.
  if (rights.passwordTag != passwordTag_)
    End(QStringLiteral("La sesión terminó: la clave del usuario %1 cambió; inicie sesión de nuevo")
            .arg(user_));
  if (rights.companies.isEmpty())
    End(QStringLiteral("La sesión terminó: el usuario %1 ya no tiene empresas asignadas").arg(user_));
  companies_ = rights.companies;
  typeTexts_ = rights.typeTexts;
  // If company 3 was chosen and only 1 and 2 remain, the choice falls back to 0, and Context then
  // grants just the letters that 1 and 2 share.
  if (!companies_.contains(company_)) company_ = 0;
  ChangeScope(true);
  // Only once the scope is back in force: a failure above is tried again at the next call.
  changeCount_ = count;
  core_.Log(QStringLiteral("sesión del usuario '%1': empresas autorizadas de nuevo").arg(user_));
}

// Logs out before throwing, so the session holds no user or companies by the time the error
// reaches the client. It never returns, so the checks in FollowRights need no else branches.
void Session::End(const QString& why) {
  core_.Log(QStringLiteral("sesión de %1 terminada: %2").arg(peer_, why));
  Logout();
  ended_ = true;
  throw rtl::EDatabaseError(why);
}

void Session::Touch() {
  // Only the start of a call is stamped: 40 seconds into a long one, IdleMs gives about 40000. The
  // value is atomic, so another thread may ask meanwhile.
  lastUse_ = QDateTime::currentMSecsSinceEpoch();
}

qint64 Session::IdleMs() const {
  return QDateTime::currentMSecsSinceEpoch() - lastUse_;
}

// Holds all the granted companies, not the chosen one; company_ only affects the permission
// letters in Context.
ReadScope Session::LoginScope() const {
  ReadScope scope;
  scope.allCompanies = trusted_;
  scope.companies = companies_;
  scope.user = user_;
  scope.textChecks = core_.Settings().sqlTextChecks;
  scope.secretsByFunction = core_.Url().engine == Engine::Postgres;
  return scope;
}

void Session::ChangeScope(bool scoped) {
  // A fresh token marks these rights as different from the earlier ones, even on the same
  // connection. Outside a call there is no lease to update, and the next RunCall passes the token
  // on.
  scopeToken_ = scoped ? CallScope::NewToken() : 0;
  if (lease_) lease_->SetScope(CallScope{scopeToken_, LoginScope()});
}

// A copy of the state at this moment: build it again after the rights or the company change. Its
// logStatement captures this, so it must not outlive the session.
SessionContext Session::Context() {
  SessionContext c;
  if (lease_) c.db = lease_->Db();
  c.engine = core_.Url().engine;
  c.catalog = &core_.Tables();
  c.secrets = &core_.Secrets();
  c.scope = LoginScope();
  c.scope.engineScoped = c.engine == Engine::Sqlite && lease_ && lease_->Guard().Scoped();
  c.guard = lease_ ? &lease_->Guard() : nullptr;
  c.maxResultBytes = core_.Settings().maxResultBytes;
  c.maxValueBytes = core_.Settings().engine.maxValueBytes;
  c.driverReads = core_.Settings().driverReads;
  if (!trusted_) {
    // The letters of the session's company; with every company chosen, those all grants share.
    Permissions p;
    // Each &= can only take a right away. If company 1 grants insert and remove and company 2 only
    // insert, remove is lost with company_ 2 and with 0, but not with 1.
    for (const auto& [company, text] : typeTexts_) {
      if (company_ != 0 && company != company_) continue;
      const Permissions one = Permissions::FromTypeText(text);
      p.modify &= one.modify;
      p.insert &= one.insert;
      p.remove &= one.remove;
      p.groupUpdate &= one.groupUpdate;
      p.groupDelete &= one.groupDelete;
    }
    c.permissions = p;
  }
  c.logStatement = [this](const QString& sql, const QStringList& params) { core_.LogStatement(sql, params); };
  return c;
}

void Session::SetLogin(const QString& user, const QList<int>& companies, int company,
                       const std::map<int, QString>& typeTexts) {
  user_ = user;
  companies_ = companies;
  company_ = company;
  typeTexts_ = typeTexts;
  // The counter is read first, so a change landing between the two reads still shows as a new
  // count at the next call.
  changeCount_ = SessionRights::ChangeCount(Db(), Guard().MainName(QStringLiteral("GN_CUSUA")), user);
  passwordTag_ = SessionRights::Read(Db(), user).passwordTag;
  // Needs user_ and companies_ already set, since LoginScope copies them. loggedIn_ turns true
  // last, so a failure before it does not log the session in.
  ChangeScope(true);
  loggedIn_ = true;
}

// A trusted session stays logged in and keeps its scope. For others changeCount_ and passwordTag_
// may stay behind, as FollowRights ignores them until SetLogin sets both again.
void Session::Logout() {
  loggedIn_ = trusted_;
  if (trusted_) return;
  user_.clear();
  companies_.clear();
  typeTexts_.clear();
  company_ = 0;
  ChangeScope(false);
}

void Session::SetClient(const QString& protocol, const QString& computer) {
  protocol_ = protocol;
  computer_ = computer;
}

void Session::RequireLogin(const char* what) const {
  if (!loggedIn_) {
    throw rtl::EDatabaseError(
        QStringLiteral("Debe iniciar sesión antes de usar %1").arg(QString::fromUtf8(what)));
  }
}

const TableDef* Session::MainTable(const QString& providerName, const QString& commandText, bool forApply) {
  const ProviderDef* provider = core_.ProviderList().Find(providerName);
  if (!provider)
    throw rtl::EDatabaseError(QStringLiteral("El proveedor %1 no existe en el servidor").arg(providerName));
  if (forApply && provider->readOnly) {
    throw rtl::EDatabaseError(QStringLiteral("El proveedor %1 es de solo lectura").arg(providerName));
  }
  // A provider with a fixed table ignores the command text here; otherwise the first table of the
  // prepared statement is the main one.
  if (!provider->mainTable.isEmpty()) return core_.Tables().Table(provider->mainTable);
  // Null means no main table: StreamRecords passes it on to the reader, while ApplyUpdates refuses
  // it.
  if (commandText.trimmed().isEmpty()) return nullptr;
  const PreparedStatement statement = PrepareSelect(commandText, core_.Tables(), Context().scope);
  return statement.tables.empty() ? nullptr : statement.tables.front();
}

void Session::GetRecords(const wire::GetRecordsRequest& request,
                         const std::function<void(const wire::RecordPacket&)>& onPacket) {
  // The packet arrives encoded and is parsed back into a message for the callback. No CallControl
  // is passed, so the caller can neither cancel nor set a deadline.
  StreamRecords(request, [&](wire::PacketBytes packet) { onPacket(wire::ParsePacket(packet.View())); });
}

void Session::GetRecordBytes(const wire::GetRecordsRequest& request,
                             const std::function<void(std::string_view)>& onPacket) {
  StreamRecords(request, [&](wire::PacketBytes packet) { onPacket(packet.View()); });
}

void Session::StreamRecords(const wire::GetRecordsRequest& request,
                            const std::function<void(wire::PacketBytes)>& onPacket,
                            const CallControl& control) {
  Touch();
  RequireLogin("los proveedores");
  std::atomic<bool> answered = false;
  const auto send = [&](wire::PacketBytes packet) {
    // Set before the packet is handed over, so a callback that fails midway counts as answered
    // too; a retry would send the first packets twice.
    answered = true;
    onPacket(std::move(packet));
  };
  const auto read = [&] {
    const TableDef* main = MainTable(QString::fromStdString(request.provider()),
                                     QString::fromStdString(request.command_text()), false);
    SessionContext context = Context();
    if (context.engine == Engine::Sqlite) {
      // The authorizer lets a read do nothing but read.
      const GuardMode reading(&Guard(), trusted_ ? EngineGuard::Mode::Server : EngineGuard::Mode::Read);
      RecordReader(context).Read(request, main, send);
      return;
    }
    // A read-only transaction under the session role, set again for every read: a statement
    // that changed the role (set_config('role', ...)) changes it for itself alone.
    QSqlQuery guard(Db());
    guard.exec(trusted_ ? QStringLiteral("START TRANSACTION READ ONLY")
                        : QStringLiteral("SET ROLE brivel_sesion; START TRANSACTION READ ONLY"));
    try {
      RecordReader(context).Read(request, main, send);
    } catch (...) {
      // PostgreSQL refuses further statements in a failed transaction until it is rolled back, and
      // this connection goes on to serve other sessions.
      guard.exec(QStringLiteral("ROLLBACK"));
      throw;
    }
    guard.exec(QStringLiteral("COMMIT"));
  };
  RunCall(control, read, &answered);
}

// Null means the provider may not write the table. The policy is asked first even for trusted
// sessions, and the fallback is static so that its pointer stays valid after the return.
const WriteRule* Session::RuleFor(const QString& providerName, const TableDef& table) const {
  const ProviderDef* provider = core_.ProviderList().Find(providerName);
  const WriteRule* rule =
      WritePolicy::Standard().Find(providerName, provider && provider->mainTable.isEmpty(), table.name);
  if (rule || !trusted_) return rule;
  // In-process trusted use writes every table as the server itself.
  static const WriteRule everything{QString(), QString(), true, true, true, {}, false};
  return &everything;
}

wire::ApplyReply Session::ApplyUpdates(const wire::ApplyRequest& request, const CallControl& control) {
  Touch();
  RequireLogin("los proveedores");
  // Checked before a connection is taken, so no part of the changes is written to a file that is
  // no longer in place.
  core_.RequireDatabaseFile();
  wire::ApplyReply reply;
  RunCall(control, [&] {
    const QString provider = QString::fromStdString(request.provider());
    const TableDef* main = MainTable(provider, QString::fromStdString(request.command_text()), true);
    if (!main) throw rtl::EDatabaseError(QStringLiteral("No se encontró la tabla principal del proveedor"));
    // Built inside the task, after FollowRights: earlier there would be no lease, and the
    // permissions could be out of date.
    SessionContext context = Context();
    context.provider = provider;
    context.rule = RuleFor(provider, *main);
    if (!context.rule) {
      throw rtl::EDatabaseError(
          QStringLiteral("El proveedor %1 no puede modificar la tabla %2").arg(provider, main->name));
    }
    reply = DeltaApplier(context).Apply(request, *main);
  });
  return reply;
}

wire::InvokeReply Session::Invoke(const wire::InvokeRequest& request, const CallControl& control) {
  Touch();
  const QString method = QString::fromStdString(request.method());
  // Tested before RunCall, so a refused method takes no connection.
  if (!Methods::AllowedBeforeLogin(method)) RequireLogin("el método remoto");
  wire::InvokeReply reply;
  // The method gets the session itself and may log it in or out; SetLogin needs the lease that is
  // held here.
  RunCall(control, [&] { reply = Methods::Invoke(*this, request); });
  return reply;
}

}  // namespace brivel::appserver
