/*
 * Runs remote calls chosen by name: Invoke unpacks the arguments into a list, finds the handler in
 * Table, and packs the result and the list into the reply. Handlers write their outputs into that
 * same list, so what they leave there is what the client receives. ProgramLogin sets the session's
 * user, companies and current company, and later calls such as AsignaEmpresa are checked against
 * them. Expected failures come back as result 1, while an unknown method name is thrown.
 */
#include "appserver/core/Methods.h"

#include <QSqlError>
#include <QSqlQuery>
#include <map>
#include <optional>

#include "appserver/core/EngineGuard.h"
#include "appserver/core/GroupStatement.h"
#include "appserver/core/GroupWriter.h"
#include "appserver/core/Secrets.h"
#include "appserver/core/Session.h"
#include "rtl/Exceptions.h"
#include "wire/Conversions.h"

namespace brivel::appserver {

namespace {

constexpr int kFailure = 1;
constexpr int kSuccess = 0;

using Args = QVariantList;
using Method = std::function<QVariant(Session&, Args&)>;

// A missing argument reads as an invalid variant, which converts to an empty string or 0, so
// handlers need no size check of their own.
QVariant Arg(const Args& args, int i) {
  return i < args.size() ? args[i] : QVariant();
}

// Grows the list with nulls up to the index, so a client that sent one argument can still receive
// an error in the third.
void SetArg(Args& args, int i, const QVariant& value) {
  while (args.size() <= i) args.append(QVariant());
  args[i] = value;
}

// A plain value gives an empty list; AsignaEmpresa, Generic and EjecutarSQL take that as the sign
// to read the argument itself instead of its first element.
QVariantList AsList(const QVariant& v) {
  if (v.metaType().id() == QMetaType::QVariantList || v.metaType().id() == QMetaType::QStringList)
    return v.toList();
  return {};
}

QVariant Failure(Args& args, int errorIndex, const QString& message) {
  SetArg(args, errorIndex, message);
  return kFailure;
}

// ProgramLogin(P, D, E): P = [session, user, password, type letter, company, program, ip, protocol].
QVariant ProgramLogin(Session& session, Args& args) {
  const QVariantList p = AsList(Arg(args, 0));
  // Both outputs are cleared before the first return, so values the client sent in these places
  // are not echoed back as results.
  SetArg(args, 1, QVariantList());
  SetArg(args, 2, QString());
  if (p.size() < 3) return Failure(args, 2, QStringLiteral("Faltan los datos de inicio de sesión"));
  const QString user = p[1].toString().trimmed();
  const QString password = p[2].toString();
  const int askedCompany = p.size() > 4 ? p[4].toInt() : 0;
  const QString program = p.size() > 5 ? p[5].toString() : QString();
  const QString ip = p.size() > 6 ? p[6].toString() : QString();
  ServerCore& core = session.Core();
  // A new login starts from nothing: a failed one leaves the session logged out.
  session.Logout();
  // Asked before the query and the password check, so a user or peer that must wait costs neither.
  // A refused attempt does not pass through Failed and so does not lengthen the delay.
  const QString refusal = core.Logins().Refusal(user, session.Peer());
  if (!refusal.isEmpty()) {
    core.Log(QStringLiteral("inicio de sesión demorado: usuario '%1' desde %2").arg(user, session.Peer()));
    return Failure(args, 2, refusal);
  }

  QSqlQuery q(session.Db());
  q.prepare(QStringLiteral(
      "SELECT COD_USUA, PAS_USUA, TIP_USUA, IND_ACTI FROM GN_USUAR WHERE UPPER(COD_USUA) = ?"));
  q.addBindValue(user.toUpper());
  if (!q.exec())
    return Failure(args, 2, QStringLiteral("No se pudo consultar el usuario: %1").arg(q.lastError().text()));
  const bool found = q.next();
  const QString storedHash = found ? q.value(1).toString() : QString();
  // An unknown user costs the same check as a wrong password.
  static const QString unknownUserHash = HashPassword(RandomPassword(16));
  bool valid = false;
  {
    // The inner block frees the place as soon as the check ends, before the logging and the
    // company query.
    const LoginGuard::Check place(core.Logins());
    // The check stands before `&& found` on purpose: the other way round, an unknown user would
    // skip it and answer sooner.
    valid = VerifyPassword(found ? storedHash : unknownUserHash, password) && found;
  }
  // Unknown user and wrong password share one count and one message. A failed query has returned
  // earlier and counts against nobody.
  if (!valid) {
    core.Logins().Failed(user, session.Peer());
    core.Log(QStringLiteral("inicio de sesión rechazado: usuario '%1' desde %2").arg(user, ip));
    return Failure(args, 2, QStringLiteral("Usuario o clave no válidos"));
  }
  // From here on the code as stored is used, which may differ in case from what the user typed.
  const QString code = q.value(0).toString();
  // Only "N" makes a user inactive; a null or blank value counts as active.
  const bool active = q.value(3).toString().trimmed() != QLatin1String("N");

  QSqlQuery g(session.Db());
  g.prepare(
      QStringLiteral("SELECT U.COD_EMPR, E.NOM_EMPR, U.TIP_USUA, U.PER_USUA FROM GN_UEMPR U "
                     "JOIN GN_EMPRE E ON E.COD_EMPR = U.COD_EMPR WHERE U.COD_USUA = ? ORDER BY U.COD_EMPR"));
  g.addBindValue(code);
  if (!g.exec())
    return Failure(args, 2,
                   QStringLiteral("No se pudo consultar las empresas: %1").arg(g.lastError().text()));
  // Codes and names are filled in step, one entry per row, because the client gets them as two
  // separate joined texts that match by position.
  QList<int> companies;
  QStringList codes;
  QStringList names;
  std::map<int, QString> typeText;
  while (g.next()) {
    const int company = g.value(0).toInt();
    companies << company;
    codes << QString::number(company);
    // Names travel comma-separated: a comma inside a name would split it.
    names << g.value(1).toString().trimmed().replace(',', ' ');
    typeText[company] = g.value(2).toString().trimmed() + g.value(3).toString().trimmed();
  }
  // With companies 1 and 3, asking for 3 gives 3 and asking for none gives 1, the lowest code by
  // the query's order. Asking for 2 also gives 1 here, but the login is then denied below.
  const int company =
      companies.contains(askedCompany) ? askedCompany : (companies.isEmpty() ? 0 : companies.first());

  QString denial;
  if (!active) denial = QStringLiteral("El usuario %1 está inactivo").arg(code);
  if (active && companies.isEmpty())
    denial = QStringLiteral("El usuario %1 no tiene empresas asignadas").arg(code);
  // Runs only when no earlier reason stands, so an inactive user is told that and not about the
  // company. A company of 0 means none was asked for.
  if (denial.isEmpty() && askedCompany != 0 && !companies.contains(askedCompany)) {
    denial = QStringLiteral("El usuario %1 no tiene acceso a la empresa %2").arg(code).arg(askedCompany);
  }

  const DatabaseUrl& url = core.Url();
  QVariantList d;
  // The values are told apart by position alone, so their order must hold: the denial text is at
  // index 3 and its flag at index 4. The current company travels joined to its type text, so
  // company 3 with text "A1" becomes "3A1".
  d << url.EngineCode() << url.DatabaseName() << url.ServerName() << denial << !denial.isEmpty() << false
    << !companies.isEmpty() << codes.join(',') << names.join(',') << ServerCore::Version()
    << ServerCore::Now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
    << (company == 0 ? QString() : QString::number(company) + typeText[company]) << session.Id()
    << core.Settings().dateFormat << QVariant(static_cast<int>(1)) << false;
  SetArg(args, 1, d);
  // A denial still returns success, with the reason inside the data. The session then stays logged
  // out, and the failure counts are neither raised nor cleared, since the password was right.
  if (denial.isEmpty()) {
    core.Logins().Succeeded(user, session.Peer());
    session.SetLogin(code, companies, company, typeText);
    core.Log(QStringLiteral("inicio de sesión: usuario '%1' programa '%2' desde %3").arg(code, program, ip));
  } else {
    core.Log(QStringLiteral("acceso denegado: usuario '%1': %2").arg(code, denial));
  }
  return kSuccess;
}

QVariant SetAppserver(Session& session, Args& args) {
  session.SetClient(Arg(args, 0).toString(), Arg(args, 1).toString());
  return kSuccess;
}

QVariant AsignaEmpresa(Session& session, Args& args) {
  const QVariantList list = AsList(Arg(args, 0));
  const int company = list.isEmpty() ? Arg(args, 0).toInt() : list.first().toInt();
  // Company 0 is accepted for every session; another one must be in the session's list unless its
  // scope covers all companies.
  if (company != 0 && !session.Companies().contains(company) && !session.Context().scope.allCompanies) {
    return kFailure;
  }
  session.SetCompany(company);
  return kSuccess;
}

QVariant ActualizarSalidas(Session& session, Args& args) {
  session.Core().Log(QStringLiteral("salida del programa '%1' del usuario '%2'")
                         .arg(Arg(args, 0).toString(), session.User()));
  return kSuccess;
}

// The date is itself the result, in the place where the other handlers return their code.
QVariant BuscarFechaServidor(Session&, Args&) {
  return ServerCore::Now();
}

// Generic([name, args...], out [error, results...]).
QVariant Generic(Session& session, Args& args) {
  const QVariantList request = AsList(Arg(args, 0));
  const QString name = request.isEmpty() ? Arg(args, 0).toString() : request.first().toString();
  const GenericFunction* function = session.Core().Function(name);
  if (!function) {
    SetArg(args, 1, QVariantList{QStringLiteral("Función remota no encontrada: %1").arg(name)});
    return kFailure;
  }
  try {
    // On success the reply is an empty error followed by the function's result; on failure it
    // holds the error alone.
    QVariantList reply{QString()};
    reply.append((*function)(session, request.mid(1)));
    SetArg(args, 1, reply);
    return kSuccess;
  } catch (const rtl::Exception& e) {
    // Exceptions of other types are not turned into a reply here and leave through Invoke.
    SetArg(args, 1, QVariantList{e.Message()});
    return kFailure;
  }
}

// EjecutarSQL([statement, P_ACT_HORA, rows shown], data, error): one group DELETE or UPDATE, read
// into its parts and written by the server through the write policy; the rows written come back
// in data. With the rows the screen shows, a statement that would reach any other number of rows
// changes nothing.
QVariant EjecutarSQL(Session& session, Args& args) {
  const QVariantList request = AsList(Arg(args, 0));
  SetArg(args, 2, QString());
  const QString text = request.isEmpty() ? Arg(args, 0).toString() : request.first().toString();
  SessionContext context = session.Context();
  try {
    session.Core().RequireDatabaseFile();
    // Reading comes before the permission check because only the parsed statement tells a DELETE
    // from an UPDATE, and each has its own permission.
    const GroupStatement statement = GroupStatement::Read(text, *context.catalog);
    if (statement.remove ? !context.permissions.groupDelete : !context.permissions.groupUpdate) {
      return Failure(args, 2,
                     QStringLiteral("El usuario %1 no tiene permiso para %2 en grupo")
                         .arg(session.User(),
                              statement.remove ? QStringLiteral("borrar") : QStringLiteral("actualizar")));
    }
    const QVariant time = request.size() > 1 ? request[1] : QVariant();
    // A missing or null count leaves this empty, meaning no expectation, whereas 0 is a real one.
    std::optional<int> shown;
    if (request.size() > 2 && !request[2].isNull()) shown = request[2].toInt();
    SetArg(args, 1, GroupWriter(context, session.Core().ProviderList()).Run(statement, time, shown));
    return kSuccess;
  } catch (const rtl::Exception& e) {
    // Errors from reading and from writing both end here, reworded by the session's guard for the
    // user.
    return Failure(args, 2, session.Guard().Explain(e.Message()));
  }
}

// Built once, on first use. Names match exactly, case included, and a new handler must be listed
// here before Invoke can reach it.
const std::map<QString, Method>& Table() {
  static const std::map<QString, Method> methods = {
      {"ProgramLogin", ProgramLogin},
      {"Set_Appserver", SetAppserver},
      {"AsignaEmpresa", AsignaEmpresa},
      {"ActualizarSalidas", ActualizarSalidas},
      {"Generic", Generic},
      {"BuscarFechaServidor", BuscarFechaServidor},
      {"EjecutarSQL", EjecutarSQL},
  };
  return methods;
}

}  // namespace

// Invoke does not ask this itself, so the caller has to decide before calling it.
bool Methods::AllowedBeforeLogin(const QString& method) {
  return method == QLatin1String("Set_Appserver") || method == QLatin1String("ProgramLogin");
}

wire::InvokeReply Methods::Invoke(Session& session, const wire::InvokeRequest& request) {
  const QString name = QString::fromStdString(request.method());
  const auto it = Table().find(name);
  if (it == Table().end())
    throw rtl::EDatabaseError(QStringLiteral("El servidor no tiene el método %1").arg(name));
  Args args;
  for (const wire::Variant& v : request.args()) args.append(wire::FromWire(v));
  const QVariant result = it->second(session, args);
  wire::InvokeReply reply;
  *reply.mutable_result() = wire::ToWire(result);
  // Packed after the handler has run, so the reply carries its changes and any arguments SetArg
  // added.
  for (const QVariant& a : args) *reply.add_args() = wire::ToWire(a);
  return reply;
}

}  // namespace brivel::appserver
