// Documents written to their file as they arrive from a real brivel-docsim process: whole under
// their name, or nothing at all, whichever way the transfer ends (broken reply, limit reached,
// full disk, cancellation, no service).
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>

#include "DocsimProcess.h"
#include "docservice/DocumentService.h"
#include "docservice/MTOMClientLibrary.h"
#include "docservice/TransportSettings.h"
#include "tests/support/TimeBounds.h"

using namespace brivel::docservice;

namespace {

constexpr qsizetype kMiB = 1024 * 1024;
// Several of the reader's pieces, so a failure can come after some of the file is written.
const QByteArray kDocumento = PatternBytes(6 * kMiB + 5, 3);
const QByteArray kAnterior = "la versión anterior";

DocsimProcess* StartDocsim(const QStringList& args) {
  auto* docsim = new DocsimProcess(args);
  docsim->AddDocument("31", "EXP-31", "ID-31", "", "doc.bin", "año.pdf", kDocumento);
  docsim->AddDocument("32", "EXP-32", "ID-32", "", "vacio.bin", "vacio.pdf", QByteArray());
  return docsim;
}

struct SettingsGuard {
  TransportSettings saved = ProcessTransportSettings();
  ~SettingsGuard() { ProcessTransportSettings() = saved; }
};

}  // namespace

// The Pavik client straight against the fetch, so faults of the stand-in reach the document's own
// transfer. A file already under the name is replaced on success and untouched otherwise.
TEST(DocumentToFile, TheFileIsWholeOrNothingIsLeft) {
  const struct Case {
    const char* what;
    QStringList docsimArgs;
    const char* radicado;
    qint64 maxFileBytes;  // 0: the default
    qint64 size;          // what the client returns
    const char* text;     // in SALIDA on failure
  } cases[] = {
      {"whole document", {}, "31", 0, kDocumento.size(), ""},
      {"document exactly at the limit", {}, "31", kDocumento.size(), kDocumento.size(), ""},
      {"no document", {}, "32", 0, 0, ""},
      {"unknown key", {}, "99", 0, -1, "No existe un documento"},
      {"connection cut mid-stream", {"--fault", "drop"}, "31", 0, -1, "llegó incompleta"},
      {"reply shorter than the envelope", {"--fault", "truncated"}, "31", 0, -1, "incompleto"},
      {"limit reached mid-stream", {}, "31", 2 * kMiB, -1, "supera el límite de 2097152 bytes"},
  };
  for (const Case& c : cases) {
    for (const bool existing : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.what << (existing ? ", over an older file" : ""));
      const std::unique_ptr<DocsimProcess> docsim(StartDocsim(c.docsimArgs));
      ASSERT_TRUE(docsim->Running()) << docsim->Output().toStdString();
      SettingsGuard guard;
      if (c.maxFileBytes > 0) ProcessTransportSettings().maxFileBytes = c.maxFileBytes;
      QTemporaryDir folder;
      const QString file = folder.filePath("año.pdf");
      if (existing) WriteFileBytes(kAnterior, file);

      THTTPrioPavikClientObject pavik;
      pavik.URL = docsim->Url();
      pavik.SKEY->Radicado = QString(c.radicado).toDouble();
      pavik.SKEY->Expediente = QStringLiteral("EXP-") + c.radicado;
      pavik.SKEY->Identificador = QStringLiteral("ID-") + c.radicado;
      EXPECT_EQ(pavik.GetFileUploadByKeyToFile(file), c.size);
      const QString salida = pavik.SALIDA->DESCRIPCION_SALIDA.Value();
      EXPECT_TRUE(salida.contains(QString::fromUtf8(c.text))) << salida.toStdString();
      EXPECT_EQ(pavik.SALIDA->CODIGO_SALIDA.Value(), c.size < 0 ? -1 : 0);
      if (c.size > 0) {
        EXPECT_TRUE(ReadFileBytes(file) == kDocumento);
        EXPECT_EQ(QFile(file).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);
      } else if (existing) {
        EXPECT_EQ(ReadFileBytes(file), kAnterior);
      }
      EXPECT_EQ(FolderEntries(folder.path()), c.size > 0 || existing ? "año.pdf" : "");
    }
  }
}

