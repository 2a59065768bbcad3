#include "appserver/core/Session.h"

#include <QSqlQuery>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "appserver/core/DeltaApplier.h"
#include "appserver/core/EngineGuard.h"
#include "appserver/core/Methods.h"
#include "appserver/core/RecordReader.h"
#include "appserver/core/SessionRights.h"
#include "appserver/core/SqlText.h"
#include "rtl/Exceptions.h"
#include "wire/PacketDecoder.h"

namespace brivel::appserver {

// Runs the session's work on one thread, one task at a time; Run blocks until the task ends
// and passes its exception on.
class SessionThread final {
 public:
  SessionThread() : thread_([this] { Loop(); }) {}
  ~SessionThread() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }

  // poll: called about every 50 ms on the waiting thread while the task runs.
  void Run(const std::function<void()>& task, const std::function<void()>& poll = {}) {
    std::exception_ptr failure;
    bool done = false;
    std::condition_variable finished;
    {
      std::lock_guard lock(mutex_);
      tasks_.push_back([&] {
        try {
          task();
        } catch (...) {
          failure = std::current_exception();
        }
        std::lock_guard inner(mutex_);
        done = true;
        finished.notify_all();
      });
    }
    wake_.notify_all();
    std::unique_lock lock(mutex_);
    while (!finished.wait_for(lock, std::chrono::milliseconds(50), [&] { return done; })) {
      if (!poll) continue;
      lock.unlock();
      poll();
      lock.lock();
    }
    if (failure) std::rethrow_exception(failure);
  }

 private:
  void Loop() {
    for (;;) {
      std::function<void()> task;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return stop_ || !tasks_.empty(); });
        if (tasks_.empty()) return;
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      task();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  bool stop_ = false;
  std::thread thread_;
};

Session::Session(ServerCore& core, QString id, bool trusted)
    : core_(core), id_(std::move(id)), trusted_(trusted), thread_(std::make_unique<SessionThread>()) {
  Touch();
  thread_->Run([this] {
    db_ = OpenConnection(core_.Url(), core_.Settings().busyTimeoutMs);
    try {
      guard_ = std::make_unique<EngineGuard>(db_, core_.Url(), core_.Tables(), core_.Settings().engine);
    } catch (...) {
      CloseConnection(db_);
      throw;
    }
  });
  if (trusted_) loggedIn_ = true;
}

Session::~Session() {
  thread_->Run([this] {
    guard_.reset();
    CloseConnection(db_);
  });
}

void Session::RunCall(const CallControl& control, const std::function<void()>& task) {
  const qint64 deadline = guard_->CallDeadline(control.deadlineMs);
  thread_->Run(
      [&] {
        guard_->BeginCall(deadline);
        try {
          FollowRights();
          task();
        } catch (const rtl::EDatabaseError& e) {
          throw rtl::EDatabaseError(guard_->Explain(e.Message()));
        }
      },
      [&] {
        if (control.cancelled && control.cancelled()) {
          guard_->Interrupt(EngineGuard::Stop::Cancelled);
        } else if (EngineGuard::SteadyMs() > deadline) {
          guard_->Interrupt(EngineGuard::Stop::TimeLimit);
        }
      });
}

void Session::FollowRights() {
  if (!loggedIn_ || trusted_) return;
  const qint64 count = SessionRights::ChangeCount(db_, guard_->MainName(QStringLiteral("GN_CUSUA")), user_);
  if (count == changeCount_) return;
  // Read with the server's own rights: the session's scope would hide new grants.
  guard_->Unscope();
  const UserRights rights = SessionRights::Read(db_, user_);
  if (!rights.found || !rights.active)
    End(QStringLiteral("La sesión terminó: el administrador desactivó el usuario %1").arg(user_));
  if (rights.passwordTag != passwordTag_)
    End(QStringLiteral("La sesión terminó: la clave del usuario %1 cambió; inicie sesión de nuevo")
            .arg(user_));
  if (rights.companies.isEmpty())
    End(QStringLiteral("La sesión terminó: el usuario %1 ya no tiene empresas asignadas").arg(user_));
  companies_ = rights.companies;
  typeTexts_ = rights.typeTexts;
  if (!companies_.contains(company_)) company_ = 0;
  guard_->Scope(Context().scope);
  // Only once the scope is back in force: a failure above is tried again at the next call.
  changeCount_ = count;
  core_.Log(QStringLiteral("sesión del usuario '%1': empresas autorizadas de nuevo").arg(user_));
}

