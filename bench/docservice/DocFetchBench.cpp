// Fetch of a 16, 64, 256 and 1024 MiB document through THTTPrioPavikClientObject from
// brivel-docsim, written to a file as it arrives, against `curl -o FILE` posting the same request
// into a file on the same disk. Each time is the median of five rounds, the two sides taking turns.
// Last line: "ratios: fetch1g=X peakmem=Y fetch16=.. fetch64=.. fetch256=..": fetch1g is the fetch
// of 1 GiB over curl's, peakmem the peak resident memory a 256 MiB fetch adds over the document's
// size, fetchN the fetch over curl's at N MiB.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "docservice/MTOMClientLibrary.h"
#include "docservice/SHTTPRIOServiceManager.h"

namespace {

constexpr qint64 kMiB = 1024 * 1024;
constexpr int kRounds = 5;

// A field of /proc/self/status in bytes.
qint64 StatusBytes(const char* field) {
  QFile f("/proc/self/status");
  if (!f.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith(field))
      return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLongLong() * 1024;
  return -1;
}

// Lets the peak resident size start again from the current one.
void ResetPeak() {
  QFile f("/proc/self/clear_refs");
  if (f.open(QIODevice::WriteOnly)) f.write("5");
}

bool WriteDocument(const QString& path, qint64 size) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly)) return false;
  QByteArray chunk(1024 * 1024, Qt::Uninitialized);
  for (qint64 done = 0; done < size; done += chunk.size()) {
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(chunk.data()), chunk.size() / 4);
    f.write(chunk);
  }
  return true;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Milliseconds of program with args; its output goes nowhere.
