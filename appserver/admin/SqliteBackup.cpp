#include "appserver/admin/SqliteBackup.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>
#include <cstdio>
#include <memory>

#include "appserver/core/SqliteFile.h"
#include "rtl/Exceptions.h"

namespace brivel::appserver::admin {

namespace {

// How long a backup or a check waits for a lock another connection holds (a checkpoint).
constexpr int kBusyMs = 30000;

struct Closer {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Connection = std::unique_ptr<sqlite3, Closer>;

QString ErrorOf(sqlite3* db) {
  return QString::fromUtf8(db ? sqlite3_errmsg(db) : "sin memoria");
}

// Opens `path` (`flags` SQLITE_OPEN_*); throws naming `what` when it cannot.
Connection Open(const QString& path, int flags, const QString& what) {
  sqlite3* raw = nullptr;
  const int rc =
      sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, flags | SQLITE_OPEN_NOMUTEX, nullptr);
  Connection db(raw);
  if (rc != SQLITE_OK)
    throw rtl::EDatabaseError(
        QStringLiteral("No se pudo abrir %1 %2: %3").arg(what, path, ErrorOf(db.get())));
  sqlite3_busy_timeout(db.get(), kBusyMs);
  return db;
}

// The rows of a statement's first column, or the error as the only row when it fails.
QStringList Column(sqlite3* db, const char* sql) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) return {ErrorOf(db)};
  QStringList rows;
  int rc = SQLITE_ROW;
  while ((rc = sqlite3_step(statement)) == SQLITE_ROW)
    rows << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
  if (rc != SQLITE_DONE) rows = QStringList{ErrorOf(db)};
  sqlite3_finalize(statement);
  return rows;
}

void RequireIntegrity(const QString& path, const QString& what) {
  Connection db = Open(path, SQLITE_OPEN_READONLY, what);
  const QStringList answer = Column(db.get(), "PRAGMA integrity_check");
  if (answer != QStringList{QStringLiteral("ok")})
    throw rtl::EDatabaseError(QStringLiteral("%1 %2 no pasó PRAGMA integrity_check: %3")
                                  .arg(what, path, answer.mid(0, 5).join(QStringLiteral("; "))));
}

// Copies every page of `from` into `to` in one step of the online backup API.
void CopyPages(sqlite3* from, sqlite3* to) {
  sqlite3_backup* backup = sqlite3_backup_init(to, "main", from, "main");
  if (!backup) throw rtl::EDatabaseError(QStringLiteral("No se pudo iniciar la copia: %1").arg(ErrorOf(to)));
  int rc = SQLITE_OK;
  // Busy: another connection holds a lock the snapshot must wait for (a checkpoint); it is retried.
  for (int waited = 0; (rc = sqlite3_backup_step(backup, -1)) == SQLITE_BUSY || rc == SQLITE_LOCKED;
       waited += 100) {
    if (waited >= kBusyMs) break;
    sqlite3_sleep(100);
  }
  sqlite3_backup_finish(backup);
  if (rc != SQLITE_DONE)
    throw rtl::EDatabaseError(
        QStringLiteral("La copia no terminó: %1").arg(QString::fromUtf8(sqlite3_errstr(rc))));
}

void Sync(const QString& path) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

void RemoveFile(const QString& path) {
  if (QFile::exists(path) && !QFile::remove(path))
    throw rtl::EInOutError(QStringLiteral("No se pudo borrar %1").arg(path));
}

// Writes the copy of `from` to `temporary` (a new private file) and checks it.
void WriteCheckedCopy(sqlite3* from, const QString& temporary) {
  RemoveFile(temporary);
  const int fd = ::open(QFile::encodeName(temporary).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                        S_IRUSR | S_IWUSR);
  if (fd < 0) throw rtl::EInOutError(QStringLiteral("No se pudo crear %1").arg(temporary));
  ::close(fd);
  try {
    {
      Connection to = Open(temporary, SQLITE_OPEN_READWRITE, QStringLiteral("la copia"));
      CopyPages(from, to.get());
      // The copy stands alone: its pages all in the file, no write-ahead log beside it.
      Column(to.get(), "PRAGMA journal_mode=DELETE");
    }
    RequireIntegrity(temporary, QStringLiteral("La copia"));
    Sync(temporary);
  } catch (...) {
    QFile::remove(temporary);
    throw;
  }
}

