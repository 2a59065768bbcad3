// The SOAP envelope reader fed a message in pieces of a size the input picks, with a bytes element
// decoded on the way.
#include "docservice/SoapEnvelopeParser.h"
#include "docservice/SoapErrors.h"
#include "tests/fuzz/FuzzInput.h"

using namespace brivel::docservice;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  const qsizetype piece = 1 + in.TakeByte() % 64;
  const QByteArray message = in.Rest();
  try {
    SoapEnvelopeParser parser(QStringLiteral("XResult"));
    for (qsizetype pos = 0; pos < message.size(); pos += piece)
      parser.Feed(message.constData() + pos, qMin(piece, message.size() - pos));
    parser.Finish();
    if (const XmlNode* body = parser.Body())
      for (const XmlNode* n = body->FirstChild(); n; n = n->FirstChild()) (void)n->Child(QString(), n->name);
    (void)parser.TakeBytes();
  } catch (const ESoapReplyError&) {
  }
  return 0;
}
