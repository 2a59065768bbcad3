#pragma once
// Incremental base64 decoding straight into a byte array, so a large document is decoded while it
// is still arriving and never held as text.

#include <QByteArray>
#include <algorithm>
#include <cstdint>

namespace brivel::docservice {

class Base64Decoder final {
 public:
  // Decoded bytes are appended to target, which must outlive the decoder.
  explicit Base64Decoder(QByteArray& target) : out_(target) {}

  // Decodes the next piece of text; whitespace is skipped anywhere. Throws ESoapReplyError on a
  // character outside the alphabet or data after the padding.
  void Feed(const char* text, qsizetype size);
  // Like Feed, but stops at the first '<' or '&', where XML markup or a reference begins, and
  // returns how many characters it read.
  qsizetype FeedUntilMarkup(const char* text, qsizetype size);
  // Ends the text; a dangling single character is an error, missing padding is tolerated.
  void Finish();
  // Most bytes Feed may append for size characters of text.
  static qsizetype MaxDecodedSize(qsizetype size) { return (size / 4 + 1) * 3; }

 private:
  qsizetype Decode(const char* text, qsizetype size, bool stopAtMarkup);

  QByteArray& out_;
  std::uint32_t acc_ = 0;
  int pending_ = 0;  // sextets held in acc_
  bool padded_ = false;
};

// Base64 text of data, produced in pieces of a few kilobytes for a sink such as an XML writer.
template <typename Sink>
void EncodeBase64InPieces(const QByteArray& data, Sink&& sink) {
  constexpr qsizetype kPiece = 48 * 1024;  // a multiple of 3: no padding inside the text
  for (qsizetype pos = 0; pos < data.size(); pos += kPiece)
    sink(QByteArray::fromRawData(data.constData() + pos, std::min(kPiece, data.size() - pos)).toBase64());
}

}  // namespace brivel::docservice
