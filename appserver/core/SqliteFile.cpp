/*
 * Decides whether a SQLite path may be used and examines the file without changing it.
 * PrepareSqliteFile checks the folder and the file, and when creation is allowed leaves an empty
 * private file for SQLite to fill. InspectSqliteFile opens a file read-only on a connection of its
 * own, optionally checks it for damage and reads the schema version. Refusals are thrown as
 * rtl::EDatabaseError with a message for the operator.
 */
#include "appserver/core/SqliteFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAtomicInteger>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QUrl>
#include <cerrno>
#include <cstring>

#include "appserver/core/Schema.h"
#include "rtl/Exceptions.h"

namespace brivel::appserver {

namespace {

constexpr mode_t kPrivate = S_IRUSR | S_IWUSR;
// Errors quick_check reports at most; the first few say enough and the rest only lengthen the line.
constexpr int kReportedErrors = 5;

// O_EXCL makes the open fail if something appeared at the path after the caller found it missing,
// so a file made meanwhile is not taken over. The mode is given at creation, leaving no moment
// with wider permissions.
void MakeEmptyFile(const QString& path) {
  const int fd =
      ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kPrivate);
  if (fd < 0) {
    throw rtl::EDatabaseError(QStringLiteral("No se pudo crear la base de datos %1: %2")
                                  .arg(path, QString::fromLocal8Bit(strerror(errno))));
  }
  ::close(fd);
}

void MakePrivate(const QString& path) {
  if (::chmod(QFile::encodeName(path).constData(), kPrivate) != 0) {
    throw rtl::EDatabaseError(QStringLiteral("No se pudieron cambiar los permisos de la base de datos %1: %2")
                                  .arg(path, QString::fromLocal8Bit(strerror(errno))));
  }
}

// The check's answer: "ok" alone, or the problems it found.
QStringList QuickCheck(QSqlDatabase& db) {
  QSqlQuery q(db);
  // A check that cannot run returns its error as the only line, so the caller sees an answer other
  // than "ok" and reports damage.
  if (!q.exec(QStringLiteral("PRAGMA quick_check(%1)").arg(kReportedErrors))) return {q.lastError().text()};
  QStringList answer;
  while (q.next()) {
    for (const QString& line : q.value(0).toString().split(u'\n', Qt::SkipEmptyParts))
      if (!line.startsWith(QLatin1String("***"))) answer << line;  // "*** in database main ***"
  }
  // next() also returns false on a read error; without this line a check cut short could pass for
  // a finished one.
  if (q.lastError().isValid()) answer << q.lastError().databaseText();
  return answer;
}

}  // namespace

QString SqliteCreateHint() {
  return QStringLiteral("para crear una base nueva use --create o 'brivel-appserver admin --db URL init'");
}

void PrepareSqliteFile(const QString& path, bool create) {
  const QFileInfo file(path);
  const QFileInfo folder(file.absolutePath());
  if (!folder.isDir()) {
    throw rtl::EDatabaseError(
        QStringLiteral("La carpeta %1 de la base de datos %2 no existe; no se crea: revise --db")
            .arg(folder.filePath(), path));
  }
  if (!file.exists()) {
    if (!create)
      throw rtl::EDatabaseError(
          QStringLiteral("La base de datos %1 no existe; %2").arg(path, SqliteCreateHint()));
    MakeEmptyFile(path);
    return;
  }
  if (!file.isFile())
    throw rtl::EDatabaseError(QStringLiteral("La base de datos %1 no es un archivo").arg(path));
  // A file with content keeps its permissions; only an empty one goes on to need `create`.
  if (file.size() > 0) return;
  if (!create)
    throw rtl::EDatabaseError(
        QStringLiteral("La base de datos %1 está vacía (0 bytes); %2").arg(path, SqliteCreateHint()));
  MakePrivate(path);
}

int InspectSqliteFile(const QString& path, bool quickCheck) {
  static QAtomicInteger<quint64> counter;
  const QString name = QStringLiteral("brivel-sqlite-check-%1").arg(++counter);
  QString failure;
  int version = 0;
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(SqliteOpenUri(path, "ro"));
    // Without QSQLITE_OPEN_URI the "file:...?mode=ro" text would be taken for a plain file name.
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_OPEN_READONLY"));
    if (!db.open()) {
      failure = QStringLiteral("No se pudo abrir la base de datos %1: %2").arg(path, db.lastError().text());
    } else {
      const QStringList answer = quickCheck ? QuickCheck(db) : QStringList{QStringLiteral("ok")};
      if (answer != QStringList{QStringLiteral("ok")}) {
        failure = QStringLiteral(
                      "La base de datos %1 está dañada (PRAGMA quick_check): %2; restáurela de una copia de "
                      "seguridad")
                      .arg(path, answer.join(QStringLiteral("; ")));
      } else {
        version = Schema::CurrentVersion(db);
      }
    }
    db.close();
  }
  // QtSql wants the connection's QSqlDatabase objects gone before its name is removed, hence the
  // inner block; a failure noted there is thrown only after this.
  QSqlDatabase::removeDatabase(name);
  if (!failure.isEmpty()) throw rtl::EDatabaseError(failure);
  return version;
}

QString SqliteOpenUri(const QString& path, const char* mode) {
  // A "?" or "#" in the path would end the file name in the URI: /srv/a?b.db becomes
  // file:/srv/a%3Fb.db?mode=rw. Path and mode are filled in by one arg call, because a second call
  // could take an encoded "%20" for a place marker.
  const QByteArray encoded = QUrl::toPercentEncoding(QFileInfo(path).absoluteFilePath(), "/");
  return QStringLiteral("file:%1?mode=%2").arg(QString::fromLatin1(encoded), QLatin1String(mode));
}

}  // namespace brivel::appserver
