// doc online URL | doc fetch URL RADICADO EXPEDIENTE IDENTIFICADOR OUTFILE
#include <QTextStream>

#include "docservice/DocumentService.h"
#include "docservice/MTOMClientLibrary.h"
#include "rtl/Exceptions.h"
#include "tools/client/ClientCommands.h"

namespace {

// Exit code 2 marks a command line that cannot be used, a RADICADO that is no number included; 1
// is kept for a service or file that failed.
int Usage(QTextStream& err) {
  err << "uso: brivel-client doc online URL\n"
         "     brivel-client doc fetch URL RADICADO EXPEDIENTE IDENTIFICADOR ARCHIVO\n";
  return 2;
}

// Exit 0 when the service answers with code 0.
int Online(const QString& url, QTextStream& out, QTextStream& err) {
  THTTPrioClientObject client;
  const auto outcome = client.IsServiceOnline(url);
  const int code = outcome->CODIGO_SALIDA.Value();
  const QString text = QStringLiteral("%1 %2").arg(code).arg(outcome->DESCRIPCION_SALIDA.Value());
  if (code != 0) {
    err << "brivel-client: " << QString(text).replace(u'\r', u'\n') << "\n";
    return 1;
  }
  out << text << "\n";
  return 0;
}

// A filing number: digits with '.' or ',' as decimal separator.
bool ParseRadicado(const QString& text, double& value) {
  bool ok = false;
  // Works on a copy, so the caller can still quote the text as typed. "12,5" is read as 12.5,
  // while "1.234,5" turns into "1.234.5" and is refused: thousands separators are not accepted.
  value = QString(text.trimmed()).replace(u',', u'.').toDouble(&ok);
  return ok;
}

// The reason a fetch did not bring the document.
QString FailureText(const brivel::docservice::FetchedDocument& d) {
  using brivel::docservice::FetchStatus;
  // Only these three states have a wording of their own; any other failure shows the text carried
  // by the fetched document.
  switch (d.status) {
    case FetchStatus::kOffline:
      return QStringLiteral("el servicio no está disponible (código %1): %2").arg(d.code).arg(d.text);
    case FetchStatus::kNotFound:
      return QStringLiteral("el servicio no devolvió ningún documento");
    case FetchStatus::kCancelled:
      return QStringLiteral("la consulta se canceló");
    default:
      return d.text;
  }
}

int Fetch(const QStringList& a, QTextStream& out, QTextStream& err) {
  brivel::docservice::DocumentKey key;
  key.url = a[0];
  if (!ParseRadicado(a[1], key.radicado)) {
    err << "brivel-client: el RADICADO «" << a[1] << "» no es un número\n";
    return 2;
  }
  key.expediente = a[2];
  key.identificador = a[3];
  const brivel::docservice::CancelFlag never{false};
  // Written as it arrives, whole or not at all: a failure leaves no file under the name.
  const brivel::docservice::FetchedDocument d =
      brivel::docservice::NewIntegrationDocumentService()->FetchToFile(key, a[4], never);
  if (d.status != brivel::docservice::FetchStatus::kOk) {
    err << "brivel-client: " << FailureText(d).replace(u'\r', u'\n') << "\n";
    return 1;
  }
  out << d.size << " bytes escritos en " << a[4] << "\n";
  return 0;
}

}  // namespace

int RunDocCommand(const QStringList& args) {
  QTextStream out(stdout);
  QTextStream err(stderr);
  const QString command = args.value(0);
  // The sizes count the subcommand word itself: "online" plus one argument, "fetch" plus five. An
  // empty list gives an empty command and ends in the usage text.
  if (command == QLatin1String("online") && args.size() == 2) return Online(args[1], out, err);
  if (command == QLatin1String("fetch") && args.size() == 6) return Fetch(args.mid(1), out, err);
  return Usage(err);
}
