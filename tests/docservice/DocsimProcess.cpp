/*
 * Runs the document server as a child process on a temporary folder and supplies helpers for the
 * tests around it. The constructor writes index.tsv with its heading, starts the program on a port
 * the system picks and reads its output until the listening address appears, which it keeps in
 * url_. AddDocument puts files into the same folder and appends their index rows. The destructor
 * kills the process if it still runs.
 */
#include "DocsimProcess.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include "tests/support/TimeBounds.h"

QString BinDir() {
  return qEnvironmentVariable("BRIVEL_BIN_DIR");
}

QString DeadUrl() {
  // A port the system just handed out and that is closed again at once.
  const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
  // The zeroed structure leaves sin_port at 0, which asks bind for a free port; getsockname then
  // fills in the number, and ntohs puts it in host order for the URL.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ::bind(probe, reinterpret_cast<sockaddr*>(&address), length);
  ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(probe);
  return QStringLiteral("http://127.0.0.1:%1/SHTTPRIOServiceManager.svc").arg(ntohs(address.sin_port));
}

std::string FolderEntries(const QString& folder) {
  return QDir(folder)
      .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
      .join(u'|')
      .toStdString();
}

QByteArray PatternBytes(qsizetype size, int seed) {
  QByteArray b(size, Qt::Uninitialized);
  // A linear congruential generator in 32-bit arithmetic that wraps around, so the same size and
  // seed give the same bytes. The top byte is taken because the low bits of such a generator
  // repeat after short periods.
  quint32 x = quint32(seed) * 2654435761u + 1;
  for (qsizetype i = 0; i < size; ++i) {
    x = x * 1664525u + 1013904223u;
    b[i] = char(x >> 24);
  }
  return b;
}

void DocsimProcess::AddDocument(const QString& radicado, const QString& expediente,
                                const QString& identificador, const QString& key, const QString& file,
                                const QString& name, const QByteArray& content) {
  const QString path = QDir(dir_.path()).filePath(file);
  // Creates the parent folder for names such as a/acta.pdf, without which the open would fail.
  QDir().mkpath(QFileInfo(path).path());
  QFile f(path);
  if (f.open(QIODevice::WriteOnly)) f.write(content);
  QFile index(QDir(dir_.path()).filePath("index.tsv"));
  if (index.open(QIODevice::Append))
    index.write(QStringList{radicado, expediente, identificador, key, file, name}.join('\t').toUtf8() + "\n");
}

DocsimProcess::DocsimProcess(const QStringList& extraArgs) {
  QFile index(QDir(dir_.path()).filePath("index.tsv"));
  if (index.open(QIODevice::WriteOnly))
    index.write("# RADICADO\tEXPEDIENTE\tIDENTIFICADOR\tKEY\tFILE\tNAME\n\n");
  index.close();
  process_ = std::make_unique<QProcess>();
  process_->setProgram(QDir(BinDir()).filePath("brivel-docsim"));
  process_->setArguments(QStringList{"--root", dir_.path(), "--port", "0"} + extraArgs);
  process_->setProcessChannelMode(QProcess::SeparateChannels);
  process_->start();
  if (!process_->waitForStarted(brivel::testing::BoundMs(10'000))) return;
  static const QRegularExpression listening("escuchando en (http://\\S+)");
  // Output is gathered before matching, since the line can arrive in pieces. If a wait brings
  // nothing, the constructor ends with url_ still empty.
  while (process_->waitForReadyRead(brivel::testing::BoundMs(10'000))) {
    output_ += QString::fromUtf8(process_->readAllStandardOutput());
    const auto m = listening.match(output_);
    if (m.hasMatch()) {
      url_ = m.captured(1);
      return;
    }
  }
}

DocsimProcess::~DocsimProcess() {
  if (process_ && process_->state() != QProcess::NotRunning) {
    process_->kill();
    process_->waitForFinished(5'000);
  }
}
