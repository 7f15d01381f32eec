// The EMV console's reading of a simulator server's answer: the record
// check over the hex text the console collects, fed whole and read by read
// as the bytes arrive. A payload found must be the TLV text right after the
// frame's head and before its 0x03, and a record found whole must stay
// whole, with the same payload, whatever comes after it.
//
// Input: the first byte says how the rest is read (even: bytes, turned
// into the console's upper-case hex text; odd: the text itself) and, for
// bytes, how many arrive per read; then the bytes.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/fuzz_input.h"
#include "platform/foundation/bytes.h"
#include "readers/first_vendor/consoles/simulator_server_link.h"

namespace {

void check(bool holds) {
  if (!holds) std::abort();
}

void checkPayload(std::string_view hex, const std::optional<std::string>& payload) {
  if (!payload) return;
  check(payload->size() % 2 == 0);
  check(hex.size() >= 24 + payload->size());
  check(hex.substr(22, payload->size()) == *payload);
  check(hex.substr(22 + payload->size(), 2) == "03");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const std::uint8_t selector = in.byte();
  const platform::bytes::Bytes rest = in.restBytes();
  if (selector % 2) {
    const std::string text(rest.begin(), rest.end());
    checkPayload(text, simulatorRecordPayload(text));
    return 0;
  }
  const std::string hex = platform::bytes::hexEncode(rest, true);
  const std::optional<std::string> whole = simulatorRecordPayload(hex);
  checkPayload(hex, whole);
  // Read by read, as the console collects them.
  const std::size_t perRead = 2 * (1 + (selector >> 1) % 32);
  std::optional<std::string> first;
  for (std::size_t end = perRead; end < hex.size() + perRead; end += perRead) {
    const std::string_view collected = std::string_view(hex).substr(0, end);
    const std::optional<std::string> payload = simulatorRecordPayload(collected);
    checkPayload(collected, payload);
    if (first) check(payload == first);
    else first = payload;
  }
  check(first == whole);
  return 0;
}