// The document service's outcomes when it fetches to a file, and the default that writes what an
// installed service's Fetch brings.
TEST(DocumentToFile, TheServiceTellsEachOutcomeAndKeepsNothingOnFailure) {
  const std::unique_ptr<DocsimProcess> docsim(StartDocsim({}));
  ASSERT_TRUE(docsim->Running()) << docsim->Output().toStdString();
  class FixedService final : public DocumentService {
   public:
    FetchedDocument Fetch(const DocumentKey&, const CancelFlag&) override {
      FetchedDocument d;
      d.status = FetchStatus::kOk;
      d.bytes = "fijo";
      return d;
    }
  };
  const struct Case {
    const char* what;
    std::shared_ptr<DocumentService> service;
    QString url;
    const char* radicado;
    bool cancelled;
    FetchStatus status;
    QByteArray content;  // of the file, when kOk
  } cases[] = {
      {"stored document", NewIntegrationDocumentService(), docsim->Url(), "31", false, FetchStatus::kOk,
       kDocumento},
      {"empty answer",
       NewIntegrationDocumentService(),
       docsim->Url(),
       "32",
       false,
       FetchStatus::kNotFound,
       {}},
      {"unknown key", NewIntegrationDocumentService(), docsim->Url(), "99", false, FetchStatus::kFailed, {}},
      {"no service", NewIntegrationDocumentService(), DeadUrl(), "31", false, FetchStatus::kUnreachable, {}},
      {"given up", NewIntegrationDocumentService(), docsim->Url(), "31", true, FetchStatus::kCancelled, {}},
      {"installed service", std::make_shared<FixedService>(), QString(), "31", false, FetchStatus::kOk,
       "fijo"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QTemporaryDir folder;
    const QString file = folder.filePath("doc.pdf");
    DocumentKey key;
    key.url = c.url;
    key.radicado = QString(c.radicado).toDouble();
    key.expediente = QStringLiteral("EXP-") + c.radicado;
    key.identificador = QStringLiteral("ID-") + c.radicado;
    const CancelFlag cancelled{c.cancelled};
    const FetchedDocument d = c.service->FetchToFile(key, file, cancelled);
    EXPECT_EQ(d.status, c.status) << d.text.toStdString();
    EXPECT_TRUE(d.bytes.isEmpty());
    EXPECT_EQ(d.size, c.content.size());
    EXPECT_EQ(d.status == FetchStatus::kFailed || d.status == FetchStatus::kUnreachable, !d.text.isEmpty());
    EXPECT_EQ(FolderEntries(folder.path()), c.status == FetchStatus::kOk ? "doc.pdf" : "");
    if (c.status == FetchStatus::kOk) {
      EXPECT_TRUE(ReadFileBytes(file) == c.content);
    }
  }
}

// A disk that fills up while the document arrives: a file size limit on a child process stands for
// it (writes past the limit fail as on a full disk). The failure comes back with its message and
// nothing is left in the folder.
TEST(DocumentToFile, AFullDiskLeavesNothing) {
  const std::unique_ptr<DocsimProcess> docsim(StartDocsim({}));
  ASSERT_TRUE(docsim->Running()) << docsim->Output().toStdString();
  QTemporaryDir folder;
  const QString file = folder.filePath("año.pdf");
  for (const qint64 room : {qint64(0), qint64(3 * kMiB)}) {
    SCOPED_TRACE(room);
    QProcess child;
    child.setProgram(QDir(BinDir()).filePath("docservice_fetch_to_file"));
    child.setArguments({docsim->Url(), "31", "EXP-31", "ID-31", file});
    child.setChildProcessModifier([room] {
      // Ignored, the signal turns a write past the limit into an error of that write.
      std::signal(SIGXFSZ, SIG_IGN);
      rlimit limit{};
      getrlimit(RLIMIT_FSIZE, &limit);
      limit.rlim_cur = rlim_t(room);
      setrlimit(RLIMIT_FSIZE, &limit);
    });
    child.start();
    // Bound of a minute for a transfer of a few milliseconds.
    ASSERT_TRUE(child.waitForFinished(brivel::testing::BoundMs(60'000)));
    const QString output = QString::fromUtf8(child.readAllStandardOutput() + child.readAllStandardError());
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), int(FetchStatus::kFailed)) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("No se puede escribir el archivo «%1»").arg(file)))
        << output.toStdString();
    EXPECT_EQ(FolderEntries(folder.path()), "");
  }
}
