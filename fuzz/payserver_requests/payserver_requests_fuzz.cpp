// The stand-in payment server's reading of a posted request: the form body
// split into its fields, the `requestXml` field read as the request
// envelope, and the envelope's outer and inner signatures checked.
//
// Input: byte 0 even, the form body follows; odd, the envelope text
// itself.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_input.h"
#include "platform/foundation/log.h"
#include "tools/payserver/envelope.h"
#include "tools/stand_in/https_server.h"

namespace {

void readEnvelope(const std::string& text) {
  const payserver::ParseResult parsed = payserver::parseEnvelope(text);
  if (!parsed.envelope) return;
  payserver::checkOuterSignature(text, *parsed.envelope);
  payserver::checkInnerSignature(*parsed.envelope);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  platform::setLogLevel(platform::LogLevel::Off);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const bool envelopeOnly = in.byte() & 1;
  const std::string text = in.restText();
  if (envelopeOnly) {
    readEnvelope(text);
    return 0;
  }
  // The server reads the first requestXml field.
  for (const auto& [name, value] : standin::parseFormBody(text)) {
    if (name == "requestXml") {
      readEnvelope(value);
      break;
    }
  }
  return 0;
}