double RunTimed(const QString& program, const QStringList& args) {
  QProcess p;
  p.setStandardOutputFile(QProcess::nullDevice());
  QElapsedTimer t;
  t.start();
  p.start(program, args);
  if (!p.waitForFinished(300'000) || p.exitCode() != 0) {
    QTextStream(stderr) << "bench-docservice: falló " << program << "\n";
    return -1;
  }
  return double(t.nsecsElapsed()) / 1e6;
}

class SearchKeyRequest final {
 public:
  explicit SearchKeyRequest(const T_KEY_SEARCH_PAVIK& key) : key_(key) {}
  QByteArray Build() const {
    brivel::docservice::SoapHttpClient client;
    client.SendHeader(&key_);
    const auto& contract = brivel::docservice::HTTPRIOServiceManagerContract();
    return client.BuildRequest(contract, contract.Operation("GetFileUploadByKey"), {});
  }

 private:
  const T_KEY_SEARCH_PAVIK& key_;
};

// The figures of one document size.
struct SizeFigures {
  double fetchMs = -1;
  double curlMs = -1;
};

THTTPrioPavikClientObject PavikClient(const QString& url, int radicado) {
  THTTPrioPavikClientObject pavik;
  pavik.URL = url;
  pavik.SKEY->Radicado = radicado;
  pavik.SKEY->Expediente = "EXP-1";
  pavik.SKEY->Identificador = "DOC-1";
  return pavik;
}

// Peak resident memory the process adds while it fetches a document to a file. Measured before any
// other fetch of the process, so no buffer of an earlier one is counted as its own.
double AddedBytes(const QString& url, const QString& dir, int radicado) {
  THTTPrioPavikClientObject pavik = PavikClient(url, radicado);
  const QString target = QDir(dir).filePath("año.bin");
  ResetPeak();
  const qint64 before = StatusBytes("VmRSS:");
  if (pavik.GetFileUploadByKeyToFile(target) <= 0) return -1;
  const double added = double(StatusBytes("VmHWM:") - before);
  QFile::remove(target);
  return added;
}

SizeFigures Measure(const QString& url, const QString& dir, int radicado, qint64 size) {
  SizeFigures f;
  THTTPrioPavikClientObject pavik = PavikClient(url, radicado);
  const QString target = QDir(dir).filePath("año.bin"), curlTarget = QDir(dir).filePath("curl.xml");

  // A first fetch warms the stand-in (it encodes the document once).
  const qint64 fetchedSize = pavik.GetFileUploadByKeyToFile(target);
  QFile::remove(target);
  if (fetchedSize != size) {
    QTextStream(stderr) << "bench-docservice: se recibieron " << fetchedSize
                        << " bytes: " << pavik.SALIDA->DESCRIPCION_SALIDA.Value() << "\n";
    return f;
  }
  const QString requestFile = QDir(dir).filePath("request.xml");
  QFile request(requestFile);
  request.open(QIODevice::WriteOnly);
  request.write(SearchKeyRequest(*pavik.SKEY).Build());
  request.close();
  const QStringList curlArgs{
      "-s",
      "-f",
      "-o",
      curlTarget,
      "-H",
      "Content-Type: text/xml; charset=utf-8",
      "-H",
      "SOAPAction: \"Corvatek.HTTPRIO.Documentation/IHTTPRIOServiceManager/GetFileUploadByKey\"",
      "--data-binary",
      "@" + requestFile,
      url};
  // The two sides take turns, so a change in the machine's load reaches each of them alike.
  std::vector<double> fetches, curls;
  for (int i = 0; i < kRounds; ++i) {
    QElapsedTimer t;
    t.start();
    const qint64 got = pavik.GetFileUploadByKeyToFile(target);
    fetches.push_back(double(t.nsecsElapsed()) / 1e6);
    QFile::remove(target);
    if (got != size) return f;
    curls.push_back(RunTimed("curl", curlArgs));
    QFile::remove(curlTarget);
    if (curls.back() < 0) return f;
  }
  f.fetchMs = Median(fetches);
  f.curlMs = Median(curls);
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTextStream out(stdout);
  QTemporaryDir dir;
  const QString root = dir.filePath("docs");
  QDir().mkpath(root);
  const std::vector<qint64> sizes{16 * kMiB, 64 * kMiB, 256 * kMiB, 1024 * kMiB};
  QFile index(QDir(root).filePath("index.tsv"));
  index.open(QIODevice::WriteOnly);
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    const QString name = QStringLiteral("doc%1.bin").arg(sizes[i] / kMiB);
    if (!WriteDocument(QDir(root).filePath(name), sizes[i])) return 1;
    index.write(QStringLiteral("%1\tEXP-1\tDOC-1\t\t%2\t%2\n").arg(555 + i).arg(name).toUtf8());
  }
  index.close();

  // The stand-in keeps its encoded copies in its temporary folder, which a killed process leaves
  // behind: under the bench's own, it goes with it.
  QProcess docsim;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  QDir().mkpath(dir.filePath("tmp"));
  env.insert("TMPDIR", dir.filePath("tmp"));
  docsim.setProcessEnvironment(env);
  docsim.start(QDir(QCoreApplication::applicationDirPath()).filePath("brivel-docsim"),
               {"--root", root, "--port", "0"});
  QString url;
  const QRegularExpression listening("escuchando en (http://\\S+)");
  QString banner;
  while (url.isEmpty() && docsim.waitForReadyRead(10'000)) {
    banner += QString::fromUtf8(docsim.readAllStandardOutput());
    if (const auto m = listening.match(banner); m.hasMatch()) url = m.captured(1);
  }
  if (url.isEmpty()) {
    QTextStream(stderr) << "bench-docservice: brivel-docsim no arrancó\n";
    return 1;
  }

  const auto peakSize = std::find(sizes.begin(), sizes.end(), 256 * kMiB);
  const double added = AddedBytes(url, dir.path(), int(555 + (peakSize - sizes.begin())));
  if (added < 0) return 1;
  std::vector<SizeFigures> figures;
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    figures.push_back(Measure(url, dir.path(), int(555 + i), sizes[i]));
    if (figures.back().fetchMs < 0) return 1;
  }
  docsim.kill();
  docsim.waitForFinished();

  double fetch1g = 0;
  QString perSize;
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    const SizeFigures& f = figures[i];
    const double ratio = f.fetchMs / f.curlMs;
    if (sizes[i] == 1024 * kMiB)
      fetch1g = ratio;
    else
      perSize += QString::asprintf(" fetch%lld=%.2f", sizes[i] / kMiB, ratio);
    out << "documento: " << sizes[i] << " bytes; a su archivo: " << f.fetchMs
        << " ms; curl -o ARCHIVO: " << f.curlMs << " ms\n";
  }
  const double peakmem = added / double(*peakSize);
  out << "memoria añadida por el documento de " << *peakSize << " bytes: " << qint64(added) << " bytes\n";
  out << QString::asprintf("ratios: fetch1g=%.2f peakmem=%.3f", fetch1g, peakmem) << perSize << Qt::endl;
  return 0;
}
