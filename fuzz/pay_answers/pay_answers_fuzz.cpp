// The application's reading of the payment server's answers: the
// character set its Content-Type names, the body read in it, and the
// answer document turned into the one flat dictionary every screen reads
// (root attributes, child elements, JSON or shop XML data).
//
// Input: the Content-Type (byte 0 picks one of a few, most naming a
// character set), then the body.
#include <array>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_input.h"
#include "platform/foundation/log.h"
#include "platform/foundation/value.h"
#include "platform/net/http_client.h"
#include "server/answer_text.h"
#include "server/py_conn.h"

namespace {

constexpr std::array<const char*, 7> kContentTypes = {
    "",
    "text/xml; charset=UTF-8",
    "text/xml; charset=GBK",
    "text/xml;charset=\"GB2312\"",
    "text/xml; charset=ISO-8859-1",
    "application/xml; charset=UTF-16",
    "text/xml; charset=no-such-set",
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  platform::setLogLevel(platform::LogLevel::Off);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  net::Response response;
  response.status = 200;
  const std::string type = kContentTypes[in.byte() % kContentTypes.size()];
  if (!type.empty()) response.headers.emplace_back("Content-Type", type);
  response.body = in.restText();

  answerText(response);
  PyConn::parseRequest(response.status, response.body, answerCharset(response));
  return 0;
}
