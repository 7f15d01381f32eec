// The Tavro audio readers' records: the plain reader's swipe and the
// keypad readers' card-data replies.
#include "fuzz/card_record_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  card_record_fuzz::readRecord(data, size, {{"FF00", true}, {"FE00", false}, {"FD00", false}});
  return 0;
}
