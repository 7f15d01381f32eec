// The string table's reader over the bytes of a strings file: entries,
// comments, escapes, byte-order marks and UTF-16, and the recovery from
// malformed entries. Any bytes give a table, in time linear in their
// length, whose keys and texts are UTF-8 no longer than the bytes allow.
//
// Input: the file's bytes.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/foundation/log.h"
#include "platform/foundation/string_table.h"
#include "platform/foundation/text.h"

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  platform::setLogLevel(platform::LogLevel::Off);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const platform::StringTable table = platform::StringTable::parse(bytes);
  // A character takes at most 3 bytes for the 2 bytes of a UTF-16 unit or
  // the 6 of a \u escape.
  std::size_t total = 0;
  for (const auto& [key, text] : table.entries()) {
    if (!platform::text::isValidUtf8(key) || !platform::text::isValidUtf8(text)) std::abort();
    total += key.size() + text.size();
  }
  if (total > size / 2 * 3 + 3) std::abort();
  return 0;
}
