// The first vendor's records: the audio readers' swiped cards, the EMV
// audio reader's chip cards and the PIN pad's cards, old firmware's too.
#include "fuzz/card_record_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  card_record_fuzz::readRecord(data, size,
                               {{"FF", false}, {"FC", false}, {"FB", false}, {"FA", false}});
  return 0;
}
