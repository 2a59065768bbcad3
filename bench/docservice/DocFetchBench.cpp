// Fetch of a 64 MiB and a 256 MiB document through THTTPrioPavikClientObject from brivel-docsim,
// against curl posting the same request with its reply thrown away (the transfer floor) and
// against one pipeline, curl | base64 -d, that decodes the payload as it arrives (the payload cut
// out of the envelope by tail and head on the way). Each time is the median of five rounds; the
// three take turns round by round.
// Last line: "ratios: fetch=X fetch64=.. fetch256=.. pipeline=.. peakmem=Y": fetch is the larger
// of the two sizes' fetch over the floor, pipeline the fetch over the pipeline at 256 MiB, peakmem
// the larger peak resident memory added by a fetch over the document size.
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

// Milliseconds of program with args; stdout goes to outFile (or nowhere).
double RunTimed(const QString& program, const QStringList& args, const QString& outFile = {}) {
  QProcess p;
  p.setStandardOutputFile(outFile.isEmpty() ? QProcess::nullDevice() : outFile);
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
  double floorMs = -1;
  double pipelineMs = -1;
  double addedBytes = 0;
};

SizeFigures Measure(const QString& url, const QString& dir, int radicado, qint64 size) {
  SizeFigures f;
  THTTPrioPavikClientObject pavik;
  pavik.URL = url;
  pavik.SKEY->Radicado = radicado;
  pavik.SKEY->Expediente = "EXP-1";
  pavik.SKEY->Identificador = "DOC-1";

  // Memory first, while the process holds little else; this run also warms the stand-in.
  ResetPeak();
  const qint64 before = StatusBytes("VmRSS:");
  qint64 fetchedSize = 0;
  {
    const TByteDynArray bytes = pavik.GetFileUploadByKey();
    fetchedSize = bytes.size();
  }
  f.addedBytes = double(StatusBytes("VmHWM:") - before);
  if (fetchedSize != size) {
    QTextStream(stderr) << "bench-docservice: se recibieron " << fetchedSize
                        << " bytes: " << pavik.SALIDA->DESCRIPCION_SALIDA.Value() << "\n";
    return f;
  }
  const QString requestFile = QDir(dir).filePath("request.xml"), replyFile = QDir(dir).filePath("reply.xml");
  QFile request(requestFile);
  request.open(QIODevice::WriteOnly);
  request.write(SearchKeyRequest(*pavik.SKEY).Build());
  request.close();
  const QStringList curlArgs{
      "-s",
      "-f",
      "-H",
      "Content-Type: text/xml; charset=utf-8",
      "-H",
      "SOAPAction: \"Corvatek.HTTPRIO.Documentation/IHTTPRIOServiceManager/GetFileUploadByKey\"",
      "--data-binary",
      "@" + requestFile,
      url};
  // Where the payload sits in the reply, for the pipeline's cut.
  if (RunTimed("curl", curlArgs, replyFile) < 0) return f;
  qsizetype start = 0, length = 0;
  {
    QFile reply(replyFile);
    reply.open(QIODevice::ReadOnly);
    const QByteArray xml = reply.readAll();
    const QByteArray open = "GetFileUploadByKeyResult>";
    start = xml.indexOf(open) + open.size();
    length = xml.indexOf("</", start) - start;
  }
  QFile::remove(replyFile);
  QStringList quoted;
  for (const QString& a : curlArgs) quoted << "'" + QString(a).replace("'", "'\\''") + "'";
  const QString pipeline = QStringLiteral("set -o pipefail; curl %1 | tail -c +%2 | head -c %3 | base64 -d")
                               .arg(quoted.join(' '))
                               .arg(start + 1)
                               .arg(length);
  // The three sides take turns, so a change in the machine's load reaches each of them alike.
  std::vector<double> fetches, floors, pipelines;
  for (int i = 0; i < kRounds; ++i) {
    {
      QElapsedTimer t;
      t.start();
      const TByteDynArray bytes = pavik.GetFileUploadByKey();
      fetches.push_back(double(t.nsecsElapsed()) / 1e6);
      if (bytes.size() != size) return f;
    }
    floors.push_back(RunTimed("curl", QStringList{"-o", "/dev/null"} + curlArgs));
    pipelines.push_back(RunTimed("bash", {"-c", pipeline}));
  }
  for (const auto* v : {&fetches, &floors, &pipelines})
    if (std::find_if(v->begin(), v->end(), [](double ms) { return ms < 0; }) != v->end()) return f;
  f.fetchMs = Median(fetches);
  f.floorMs = Median(floors);
  f.pipelineMs = Median(pipelines);
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTextStream out(stdout);
  QTemporaryDir dir;
  const QString root = dir.filePath("docs");
  QDir().mkpath(root);
  const std::vector<qint64> sizes{64 * kMiB, 256 * kMiB};
  QFile index(QDir(root).filePath("index.tsv"));
  index.open(QIODevice::WriteOnly);
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    const QString name = QStringLiteral("doc%1.bin").arg(sizes[i] / kMiB);
    if (!WriteDocument(QDir(root).filePath(name), sizes[i])) return 1;
    index.write(QStringLiteral("%1\tEXP-1\tDOC-1\t\t%2\t%2\n").arg(555 + i).arg(name).toUtf8());
  }
  index.close();

  QProcess docsim;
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

  std::vector<SizeFigures> figures;
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    figures.push_back(Measure(url, dir.path(), int(555 + i), sizes[i]));
    if (figures.back().fetchMs < 0) return 1;
  }
  docsim.kill();
  docsim.waitForFinished();

  double fetchWorst = 0, memWorst = 0;
  QString perSize;
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    const SizeFigures& f = figures[i];
    const double ratio = f.fetchMs / f.floorMs;
    fetchWorst = std::max(fetchWorst, ratio);
    memWorst = std::max(memWorst, f.addedBytes / double(sizes[i]));
    out << "documento: " << sizes[i] << " bytes; fetch: " << f.fetchMs
        << " ms; curl -o /dev/null: " << f.floorMs << " ms; curl | base64 -d: " << f.pipelineMs
        << " ms; memoria añadida: " << qint64(f.addedBytes) << " bytes\n";
    perSize += QString::asprintf(" fetch%lld=%.2f", sizes[i] / kMiB, ratio);
  }
  out << QString::asprintf("ratios: fetch=%.2f", fetchWorst) << perSize
      << QString::asprintf(" pipeline=%.2f peakmem=%.2f", figures.back().fetchMs / figures.back().pipelineMs,
                           memWorst)
      << Qt::endl;
  return 0;
}
