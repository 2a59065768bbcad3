/*
 * Carries out the administration's reads and writes on the company, user, grant and service
 * tables. The public methods check their arguments first, then do their SQL in a lambda given to
 * InTransaction, which opens a connection, commits on return and rolls back on an exception.
 * Inside the lambda, RequireUser and RequireCompany confirm the target exists, and Run turns a
 * failed statement into an exception. Methods that change a user's state, password or grants end
 * with SessionRights::Bump in the same transaction.
 */
#include "appserver/admin/AdminStore.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>

#include "appserver/core/Database.h"
#include "appserver/core/Secrets.h"
#include "appserver/core/SessionRights.h"
#include "appserver/core/SqlValues.h"
#include "rtl/Exceptions.h"

namespace brivel::appserver::admin {

namespace {

// Values are bound by position, so the list must follow the order of the question marks in `sql`.
// A failed statement throws, which is what makes InTransaction roll back; callers need not test
// the result.
QSqlQuery Run(QSqlDatabase& db, const QString& sql, const QVariantList& values = {}) {
  QSqlQuery q(db);
  q.prepare(sql);
  for (const QVariant& v : values) q.addBindValue(v);
  if (!q.exec()) {
    throw rtl::EDatabaseError(QStringLiteral("La base de datos rechazó la operación: %1").arg(q.lastError().text()));
  }
  return q;
}

bool Exists(QSqlDatabase& db, const QString& sql, const QVariantList& values) {
  QSqlQuery q = Run(db, sql, values);
  return q.next();
}

QString Now() { return DateTimeText(ServerCore::Now()); }

void RequireCompany(QSqlDatabase& db, int company) {
  if (!Exists(db, QStringLiteral("SELECT 1 FROM GN_EMPRE WHERE COD_EMPR = ?"), {company}))
    throw rtl::Exception(QStringLiteral("La empresa %1 no existe").arg(company));
}

// The user's stored code (codes compare without case) or an exception.
QString RequireUser(QSqlDatabase& db, const QString& code) {
  // Finds `ana` as well as `ANA` and returns the spelling in the table. Callers must use that
  // result and not their own argument, because their later statements compare COD_USUA exactly.
  QSqlQuery q = Run(db, QStringLiteral("SELECT COD_USUA FROM GN_USUAR WHERE UPPER(COD_USUA) = ?"), {code.toUpper()});
  if (!q.next()) throw rtl::Exception(QStringLiteral("El usuario %1 no existe").arg(code));
  return q.value(0).toString().trimmed();
}

// Blank text counts as missing, but the length is taken before trimming, so outer spaces count
// toward `max`.
void RequireText(const QString& value, int max, const QString& what) {
  if (value.trimmed().isEmpty()) throw rtl::Exception(QStringLiteral("Falta %1").arg(what));
  if (value.size() > max)
    throw rtl::Exception(QStringLiteral("%1 excede %2 caracteres").arg(what).arg(max));
  for (QChar c : value) {
    // Tabs and line breaks are refused too; in a name they would break the tab-separated lines of
    // the list commands.
    if (c.category() == QChar::Other_Control)
      throw rtl::Exception(QStringLiteral("%1 contiene caracteres de control").arg(what));
  }
}

}  // namespace

// Returns the code in upper case, the form in which AddUser stores it: `ana.p` becomes `ANA.P`,
// while a code of nine letters or with a space throws.
QString CheckedUserCode(const QString& code) {
  static const QRegularExpression valid(QStringLiteral("^[A-Za-z0-9_.-]{1,8}$"));
  if (!valid.match(code).hasMatch()) {
    throw rtl::Exception(
        QStringLiteral("Código de usuario no válido: '%1' (de 1 a 8 letras, dígitos, '.', '_' o '-')").arg(code));
  }
  return code.toUpper();
}

// Spaces around the letter and its case do not matter: " d" gives "D".
QString CheckedTypeLetter(const QString& type) {
  const QString t = type.trimmed().toUpper();
  if (t != QLatin1String("C") && t != QLatin1String("D") && t != QLatin1String("A"))
    throw rtl::Exception(QStringLiteral("Tipo de usuario no válido: '%1' (C, D o A)").arg(type));
  return t;
}

// Any exception from `work`, whatever its type, undoes the whole transaction and is passed on.
// Queries made in `work` must stay local to it, because the connection is closed as soon as it
// returns.
void AdminStore::InTransaction(const std::function<void(QSqlDatabase&)>& work) {
  QSqlDatabase db = OpenConnection(core_.Url(), core_.Settings().busyTimeoutMs);
  try {
    if (!db.transaction())
      throw rtl::EDatabaseError(QStringLiteral("No se pudo iniciar la transacción: %1").arg(db.lastError().text()));
    work(db);
    if (!db.commit())
      throw rtl::EDatabaseError(QStringLiteral("No se pudo confirmar la transacción: %1").arg(db.lastError().text()));
  } catch (...) {
    // A failed commit arrives here too. The connection is closed on this path as well, since the
    // call after the block is not reached.
    db.rollback();
    CloseConnection(db);
    throw;
  }
  CloseConnection(db);
}

void AdminStore::AddCompany(int code, const QString& name, double nit, const QByteArray& logo) {
  // The upper limit is the largest signed 16-bit integer.
  if (code <= 0 || code > 32767) throw rtl::Exception(QStringLiteral("Código de empresa no válido: %1").arg(code));
  RequireText(name, 80, QStringLiteral("el nombre de la empresa"));
  InTransaction([&](QSqlDatabase& db) {
    if (Exists(db, QStringLiteral("SELECT 1 FROM GN_EMPRE WHERE COD_EMPR = ?"), {code}))
      throw rtl::Exception(QStringLiteral("La empresa %1 ya existe").arg(code));
    // The first company becomes the default one (EMP_DEFA 'S') and later ones get 'N'. This is
    // asked before the insert, which would make the answer always false.
    const bool first = !Exists(db, QStringLiteral("SELECT 1 FROM GN_EMPRE"), {});
    // The initials are the first ten characters in upper case: "Distribuidora Sur" gives
    // "DISTRIBUID". An empty logo is bound as a typed null, so that Companies reports no logo.
    Run(db,
        QStringLiteral("INSERT INTO GN_EMPRE (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, INI_EMPR, NOM_EMPR, "
                       "BMP_REPO, NIT_EMPR, PAI_EMPR, EMP_DEFA) VALUES ('BRIVEL', ?, 'A', ?, ?, ?, ?, ?, 169, ?)"),
        {Now(), code, name.left(10).toUpper(), name,
         logo.isEmpty() ? QVariant(QMetaType(QMetaType::QByteArray)) : QVariant(logo), nit,
         first ? QStringLiteral("S") : QStringLiteral("N")});
  });
}

QList<CompanyRow> AdminStore::Companies() {
  QList<CompanyRow> rows;
  InTransaction([&](QSqlDatabase& db) {
    // The CASE returns just whether a bitmap is stored, which avoids fetching each logo to fill
    // hasLogo.
    QSqlQuery q = Run(db, QStringLiteral("SELECT COD_EMPR, NOM_EMPR, INI_EMPR, NIT_EMPR, "
                                         "CASE WHEN BMP_REPO IS NULL THEN 0 ELSE 1 END FROM GN_EMPRE "
                                         "ORDER BY COD_EMPR"));
    while (q.next()) {
      rows.push_back({q.value(0).toInt(), q.value(1).toString().trimmed(), q.value(2).toString().trimmed(),
                      q.value(3).toDouble(), q.value(4).toInt() != 0});
    }
  });
  return rows;
}

void AdminStore::AddUser(const QString& code, const QString& name, const QString& type) {
  // The checks run before InTransaction, so a bad argument is refused without opening a
  // connection.
  const QString user = CheckedUserCode(code);
  const QString letter = CheckedTypeLetter(type);
  RequireText(name, 40, QStringLiteral("el nombre del usuario"));
  InTransaction([&](QSqlDatabase& db) {
    // Compared in upper case, so a code that differs from a stored one only in case is a
    // duplicate.
    if (Exists(db, QStringLiteral("SELECT 1 FROM GN_USUAR WHERE UPPER(COD_USUA) = ?"), {user}))
      throw rtl::Exception(QStringLiteral("El usuario %1 ya existe").arg(user));
    // The user starts active, with no password among the inserted columns; SetPassword and Grant
    // supply the password and the companies.
    Run(db,
        QStringLiteral("INSERT INTO GN_USUAR (ACT_USUA, ACT_HORA, ACT_ESTA, COD_USUA, NOM_USUA, TIP_USUA, "
                       "IND_ACTI) VALUES ('BRIVEL', ?, 'A', ?, ?, ?, 'S')"),
        {Now(), user, name, letter});
  });
}

QList<UserRow> AdminStore::Users() {
  QList<UserRow> rows;
  InTransaction([&](QSqlDatabase& db) {
    QSqlQuery q = Run(db, QStringLiteral("SELECT COD_USUA, NOM_USUA, TIP_USUA, IND_ACTI, "
                                         "CASE WHEN PAS_USUA IS NULL THEN 0 ELSE 1 END, USU_MBOX "
                                         "FROM GN_USUAR ORDER BY COD_USUA"));
    while (q.next()) {
      UserRow r;
      r.code = q.value(0).toString().trimmed();
      r.name = q.value(1).toString().trimmed();
      r.type = q.value(2).toString().trimmed();
      // Only an 'N' makes a user inactive; a null or blank indicator reads as active.
      r.active = q.value(3).toString().trimmed() != QLatin1String("N");
      r.hasPassword = q.value(4).toInt() != 0;
      r.mailbox = q.value(5).toString().trimmed();
      rows.push_back(r);
    }
    // The grants come from a second query and are matched to the rows in memory, ignoring case.
    // Company 5 with type C and letters SSSSSNNNN appears as "5:CSSSSSNNNN", and the ordering
    // keeps each user's companies ascending.
    QSqlQuery g = Run(db, QStringLiteral("SELECT COD_USUA, COD_EMPR, TIP_USUA, PER_USUA FROM GN_UEMPR "
                                         "ORDER BY COD_USUA, COD_EMPR"));
    while (g.next()) {
      for (UserRow& r : rows) {
        if (r.code.compare(g.value(0).toString().trimmed(), Qt::CaseInsensitive) != 0) continue;
        r.grants << QStringLiteral("%1:%2%3").arg(g.value(1).toInt()).arg(g.value(2).toString().trimmed(),
                                                                            g.value(3).toString().trimmed());
      }
    }
  });
  return rows;
}

void AdminStore::SetUserActive(const QString& code, bool active) {
  InTransaction([&](QSqlDatabase& db) {
    const QString user = RequireUser(db, code);
    Run(db,
        QStringLiteral("UPDATE GN_USUAR SET IND_ACTI = ?, ACT_HORA = ?, ACT_ESTA = 'M' WHERE COD_USUA = ?"),
        {active ? "S" : "N", Now(), user});
    // Counted in the same transaction as the change, so that open sessions cannot see a new
    // counter with the old state, or the reverse.
    SessionRights::Bump(db, user);
  });
}

void AdminStore::SetPassword(const QString& code, const QString& password) {
  if (password.isEmpty()) throw rtl::Exception(QStringLiteral("La clave no puede estar vacía"));
  // Comes from the settings, where AdminMain puts --min-password-length. An empty password is
  // refused above whatever the minimum is.
  const int shortest = core_.Settings().minPasswordLength;
  if (password.size() < shortest)
    throw rtl::Exception(QStringLiteral("La clave debe tener al menos %1 caracteres").arg(shortest));
  if (password.size() > 256) throw rtl::Exception(QStringLiteral("La clave excede 256 caracteres"));
  // Hashed before the transaction begins, so the database is not held during that work. Only the
  // hash is stored.
  const QString hash = HashPassword(password);
  InTransaction([&](QSqlDatabase& db) {
    const QString user = RequireUser(db, code);
    Run(db, QStringLiteral("UPDATE GN_USUAR SET PAS_USUA = ?, ACT_HORA = ?, ACT_ESTA = 'M' WHERE COD_USUA = ?"),
        {hash, Now(), user});
    SessionRights::Bump(db, user);
  });
}

void AdminStore::Grant(const QString& code, int company, const QString& letters) {
  static const QRegularExpression permissions(QStringLiteral("^[SN]{9}$"));
  QString type;
  QString perms = letters.trimmed().toUpper();
  // Ten letters mean a leading type: "CSSSSSNNNN" splits into type C and "SSSSSNNNN". Any other
  // length goes whole to the pattern, which accepts exactly nine.
  if (perms.size() == 10) {
    type = CheckedTypeLetter(perms.left(1));
    perms = perms.mid(1);
  }
  if (!permissions.match(perms).hasMatch()) {
    throw rtl::Exception(QStringLiteral(
        "Letras de permiso no válidas: '%1' (nueve letras S o N, opcionalmente precedidas del tipo C, D o A)")
                             .arg(letters));
  }
  InTransaction([&](QSqlDatabase& db) {
    const QString user = RequireUser(db, code);
    RequireCompany(db, company);
    // Without a type letter the grant takes the type of the user's own record.
    if (type.isEmpty()) {
      QSqlQuery q = Run(db, QStringLiteral("SELECT TIP_USUA FROM GN_USUAR WHERE COD_USUA = ?"), {user});
      type = q.next() ? q.value(0).toString().trimmed() : QStringLiteral("C");
    }
    // Deleting first makes a repeated grant replace the earlier one instead of adding a second row
    // for the same user and company.
    Run(db, QStringLiteral("DELETE FROM GN_UEMPR WHERE COD_USUA = ? AND COD_EMPR = ?"), {user, company});
    Run(db,
        QStringLiteral("INSERT INTO GN_UEMPR (ACT_USUA, ACT_HORA, ACT_ESTA, COD_USUA, COD_EMPR, TIP_USUA, "
                       "PER_USUA) VALUES ('BRIVEL', ?, 'A', ?, ?, ?, ?)"),
        {Now(), user, company, type, perms});
    SessionRights::Bump(db, user);
  });
}

void AdminStore::Revoke(const QString& code, int company) {
  InTransaction([&](QSqlDatabase& db) {
    const QString user = RequireUser(db, code);
    QSqlQuery q = Run(db, QStringLiteral("DELETE FROM GN_UEMPR WHERE COD_USUA = ? AND COD_EMPR = ?"), {user, company});
    // The row count tells whether there was a grant to remove. Throwing here skips the counter, so
    // a pointless revoke does not disturb open sessions.
    if (q.numRowsAffected() == 0)
      throw rtl::Exception(QStringLiteral("El usuario %1 no tiene acceso a la empresa %2").arg(user).arg(company));
    SessionRights::Bump(db, user);
  });
}

void AdminStore::SetMailbox(const QString& code, const QString& address, const QString& password) {
  // Spaces, angle brackets, commas and semicolons are excluded, so a form such as "Ana
  // <ana@example>" or a list of addresses is refused.
  static const QRegularExpression mail(QStringLiteral("^[^\\s<>,;\"()\\[\\]]+@[^\\s<>,;\"()\\[\\]@]+$"));
  if (!mail.match(address).hasMatch() || address.size() > 100)
    throw rtl::Exception(QStringLiteral("Dirección de correo no válida: '%1'").arg(address));
  if (password.isEmpty()) throw rtl::Exception(QStringLiteral("La clave del buzón no puede estar vacía"));
  InTransaction([&](QSqlDatabase& db) {
    const QString user = RequireUser(db, code);
    // The seal takes the user's stored code along with the password. RotateKey passes the code
    // from the same column to Open, so sealing with the spelling typed by the operator could make
    // the two differ.
    const QString sealed = core_.Secrets().Seal(password, user);
    Run(db,
        QStringLiteral("UPDATE GN_USUAR SET USU_MBOX = ?, PAS_MBOX = ?, ACT_HORA = ?, ACT_ESTA = 'M' "
                       "WHERE COD_USUA = ?"),
        {address, sealed, Now(), user});
  });
}

int AdminStore::RotateKey(const QString& newKeyFile) {
  if (newKeyFile.isEmpty()) throw rtl::Exception(QStringLiteral("Falta el archivo de la llave nueva"));
  // An existing file must be refused, because the cleanup below deletes this path on failure and
  // would destroy a key that was there before.
  if (QFileInfo::exists(newKeyFile))
    throw rtl::Exception(QStringLiteral("El archivo %1 ya existe; indique uno nuevo").arg(newKeyFile));
  // The new key file (mode 0600) is made first; it is removed again unless every secret moves to it.
  const SecretBox fresh = SecretBox::FromKeyFile(newKeyFile);
  int count = 0;
  try {
    InTransaction([&](QSqlDatabase& db) {
      QSqlQuery q = Run(db, QStringLiteral("SELECT COD_USUA, PAS_MBOX FROM GN_USUAR WHERE PAS_MBOX IS NOT NULL"));
      // All secrets are opened and sealed again before the first update, so a failing Open stops
      // the work ahead of any write, and the table is not updated while it is being read.
      QList<QPair<QString, QString>> resealed;
      while (q.next()) {
        const QString sealed = q.value(1).toString().trimmed();
        // A blank secret has nothing to open; it is left alone and not counted.
        if (sealed.isEmpty()) continue;
        // Open throws for a secret not sealed with the current key: nothing changes then.
        const QString user = q.value(0).toString().trimmed();
        resealed.append({user, fresh.Seal(core_.Secrets().Open(sealed, user), user)});
      }
      for (const auto& [user, sealed] : resealed) {
        Run(db, QStringLiteral("UPDATE GN_USUAR SET PAS_MBOX = ? WHERE COD_USUA = ?"), {sealed, user});
      }
      count = static_cast<int>(resealed.size());
    });
  } catch (...) {
    // Reached on a failed commit too. The stored secrets then still belong to the current key, so
    // the new file would open none of them.
    QFile::remove(newKeyFile);
    throw;
  }
  return count;
}

void AdminStore::SetServiceUrl(int company, const QString& url) {
  const QUrl parsed(url, QUrl::StrictMode);
  const QString scheme = parsed.scheme().toLower();
  if (!parsed.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
      parsed.host().isEmpty() || url.size() > 255) {
    throw rtl::Exception(QStringLiteral("Dirección del servicio no válida: '%1' (http o https)").arg(url));
  }
  InTransaction([&](QSqlDatabase& db) {
    RequireCompany(db, company);
    const QString wsdl = (url + QStringLiteral("?wsdl")).left(100);
    // A company has its address in the row of type 'G': it is updated when present, leaving its
    // other settings as they are, and inserted otherwise.
    if (Exists(db, QStringLiteral("SELECT 1 FROM GN_WEBSE WHERE COD_EMPR = ? AND TIP_SERV = 'G'"), {company})) {
      Run(db,
          QStringLiteral("UPDATE GN_WEBSE SET WES_URLU = ?, WES_WSDL = ?, ACT_HORA = ?, ACT_ESTA = 'M' "
                         "WHERE COD_EMPR = ? AND TIP_SERV = 'G'"),
          {url, wsdl, Now(), company});
    } else {
      // The order of the bound values differs from the update above: here the WSDL address comes
      // before the service address, following the column list.
      Run(db,
          QStringLiteral("INSERT INTO GN_WEBSE (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, TIP_SERV, WES_WSDL, "
                         "WES_URLU, WES_SERV, BDE_MOTO, CAS_CONT, MAN_CONT, MAN_PROX) "
                         "VALUES ('BRIVEL', ?, 'A', ?, 'G', ?, ?, 'SHTTPRIOServiceManager', 'S', 0, 'N', 'N')"),
          {Now(), company, wsdl, url});
    }
  });
}

}  // namespace brivel::appserver::admin
