// Fetch of a 64 MiB document through THTTPrioPavikClientObject from brivel-docsim, against curl
// posting the same request followed by base64 -d of the reply's payload. Prints the figures and,
// as its last line, "ratios: fetch=X peakmem=Y" (time over the reference; peak resident memory
// added by the fetch over the document size).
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

#include "docservice/MTOMClientLibrary.h"
#include "docservice/SHTTPRIOServiceManager.h"

namespace {

constexpr qint64 kDocumentSize = qint64(64) * 1024 * 1024;
constexpr int kRounds = 3;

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

bool WriteDocument(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly)) return false;
  QByteArray chunk(1024 * 1024, Qt::Uninitialized);
  for (qint64 done = 0; done < kDocumentSize; done += chunk.size()) {
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(chunk.data()), chunk.size() / 4);
    f.write(chunk);
  }
  return true;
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

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTextStream out(stdout);
  QTemporaryDir dir;
  const QString root = dir.filePath("docs");
  QDir().mkpath(root);
  if (!WriteDocument(QDir(root).filePath("grande.bin"))) return 1;
  QFile index(QDir(root).filePath("index.tsv"));
  index.open(QIODevice::WriteOnly);
  index.write("555\tEXP-1\tDOC-1\t\tgrande.bin\tgrande.bin\n");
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

  THTTPrioPavikClientObject pavik;
  pavik.URL = url;
  pavik.SKEY->Radicado = 555;
  pavik.SKEY->Expediente = "EXP-1";
  pavik.SKEY->Identificador = "DOC-1";

  // Memory first, while the process holds little else.
  ResetPeak();
  const qint64 before = StatusBytes("VmRSS:");
  qint64 fetchedSize = 0;
  {
    const TByteDynArray bytes = pavik.GetFileUploadByKey();
    fetchedSize = bytes.size();
  }
  const qint64 peak = StatusBytes("VmHWM:");
  if (fetchedSize != kDocumentSize) {
    QTextStream(stderr) << "bench-docservice: se recibieron " << fetchedSize
                        << " bytes: " << pavik.SALIDA->DESCRIPCION_SALIDA.Value() << "\n";
    return 1;
  }

  double fetchMs = 1e300;
  for (int i = 0; i < kRounds; ++i) {
    QElapsedTimer t;
    t.start();
    const TByteDynArray bytes = pavik.GetFileUploadByKey();
    fetchMs = std::min(fetchMs, double(t.nsecsElapsed()) / 1e6);
    if (bytes.size() != kDocumentSize) return 1;
  }

  // Reference: curl posting the same envelope, then base64 -d of the payload it received.
  const QString requestFile = dir.filePath("request.xml"), replyFile = dir.filePath("reply.xml"),
                payloadFile = dir.filePath("payload.b64");
  QFile request(requestFile);
  request.open(QIODevice::WriteOnly);
  request.write(SearchKeyRequest(*pavik.SKEY).Build());
  request.close();
  const QStringList curlArgs{
      "-s",
      "-f",
      "-o",
      replyFile,
      "-H",
      "Content-Type: text/xml; charset=utf-8",
      "-H",
      "SOAPAction: \"Corvatek.HTTPRIO.Documentation/IHTTPRIOServiceManager/GetFileUploadByKey\"",
      "--data-binary",
      "@" + requestFile,
      url};
  double curlMs = 1e300, base64Ms = 1e300;
  for (int i = 0; i < kRounds; ++i) curlMs = std::min(curlMs, RunTimed("curl", curlArgs));
  {
    QFile reply(replyFile);
    reply.open(QIODevice::ReadOnly);
    const QByteArray xml = reply.readAll();
    const QByteArray open = "GetFileUploadByKeyResult>";
    const qsizetype start = xml.indexOf(open) + open.size();
    const qsizetype end = xml.indexOf("</", start);
    QFile payload(payloadFile);
    payload.open(QIODevice::WriteOnly);
    payload.write(xml.mid(start, end - start));
  }
  for (int i = 0; i < kRounds; ++i) base64Ms = std::min(base64Ms, RunTimed("base64", {"-d", payloadFile}));
  docsim.kill();
  docsim.waitForFinished();
  if (curlMs < 0 || base64Ms < 0) return 1;

  const double referenceMs = curlMs + base64Ms;
  const double added = double(peak - before);
  out << "documento: " << kDocumentSize << " bytes\n";
  out << "fetch: " << fetchMs << " ms; curl: " << curlMs << " ms; base64 -d: " << base64Ms << " ms\n";
  out << "memoria añadida por el fetch: " << qint64(added) << " bytes\n";
  out << QString::asprintf("ratios: fetch=%.2f peakmem=%.2f", fetchMs / referenceMs,
                           added / double(kDocumentSize))
      << Qt::endl;
  return 0;
}