void Rename(const QString& from, const QString& to) {
  if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
    QFile::remove(from);
    throw rtl::EInOutError(QStringLiteral("No se pudo poner %1 en su lugar").arg(to));
  }
  Sync(QFileInfo(to).absolutePath());
}

QString RecordFile(const QString& database) {
  return database + QStringLiteral(".last-backup");
}

void Record(const QString& database, const BackupRecord& record) {
  QSaveFile file(RecordFile(database));
  if (!file.open(QIODevice::WriteOnly)) return;  // the copy is made; only its note is missing
  file.write(QStringLiteral("%1\t%2\t%3\n")
                 .arg(record.when.toString(Qt::ISODate))
                 .arg(record.bytes)
                 .arg(record.destination)
                 .toUtf8());
  file.commit();
}

}  // namespace

BackupRecord BackupSqlite(const QString& database, const QString& destination) {
  PrepareSqliteFile(database, false);
  const QString target = QFileInfo(destination).absoluteFilePath();
  if (target == QFileInfo(database).absoluteFilePath())
    throw rtl::Exception(QStringLiteral("La copia no puede ir sobre la base de datos %1").arg(database));
  Connection from = Open(database, SQLITE_OPEN_READWRITE, QStringLiteral("la base de datos"));
  const QString temporary = target + QStringLiteral(".parcial");
  WriteCheckedCopy(from.get(), temporary);
  Rename(temporary, target);
  const BackupRecord record{QDateTime::currentDateTime(), target, QFileInfo(target).size()};
  Record(database, record);
  return record;
}

void RestoreSqlite(const QString& backup, const QString& database) {
  if (!QFileInfo(backup).isFile())
    throw rtl::EInOutError(QStringLiteral("No se encontró la copia %1").arg(backup));
  RequireIntegrity(backup, QStringLiteral("La copia"));
  PrepareSqliteFile(database, true);
  // Exclusive locking: while it is held no server can open the file, and it is refused at once
  // when a connection (a running server) has it open.
  Connection held = Open(database, SQLITE_OPEN_READWRITE, QStringLiteral("la base de datos"));
  sqlite3_busy_timeout(held.get(), 0);
  Column(held.get(), "PRAGMA locking_mode=EXCLUSIVE");
  if (sqlite3_exec(held.get(), "BEGIN EXCLUSIVE; COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
    throw rtl::EDatabaseError(
        QStringLiteral("La base de datos %1 está abierta (¿hay un servidor en marcha?); deténgalo antes de "
                       "restaurar")
            .arg(database));
  // Whatever the write-ahead log still holds goes into the old file, so it never replays onto the new.
  Column(held.get(), "PRAGMA wal_checkpoint(TRUNCATE)");
  const QString temporary = database + QStringLiteral(".restaurando");
  {
    Connection from = Open(backup, SQLITE_OPEN_READONLY, QStringLiteral("la copia"));
    WriteCheckedCopy(from.get(), temporary);
  }
  held.reset();
  for (const char* suffix : {"-wal", "-shm", "-journal"}) {
    const QString leftover = database + QLatin1String(suffix);
    if (QFileInfo(leftover).size() > 0) {
      QFile::remove(temporary);
      throw rtl::EDatabaseError(
          QStringLiteral("La base de datos %1 se abrió durante la restauración; no se cambió").arg(database));
    }
    RemoveFile(leftover);
  }
  Rename(temporary, database);
}

BackupRecord LastBackup(const QString& database) {
  QFile file(RecordFile(database));
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QStringList parts = QString::fromUtf8(file.readLine()).trimmed().split(u'\t');
  if (parts.size() < 3) return {};
  return {QDateTime::fromString(parts[0], Qt::ISODate), parts.mid(2).join(u'\t'), parts[1].toLongLong()};
}

}  // namespace brivel::appserver::admin
