#include "docservice/SoapHttpClient.h"

#include <QUrl>

#include "docservice/SoapEnvelopeWriter.h"
#include "docservice/SoapErrors.h"
#include "docservice/SoapNamespaces.h"

namespace brivel::docservice {
namespace {

class ParserConsumer final : public ReplyConsumer {
 public:
  // limit: the reply bytes allowed, or 0 for the transport's own limit.
  ParserConsumer(SoapEnvelopeParser& parser, qint64 limit) : parser_(parser), limit_(limit) {}
  void ExpectSize(qint64 contentLength) override { parser_.ExpectSize(contentLength); }
  void Consume(const char* data, qsizetype size) override { parser_.Feed(data, size); }
  qint64 ReplyLimit(qint64 transportLimit) const override { return limit_ > 0 ? limit_ : transportLimit; }

 private:
  SoapEnvelopeParser& parser_;
  qint64 limit_;
};

QString Qualified(const XmlNode& n) {
  return n.ns.isEmpty() ? n.name : QStringLiteral("{%1}%2").arg(n.ns, n.name);
}

[[noreturn]] void ThrowFault(const XmlNode& fault) {
  // Fault children are unqualified in SOAP 1.1; some servers qualify them anyway.
  auto text = [&](const char* name) {
    // Compares the local name alone, which accepts both forms; the first match wins, and a missing
    // child gives an empty text.
    for (const auto& c : fault.children)
      if (c->name == QLatin1String(name)) return c->text.trimmed();
    return QString();
  };
  QString message = text("faultstring");
  if (message.isEmpty())
    message = QStringLiteral("El servicio de documentos devolvió un error sin descripción");
  throw ESoapFault(message, text("faultcode"));
}

}  // namespace

SoapHttpClient::SoapHttpClient() : settings_(ProcessTransportSettings()) {}

// URL wins when set. Otherwise the address is WSDLLocation without its query, so one ending in
// "Service.svc?wsdl" gives "Service.svc"; with both empty the result is empty and Invoke refuses
// the call.
QString SoapHttpClient::TargetAddress() const {
  if (!URL.isEmpty() || WSDLLocation.isEmpty()) return URL;
  QUrl location(WSDLLocation);
  location.setQuery(QString());
  return location.toString();
}

QByteArray SoapHttpClient::BuildRequest(const InterfaceInfo& contract, const OperationInfo& op,
                                        const std::function<void(QXmlStreamWriter&)>& writeParams) const {
  // The header objects are held by pointer and written here, so they must still exist when the
  // call is made.
  SoapEnvelopeWriter envelope(contract.serviceNamespace, headers_);
  QXmlStreamWriter& xml = envelope.Xml();
  xml.writeStartElement(contract.serviceNamespace, op.name);
  if (writeParams) writeParams(xml);
  xml.writeEndElement();
  return envelope.Finish();
}

SoapReply SoapHttpClient::Invoke(const InterfaceInfo& contract, const QString& operation,
                                 const std::function<void(QXmlStreamWriter&)>& writeParams,
                                 DecodedBytesSink* sink, qint64 replyLimit) {
  const OperationInfo& op = contract.Operation(operation);
  const QByteArray request = BuildRequest(contract, op, writeParams);
  const QString address = TargetAddress();
  if (address.isEmpty())
    throw ESoapTransportError(QStringLiteral("No se indicó la dirección del servicio de documentos"));

  SoapReply reply;
  reply.message = std::make_unique<SoapEnvelopeParser>(
      op.result == ResultKind::kBytes ? op.resultElement : QString(), settings_.reader);
  reply.message->SetBytesSink(sink);
  ParserConsumer consumer(*reply.message, sink ? replyLimit : 0);
  if (!transport_) transport_ = NewCurlTransport(settings_);
  const int status = transport_->Post(address, contract.SoapAction(operation), request, consumer);

  const SoapEnvelopeParser& message = *reply.message;
  const XmlNode* body = message.Body();
  const XmlNode* first = body ? body->FirstChild() : nullptr;
  if (message.Complete() && first && first->ns == kSoapEnvelopeNamespace &&
      first->name == QLatin1String("Fault"))
    ThrowFault(*first);
  if (status != 200) throw ESoapTransportError(HttpStatusMessage(status, address));
  reply.message->Finish();
  if (!body)
    throw ESoapReplyError(QStringLiteral("La respuesta del servicio de documentos no tiene cuerpo SOAP"));

  const QString expected = op.name + QStringLiteral("Response");
  if (!first || first->ns != contract.serviceNamespace || first->name != expected)
    throw ESoapReplyError(
        QStringLiteral("Respuesta inesperada del servicio de documentos: se esperaba %1 y llegó %2")
            .arg(QStringLiteral("{%1}%2").arg(contract.serviceNamespace, expected),
                 first ? Qualified(*first) : QStringLiteral("un cuerpo vacío")));
  reply.response = first;
  if (!op.resultElement.isEmpty()) {
    reply.result = first->Child(contract.serviceNamespace, op.resultElement);
    if (!reply.result) reply.result = first->Child(QString(), op.resultElement);
  }
  if (op.result == ResultKind::kBytes) reply.bytes = reply.message->TakeBytes();
  return reply;
}

}  // namespace brivel::docservice
