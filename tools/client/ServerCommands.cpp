// Server commands of brivel-client: login, query, watch, call. The server and credentials come from
// --profile FILE (the host's [Inicio] section: Servidor, Usuario, Clave, Protocolo, Sesion,
// TipoUsuario), then the environment variable BRIVEL_PASSWORD, then --server, --user, --password.
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextStream>

#include "rtl/Exceptions.h"
#include "rtl/IniFile.h"
#include "rtl/Variants.h"
#include "tools/client/ClientCommands.h"
#include "tools/client/TsvWriter.h"
#include "wire/Conversions.h"
#include "wire/GrpcAppServer.h"

namespace {

using namespace brivel;

// The networked server's identity, as the module asks for it.
const char* const kClassId = "{907B211F-16A9-4557-B3AA-A2F27DB79C17}";
const char* const kProgId = "KGnLgpavBD.KGnLgpav";

// Settings merged by Parse. command holds the words that are not options: command[0] picks the
// command, the rest are its operands. params keeps each NAME=VALUE unsplit until RunQuery reads
// it.
struct ClientOptions {
  QString server;
  QString user;
  QString password;
  QString protocol = QStringLiteral("TCP");
  QString session;
  QString userType;
  wire::GrpcOptions grpc;
  QStringList command;
  QStringList params;  // NAME=VALUE
};

// Reads the whole command line into locals first and only then applies profile, environment and
// options in that order. An option therefore beats the profile wherever it stands, even before
// --profile.
ClientOptions Parse(const QStringList& args) {
  ClientOptions o;
  QString profile;
  QString server, user, password, tlsCa;
  bool haveServer = false, haveUser = false, havePassword = false;
  for (int i = 0; i < args.size(); ++i) {
    const QString& a = args[i];
    // Advances i past the word it returns, so the loop never sees an option's value as a command
    // word. Whatever follows is taken as the value, even if it starts with dashes.
    auto value = [&]() -> QString {
      if (i + 1 >= args.size()) throw rtl::Exception(QStringLiteral("Falta el valor de %1").arg(a));
      return args[++i];
    };
    if (a == "--profile") {
      profile = value();
    } else if (a == "--server") {
      server = value();
      haveServer = true;
    } else if (a == "--user") {
      user = value();
      haveUser = true;
    } else if (a == "--password") {
      password = value();
      havePassword = true;
    } else if (a == "--tls-ca") {
      tlsCa = value();
    } else if (a == "--param") {
      o.params << value();
    } else {
      // Everything else is a command word, so a negative number such as -5 reaches call as an
      // argument.
      o.command << a;
    }
  }
  if (!profile.isEmpty()) {
    if (!QFileInfo(profile).isFile())
      throw rtl::EInOutError(QStringLiteral("No se encontró el perfil %1").arg(profile));
    rtl::IniFile ini(profile);
    const QString section = QStringLiteral("Inicio");
    o.server = ini.ReadString(section, QStringLiteral("Servidor"));
    o.user = ini.ReadString(section, QStringLiteral("Usuario"));
    o.password = ini.ReadString(section, QStringLiteral("Clave"));
    // Passes the current TCP as the default for a profile without Protocolo.
    o.protocol = ini.ReadString(section, QStringLiteral("Protocolo"), o.protocol);
    o.session = ini.ReadString(section, QStringLiteral("Sesion"));
    o.userType = ini.ReadString(section, QStringLiteral("TipoUsuario"));
  }
  // A variable that is set but empty still replaces the profile's password.
  if (qEnvironmentVariableIsSet("BRIVEL_PASSWORD")) o.password = qEnvironmentVariable("BRIVEL_PASSWORD");
  // The have flags tell an option given as empty text from one not given: --password "" clears a
  // password that came from the profile.
  if (haveServer) o.server = server;
  if (haveUser) o.user = user;
  if (havePassword) o.password = password;
  if (!tlsCa.isEmpty()) {
    o.grpc.tls = true;
    o.grpc.rootCertFile = tlsCa;
  }
  return o;
}

QString Cell(const QVariant& v) {
  return client::TsvCell(v);
}

// An argument of `call`: "[a,b]" is an array, a whole number an integer, anything else text.
QVariant Argument(const QString& text) {
  // Items are parsed by the same rules, so [1, x] gives the integer 1 and the text x.
  if (text.startsWith('[') && text.endsWith(']')) {
    QVariantList items;
    const QString inner = text.mid(1, text.size() - 2);
    // Splitting empty text would give one empty item; the check makes [] an empty array.
    if (!inner.isEmpty()) {
      for (const QString& item : inner.split(',')) items << Argument(item.trimmed());
    }
    return items;
  }
  // Nine digits at most always fit a 32-bit int: 999999999 becomes an integer, while 1000000000
  // stays text.
  static const QRegularExpression whole(QStringLiteral("^-?\\d{1,9}$"));
  if (whole.match(text).hasMatch()) return text.toInt();
  return text;
}

// args works both ways: its values are sent, then it is replaced by the arguments of the reply.
// Callers read a method's output parameters from the same list, whose length is then the reply's.
QVariant Call(wire::IAppServer& server, const QString& method, QVariantList& args) {
  wire::InvokeRequest request;
  request.set_method(method.toStdString());
  for (const QVariant& a : args) *request.add_args() = wire::ToWire(a);
  const wire::InvokeReply reply = server.Invoke(request);
  args.clear();
  for (const wire::Variant& v : reply.args()) args << wire::FromWire(v);
  return wire::FromWire(reply.result());
}

// Connects and logs in; returns the login reply D.
QVariantList Login(wire::IAppServer& server, const ClientOptions& o) {
  if (o.user.isEmpty()) throw rtl::Exception(QStringLiteral("Falta el usuario (--user o el perfil)"));
  // For any protocol but DCOM, Set_Appserver is called with the protocol and server before
  // ProgramLogin. Its result and returned arguments are not looked at.
  if (o.protocol != QLatin1String("DCOM")) {
    QVariantList set{o.protocol, o.server};
    Call(server, QStringLiteral("Set_Appserver"), set);
  }
  int company = 0;
  // The company is the number that leads the user type: 12C gives 12. Without leading digits
  // followed by C, D or A, it stays 0.
  static const QRegularExpression leadingDigits(QStringLiteral("^(\\d+)[CDA]"));
  const QRegularExpressionMatch m = leadingDigits.match(o.userType);
  if (m.hasMatch()) company = m.captured(1).toInt();
  // Three arguments: the login data, then two placeholders that Call overwrites with the reply's
  // list D and its error text.
  QVariantList args{QVariantList{o.session, o.user, o.password, QStringLiteral("C"), company,
                                 QStringLiteral("brivel-client"), QStringLiteral("127.0.0.1"), o.protocol},
                    QVariantList(), QString()};
  if (Call(server, QStringLiteral("ProgramLogin"), args).toInt() == 1) {
    throw rtl::EDatabaseError(QStringLiteral("Error al iniciar sesión: ") + args.value(2).toString());
  }
  // The login can also be refused inside D: item 4 is the refusal mark and item 3 its message. The
  // size check covers both reads.
  const QVariantList d = rtl::VarArrayItems(args.value(1));
  if (d.size() > 4 && d[4].toBool()) throw rtl::EDatabaseError(d[3].toString());
  return d;
}

int RunLogin(wire::IAppServer& server, const ClientOptions& o) {
  // Labels by position in D; mensaje and denegado are the items 3 and 4 that Login tests. Items
  // past the sixteenth are printed as dato.
  static const char* const kNames[] = {
      "motor",    "base",    "servidor_bd", "mensaje", "denegado",     "no_usado", "empresas_encontradas",
      "empresas", "nombres", "version",     "fecha",   "tipo_usuario", "sesion",   "formato_fecha",
      "hilos",    "traza"};
  const QVariantList d = Login(server, o);
  QTextStream out(stdout);
  for (int i = 0; i < d.size(); ++i) {
    out << (i < int(std::size(kNames)) ? kNames[i] : "dato") << '\t' << Cell(d[i]) << '\n';
  }
  return 0;
}

int RunQuery(wire::IAppServer& server, const ClientOptions& o) {
  if (o.command.size() != 3)
    throw rtl::Exception(QStringLiteral("uso: query PROVEEDOR SQL [--param NOMBRE=VALOR]..."));
  Login(server, o);
  wire::GetRecordsRequest request;
  request.set_provider(o.command[1].toStdString());
  request.set_command_text(o.command[2].toStdString());
  for (const QString& p : o.params) {
    const int eq = p.indexOf('=');
    // Rejects both a missing equals sign (-1) and an empty name (0). Only the first sign splits,
    // so A=b=c sets A to b=c, and A= sends empty text.
    if (eq <= 0) throw rtl::Exception(QStringLiteral("Parámetro mal escrito (NOMBRE=VALOR): %1").arg(p));
    wire::Param* param = request.add_params();
    param->set_name(p.left(eq).trimmed().toStdString());
    // The command line gives only text, so the value is sent as a string with its type left
    // unknown.
    param->set_type(wire::FT_UNKNOWN);
    *param->mutable_value() = wire::ToWire(p.mid(eq + 1));
  }
  client::TsvWriter writer(stdout);
  std::vector<wire::ValueView> values;
  // Rows are written as each packet is handed over, with no result set collected here. A header is
  // written only for a packet that carries field definitions.
  server.GetRecordBytes(request, [&](std::string_view bytes) {
    const wire::PacketDecoder packet(bytes);
    if (!packet.Fields().empty()) writer.Header(packet.Fields());
    for (std::size_t r = 0; r < packet.RowCount(); ++r) {
      // When Values cannot give the row as views, the row is read as a full message instead. The
      // views vector is reused between rows.
      if (packet.Values(r, values))
        writer.Row(values);
      else
        writer.Row(packet.RowMessage(r));
    }
  });
  writer.Flush();
  return 0;
}

// Until interrupted or the stream ends (then its reason, exit 1): the header, then each new row
// as it arrives, one line each, written at once.
int RunWatch(wire::IAppServer& server, const ClientOptions& o) {
  if (o.command.size() < 2 || o.command.size() > 3)
    throw rtl::Exception(QStringLiteral("uso: watch PROVEEDOR [SELECT columnas FROM tabla]"));
  Login(server, o);
  wire::WatchRequest request;
  request.set_provider(o.command[1].toStdString());
  if (o.command.size() == 3) request.set_command_text(o.command[2].toStdString());
  client::TsvWriter writer(stdout);
  wire::WatchCancel cancel;
  server.WatchRecords(
      request,
      [&](const wire::WatchPacket& packet) {
        if (packet.records().fields_size() > 0) writer.Header(packet.records().fields());
        for (const wire::Row& row : packet.records().rows()) writer.Row(row);
        // Flushing per packet lets a program reading the pipe see new rows at once; RunQuery
        // flushes only at the end.
        writer.Flush();
      },
      cancel);
  return 0;
}

int RunCall(wire::IAppServer& server, const ClientOptions& o) {
  if (o.command.size() < 2) throw rtl::Exception(QStringLiteral("uso: call METODO [ARG]..."));
  const QString method = o.command[1];
  // ProgramLogin is itself the login, so calling it by name must not be preceded by another.
  if (method != QLatin1String("ProgramLogin")) Login(server, o);
  QVariantList args;
  for (const QString& a : o.command.mid(2)) args << Argument(a);
  const QVariant result = Call(server, method, args);
  QTextStream out(stdout);
  out << "resultado\t" << Cell(result) << '\n';
  for (int i = 0; i < args.size(); ++i) out << "arg" << i << '\t' << Cell(args[i]) << '\n';
  // Puts the results out before the failure message goes to standard error.
  out.flush();
  // As in Login, an integer result of 1 means failure; a 1 of another type does not.
  if (result.metaType().id() == QMetaType::Int && result.toInt() == 1) {
    QString reason;
    for (const QVariant& a : args) {
      // An array stands for its first item. The last non-empty text among the returned arguments
      // becomes the reason.
      const QVariant first =
          rtl::VarIsArray(a) && !rtl::VarArrayItems(a).isEmpty() ? rtl::VarArrayItems(a).first() : a;
      if (rtl::VarIsStr(first) && !first.toString().isEmpty()) reason = first.toString();
    }
    QTextStream(stderr) << "brivel-client: " << method << " falló" << (reason.isEmpty() ? "" : ": ") << reason
                        << '\n';
    return 1;
  }
  return 0;
}

}  // namespace

// Checks the command name before connecting, so a mistyped one is reported without a server. An
// rtl::Exception from parsing, connecting or running ends here as a message and exit code 1.
int RunServerCommand(const QStringList& args) {
  try {
    const ClientOptions o = Parse(args);
    if (o.command.isEmpty())
      throw rtl::Exception(QStringLiteral("Falta el comando (login, query, watch o call)"));
    const QString& command = o.command.first();
    if (command != "login" && command != "query" && command != "watch" && command != "call") {
      throw rtl::Exception(QStringLiteral("Comando desconocido: %1").arg(command));
    }
    std::unique_ptr<wire::IAppServer> server =
        wire::ConnectGrpc(o.server, QString::fromLatin1(kClassId), QString::fromLatin1(kProgId), o.grpc);
    if (command == "login") return RunLogin(*server, o);
    if (command == "query") return RunQuery(*server, o);
    if (command == "watch") return RunWatch(*server, o);
    return RunCall(*server, o);
  } catch (const rtl::Exception& e) {
    QTextStream(stderr) << "brivel-client: " << e.Message() << '\n';
    return 1;
  }
}
