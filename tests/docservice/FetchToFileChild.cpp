// docservice_fetch_to_file URL RADICADO EXPEDIENTE IDENTIFICADOR FILE: one fetch to a file through
// the integration document service, for tests that run it under limits of its own process (a file
// size limit standing for a full disk). Prints the outcome text; the exit status is the outcome.
#include <QCoreApplication>
#include <QTextStream>

#include "docservice/DocumentService.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = QCoreApplication::arguments().mid(1);
  if (args.size() != 5) return 100;
  brivel::docservice::DocumentKey key;
  key.url = args[0];
  key.radicado = args[1].toDouble();
  key.expediente = args[2];
  key.identificador = args[3];
  const brivel::docservice::CancelFlag never{false};
  const auto fetched = brivel::docservice::NewIntegrationDocumentService()->FetchToFile(key, args[4], never);
  QTextStream(stdout) << fetched.size << ' ' << fetched.text << Qt::endl;
  return int(fetched.status);
}
