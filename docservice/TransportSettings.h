#pragma once
// Settings of the HTTP transport of the document services. Defaults can be overridden with the
// environment variables BRIVEL_SOAP_CONNECT_TIMEOUT_MS, BRIVEL_SOAP_REPLY_TIMEOUT_MS,
// BRIVEL_SOAP_REPLY_DEADLINE_MS, BRIVEL_SOAP_MAX_REPLY_BYTES, BRIVEL_SOAP_MAX_FILE_BYTES,
// BRIVEL_SOAP_MAX_DEPTH and BRIVEL_SOAP_MAX_ELEMENTS (read once, at first use), or by assigning
// the process instance.

#include <QtGlobal>

#include "docservice/SoapEnvelopeParser.h"

namespace brivel::docservice {

struct TransportSettings {
  // Time allowed to establish the connection (and the TLS handshake).
  int connectTimeoutMs = 10'000;
  // Longest pause allowed while the request goes out or the reply comes in.
  int replyTimeoutMs = 120'000;
  // Longest time the whole call may take, however steadily data trickles in.
  int replyDeadlineMs = 600'000;
  // Replies held in memory larger than this fail as transport errors.
  qint64 maxReplyBytes = qint64(512) * 1024 * 1024;
  // A document written to its file while it arrives (a few mebibytes in memory whatever its size)
  // fails past this many bytes; the reply may then be as large as its base64 text needs.
  qint64 maxFileBytes = qint64(16) * 1024 * 1024 * 1024;
  // Bounds of the reply's element tree.
  SoapReaderLimits reader;

  // Defaults with the environment overrides applied.
  static TransportSettings FromEnvironment();
};

// The process-wide settings every new SOAP HTTP client starts from. Meant for the caller's thread.
TransportSettings& ProcessTransportSettings();

}  // namespace brivel::docservice
