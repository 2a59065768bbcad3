#pragma once
// Streaming reader of a SOAP envelope. It is fed the message piece by piece and keeps a small tree
// of the elements; the text of one chosen element (a byte-array result or parameter) is decoded
// from base64 as it arrives instead of being kept, so large documents are never held as text.
// DTDs, and with them every entity declaration, are refused. Depth, element count and kept text
// are bounded, so a hostile message fails with a clear error instead of exhausting stack or memory.

#include <QByteArray>
#include <QString>
#include <QXmlStreamReader>
#include <memory>
#include <optional>
#include <vector>

#include "docservice/Base64Stream.h"
#include "docservice/PageFaultAhead.h"

namespace brivel::docservice {

struct XmlNode {
  XmlNode() = default;
  XmlNode(const XmlNode&) = delete;
  XmlNode& operator=(const XmlNode&) = delete;
  // Frees the subtree without recursion, however deep it is.
  ~XmlNode();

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

// Takes the decoded bytes of the bytes element piece by piece, in place of the parser keeping them.
class DecodedBytesSink {
 public:
  virtual ~DecodedBytesSink() = default;
  // Next decoded piece. May throw; the error then leaves Feed.
  virtual void Write(const char* data, qsizetype size) = 0;
};

// Bounds of what one message may build. The defaults are far above any reply or request of the
// document services.
struct SoapReaderLimits {
  int maxDepth = 256;                              // element nesting, the envelope being level 1
  qint64 maxElements = 100'000;                    // elements in the whole message
  qint64 maxTextChars = qint64(16) * 1024 * 1024;  // text kept in the tree (the bytes element apart)
};

class SoapEnvelopeParser final {
 public:
  // bytesElement: local name of the element, anywhere in the body, whose text is base64 to decode.
  explicit SoapEnvelopeParser(QString bytesElement = {}, SoapReaderLimits limits = {});

  // Hint of the total message size, so the decoded bytes are allocated once.
  void ExpectSize(qint64 messageSize);
  // Hands the decoded bytes to sink in pieces of about a mebibyte instead of keeping them (nothing
  // then for TakeBytes). REQUIRES: called before the first Feed; sink outlives the parser's feeding.
  void SetBytesSink(DecodedBytesSink* sink) { sink_ = sink; }
  // Next piece of the message. Throws ESoapReplyError when the message is not well-formed, is not
  // a SOAP envelope, carries a DTD or goes past a limit.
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
  QByteArray TakeBytes();

 private:
  void FeedMarkup(const char* data, qsizetype size);
  void FeedDiverted(const char* data, qsizetype size, qsizetype& pos);
  void Drain();
  void OnStartElement();
  void OnEndElement();
  [[noreturn]] void Fail(const QString& why) const;

  void AddText(QStringView text);
  // Decodes text of the bytes element; with untilMarkup it stops at markup and returns how much
  // it read.
  qsizetype Decode(const char* text, qsizetype size, bool untilMarkup);
  // Passes what is decoded so far to the sink, keeping the block's room for what follows.
  void FlushToSink();
  // Decodes the character reference text starts with (line breaks written as references, mostly)
  // and returns its length; 0 when it is not one the decoder takes, -1 when text ends inside it.
  qsizetype DecodeReference(const char* text, qsizetype size);

  QXmlStreamReader reader_;
  QString bytesElement_;
  SoapReaderLimits limits_;
  qint64 elements_ = 0;
  qint64 textChars_ = 0;
  std::unique_ptr<XmlNode> root_;
  std::vector<XmlNode*> open_;
  bool complete_ = false;
  bool inBody_ = false;
  // Bytes element state.
  XmlNode* bytesNode_ = nullptr;  // the open bytes element, while its text arrives
  bool diverting_ = false;        // raw text goes straight to the decoder
  QByteArray referenceStart_;     // a character reference cut by the end of a piece
  bool bytesSeen_ = false;
  qint64 expectedSize_ = 0;
  QByteArray bytes_;
  DecodedBytesSink* sink_ = nullptr;
  std::optional<Base64Decoder> decoder_;
  PageFaultAhead faultAhead_;  // last: it stops before bytes_ goes
};

// Parses a whole message at once.
std::unique_ptr<SoapEnvelopeParser> ParseSoapEnvelope(const QByteArray& message,
                                                      const QString& bytesElement = {},
                                                      SoapReaderLimits limits = {});

}  // namespace brivel::docservice
