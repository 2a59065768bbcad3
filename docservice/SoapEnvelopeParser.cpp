#include "docservice/SoapEnvelopeParser.h"

#include <cstring>
#include <utility>

#include "docservice/SoapErrors.h"
#include "docservice/SoapNamespaces.h"

namespace brivel::docservice {
namespace {

// Decoded bytes held before they go to a sink: large enough for few, big writes.
constexpr qsizetype kSinkPiece = 1024 * 1024;
// Longer than any reference to a character of base64 text ("&#x0000A;").
constexpr qsizetype kLongestReference = 12;

}  // namespace

XmlNode::~XmlNode() {
  // Children are moved onto a work list before they die, so no destructor nests in another.
  std::vector<std::unique_ptr<XmlNode>> pending = std::move(children);
  while (!pending.empty()) {
    std::unique_ptr<XmlNode> node = std::move(pending.back());
    pending.pop_back();
    for (auto& c : node->children) pending.push_back(std::move(c));
    // Needed: the moves leave null pointers behind, and the node's own destructor would otherwise
    // take them as its work list and dereference them.
    node->children.clear();
  }
}

// Looks at direct children only and compares both namespace and name. The node stays owned by this
// tree.
const XmlNode* XmlNode::Child(const QString& childNs, const QString& childName) const {
  for (const auto& c : children)
    if (c->name == childName && c->ns == childNs) return c.get();
  return nullptr;
}

SoapEnvelopeParser::SoapEnvelopeParser(QString bytesElement, SoapReaderLimits limits)
    : bytesElement_(std::move(bytesElement)), limits_(limits) {
  reader_.setNamespaceProcessing(true);
}

// Read only when the bytes element starts, so a later call has no effect; zero or less means no
// room is prepared.
void SoapEnvelopeParser::ExpectSize(qint64 messageSize) {
  expectedSize_ = messageSize;
}

const XmlNode* SoapEnvelopeParser::Header() const {
  return root_ ? root_->Child(kSoapEnvelopeNamespace, QStringLiteral("Header")) : nullptr;
}

const XmlNode* SoapEnvelopeParser::Body() const {
  return root_ ? root_->Child(kSoapEnvelopeNamespace, QStringLiteral("Body")) : nullptr;
}

void SoapEnvelopeParser::Fail(const QString& why) const {
  throw ESoapReplyError(QStringLiteral("Mensaje SOAP no válido: %1").arg(why));
}

void SoapEnvelopeParser::Feed(const char* data, qsizetype size) {
  qsizetype pos = 0;
  while (pos < size) {
    if (diverting_) {
      FeedDiverted(data, size, pos);
      continue;
    }
    // Markup goes to the XML reader one tag at a time, so that right after the start tag of the
    // bytes element the reader holds nothing more and the text can bypass it.
    const void* gt = std::memchr(data + pos, '>', size_t(size - pos));
    // For "<a>QUJD</a>" the cuts give "<a>" and then "QUJD</a>". Without a '>' the whole rest goes
    // on, and the reader waits for more.
    const qsizetype end = gt ? static_cast<const char*>(gt) - data + 1 : size;
    FeedMarkup(data + pos, end - pos);
    pos = end;
  }
}

void SoapEnvelopeParser::FeedDiverted(const char* data, qsizetype size, qsizetype& pos) {
  if (!referenceStart_.isEmpty()) {
    const QByteArray joined = referenceStart_ + QByteArray(data + pos, qMin(size - pos, kLongestReference));
    const qsizetype n = DecodeReference(joined.constData(), joined.size());
    if (n < 0) {
      referenceStart_ = joined;
      pos = size;
      return;
    }
    const QByteArray start = std::exchange(referenceStart_, QByteArray());
    if (n > 0) {
      pos += n - start.size();
      return;
    }
    diverting_ = false;
    FeedMarkup(start.constData(), start.size());
    return;
  }
  pos += Decode(data + pos, size - pos, true);
  if (pos == size) return;
  // Text that goes on after a reference would pile up in the XML reader until the next tag, so the
  // references the decoder can take are read here.
  if (data[pos] == '&') {
    const qsizetype n = DecodeReference(data + pos, size - pos);
    if (n > 0) {
      pos += n;
      return;
    }
    if (n < 0) {
      referenceStart_ = QByteArray(data + pos, size - pos);
      pos = size;
      return;
    }
  }
  // At markup, or at a reference only the XML reader reads: the rest goes through it.
  diverting_ = false;
}

qsizetype SoapEnvelopeParser::DecodeReference(const char* text, qsizetype size) {
  qsizetype i = 1;
  if (i < size && text[i] != '#') return 0;
  ++i;
  const bool hex = i < size && text[i] == 'x';
  if (hex) ++i;
  unsigned value = 0;
  qsizetype digits = 0;
  for (; i < size && i < kLongestReference; ++i) {
    const char c = text[i];
    if (c == ';') break;
    const int digit = c >= '0' && c <= '9' ? c - '0' : -1;
    const int hexDigit = c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    const int d = hex && digit < 0 ? hexDigit : digit;
    if (d < 0) return 0;
    value = value * (hex ? 16 : 10) + unsigned(d);
    ++digits;
  }
  if (i >= size) return i >= kLongestReference ? 0 : -1;
  if (text[i] != ';' || digits == 0 || value >= 128) return 0;
  const char c = char(value);
  Decode(&c, 1, false);
  return i + 1;
}

void SoapEnvelopeParser::FeedMarkup(const char* data, qsizetype size) {
  if (complete_) {
    // Only whitespace may follow the envelope.
    for (qsizetype i = 0; i < size; ++i)
      if (!QChar::isSpace(uchar(data[i]))) Fail(QStringLiteral("contenido después del sobre"));
    return;
  }
  reader_.addData(QByteArray(data, size));
  Drain();
}

void SoapEnvelopeParser::Drain() {
  for (;;) {
    const QXmlStreamReader::TokenType token = reader_.readNext();
    switch (token) {
      case QXmlStreamReader::Invalid:
        // Not a failure here: the reader has used up its input and resumes after the next addData.
        if (reader_.error() == QXmlStreamReader::PrematureEndOfDocumentError) return;
        Fail(QStringLiteral("%1 (línea %2, columna %3)")
                 .arg(reader_.errorString())
                 .arg(reader_.lineNumber())
                 .arg(reader_.columnNumber()));
      case QXmlStreamReader::DTD:
        // Fail does not return, so this case needs no break.
        Fail(QStringLiteral("no se admiten declaraciones DTD"));
      case QXmlStreamReader::EntityReference:
        Fail(QStringLiteral("referencia a una entidad no declarada"));
      case QXmlStreamReader::StartElement:
        OnStartElement();
        break;
      case QXmlStreamReader::EndElement:
        OnEndElement();
        break;
      case QXmlStreamReader::Characters:
        if (open_.empty()) break;
        if (open_.back() == bytesNode_) {
          const QByteArray latin = reader_.text().toLatin1();
          // The reader has already resolved references and markup, so the decoder takes this text
          // whole.
          Decode(latin.constData(), latin.size(), false);
        } else if (open_.size() > 1) {
          AddText(reader_.text());
        }
        break;
      case QXmlStreamReader::EndDocument:
        complete_ = true;
        return;
      default:
        break;
    }
    // Limited to the start tag, so that text which went back to the reader at a character
    // reference stays with it up to the end tag.
    if (bytesNode_ && !diverting_ && open_.back() == bytesNode_ && token == QXmlStreamReader::StartElement) {
      diverting_ = true;
    }
  }
}

qsizetype SoapEnvelopeParser::Decode(const char* text, qsizetype size, bool untilMarkup) {
  // Past the reserved room the decoder moves the block, so the helpers let go of it first.
  if (bytes_.size() + Base64Decoder::MaxDecodedSize(size) > bytes_.capacity()) faultAhead_.Stop();
  qsizetype read = size;
  if (untilMarkup)
    read = decoder_->FeedUntilMarkup(text, size);
  else
    decoder_->Feed(text, size);
  if (sink_) {
    if (bytes_.size() >= kSinkPiece) FlushToSink();
  } else {
    faultAhead_.Filled(bytes_.size());
  }
  return read;
}

void SoapEnvelopeParser::FlushToSink() {
  if (bytes_.isEmpty()) return;
  sink_->Write(bytes_.constData(), bytes_.size());
  bytes_.truncate(0);  // keeps the allocation
}

QByteArray SoapEnvelopeParser::TakeBytes() {
  faultAhead_.Stop();
  return std::move(bytes_);
}

void SoapEnvelopeParser::AddText(QStringView text) {
  textChars_ += text.size();
  // The count runs over the whole message, not per element, and is checked before the text is
  // kept.
  if (textChars_ > limits_.maxTextChars)
    Fail(QStringLiteral("el texto del mensaje supera el límite de %1 caracteres").arg(limits_.maxTextChars));
  open_.back()->text += text;
}

void SoapEnvelopeParser::OnStartElement() {
  if (qsizetype(open_.size()) >= limits_.maxDepth)
    Fail(QStringLiteral("los elementos se anidan en más de %1 niveles").arg(limits_.maxDepth));
  if (++elements_ > limits_.maxElements)
    Fail(QStringLiteral("el mensaje tiene más de %1 elementos").arg(limits_.maxElements));
  auto node = std::make_unique<XmlNode>();
  node->ns = reader_.namespaceUri().toString();
  node->name = reader_.name().toString();
  const QStringView nil = reader_.attributes().value(kXsiNamespace, QStringLiteral("nil"));
  node->nil = nil == QLatin1String("true") || nil == QLatin1String("1");
  XmlNode* raw = node.get();
  if (!root_) {
    if (node->ns != kSoapEnvelopeNamespace || node->name != QLatin1String("Envelope"))
      Fail(QStringLiteral("se esperaba un sobre SOAP 1.1 y llegó el elemento «%1»").arg(node->name));
    root_ = std::move(node);
  } else {
    if (open_.size() == 1 && raw->ns == kSoapEnvelopeNamespace && raw->name == QLatin1String("Body"))
      inBody_ = true;
    if (bytesNode_) Fail(QStringLiteral("el elemento «%1» no puede contener elementos").arg(bytesElement_));
    open_.back()->children.push_back(std::move(node));
  }
  open_.push_back(raw);
  if (inBody_ && !bytesSeen_ && !bytesElement_.isEmpty() && raw->name == bytesElement_) {
    bytesSeen_ = true;
    if (!raw->nil) {
      bytesNode_ = raw;
      if (sink_)
        bytes_.reserve(2 * kSinkPiece);
      else if (expectedSize_ > 0)
        faultAhead_.Start(bytes_, qsizetype(expectedSize_ / 4 * 3 + 3));
      decoder_.emplace(bytes_);
    }
  }
}

void SoapEnvelopeParser::OnEndElement() {
  XmlNode* node = open_.back();
  if (node == bytesNode_) {
    faultAhead_.Stop();
    decoder_->Finish();
    if (sink_) FlushToSink();
    bytesNode_ = nullptr;
  }
  if (open_.size() == 2 && inBody_) inBody_ = false;
  open_.pop_back();
}

void SoapEnvelopeParser::Finish() {
  if (!complete_)
    Fail(root_ ? QStringLiteral("el mensaje está incompleto") : QStringLiteral("el mensaje está vacío"));
}

std::unique_ptr<SoapEnvelopeParser> ParseSoapEnvelope(const QByteArray& message, const QString& bytesElement,
                                                      SoapReaderLimits limits) {
  auto parser = std::make_unique<SoapEnvelopeParser>(bytesElement, limits);
  // Has to precede Feed, which may reach the bytes element at once.
  parser->ExpectSize(message.size());
  parser->Feed(message.constData(), message.size());
  parser->Finish();
  return parser;
}

}  // namespace brivel::docservice
