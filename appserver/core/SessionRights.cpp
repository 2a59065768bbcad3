/*
 * Reads and counts what the GN_ tables say about a user, every statement going through Query,
 * which binds the values in order and throws on failure. A session compares ChangeCount with the
 * number it last saw and calls Read when they differ. ChangeCount and Bump upper-case the user's
 * code, so both meet on one counter row, while Read matches it exactly as given.
 */
#include "appserver/core/SessionRights.h"

#include <QCryptographicHash>
#include <QSqlError>
#include <QSqlQuery>

#include "rtl/Exceptions.h"

namespace brivel::appserver {

namespace {

QSqlQuery Query(QSqlDatabase& db, const QString& sql, const QVariantList& values) {
  QSqlQuery q(db);
  q.prepare(sql);
  for (const QVariant& v : values) q.addBindValue(v);
  if (!q.exec()) {
    throw rtl::EDatabaseError(
        QStringLiteral("No se pudo consultar el estado del usuario: %1").arg(q.lastError().text()));
  }
  return q;
}

}  // namespace

qint64 SessionRights::ChangeCount(QSqlDatabase& db, const QString& table, const QString& user) {
  // The table name goes into the text because a name cannot be bound, so it must come from server
  // code.
  QSqlQuery q =
      Query(db, QStringLiteral("SELECT NUM_CAMB FROM %1 WHERE COD_USUA = ?").arg(table), {user.toUpper()});
  return q.next() ? q.value(0).toLongLong() : 0;
}

UserRights SessionRights::Read(QSqlDatabase& db, const QString& user) {
  UserRights rights;
  QSqlQuery u =
      Query(db, QStringLiteral("SELECT IND_ACTI, PAS_USUA FROM GN_USUAR WHERE COD_USUA = ?"), {user});
  if (!u.next()) return rights;
  rights.found = true;
  rights.active = u.value(0).toString().trimmed() != QLatin1String("N");
  rights.passwordTag = QCryptographicHash::hash(u.value(1).toString().toUtf8(), QCryptographicHash::Sha256);
  // The join with GN_EMPRE drops grants whose company has no row there.
  QSqlQuery g =
      Query(db,
            QStringLiteral("SELECT U.COD_EMPR, U.TIP_USUA, U.PER_USUA FROM GN_UEMPR U JOIN GN_EMPRE E ON "
                           "E.COD_EMPR = U.COD_EMPR WHERE U.COD_USUA = ? ORDER BY U.COD_EMPR"),
            {user});
  while (g.next()) {
    const int company = g.value(0).toInt();
    rights.companies << company;
    rights.typeTexts[company] = g.value(1).toString().trimmed() + g.value(2).toString().trimmed();
  }
  return rights;
}

void SessionRights::Bump(QSqlDatabase& db, const QString& user) {
  // A first change inserts 1, which already differs from the 0 that ChangeCount gives without a
  // row.
  Query(db,
        QStringLiteral("INSERT INTO GN_CUSUA (COD_USUA, NUM_CAMB) VALUES (?, 1) "
                       "ON CONFLICT (COD_USUA) DO UPDATE SET NUM_CAMB = GN_CUSUA.NUM_CAMB + 1"),
        {user.toUpper()});
}

}  // namespace brivel::appserver
