#include "module/DocumentFetchMessages.h"

#include "rtl/NumberFormat.h"

namespace brivel {

QString FetchFailureMessage(const docservice::FetchedDocument& document, const docservice::DocumentKey& key) {
  using docservice::FetchStatus;
  const QString service = key.url.isEmpty() ? QStringLiteral("local") : key.url;
  switch (document.status) {
    case FetchStatus::kOk:
    case FetchStatus::kCancelled:
      return QString();
    case FetchStatus::kUnreachable:
      // A transport failure's text names the service's address already.
      if (!key.url.isEmpty() && document.text.contains(key.url))
        return QStringLiteral("No fue posible comunicarse con el servicio de documentos: %1")
            .arg(document.text);
      return QStringLiteral("No fue posible comunicarse con el servicio de documentos %1: %2")
          .arg(service, document.text);
    case FetchStatus::kOffline:
      return QStringLiteral("El servicio de documentos no está disponible (código %1): %2")
          .arg(document.code)
          .arg(document.text);
    case FetchStatus::kFailed:
      return QStringLiteral("El servicio de documentos no entregó el documento: %1").arg(document.text);
    case FetchStatus::kNotFound:
      return QStringLiteral(
                 "El documento no se encontró en el servicio de documentos (radicado %1, expediente %2, "
                 "identificador %3)")
          .arg(rtl::FloatToStr(key.radicado), key.expediente, key.identificador);
  }
  return QString();
}

}  // namespace brivel
