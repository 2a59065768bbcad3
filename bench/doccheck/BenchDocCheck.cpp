// bench-doccheck: 1,000 checks of "Verificar documentos" (the screen's batch: eight requests in
// flight, fresh client objects per check, the name operation) against brivel-docsim, compared with
// doccheck-reference, a plain libcurl multi program that posts the same 1,000 request envelopes over
// eight connections (timed by itself, without its start). Best of three runs each. Prints "ratios:
// doccheck=R" (ours / reference).
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>
#include <cstdio>

#include "docservice/MTOMClientLibrary.h"
#include "docservice/SHTTPRIOServiceManager.h"
#include "module/DocumentCheckBatch.h"

namespace {

constexpr int kChecks = 1000;
constexpr int kRounds = 3;
// Every this-many-th document of the index has no file, as in the demo.
constexpr int kMissing = 23;

// Seven consecutive documents share an Expediente while the other two numbers are unique: i = 8
// gives 2026000008, EXP-1 and 880000000008.
brivel::docservice::DocumentKey Key(const QString& url, int i) {
  return {url, 2026000000.0 + i, QStringLiteral("EXP-%1").arg(i / 7), QString::number(880000000000LL + i)};
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTemporaryDir dir;
  const QString root = dir.filePath(QStringLiteral("docs"));
  QDir().mkpath(root + QStringLiteral("/files"));
  QByteArray index;
  for (int i = 0; i < kChecks; ++i) {
    // The URL is left empty because the index line uses only the other three parts; the keys for
    // the batch are built later, once the address is known.
    const brivel::docservice::DocumentKey k = Key(QString(), i);
    const QString file = QStringLiteral("files/%1.pdf").arg(i);
    // Skips the file for i = 0, 23, ..., 989, which is 44 of the 1,000 documents. Their index
    // lines are still written and point to a path that does not exist.
    if (i % kMissing != 0) {
      QFile pdf(QDir(root).filePath(file));
      if (!pdf.open(QIODevice::WriteOnly)) return 1;
      pdf.write("%PDF-1.4 documento\n%%EOF\n");
    }
    // The format 'f' with 0 decimals writes 2026000008 in full, where the default would give
    // 2.026e+09. The first arg call fills %1 to %4 together and the second one fills %5.
    index += QStringLiteral("%1\t%2\t%3\t\t%4\tdocumento_%5.pdf\n")
                 .arg(QString::number(k.radicado, 'f', 0), k.expediente, k.identificador, file)
                 .arg(i)
                 .toUtf8();
  }
  QFile indexFile(QDir(root).filePath(QStringLiteral("index.tsv")));
  if (!indexFile.open(QIODevice::WriteOnly)) return 1;
  indexFile.write(index);
  // Closing flushes the index to disk before the server that reads it is started.
  indexFile.close();

  QProcess docsim;
  docsim.start(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("brivel-docsim")),
               {QStringLiteral("--root"), root, QStringLiteral("--port"), QStringLiteral("0")});
  QString url, banner;
  const QRegularExpression listening(QStringLiteral("escuchando en (http://\\S+)"));
  // Output may arrive in pieces, so the match runs over all the text so far. A wait that fails,
  // after ten seconds without output or because the process ended, leaves url empty and stops the
  // program below.
  while (url.isEmpty() && docsim.waitForReadyRead(10'000)) {
    banner += QString::fromUtf8(docsim.readAllStandardOutput());
    if (const auto m = listening.match(banner); m.hasMatch()) url = m.captured(1);
  }
  if (url.isEmpty()) {
    QTextStream(stderr) << "bench-doccheck: brivel-docsim no arrancó\n";
    return 1;
  }

  std::vector<brivel::docservice::DocumentKey> keys;
  QByteArray requests;
  const auto& contract = brivel::docservice::HTTPRIOServiceManagerContract();
  for (int i = 0; i < kChecks; ++i) {
    keys.push_back(Key(url, i));
    // header is declared before client, which receives its address, so it is still alive when
    // BuildRequest runs.
    T_KEY_SEARCH_PAVIK header;
    header.Radicado = keys.back().radicado;
    header.Expediente = keys.back().expediente;
    header.Identificador = keys.back().identificador;
    brivel::docservice::SoapHttpClient client;
    client.SendHeader(&header);
    requests += client.BuildRequest(contract, contract.Operation(QStringLiteral("GetFileNameByKey")), {});
    // The reference program finds a body by the NUL that ends it, so the last request needs one as
    // well. XML text cannot contain that byte.
    requests += '\0';
  }
  const QString requestFile = dir.filePath(QStringLiteral("requests.bin"));
  QFile out(requestFile);
  if (!out.open(QIODevice::WriteOnly)) return 1;
  out.write(requests);
  out.close();

  int available = 0, missing = 0, failed = 0;
  double ours = 1e300;
  const auto service = brivel::docservice::NewIntegrationDocumentService();
  for (int round = 0; round < kRounds; ++round) {
    // The clock starts before the batch is constructed, so its setup counts in the time; building
    // the keys and the request envelopes does not.
    QElapsedTimer t;
    t.start();
    DocumentCheckBatch batch(service, keys);
    while (!batch.Finished()) batch.Wait(50);
    ours = std::min(ours, t.nsecsElapsed() / 1e9);
    // Reset in each round, so the printed counts describe the last round and not the sum of the
    // three, while the time is that of the best one.
    available = missing = failed = 0;
    for (int i = 0; i < kChecks; ++i) {
      const auto status = batch.Result(i).status;
      available += status == brivel::docservice::CheckStatus::kAvailable;
      missing += status == brivel::docservice::CheckStatus::kNotFound;
      failed += status == brivel::docservice::CheckStatus::kFailed;
    }
  }

  double reference = 1e300;
  QByteArray counts;
  for (int round = 0; round < kRounds; ++round) {
    QProcess p;
    p.start(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("doccheck-reference")),
            {url, contract.SoapAction(QStringLiteral("GetFileNameByKey")), requestFile});
    // A reference that does not finish within five minutes or returns a non-zero code ends the
    // benchmark without a ratio.
    if (!p.waitForFinished(300'000) || p.exitCode() != 0) {
      QTextStream(stderr) << "bench-doccheck: falló doccheck-reference\n";
      return 1;
    }
    // The program's own figure: its start and its reading of the requests are left out.
    const QList<QByteArray> figures = p.readAllStandardOutput().trimmed().split(' ');
    // The expected output is three figures separated by single spaces: replies with status 200,
    // other outcomes, and seconds.
    if (figures.size() != 3) return 1;
    reference = std::min(reference, figures[2].toDouble());
    counts = figures[0] + " / " + figures[1];
  }
  // The server is stopped only now because both sides post to it, and it is waited for before the
  // temporary directory with its files is removed.
  docsim.kill();
  docsim.waitForFinished(3000);
  std::printf(
      "doccheck: %d checks, %d available, %d not found, %d failed: %.3f s; reference (200 / other): %s: "
      "%.3f s\n",
      kChecks, available, missing, failed, ours, counts.constData(), reference);
  // Below 1.00 the batch was faster than the plain libcurl program; 2.00 means that it took twice
  // as long.
  std::printf("ratios: doccheck=%.2f\n", ours / reference);
  return 0;
}
