#pragma once
// bin/brivel-appserver as a child process on 127.0.0.1 and a free port.

#include <QProcess>
#include <QString>
#include <QStringList>

namespace brivel::appserver::testing {

class ServerProcess {
 public:
  ServerProcess(const QString& databaseUrl, const QString& keyFile, const QStringList& extra = {});
  ~ServerProcess();
  void Kill();
  const QString& Address() const { return address_; }
  qint64 Pid() const { return process_.processId(); }
  // What the server wrote on standard error so far.
  QString Log();

 private:
  QProcess process_;
  QString address_;
  QString log_;
};

// Runs bin/brivel-client; returns the exit code, with standard output and error.
int RunClient(const QStringList& args, QString* out, QString* err);

}  // namespace brivel::appserver::testing
