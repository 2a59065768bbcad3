// The message codec: message types read from the first element of a reply's body, then written
// back and read again, which must give the same members.
#include <cstdlib>

#include "docservice/SHTTPRIOServiceManager.h"
#include "docservice/SMTOMServiceManager.h"
#include "docservice/SoapMessageCodec.h"
#include "docservice/SoapNamespaces.h"
#include "tests/fuzz/FuzzInput.h"

using namespace brivel::docservice;

namespace {

// Both writes of a round trip use the same element name and namespaces, so a difference in the
// bytes can only come from the members.
template <typename T>
QByteArray Written(const T& object, const QString& dataContract) {
  SoapEnvelopeWriter envelope(kHttprioServiceNamespace, {});
  WriteObject(envelope.Xml(), kHttprioServiceNamespace, QStringLiteral("R"), object, dataContract);
  return envelope.Finish();
}

// Compares two written forms, not the input, because the same members can arrive in differently
// spelled XML.
template <typename T>
void ReadAndRoundTrip(const XmlNode& node, const QString& dataContract) {
  T object;
  try {
    ReadObject(node, object, dataContract);
  } catch (const ESoapReplyError&) {
    // A refusal of the fuzzed input is a normal outcome and ends the check.
    return;
  }
  const QByteArray once = Written(object, dataContract);
  const auto again = ParseSoapEnvelope(once);
  T copy;
  // Outside the try on purpose of the check: text the codec wrote itself has to be readable, so an
  // exception here escapes and stops the run.
  ReadObject(*again->Body()->FirstChild(), copy, dataContract);
  if (Written(copy, dataContract) != once) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  const uint8_t kind = in.TakeByte();
  std::unique_ptr<SoapEnvelopeParser> message;
  try {
    message = ParseSoapEnvelope(in.Rest());
  } catch (const ESoapReplyError&) {
    return 0;
  }
  const XmlNode* body = message->Body();
  const XmlNode* first = body ? body->FirstChild() : nullptr;
  // A message without a body, or with an empty one, has no element to read.
  if (!first) return 0;
  // The first input byte picks the type, so a byte of 5 reads a T_INFO_FILE.
  switch (kind % 4) {
    case 0:
      ReadAndRoundTrip<T_SALIDA>(*first, kHttprioDataContractNamespace);
      break;
    case 1:
      ReadAndRoundTrip<T_INFO_FILE>(*first, kMtomDataContractNamespace);
      break;
    case 2:
      ReadAndRoundTrip<ObjectFileSOAP>(*first, kMtomDataContractNamespace);
      break;
    default:
      // Both parsers share one try, so text the integer parser refuses does not reach the base64
      // one.
      try {
        (void)ParseIntegerText(first->text, first->name, INT_MIN, INT_MAX);
        (void)ParseBase64Text(first->text);
      } catch (const ESoapReplyError&) {
      }
  }
  return 0;
}
