#pragma once
// Reads a provider's result on a worker thread, so the window goes on answering while the rows
// arrive: the rows come to the interface thread in batches, each in a row store of its own that
// the dataset absorbs without copying. REQUIRES: created, used and destroyed on one thread.

#include <QObject>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/db/DBTypes.h"
#include "platform/db/TFields.h"
#include "platform/db/RowStore.h"
#include "wire/IAppServer.h"

namespace brivel::db {

class BackgroundFetch final {
 public:
  // `arrived` runs on `context`'s thread, queued, whenever rows or the end are ready to take.
  // The server must take calls from another thread (the gRPC channel does).
  BackgroundFetch(wire::IAppServer& server, wire::GetRecordsRequest request, QObject* context,
                  std::function<void()> arrived);
  // Stops reading at the next packet and waits for the worker.
  ~BackgroundFetch();
  BackgroundFetch(const BackgroundFetch&) = delete;
  BackgroundFetch& operator=(const BackgroundFetch&) = delete;

  // Blocks until the field definitions and the first rows, or the end, are here. Throws the
  // fetch's rtl::EDatabaseError when it failed before.
  void WaitForStart();
  // The result's fields. REQUIRES: WaitForStart returned.
  const std::vector<TFieldDef>& Fields() const { return defs_; }
  // Appends every row received so far to `rows`; true once the result is complete. When the
  // fetch failed, throws its rtl::EDatabaseError (once; later calls answer true).
  bool Take(RowStore& rows);
  // Blocks until more rows or the end are ready to take.
  void WaitForMore();

 private:
  void Run();
  void Hand(RowStore&& batch, bool done, const QString& error);

  wire::IAppServer& server_;
  wire::GetRecordsRequest request_;
  QObject* context_;
  std::function<void()> arrived_;
  std::vector<TFieldDef> defs_;  // written by the worker before its first hand-over

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<RowStore> batches_;
  bool started_ = false;
  bool done_ = false;
  bool told_ = false;  // an `arrived` is queued and not yet followed by a Take
  QString error_;
  bool errorTaken_ = false;
  std::atomic<bool> stop_ = false;
  std::thread worker_;  // last: starts once everything above is set
};

}  // namespace brivel::db
