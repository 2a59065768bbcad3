/*
 * Turns one HTTP request into one SOAP reply. The request must be a POST whose envelope names an
 * operation of the contract; where a document is involved, the SOAP header elements supply its
 * key, and the shared index finds, stores or removes it. Refusals travel as exceptions from
 * whatever depth up to Handle, which writes them as faults, so code after a check can rely on it.
 * Other replies come from a builder that applies the configured reply mode, and the content of a
 * file is only named in the reply, to be streamed later.
 */
#include "docsim/IntegrationService.h"

#include <QFileInfo>
#include <QMap>
#include <QUrl>

#include "docservice/SHTTPRIOServiceManager.h"
#include "docservice/SoapEnvelopeParser.h"
#include "docservice/SoapEnvelopeWriter.h"
#include "docservice/SoapErrors.h"
#include "docservice/SoapMessageCodec.h"
#include "docservice/SoapNamespaces.h"

namespace brivel::docsim {

using namespace brivel::docservice;

namespace {

const QString kOtherNamespace = QStringLiteral("urn:brivel:docsim:otro-servicio");

// A request the service refuses; becomes a SOAP fault.
struct Refusal {
  QString faultCode;
  QString message;
};

// Being noreturn lets FindDocument end in a call to this without a return value. The default code
// blames the request; callers pass SOAP-ENV:Server when the service's own state is the cause.
[[noreturn]] void Refuse(const QString& message, const QString& code = QStringLiteral("SOAP-ENV:Client")) {
  throw Refusal{code, message};
}

HttpReply FaultReply(const Refusal& refusal) {
  SoapEnvelopeWriter envelope(kHttprioServiceNamespace, {});
  QXmlStreamWriter& xml = envelope.Xml();
  xml.writeStartElement(kSoapEnvelopeNamespace, QStringLiteral("Fault"));
  WriteTextElement(xml, QString(), QStringLiteral("faultcode"), refusal.faultCode);
  WriteTextElement(xml, QString(), QStringLiteral("faultstring"), refusal.message);
  xml.writeEndElement();
  HttpReply reply;
  reply.status = 500;
  reply.reason = "Internal Server Error";
  reply.head = envelope.Finish();
  return reply;
}

// Header elements in the MTOM service namespace, by name.
QMap<QString, QString> HeaderValues(const SoapEnvelopeParser& message) {
  QMap<QString, QString> values;
  // A message without a header gives an empty map. When a name repeats, the last text stays, since
  // QMap::insert replaces.
  if (const XmlNode* header = message.Header())
    for (const auto& c : header->children)
      if (c->ns == kMtomServiceNamespace) values.insert(c->name, c->text);
  return values;
}

// The document the request's header points at; refuses when there is no key or no such document.
int FindDocument(DocumentIndex& index, const QMap<QString, QString>& h) {
  // RADICADO decides the kind of search: once it is present, a failed lookup refuses the request
  // even if EMPRESA and PID are there too. A missing EXPEDIENTE or IDENTIFICADOR is searched as
  // empty text.
  if (h.contains(QStringLiteral("RADICADO"))) {
    const auto radicado = ParseRadicado(h.value(QStringLiteral("RADICADO")));
    if (!radicado)
      Refuse(QStringLiteral("El RADICADO «%1» no es un número").arg(h.value(QStringLiteral("RADICADO"))));
    const int found = index.FindBySearchKey(*radicado, h.value(QStringLiteral("EXPEDIENTE")),
                                            h.value(QStringLiteral("IDENTIFICADOR")));
    if (found < 0)
      Refuse(QStringLiteral("No existe un documento con el radicado, expediente e identificador indicados"));
    return found;
  }
  if (h.contains(QStringLiteral("EMPRESA")) && h.contains(QStringLiteral("PID"))) {
    const int found =
        index.FindByKey(KeyHeaderText(h.value("EMPRESA"), h.value("EMPLEADO"), h.value("REGISTRO"),
                                      h.value("PROGRAMA"), h.value("TIPOLOGIA"), h.value("PID")));
    if (found < 0) Refuse(QStringLiteral("No existe un documento con la llave indicada"));
    return found;
  }
  Refuse(QStringLiteral("La solicitud no trae la llave del documento en la cabecera SOAP"));
}

// Uploads are held in memory and need no disk check; a file may have gone since it was indexed,
// and a directory does not count.
bool FileAvailable(const Document& d) {
  return d.IsUpload() || QFileInfo(d.file).isFile();
}

class ReplyBuilder final {
 public:
  ReplyBuilder(const QString& operation, const ServiceOptions& options)
      : envelope_(kHttprioServiceNamespace, {}), operation_(operation), options_(options) {
    // Only the response element changes namespace in kWrongNamespace; the result inside it keeps
    // the normal one. The element is still open when Finish() is called, and one builder yields
    // one reply.
    const QString ns =
        options.mode == ReplyMode::kWrongNamespace ? kOtherNamespace : kHttprioServiceNamespace;
    envelope_.Xml().writeStartElement(ns, operation + QStringLiteral("Response"));
  }

