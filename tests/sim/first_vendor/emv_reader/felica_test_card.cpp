/*
 * Plays a FeliCa card from constants alone, so nothing carries over between calls and the same
 * question gets the same answer. Polling is answered without a command frame; a command frame is
 * first checked for length and IDm, then answered as a request response or a block read, or not at
 * all. The read and the plain block dump share one block builder, so their contents agree.
 */
#include "tests/sim/first_vendor/emv_reader/felica_test_card.h"

#include <algorithm>

#include "tests/sim/first_vendor/emv_reader/sim_hex.h"

namespace sim {

namespace {

using Bytes = platform::bytes::Bytes;

// FeliCa command codes; an answer's code is its command's plus one.
constexpr std::uint8_t kFelicaPolling = 0x00;
constexpr std::uint8_t kFelicaRequestResponse = 0x04;
constexpr std::uint8_t kFelicaRead = 0x06;

// Block `number`: the purse's value in the first, the number in the others.
Bytes felicaBlock(std::uint8_t number) {
  Bytes block(16, 0x00);
  if (number == 0) {
    // Most significant byte first: 350 + 1234 = 1584 is 0x630, so bytes 1 to 4 hold 00 00 06 30.
    for (int b = 0; b < 4; ++b)
      block[static_cast<std::size_t>(1 + b)] =
          static_cast<std::uint8_t>(kFelicaTestCardPurse >> (24 - 8 * b));
  } else {
    block[0] = number;
  }
  return block;
}

}  // namespace

Bytes felicaTestCardPolled() {
  Bytes response{0x12, kFelicaPolling + 1};
  const Bytes idm = simHexBytes(kFelicaTestCardIdm);
  const Bytes pmm = simHexBytes(kFelicaTestCardPmm);
  response.insert(response.end(), idm.begin(), idm.end());
  response.insert(response.end(), pmm.begin(), pmm.end());
  return response;
}

Bytes felicaTestCardBlocks(int count) {
  Bytes out;
  for (int i = 0; i < count; ++i) {
    const Bytes block = felicaBlock(static_cast<std::uint8_t>(i));
    out.insert(out.end(), block.begin(), block.end());
  }
  return out;
}

std::optional<Bytes> felicaTestCardAnswer(const Bytes& command) {
  const Bytes idm = simHexBytes(kFelicaTestCardIdm);
  // Ten bytes are the length, the code and the IDm's eight; testing the size first keeps the later
  // reads inside the frame. The length byte counts itself.
  if (command.size() < 10 || command[0] != command.size() ||
      !std::equal(idm.begin(), idm.end(), command.begin() + 2)) {
    return std::nullopt;
  }
  if (command[1] == kFelicaRequestResponse) {
    Bytes answer{0x0B, kFelicaRequestResponse + 1};
    answer.insert(answer.end(), idm.begin(), idm.end());
    answer.push_back(0x00);  // mode 0
    return answer;
  }
  if (command[1] != kFelicaRead || command.size() < 11) return std::nullopt;
  // The services (two bytes each), the number of blocks, the block list:
  // two-byte elements (80 nn) or three-byte ones (00 nn nn).
  std::size_t at = 11 + 2 * static_cast<std::size_t>(command[10]);
  if (at >= command.size()) return std::nullopt;
  const std::size_t blocks = command[at++];
  // Fifteen blocks are the most a one-byte length can cover: 13 + 15 * 16 = 253, where sixteen
  // would make 269.
  if (blocks == 0 || blocks > 15) return std::nullopt;
  Bytes answer{0x00, kFelicaRead + 1};
  answer.insert(answer.end(), idm.begin(), idm.end());
  answer.insert(answer.end(), {0x00, 0x00, static_cast<std::uint8_t>(blocks)});
  for (std::size_t i = 0; i < blocks; ++i) {
    if (at + 1 >= command.size()) return std::nullopt;
    const bool shortForm = command[at] & 0x80;
    const Bytes block = felicaBlock(command[at + 1]);
    at += shortForm ? 2 : 3;
    answer.insert(answer.end(), block.begin(), block.end());
  }
  // The length was unknown until the blocks were in; it counts itself too.
  answer[0] = static_cast<std::uint8_t>(answer.size());
  return answer;
}

}  // namespace sim
