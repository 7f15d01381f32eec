// The records of the ZF200 terminal and of the Tavro Bluetooth reader,
// which share their kind prefixes.
#include "fuzz/card_record_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  card_record_fuzz::readRecord(data, size, {{"FB00", true}, {"FA00", true}});
  return 0;
}
