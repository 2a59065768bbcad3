// The stand-in's request handling: the HTTP request reader fed in pieces, then the integration
// service answering what it read, on an empty document folder.
#include <QTemporaryDir>

#include "docsim/HttpRequestReader.h"
#include "docsim/IntegrationService.h"
#include "tests/fuzz/FuzzInput.h"

using namespace brivel::docsim;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static QTemporaryDir root;
  static DocumentIndex index(root.path());
  static IntegrationService service(index, [] {
    ServiceOptions o;
    o.maxUploadBytes = 1024 * 1024;
    return o;
  }());
  fuzz::Input in(data, size);
  const qsizetype piece = 1 + in.TakeByte() % 128;
  const QByteArray bytes = in.Rest();
  HttpRequestReader reader(RequestLimits{4096, 256 * 1024});
  for (qsizetype pos = 0; pos < bytes.size(); pos += piece)
    if (reader.Feed(bytes.mid(pos, piece)) != HttpRequestReader::State::kHead &&
        reader.CurrentState() != HttpRequestReader::State::kBody)
      break;
  (void)reader.TakeContinueRequest();
  if (reader.CurrentState() == HttpRequestReader::State::kComplete) (void)service.Handle(reader.Request());
  return 0;
}
