#pragma once
// Base of the SOAP header objects a proxy sends with a call.

class QXmlStreamWriter;

class TSOAPHeader {
 public:
  virtual ~TSOAPHeader() = default;
  // Writes the header's elements; the writer is positioned inside the envelope's Header element.
  virtual void ObjectToSOAP(QXmlStreamWriter& xml) const = 0;
};