void Session::End(const QString& why) {
  core_.Log(QStringLiteral("sesión de %1 terminada: %2").arg(peer_, why));
  Logout();
  ended_ = true;
  throw rtl::EDatabaseError(why);
}

void Session::Touch() {
  lastUse_ = QDateTime::currentMSecsSinceEpoch();
}

qint64 Session::IdleMs() const {
  return QDateTime::currentMSecsSinceEpoch() - lastUse_;
}

SessionContext Session::Context() {
  SessionContext c;
  c.db = db_;
  c.engine = core_.Url().engine;
  c.catalog = &core_.Tables();
  c.secrets = &core_.Secrets();
  c.scope.allCompanies = trusted_;
  c.scope.companies = companies_;
  c.scope.user = user_;
  c.scope.engineScoped = c.engine == Engine::Sqlite && guard_ && guard_->Scoped();
  c.scope.mainPrefix = c.engine == Engine::Sqlite ? QStringLiteral("main.") : QString();
  c.guard = guard_.get();
  c.maxResultBytes = core_.Settings().maxResultBytes;
  if (!trusted_) {
    // The letters of the session's company; with every company chosen, those all grants share.
    Permissions p;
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
  changeCount_ = SessionRights::ChangeCount(db_, guard_->MainName(QStringLiteral("GN_CUSUA")), user);
  passwordTag_ = SessionRights::Read(db_, user).passwordTag;
  guard_->Scope(Context().scope);
  loggedIn_ = true;
}

void Session::Logout() {
  loggedIn_ = trusted_;
  if (trusted_) return;
  user_.clear();
  companies_.clear();
  typeTexts_.clear();
  company_ = 0;
  guard_->Unscope();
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
  if (!provider->mainTable.isEmpty()) return core_.Tables().Table(provider->mainTable);
  if (commandText.trimmed().isEmpty()) return nullptr;
  const PreparedStatement statement = PrepareSelect(commandText, core_.Tables(), Context().scope);
  return statement.tables.empty() ? nullptr : statement.tables.front();
}

void Session::GetRecords(const wire::GetRecordsRequest& request,
                         const std::function<void(const wire::RecordPacket&)>& onPacket) {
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
  RunCall(control, [&] {
    const TableDef* main = MainTable(QString::fromStdString(request.provider()),
                                     QString::fromStdString(request.command_text()), false);
    SessionContext context = Context();
    if (context.engine == Engine::Sqlite) {
      // The authorizer lets a read do nothing but read.
      const GuardMode reading(guard_.get(), trusted_ ? EngineGuard::Mode::Server : EngineGuard::Mode::Read);
      RecordReader(context).Read(request, main, onPacket);
      return;
    }
    // A read-only transaction: the role's rights and settings stay as the server set them.
    QSqlQuery guard(db_);
    guard.exec(QStringLiteral("START TRANSACTION READ ONLY"));
    try {
      RecordReader(context).Read(request, main, onPacket);
    } catch (...) {
      guard.exec(QStringLiteral("ROLLBACK"));
      throw;
    }
    guard.exec(QStringLiteral("COMMIT"));
  });
}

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
  core_.RequireDatabaseFile();
  wire::ApplyReply reply;
  RunCall(control, [&] {
    const QString provider = QString::fromStdString(request.provider());
    const TableDef* main = MainTable(provider, QString::fromStdString(request.command_text()), true);
    if (!main) throw rtl::EDatabaseError(QStringLiteral("No se encontró la tabla principal del proveedor"));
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
  if (!Methods::AllowedBeforeLogin(method)) RequireLogin("el método remoto");
  wire::InvokeReply reply;
  RunCall(control, [&] { reply = Methods::Invoke(*this, request); });
  return reply;
}

}  // namespace brivel::appserver
