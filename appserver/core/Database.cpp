#include "appserver/core/Database.h"

#include <libpq-fe.h>
#include <poll.h>

#include <QAtomicInteger>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>

#include "appserver/core/SqliteFile.h"
#include "rtl/Exceptions.h"

namespace brivel::appserver {

DatabaseUrl DatabaseUrl::Parse(const QString& text) {
  DatabaseUrl url;
  if (text.startsWith(QLatin1String("sqlite:"))) {
    url.engine = Engine::Sqlite;
    url.path = text.mid(7);
    if (url.path.startsWith(QLatin1String("//"))) url.path = url.path.mid(2);
    if (url.path.isEmpty())
      throw rtl::EDatabaseError(QStringLiteral("Falta la ruta del archivo SQLite en '%1'").arg(text));
    return url;
  }
  if (text.startsWith(QLatin1String("postgresql://")) || text.startsWith(QLatin1String("postgres://"))) {
    const QUrl u(text);
    if (!u.isValid() || u.host().isEmpty()) {
      throw rtl::EDatabaseError(QStringLiteral("Dirección de PostgreSQL no válida"));
    }
    url.engine = Engine::Postgres;
    url.host = u.host();
    url.port = u.port(5432);
    url.user = u.userName();
    url.password = u.password();
    url.database = u.path().mid(1);
    if (url.database.isEmpty()) url.database = QStringLiteral("postgres");
    return url;
  }
  throw rtl::EDatabaseError(QStringLiteral(
      "Base de datos no reconocida: use sqlite:RUTA o postgresql://USUARIO@SERVIDOR:PUERTO/BASE"));
}

QString DatabaseUrl::DatabaseName() const {
  return engine == Engine::Sqlite ? QFileInfo(path).fileName() : database;
}

QString DatabaseUrl::ServerName() const {
  return engine == Engine::Sqlite ? QStringLiteral("local") : QStringLiteral("%1:%2").arg(host).arg(port);
}

QString DatabaseUrl::Display() const {
  if (engine == Engine::Sqlite) return QStringLiteral("sqlite:") + path;
  return QStringLiteral("postgresql://%1@%2:%3/%4").arg(user, host).arg(port).arg(database);
}

QSqlDatabase OpenConnection(const DatabaseUrl& url, int busyTimeoutMs) {
  QString reason;
  QSqlDatabase db = TryOpenConnection(url, busyTimeoutMs, &reason);
  if (!db.isValid()) {
    throw rtl::EDatabaseError(
        QStringLiteral("No se pudo abrir la base de datos %1: %2").arg(url.Display(), reason));
  }
  return db;
}

QSqlDatabase TryOpenConnection(const DatabaseUrl& url, int busyTimeoutMs, QString* reason) {
  static QAtomicInteger<quint64> counter;
  const QString name = QStringLiteral("brivel-appserver-%1").arg(++counter);
  QSqlDatabase db;
  if (url.engine == Engine::Sqlite) {
    db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    // Never created here: a file removed under the server is not replaced by an empty one.
    db.setDatabaseName(SqliteOpenUri(url.path));
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1;QSQLITE_OPEN_URI").arg(busyTimeoutMs));
  } else {
    db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
    db.setHostName(url.host);
    db.setPort(url.port);
    db.setUserName(url.user);
    db.setPassword(url.password);
    db.setDatabaseName(url.database);
    db.setConnectOptions(QStringLiteral("connect_timeout=10"));
  }
  if (!db.open()) {
    // The engine's own words (libpq's spread over lines), without the driver's tag.
    const QSqlError error = db.lastError();
    *reason = (error.databaseText().isEmpty() ? error.text() : error.databaseText()).simplified();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(name);
    return db;
  }
  QSqlQuery q(db);
  if (url.engine == Engine::Sqlite) {
    q.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    q.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
    q.exec(QStringLiteral("PRAGMA busy_timeout=%1").arg(busyTimeoutMs));
  } else {
    q.exec(QStringLiteral("SET client_min_messages TO WARNING"));
  }
  return db;
}

void CloseConnection(QSqlDatabase& db) {
  const QString name = db.connectionName();
  db.close();
  db = QSqlDatabase();
  if (!name.isEmpty()) QSqlDatabase::removeDatabase(name);
}

// Qt names the handle's type after libpq's struct.
PGconn* PostgresConnection(QSqlDatabase& db) {
  if (!db.isValid() || !db.driver()) return nullptr;
  const QVariant handle = db.driver()->handle();
  if (!handle.isValid() || qstrcmp(handle.typeName(), "pg_conn*") != 0) return nullptr;
  return *static_cast<PGconn* const*>(handle.constData());
}

bool ConnectionLost(QSqlDatabase& db, QString* reason) {
  PGconn* conn = PostgresConnection(db);
  if (!conn) return false;
  if (PQstatus(conn) == CONNECTION_OK) {
    // Idle, nothing is due from the server: whatever the socket holds is the server ending the
    // connection (its last message, then the end of the stream, which may still be on its way).
    pollfd socket{PQsocket(conn), POLLIN, 0};
    if (::poll(&socket, 1, 0) <= 0) return false;
    PQconsumeInput(conn);
  }
  *reason = QString::fromLocal8Bit(PQerrorMessage(conn)).simplified();
  if (reason->isEmpty()) *reason = QStringLiteral("el servidor cerró la conexión");
  return true;
}

void EndOpenTransaction(QSqlDatabase& db) {
  PGconn* conn = PostgresConnection(db);
  if (!conn) return;
  const PGTransactionStatusType status = PQtransactionStatus(conn);
  if (status == PQTRANS_INTRANS || status == PQTRANS_INERROR) QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
}

QString NotAnswering(const QString& reason) {
  return QStringLiteral("La base de datos no responde: %1").arg(reason);
}

}  // namespace brivel::appserver
