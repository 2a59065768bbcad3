// The document service the screens use, against a real brivel-docsim process: one outcome per way
// a fetch can end, and a fetch job that lets its caller go at once when cancelled and keeps no file.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "DocsimProcess.h"
#include "docservice/DocumentFetchJob.h"
#include "docservice/DocumentService.h"
#include "tests/support/TimeBounds.h"

using namespace brivel::docservice;

namespace {

// Waits in Fetch until released; counts the calls that ended.
class GateService final : public DocumentService {
 public:
  // Ignores the cancel flag, so a cancelled job's worker stays blocked here until Release.
  FetchedDocument Fetch(const DocumentKey&, const CancelFlag&) override {
    std::unique_lock lock(mutex_);
    // The predicate covers a Release that came before the wait as well as a spurious wakeup.
    released_.wait(lock, [this] { return open_; });
    ++ended_;
    FetchedDocument d;
    d.status = FetchStatus::kOk;
    d.bytes = "tarde";
    return d;
  }
  void Release() {
    {
      const std::lock_guard lock(mutex_);
      // Never set back, so a Fetch that starts later returns without waiting.
      open_ = true;
    }
    released_.notify_all();
  }
  int Ended() {
    const std::lock_guard lock(mutex_);
    return ended_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable released_;
  bool open_ = false;
  int ended_ = 0;
};

}  // namespace

TEST(DocumentService, EachWayAFetchEndsHasItsOutcome) {
  DocsimProcess docsim;
  ASSERT_TRUE(docsim.Running()) << docsim.Output().toStdString();
  docsim.AddDocument(QStringLiteral("20260001"), QStringLiteral("EXP-1"), QStringLiteral("700001"), QString(),
                     QStringLiteral("files/1.bin"), QStringLiteral("uno.pdf"), PatternBytes(5000, 1));
  docsim.AddDocument(QStringLiteral("20260002"), QStringLiteral("EXP-2"), QStringLiteral("700002"), QString(),
                     QStringLiteral("files/2.bin"), QStringLiteral("vacio.pdf"), QByteArray());
  const struct Case {
    const char* what;
    QString url;
    double radicado;
    bool cancelled;
    FetchStatus status;
    const char* text;  // contained in the outcome text
  } cases[] = {
      {"stored document", docsim.Url(), 20260001, false, FetchStatus::kOk, ""},
      {"unknown key", docsim.Url(), 99, false, FetchStatus::kFailed, "No existe un documento"},
      {"empty answer", docsim.Url(), 20260002, false, FetchStatus::kNotFound, ""},
      {"no service", DeadUrl(), 20260001, false, FetchStatus::kUnreachable, "Nada atiende en"},
      {"given up before it began", docsim.Url(), 20260001, true, FetchStatus::kCancelled, ""},
  };
  const std::shared_ptr<DocumentService> service = NewIntegrationDocumentService();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DocumentKey key;
    key.url = c.url;
    key.radicado = c.radicado;
    const int n = c.radicado == 20260002 ? 2 : 1;
    key.expediente = QStringLiteral("EXP-%1").arg(n);
    key.identificador = QStringLiteral("70000%1").arg(n);
    CancelFlag cancelled{c.cancelled};
    const FetchedDocument d = service->Fetch(key, cancelled);
    EXPECT_EQ(d.status, c.status);
    EXPECT_TRUE(d.text.contains(QString::fromUtf8(c.text))) << d.text.toStdString();
    EXPECT_EQ(d.bytes, c.status == FetchStatus::kOk ? PatternBytes(5000, 1) : QByteArray());
  }
}

TEST(DocumentService, ACancelledJobLetsGoAtOnceAndDropsWhatComesLater) {
  auto gate = std::make_shared<GateService>();
  {
    DocumentFetchJob job(gate, DocumentKey{});
    EXPECT_FALSE(job.Finished());
    job.Cancel();
    EXPECT_TRUE(job.Finished());
    EXPECT_EQ(job.Take().status, FetchStatus::kCancelled);
  }
  // The worker outlives the job and ends once the service answers; nothing reaches anyone.
  gate->Release();
  // Hang bounds of two seconds (stretched on slow builds) for work of a few milliseconds.
  for (int i = 0; i < brivel::testing::BoundMs(200) && gate->Ended() == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(gate->Ended(), 1);

  // A job left alone brings the outcome.
  DocumentFetchJob job(gate, DocumentKey{});
  for (int i = 0; i < brivel::testing::BoundMs(200) && !job.Finished(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(job.Finished());
  const FetchedDocument d = job.Take();
  EXPECT_EQ(d.status, FetchStatus::kOk);
  EXPECT_EQ(d.bytes, QByteArray("tarde"));
}

namespace {

// The integration service, telling when a fetch to a file has ended.
class WatchedService final : public DocumentService {
 public:
  FetchedDocument Fetch(const DocumentKey& key, const CancelFlag& cancelled) override {
    return inner_->Fetch(key, cancelled);
  }
  FetchedDocument FetchToFile(const DocumentKey& key, const QString& fileName,
                              const CancelFlag& cancelled) override {
    FetchedDocument d = inner_->FetchToFile(key, fileName, cancelled);
    ended_ = true;
    return d;
  }
  bool Ended() const { return ended_; }

 private:
  std::shared_ptr<DocumentService> inner_ = NewIntegrationDocumentService();
  std::atomic<bool> ended_{false};
};

}  // namespace

// A job given up while its document is on the way to a file: the stand-in holds every reply back,
// so the temporary file is there when the job is cancelled and the document arrives only after;
// nothing is left once the worker ends.
TEST(DocumentService, ACancelledJobLeavesNoFile) {
  DocsimProcess docsim({"--fault", "slow", "--delay", QString::number(brivel::testing::BoundMs(1000))});
  ASSERT_TRUE(docsim.Running()) << docsim.Output().toStdString();
  docsim.AddDocument(QStringLiteral("20260001"), QStringLiteral("EXP-1"), QStringLiteral("700001"), QString(),
                     QStringLiteral("files/1.bin"), QStringLiteral("uno.pdf"), PatternBytes(4 << 20, 1));
  QTemporaryDir folder;
  DocumentKey key;
  key.url = docsim.Url();
  key.radicado = 20260001;
  key.expediente = QStringLiteral("EXP-1");
  key.identificador = QStringLiteral("700001");
  auto service = std::make_shared<WatchedService>();
  DocumentFetchJob job(service, key, folder.filePath(QStringLiteral("uno.pdf")));
  // Hang bounds of about ten times the stand-in's two delays.
  const int rounds = brivel::testing::BoundMs(2000);
  for (int i = 0; i < rounds && FolderEntries(folder.path()).empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_NE(FolderEntries(folder.path()), "") << "no temporary file while the document was on the way";
  EXPECT_FALSE(job.Finished());
  job.Cancel();
  EXPECT_EQ(job.Take().status, FetchStatus::kCancelled);
  for (int i = 0; i < rounds && !service->Ended(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(service->Ended());
  EXPECT_EQ(FolderEntries(folder.path()), "");
}