  HttpReply Outcome(int code, const QString& description) {
    if (!Nil()) {
      T_SALIDA outcome(code, description);
      WriteObject(envelope_.Xml(), kHttprioServiceNamespace, ResultName(), outcome,
                  kHttprioDataContractNamespace);
    }
    return Done();
  }
  HttpReply Integer(int value) {
    if (!Nil())
      WriteTextElement(envelope_.Xml(), kHttprioServiceNamespace, ResultName(), QString::number(value));
    return Done();
  }
  // Bytes of an upload inline; a file's content is streamed by the server between head and tail.
  HttpReply Bytes(const Document& d) {
    if (Nil()) return Done();
    QXmlStreamWriter& xml = envelope_.Xml();
    if (d.IsUpload()) {
      WriteBytesElement(xml, kHttprioServiceNamespace, ResultName(), d.uploaded);
      return Done();
    }
    xml.writeStartElement(kHttprioServiceNamespace, ResultName());
    // QXmlStreamWriter holds back the '>' of a start tag until something follows it. Writing empty
    // text forces it out, so that the size taken next includes it; otherwise it would land in the
    // tail, behind the file's content, and the XML would be broken.
    xml.writeCharacters(QString());
    const qsizetype headSize = envelope_.Size();
    HttpReply reply;
    reply.streamFile = d.file;
    reply.streamFileSize = QFileInfo(d.file).size();
    // With 300 bytes before the content and 380 in all, head takes the first 300 and tail the last
    // 80; the server sends the file's base64 text between them.
    const QByteArray whole = envelope_.Finish();
    reply.head = whole.left(headSize);
    reply.tail = whole.mid(headSize);
    return reply;
  }

 private:
  QString ResultName() const { return operation_ + QStringLiteral("Result"); }
  // Writes the nil result as a side effect when it returns true, so callers ask once and then go
  // straight to Done().
  bool Nil() {
    if (options_.mode != ReplyMode::kNil) return false;
    WriteNilElement(envelope_.Xml(), kHttprioServiceNamespace, ResultName());
    return true;
  }
  HttpReply Done() {
    HttpReply reply;
    reply.head = envelope_.Finish();
    return reply;
  }

