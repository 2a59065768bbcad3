#pragma once
// Streaming reader of a SOAP envelope. It is fed the message piece by piece and keeps a small tree
// of the elements; the text of one chosen element (a byte-array result or parameter) is decoded
// from base64 as it arrives instead of being kept, so large documents are never held as text.
// DTDs, and with them every entity declaration, are refused.

#include <QByteArray>
#include <QString>
#include <QXmlStreamReader>
#include <memory>
#include <optional>
#include <vector>

#include "docservice/Base64Stream.h"

namespace brivel::docservice {

struct XmlNode {
  QString ns;
  QString name;
  QString text;
  bool nil = false;  // xsi:nil="true"
  std::vector<std::unique_ptr<XmlNode>> children;

  // First child element with this namespace and local name, or null.
  const XmlNode* Child(const QString& childNs, const QString& childName) const;
  // First child element, or null.
  const XmlNode* FirstChild() const { return children.empty() ? nullptr : children.front().get(); }
};

class SoapEnvelopeParser final {
 public:
  // bytesElement: local name of the element, anywhere in the body, whose text is base64 to decode.
  explicit SoapEnvelopeParser(QString bytesElement = {});

  // Hint of the total message size, so the decoded bytes are allocated once.
  void ExpectSize(qint64 messageSize);
  // Next piece of the message. Throws ESoapReplyError when the message is not well-formed, is not
  // a SOAP envelope or carries a DTD.
  void Feed(const char* data, qsizetype size);
  // Ends the message; throws ESoapReplyError when it is incomplete.
  void Finish();

  bool Complete() const { return complete_; }
  // The Envelope element; null until it has started.
  const XmlNode* Envelope() const { return root_.get(); }
  const XmlNode* Header() const;
  const XmlNode* Body() const;
  // Whether the bytes element was present, and its decoded content.
  bool BytesSeen() const { return bytesSeen_; }
  QByteArray TakeBytes() { return std::move(bytes_); }

 private:
  void FeedMarkup(const char* data, qsizetype size);
  void FeedDiverted(const char* data, qsizetype size, qsizetype& pos);
  void Drain();
  void OnStartElement();
  void OnEndElement();
  [[noreturn]] void Fail(const QString& why) const;

  QXmlStreamReader reader_;
  QString bytesElement_;
  std::unique_ptr<XmlNode> root_;
  std::vector<XmlNode*> open_;
  bool complete_ = false;
  bool inBody_ = false;
  // Bytes element state.
  XmlNode* bytesNode_ = nullptr;  // the open bytes element, while its text arrives
  bool diverting_ = false;        // raw text goes straight to the decoder
  bool bytesSeen_ = false;
  qint64 expectedSize_ = 0;
  QByteArray bytes_;
  std::optional<Base64Decoder> decoder_;
};

// Parses a whole message at once.
std::unique_ptr<SoapEnvelopeParser> ParseSoapEnvelope(const QByteArray& message,
                                                      const QString& bytesElement = {});

}  // namespace brivel::docservice
