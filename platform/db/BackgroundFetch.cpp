/*
 * Runs one paged read on a worker thread and passes its rows to the owner through a queue guarded
 * by a mutex. The worker fills a private row store, moves it into the queue as pages come in and
 * posts the arrived callback to the context's thread; the owner answers with Take. WaitForStart
 * must come before the field definitions are read, because the worker writes them without the
 * lock. Completion, a stop and a caught failure each end in a Hand with done set, which releases
 * the waiters.
 */
#include "platform/db/BackgroundFetch.h"

#include "platform/db/PacketRows.h"
#include "rtl/Exceptions.h"

namespace brivel::db {

namespace {

// Thrown into the read to end it when the owner closes.
struct Stopped {};

}  // namespace

BackgroundFetch::BackgroundFetch(wire::IAppServer& server, wire::GetRecordsRequest request, QObject* context,
                                 std::function<void()> arrived)
    : server_(server),
      request_(std::move(request)),
      context_(context),
      arrived_(std::move(arrived)),
      worker_([this] { Run(); }) {}

BackgroundFetch::~BackgroundFetch() {
  stop_ = true;
  worker_.join();
}

void BackgroundFetch::Run() {
  RowStore batch;
  try {
    PacketRows reader(defs_, batch);
    const auto stopWhenAsked = [&] {
      if (stop_) throw Stopped{};
    };
    FetchPages(server_, request_, reader, stopWhenAsked, [&] {
      if (batch.Count() == 0) return;
      Hand(std::move(batch), false, {});
      // A moved-from store has no promised content, so the reader gets a fresh one before the next
      // page.
      batch = RowStore();
      reader.SwitchTo(batch);
    });
    Hand(std::move(batch), true, {});
  } catch (const Stopped&) {
    Hand({}, true, {});
  } catch (const rtl::Exception& e) {
    Hand({}, true, e.Message());
  } catch (const std::exception& e) {
    Hand({}, true, QString::fromLocal8Bit(e.what()));
  }
}

void BackgroundFetch::Hand(RowStore&& batch, bool done, const QString& error) {
  bool tell = false;
  {
    std::lock_guard lock(mutex_);
    if (batch.Count() > 0) batches_.push_back(std::move(batch));
    started_ = true;
    done_ = done;
    error_ = error;
    // Three batches arriving before a Take queue one call, and that Take collects all three.
    tell = !told_;
    told_ = true;
  }
  changed_.notify_all();
  if (tell && !stop_) QMetaObject::invokeMethod(context_, arrived_, Qt::QueuedConnection);
}

void BackgroundFetch::WaitForStart() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return started_; });
  // With rows already queued the error is left to Take, which delivers them first.
  if (batches_.empty() && !error_.isEmpty()) {
    errorTaken_ = true;
    throw rtl::EDatabaseError(error_);
  }
}

bool BackgroundFetch::Take(RowStore& rows) {
  std::deque<RowStore> taken;
  bool done = false;
  QString error;
  {
    std::lock_guard lock(mutex_);
    taken.swap(batches_);
    told_ = false;
    done = done_;
    if (done && !errorTaken_) error = error_;
    if (done) errorTaken_ = true;
  }
  // Absorbing happens outside the lock, so the worker can go on handing over.
  for (RowStore& batch : taken) rows.Absorb(std::move(batch));
  if (!error.isEmpty()) throw rtl::EDatabaseError(error);
  return done;
}

void BackgroundFetch::WaitForMore() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return done_ || !batches_.empty(); });
}

}  // namespace brivel::db
