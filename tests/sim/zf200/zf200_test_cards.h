// The cards of the card-flow tests, as the simulated terminal's reader and
// slot see them.
#pragma once

#include <string>

#include "tests/sim/zf200/sim_zf200.h"

namespace sim {

// A magnetic-stripe card, service code "101": account 6222021234567890,
// expiry 2812, a 37-character track 2 and a track 3.
SimZF200::StripeCard zf200StripeCard();
// A chip card swiped: the same with service code "201".
SimZF200::StripeCard zf200SwipedChipCard();

// What a chip card holds: 5A, 5F34, 5F24, 57 and the 20 elements the flow
// reads for field 55.
struct Zf200ChipData {
  std::string pan;       // digits
  std::string sequence;  // 5F34 as hex ("01")
  std::string expiry;    // 5F24 as hex ("281231")
  std::string track2;    // 57 as hex, "D" separated, F-padded
};
// 16 digits, sequence 01, expiry 281231.
Zf200ChipData zf200ChipData();
// A 19-digit account number.
Zf200ChipData zf200ChipData19();
// The card's elements (an element whose text is empty is left out).
SimZF200::ChipCard zf200ChipCard(const Zf200ChipData& data, bool contactless = false);
// The field 55 the kernel answers for the flow's request: the 20 elements
// in the order asked.
Bytes zf200Field55();

}  // namespace sim
