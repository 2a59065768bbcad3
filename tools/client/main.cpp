// brivel-client: log in, run a provider query, call a server method, ask the document service.
#include <QCoreApplication>
#include <QTextStream>

#include "tools/client/ClientCommands.h"

namespace {

void PrintUsage() {
  QTextStream(stderr) << "uso: brivel-client [--profile ARCHIVO] [--server HOST:PUERTO] [--user USUARIO]\n"
                         "                     [--password CLAVE] COMANDO ...\n"
                         "  login\n"
                         "  query PROVEEDOR SQL [--param NOMBRE=VALOR]...\n"
                         "  call METODO [ARG]...\n"
                         "  doc online URL\n"
                         "  doc fetch URL RADICADO EXPEDIENTE IDENTIFICADOR ARCHIVO\n";
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QStringList args = app.arguments().mid(1);
  if (args.isEmpty() || args.first() == "--help" || args.first() == "-h") {
    PrintUsage();
    return args.isEmpty() ? 2 : 0;
  }
  if (args.first() == "doc") return RunDocCommand(args.mid(1));
  return RunServerCommand(args);
}
