#pragma once
// Builds a SOAP 1.1 request or reply envelope in UTF-8.

#include <QBuffer>
#include <QByteArray>
#include <QXmlStreamWriter>
#include <vector>

#include "docservice/SoapHeader.h"

namespace brivel::docservice {

class SoapEnvelopeWriter final {
 public:
  // Starts the document, the envelope, the header (holding the given headers, if any) and the body.
  // serviceNamespace gets the prefix "ns1" inside the body.
  SoapEnvelopeWriter(const QString& serviceNamespace, const std::vector<const TSOAPHeader*>& headers);

  // Positioned inside the Body element.
  QXmlStreamWriter& Xml() { return xml_; }
  // Bytes written so far (the open start tag included once content follows it).
  qsizetype Size() const { return out_.size(); }
  // Closes every open element and returns the whole envelope.
  QByteArray Finish();

 private:
  QByteArray out_;
  QBuffer buffer_;
  QXmlStreamWriter xml_;
};

// <name>text</name> in the namespace ns ("" for an unqualified element).
void WriteTextElement(QXmlStreamWriter& xml, const QString& ns, const QString& name, const QString& text);
// <name xsi:nil="true"/>.
void WriteNilElement(QXmlStreamWriter& xml, const QString& ns, const QString& name);
// <name>base64</name>, encoded in pieces.
void WriteBytesElement(QXmlStreamWriter& xml, const QString& ns, const QString& name,
                       const QByteArray& bytes);
// A nillable byte-array parameter: nil when empty, base64 otherwise.
void WriteBytesParam(QXmlStreamWriter& xml, const QString& ns, const QString& name, const QByteArray& bytes);
// A header element directly under Header that declares ns as its own default namespace.
void WriteHeaderElement(QXmlStreamWriter& xml, const QString& ns, const QString& name, const QString& text);

}  // namespace brivel::docservice
