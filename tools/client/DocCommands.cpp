#include <QTextStream>

#include "tools/client/ClientCommands.h"

int RunDocCommand(const QStringList&) {
  QTextStream(stderr) << "brivel-client: los comandos doc aún no están disponibles\n";
  return 2;
}
