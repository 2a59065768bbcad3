// doc online URL | doc fetch URL RADICADO EXPEDIENTE IDENTIFICADOR OUTFILE
#include <QTextStream>

#include "docservice/MTOMClientLibrary.h"
#include "rtl/Exceptions.h"
#include "tools/client/ClientCommands.h"

namespace {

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
    err << "brivel-client: " << text << "\n";
    return 1;
  }
  out << text << "\n";
  return 0;
}

// A filing number: digits with '.' or ',' as decimal separator.
bool ParseRadicado(const QString& text, double& value) {
  bool ok = false;
  value = QString(text.trimmed()).replace(u',', u'.').toDouble(&ok);
  return ok;
}

int Fetch(const QStringList& a, QTextStream& out, QTextStream& err) {
  THTTPrioPavikClientObject pavik;
  pavik.URL = a[0];
  if (!ParseRadicado(a[1], pavik.SKEY->Radicado)) {
    err << "brivel-client: el RADICADO «" << a[1] << "» no es un número\n";
    return 2;
  }
  pavik.SKEY->Expediente = a[2];
  pavik.SKEY->Identificador = a[3];
  const TByteDynArray bytes = pavik.GetFileUploadByKey();
  if (bytes.isEmpty()) {
    const bool failed = pavik.SALIDA->CODIGO_SALIDA.Value() != 0;
    err << "brivel-client: "
        << (failed ? pavik.SALIDA->DESCRIPCION_SALIDA.Value()
                   : QStringLiteral("el servicio no devolvió ningún documento"))
        << "\n";
    return 1;
  }
  try {
    pavik.ByteArrayToFile(bytes, a[4]);
  } catch (const rtl::Exception& e) {
    err << "brivel-client: " << e.Message() << "\n";
    return 1;
  }
  out << bytes.size() << " bytes escritos en " << a[4] << "\n";
  return 0;
}

}  // namespace

int RunDocCommand(const QStringList& args) {
  QTextStream out(stdout);
  QTextStream err(stderr);
  const QString command = args.value(0);
  if (command == QLatin1String("online") && args.size() == 2) return Online(args[1], out, err);
  if (command == QLatin1String("fetch") && args.size() == 6) return Fetch(args.mid(1), out, err);
  return Usage(err);
}
