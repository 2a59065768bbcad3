// brivel-client: log in, run a provider query, watch a log provider, call a server method, ask the document
// service.
#include <QCoreApplication>
#include <QTextStream>

#include "tools/client/ClientCommands.h"

namespace {

void PrintUsage() {
  QTextStream(stderr) << "uso: brivel-client [--profile ARCHIVO] [--server HOST:PUERTO] [--user USUARIO]\n"
                         "                     [--password CLAVE] COMANDO ...\n"
                         "  login\n"
                         "  query PROVEEDOR SQL [--param NOMBRE=VALOR]...\n"
                         "  watch PROVEEDOR [SELECT columnas FROM tabla]   (filas nuevas hasta Ctrl+C)\n"
                         "  call METODO [ARG]...\n"
                         "  doc online URL\n"
                         "  doc fetch URL RADICADO EXPEDIENTE IDENTIFICADOR ARCHIVO\n";
}

// The global options that take a value; they may stand before any command.
bool IsGlobalOption(const QString& arg) {
  static const QStringList kOptions{"--profile", "--server", "--user", "--password", "--tls-ca"};
  return kOptions.contains(arg);
}

// Index of the command word: the first argument that is neither a global option nor its value.
qsizetype CommandIndex(const QStringList& args) {
  for (qsizetype i = 0; i < args.size(); ++i) {
    if (!IsGlobalOption(args[i])) return i;
    ++i;
  }
  return args.size();
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QStringList args = app.arguments().mid(1);
  if (args.isEmpty() || args.first() == "--help" || args.first() == "-h") {
    PrintUsage();
    return args.isEmpty() ? 2 : 0;
  }
  const qsizetype command = CommandIndex(args);
  if (command < args.size() && args[command] == "doc") return RunDocCommand(args.mid(command + 1));
  return RunServerCommand(args);
}
