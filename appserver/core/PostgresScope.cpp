/*
 * Brackets a session's statements on a pooled connection by calling the database functions
 * brivel_entrar and brivel_salir around a role switch. The order mirrors itself: the record is
 * written before SET ROLE and removed after RESET ROLE, because only brivel_servidor may execute
 * those two functions. Run turns a failed statement into an exception.
 */
#include "appserver/core/PostgresScope.h"

#include <sodium.h>

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

#include "rtl/Exceptions.h"

namespace brivel::appserver {

namespace {

QSqlQuery Run(QSqlDatabase& db, const QString& sql, const QVariantList& values, const char* what) {
  QSqlQuery q(db);
  // SET and RESET cannot be prepared.
  bool ok = false;
  if (values.isEmpty()) {
    ok = q.exec(sql);
  } else {
    q.prepare(sql);
    for (const QVariant& v : values) q.addBindValue(v);
    ok = q.exec();
  }
  if (!ok) {
    throw rtl::EDatabaseError(QStringLiteral("No se pudo %1 el ámbito de la sesión en la base de datos: %2")
                                  .arg(QLatin1String(what), q.lastError().text()));
  }
  return q;
}

}  // namespace

QByteArray EnterScope(QSqlDatabase& db, const QString& user, const QList<int>& companies) {
  unsigned char random[24];
  randombytes_buf(random, sizeof random);
  const QByteArray key = QByteArray(reinterpret_cast<const char*>(random), sizeof random).toHex();
  QStringList codes;
  for (int c : companies) codes << QString::number(c);
  // Companies 1 and 7 become the text "1,7" and then the array {1,7}; an empty list gives {},
  // which matches no company. The user is trimmed and upper-cased because the policies compare
  // against UPPER(TRIM(...)).
  Run(db, QStringLiteral("SELECT brivel_entrar(?, ('{' || ?::text || '}')::integer[], ?)"),
      {user.trimmed().toUpper(), codes.join(','), QString::fromLatin1(key)}, "preparar");
  try {
    Run(db, QStringLiteral("SET ROLE brivel_sesion"), {}, "preparar");
  } catch (...) {
    // The role did not change, so the login role can still remove the record just written.
    Run(db, QStringLiteral("SELECT brivel_salir(?)"), {QString::fromLatin1(key)}, "cerrar");
    throw;
  }
  return key;
}

void LeaveScope(QSqlDatabase& db, const QByteArray& key) {
  Run(db, QStringLiteral("RESET ROLE"), {}, "cerrar");
  QSqlQuery q = Run(db, QStringLiteral("SELECT brivel_salir(?)"), {QString::fromLatin1(key)}, "cerrar");
  if (!q.next() || !q.value(0).toBool())
    throw rtl::EDatabaseError(QStringLiteral("No se pudo cerrar el ámbito de la sesión en la base de datos"));
}

}  // namespace brivel::appserver
