#include "docservice/TransportSettings.h"

#include <QString>
#include <climits>

namespace brivel::docservice {
namespace {

// A positive integer from the environment, or the fallback.
qint64 EnvNumber(const char* name, qint64 fallback) {
  // An unset or non-numeric variable leaves ok false, and zero or a negative number is refused as
  // well, so each of these yields the fallback.
  bool ok = false;
  const qint64 v = qEnvironmentVariable(name).toLongLong(&ok);
  return ok && v > 0 ? v : fallback;
}

}  // namespace

TransportSettings TransportSettings::FromEnvironment() {
  TransportSettings s;
  s.connectTimeoutMs =
      int(qMin<qint64>(EnvNumber("BRIVEL_SOAP_CONNECT_TIMEOUT_MS", s.connectTimeoutMs), INT_MAX));
  s.replyTimeoutMs = int(qMin<qint64>(EnvNumber("BRIVEL_SOAP_REPLY_TIMEOUT_MS", s.replyTimeoutMs), INT_MAX));
  s.replyDeadlineMs =
      int(qMin<qint64>(EnvNumber("BRIVEL_SOAP_REPLY_DEADLINE_MS", s.replyDeadlineMs), INT_MAX));
  s.maxReplyBytes = EnvNumber("BRIVEL_SOAP_MAX_REPLY_BYTES", s.maxReplyBytes);
  s.maxFileBytes = EnvNumber("BRIVEL_SOAP_MAX_FILE_BYTES", s.maxFileBytes);
  s.reader.maxDepth = int(qMin<qint64>(EnvNumber("BRIVEL_SOAP_MAX_DEPTH", s.reader.maxDepth), INT_MAX));
  s.reader.maxElements = EnvNumber("BRIVEL_SOAP_MAX_ELEMENTS", s.reader.maxElements);
  return s;
}

TransportSettings& ProcessTransportSettings() {
  // Callers share this one object, so a change made through the reference is seen by later
  // callers.
  static TransportSettings settings = TransportSettings::FromEnvironment();
  return settings;
}

}  // namespace brivel::docservice
