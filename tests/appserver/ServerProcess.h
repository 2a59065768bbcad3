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
  // SIGKILL from a thread that does not own the process object (the owner's thread may be
  // serving its events meanwhile); the owner reaps it.
  void Signal() const;
  // SIGSTOP, returning once every thread of the server is stopped (the signal reaches each on
  // its own time); Thaw lets it go on.
  void Freeze() const;
  void Thaw() const;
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

struct ProgramExit {
  int code = -1;  // -1: crashed, or killed for not ending
  QString out;
  QString err;
};
// Runs bin/brivel-appserver with `input` on standard input to its end. 60 s (ten times the
// slowest command on a slow, loaded machine) bounds one that does not end; it is killed then.
ProgramExit RunAppServer(const QStringList& args, const QByteArray& input = {});

}  // namespace brivel::appserver::testing
