#pragma once
// A PostgreSQL cluster of the test's own, made as the test script makes its own, so that the test
// can stop and start it under a running server without touching the suite's shared cluster.

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace brivel::appserver::testing {

class OwnCluster {
 public:
  OwnCluster() {
    // The cluster's owner (an unprivileged user when run as root) must reach its folder.
    QFile::setPermissions(work_.path(), QFile::permissions(work_.path()) | QFile::ReadGroup |
                                            QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    port_ = Shell(QStringLiteral("start_postgres && echo \"$BRIVEL_PG_PORT\"")).trimmed().toInt();
  }
  ~OwnCluster() { Stop(); }
  void Stop() { Shell(QStringLiteral("PG_DIR=\"$BRIVEL_TEST_WORK/pg\" stop_postgres || true")); }
  void Start() { Shell(QStringLiteral("start_postgres_on \"$BRIVEL_TEST_WORK/pg\" %1").arg(port_)); }
  // The cluster as the test script lays it out: the server's login role, the tables' owner and
  // the superuser that only creates databases.
  QString Url(const char* role) const {
    return QStringLiteral("postgresql://%1@127.0.0.1:%2/postgres").arg(QLatin1String(role)).arg(port_);
  }
  void Export() const {
    qputenv("BRIVEL_PG_URL", Url("brivel_servidor").toUtf8());
    qputenv("BRIVEL_PG_OWNER_URL", Url("brivel_dueno").toUtf8());
    qputenv("BRIVEL_PG_ADMIN_URL", Url("brivel").toUtf8());
  }
  bool Started() const { return port_ > 0; }

 private:
  QString Shell(const QString& script) {
    QProcess shell;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("BRIVEL_TEST_WORK"), work_.path());
    shell.setProcessEnvironment(env);
    shell.start(QStringLiteral("bash"),
                {QStringLiteral("-c"),
                 QStringLiteral("source \"$BRIVEL_SOURCE_DIR/scripts/test-services.sh\" && ") + script});
    shell.waitForFinished(120000);
    EXPECT_EQ(shell.exitCode(), 0) << script.toStdString() << ": "
                                   << shell.readAllStandardError().toStdString();
    return QString::fromUtf8(shell.readAllStandardOutput());
  }

  QTemporaryDir work_;
  int port_ = 0;
};

}  // namespace brivel::appserver::testing