  SoapEnvelopeWriter envelope_;
  QString operation_;
  const ServiceOptions& options_;
};

}  // namespace

IntegrationService::IntegrationService(DocumentIndex& index, ServiceOptions options)
    : index_(index), options_(std::move(options)) {}

HttpReply IntegrationService::Handle(const HttpRequest& request) {
  try {
    return Dispatch(request);
  } catch (const Refusal& r) {
    return FaultReply(r);
  } catch (const rtl::Exception& e) {
    return FaultReply({QStringLiteral("SOAP-ENV:Client"), e.Message()});
  } catch (const std::exception& e) {
    return FaultReply({QStringLiteral("SOAP-ENV:Server"), QString::fromUtf8(e.what())});
  }
}

HttpReply IntegrationService::Dispatch(const HttpRequest& request) {
  if (request.method != "POST") Refuse(QStringLiteral("El servicio solo acepta POST"));
  const InterfaceInfo& contract = HTTPRIOServiceManagerContract();
  const auto message = ParseSoapEnvelope(request.body, QStringLiteral("P_ObjectFileSOAP"));
  const XmlNode* body = message->Body();
  const XmlNode* call = body ? body->FirstChild() : nullptr;
  if (!call || call->ns != kHttprioServiceNamespace)
    Refuse(QStringLiteral("El cuerpo SOAP no trae una operación del servicio de integración"));
  const OperationInfo& op = contract.Operation(call->name);
  // Clients usually quote the SOAPAction value. The size test spares a lone quote, which both
  // starts and ends with '"' yet encloses nothing; an empty or absent action is accepted.
  QByteArray action = request.headers.value("soapaction").trimmed();
  if (action.startsWith('"') && action.endsWith('"') && action.size() >= 2)
    action = action.mid(1, action.size() - 2);
  if (!action.isEmpty() && QString::fromUtf8(action) != contract.SoapAction(op.name))
    Refuse(QStringLiteral("La acción SOAP «%1» no corresponde a la operación %2")
               .arg(QString::fromUtf8(action), op.name));

  index_.Refresh();
  ReplyBuilder reply(op.name, options_);
  const auto headers = HeaderValues(*message);
  const QString& name = op.name;
  if (name == QLatin1String("IsServiceOnline"))
    return reply.Outcome(0, QStringLiteral("Servicio de integración en línea"));
  if (name == QLatin1String("GetURLDocumentViewerOnServer")) return reply.Outcome(0, options_.viewerUrl);
  if (name == QLatin1String("GetInterfaceInstalledOnServer"))
    return reply.Integer(options_.installedInterface);
  if (name == QLatin1String("LoadInIntegrationServer")) {
    QByteArray content = message->TakeBytes();
    QString key;
    // The GUID form wins when both kinds of key are present. DOCUMENTO need only be there; its
    // value is not used.
    if (headers.contains(QStringLiteral("GUID")) && headers.contains(QStringLiteral("DOCUMENTO")))
      key = QStringLiteral("pavik:") + headers.value(QStringLiteral("GUID")).trimmed();
    else if (headers.contains(QStringLiteral("EMPRESA")) && headers.contains(QStringLiteral("PID")))
      key = KeyHeaderText(headers.value("EMPRESA"), headers.value("EMPLEADO"), headers.value("REGISTRO"),
                          headers.value("PROGRAMA"), headers.value("TIPOLOGIA"), headers.value("PID"));
    else
      Refuse(QStringLiteral("La solicitud no trae la llave del documento en la cabecera SOAP"));
    // Taken before the content is moved into the index, as the reply still reports it.
    const qsizetype size = content.size();
    if (index_.UploadedBytesWith(key, size) > options_.maxUploadBytes)
      Refuse(
          QStringLiteral("El servicio no admite más documentos cargados: se superaría el límite de %1 bytes")
              .arg(options_.maxUploadBytes),
          QStringLiteral("SOAP-ENV:Server"));
    const QString fileName = headers.value(QStringLiteral("NOMBRE"), QStringLiteral("documento.bin"));
    index_.AddUpload(key, fileName, std::move(content));
    return reply.Outcome(0, QStringLiteral("Documento recibido: %1 bytes").arg(size));
  }

  const int found = FindDocument(index_, headers);
  const Document& d = index_.At(found);
  // The operations from here on share the lookup above and so need an existing document. The last
  // one is not tested by name but reached by falling through, so a new operation needs its own
  // branch before the removal.
  if (name == QLatin1String("GetFileUploadByKey")) {
    if (!FileAvailable(d))
      Refuse(QStringLiteral("El archivo del documento no está disponible"),
             QStringLiteral("SOAP-ENV:Server"));
    return reply.Bytes(d);
  }
  if (name == QLatin1String("GetFileNameByKey")) {
    // This result can carry a code, so an absent file is reported as 3; the bytes result above has
    // no room for one and uses a fault.
    if (!FileAvailable(d))
      return reply.Outcome(3, QStringLiteral("El archivo del documento no está disponible"));
    return reply.Outcome(0, d.name);
  }
  // DeleteFileByKey: the document leaves the index held in memory; the folder is not touched.
  index_.Remove(found);
  return reply.Outcome(0, QStringLiteral("Documento eliminado"));
}

}  // namespace brivel::docsim
