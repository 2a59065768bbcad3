// The incremental base64 decoder against the one-shot decoder of Qt: same bytes for valid text, an
// error (never a crash) for the rest.
#include <cstdlib>

#include "docservice/Base64Stream.h"
#include "docservice/SoapErrors.h"
#include "tests/fuzz/FuzzInput.h"

using namespace brivel::docservice;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  const qsizetype piece = 1 + in.TakeByte() % 16;
  const QByteArray text = in.Rest();
  QByteArray decoded;
  try {
    Base64Decoder decoder(decoded);
    for (qsizetype pos = 0; pos < text.size(); pos += piece)
      decoder.Feed(text.constData() + pos, qMin(piece, text.size() - pos));
    decoder.Finish();
  } catch (const ESoapReplyError&) {
    return 0;
  }
  // What was accepted decodes as the strict decoder reads it without its whitespace.
  QByteArray compact;
  for (char c : text)
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') compact += c;
  const auto strict = QByteArray::fromBase64Encoding(compact, QByteArray::AbortOnBase64DecodingErrors);
  if (strict && *strict != decoded) std::abort();
  return 0;
}
