/*
 * Writes the envelope through a QXmlStreamWriter into a byte array. The constructor leaves the
 * document open inside Body, the caller adds elements through Xml() or the free functions, and
 * Finish closes everything and gives the bytes away, so a writer serves for one message.
 */
#include "docservice/SoapEnvelopeWriter.h"

#include "docservice/Base64Stream.h"
#include "docservice/SoapNamespaces.h"

namespace brivel::docservice {

SoapEnvelopeWriter::SoapEnvelopeWriter(const QString& serviceNamespace,
                                       const std::vector<const TSOAPHeader*>& headers)
    : buffer_(&out_), xml_(&buffer_) {
  buffer_.open(QIODevice::WriteOnly);
  xml_.writeStartDocument();
  // Written before any start element, these declarations land on Envelope and hold for the whole
  // message.
  xml_.writeNamespace(kSoapEnvelopeNamespace, QStringLiteral("SOAP-ENV"));
  xml_.writeNamespace(kXsdNamespace, QStringLiteral("xsd"));
  xml_.writeNamespace(kXsiNamespace, QStringLiteral("xsi"));
  xml_.writeStartElement(kSoapEnvelopeNamespace, QStringLiteral("Envelope"));
  if (!headers.empty()) {
    xml_.writeStartElement(kSoapEnvelopeNamespace, QStringLiteral("Header"));
    for (const TSOAPHeader* h : headers) h->ObjectToSOAP(xml_);
    xml_.writeEndElement();
  }
  xml_.writeStartElement(kSoapEnvelopeNamespace, QStringLiteral("Body"));
  // The Body start tag is still open at this point, so the prefix is declared on it.
  xml_.writeNamespace(serviceNamespace, QStringLiteral("ns1"));
}

QByteArray SoapEnvelopeWriter::Finish() {
  xml_.writeEndDocument();
  buffer_.close();
  return std::move(out_);
}

void WriteTextElement(QXmlStreamWriter& xml, const QString& ns, const QString& name, const QString& text) {
  if (ns.isEmpty())
    xml.writeStartElement(name);
  else
    xml.writeStartElement(ns, name);
  xml.writeCharacters(text);
  xml.writeEndElement();
}

void WriteNilElement(QXmlStreamWriter& xml, const QString& ns, const QString& name) {
  if (ns.isEmpty())
    xml.writeEmptyElement(name);
  else
    xml.writeEmptyElement(ns, name);
  // Must follow the empty element directly, while its tag still accepts attributes.
  xml.writeAttribute(kXsiNamespace, QStringLiteral("nil"), QStringLiteral("true"));
}

void WriteBytesElement(QXmlStreamWriter& xml, const QString& ns, const QString& name,
                       const QByteArray& bytes) {
  if (ns.isEmpty())
    xml.writeStartElement(name);
  else
    xml.writeStartElement(ns, name);
  // Closes the start tag even if no piece follows, so an empty array gives an element with empty
  // content.
  xml.writeCharacters(QString());
  EncodeBase64InPieces(bytes,
                       [&](const QByteArray& piece) { xml.writeCharacters(QString::fromLatin1(piece)); });
  xml.writeEndElement();
}

void WriteBytesParam(QXmlStreamWriter& xml, const QString& ns, const QString& name, const QByteArray& bytes) {
  if (bytes.isEmpty())
    WriteNilElement(xml, ns, name);
  else
    WriteBytesElement(xml, ns, name, bytes);
}

void WriteHeaderElement(QXmlStreamWriter& xml, const QString& ns, const QString& name, const QString& text) {
  xml.writeStartElement(name);
  // The name was written without a prefix, so this declaration, made while the tag is open, puts
  // the element in ns.
  xml.writeDefaultNamespace(ns);
  xml.writeCharacters(text);
  xml.writeEndElement();
}

}  // namespace brivel::docservice
