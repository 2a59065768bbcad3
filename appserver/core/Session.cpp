#include "appserver/core/Session.h"

#include <QSqlQuery>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "appserver/core/DeltaApplier.h"
#include "appserver/core/Methods.h"
#include "appserver/core/RecordReader.h"
#include "appserver/core/SqlText.h"
#include "rtl/Exceptions.h"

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

  void Run(const std::function<void()>& task) {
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
    finished.wait(lock, [&] { return done; });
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
  thread_->Run([this] { db_ = OpenConnection(core_.Url(), core_.Settings().busyTimeoutMs); });
  if (trusted_) loggedIn_ = true;
}

Session::~Session() {
  thread_->Run([this] { CloseConnection(db_); });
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
  c.logStatement = [this](const QString& sql, const QStringList& params) { core_.LogStatement(sql, params); };
  return c;
}

void Session::SetLogin(const QString& user, const QList<int>& companies, int company) {
  loggedIn_ = true;
  user_ = user;
  companies_ = companies;
  company_ = company;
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
  StreamRecords(request, [&](std::shared_ptr<const wire::RecordPacket> packet) { onPacket(*packet); });
}

void Session::StreamRecords(const wire::GetRecordsRequest& request,
                            const std::function<void(std::shared_ptr<const wire::RecordPacket>)>& onPacket) {
  Touch();
  RequireLogin("los proveedores");
  thread_->Run([&] {
    const TableDef* main = MainTable(QString::fromStdString(request.provider()),
                                     QString::fromStdString(request.command_text()), false);
    SessionContext context = Context();
    const bool sqlite = context.engine == Engine::Sqlite;
    // Reading runs with the database itself refusing writes, beside the text checks.
    QSqlQuery guard(db_);
    guard.exec(sqlite ? QStringLiteral("PRAGMA query_only = 1")
                      : QStringLiteral("START TRANSACTION READ ONLY"));
    try {
      RecordReader(context).Read(request, main, onPacket);
    } catch (...) {
      guard.exec(sqlite ? QStringLiteral("PRAGMA query_only = 0") : QStringLiteral("ROLLBACK"));
      throw;
    }
    guard.exec(sqlite ? QStringLiteral("PRAGMA query_only = 0") : QStringLiteral("COMMIT"));
  });
}

wire::ApplyReply Session::ApplyUpdates(const wire::ApplyRequest& request) {
  Touch();
  RequireLogin("los proveedores");
  core_.RequireDatabaseFile();
  wire::ApplyReply reply;
  thread_->Run([&] {
    const TableDef* main = MainTable(QString::fromStdString(request.provider()),
                                     QString::fromStdString(request.command_text()), true);
    if (!main) throw rtl::EDatabaseError(QStringLiteral("No se encontró la tabla principal del proveedor"));
    SessionContext context = Context();
    reply = DeltaApplier(context).Apply(request, *main);
  });
  return reply;
}

wire::InvokeReply Session::Invoke(const wire::InvokeRequest& request) {
  Touch();
  const QString method = QString::fromStdString(request.method());
  if (!Methods::AllowedBeforeLogin(method)) RequireLogin("el método remoto");
  wire::InvokeReply reply;
  thread_->Run([&] { reply = Methods::Invoke(*this, request); });
  return reply;
}

}  // namespace brivel::appserver
