#include <QTextStream>

#include "tools/client/ClientCommands.h"

int RunServerCommand(const QStringList&) {
  QTextStream(stderr) << "brivel-client: los comandos del servidor aún no están disponibles\n";
  return 2;
}
