// The FeliCa test card that lies in the contactless field of the simulated
// audio readers: how it answers the field's polling and the commands sent
// to it (read without encryption, request response). Its IDm is the one
// the consoles' test commands address; its first block holds a purse.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/foundation/bytes.h"

namespace sim {

// Its IDm and PMm, as hex.
inline constexpr const char* kFelicaTestCardIdm = "010107019511310E";
inline constexpr const char* kFelicaTestCardPmm = "0120220427674EFF";
// The purse's value in bytes 1 to 4 of the first block: 350 more than ten
// times the balance (123.40).
inline constexpr std::uint32_t kFelicaTestCardPurse = 350 + 1234;

// Its answer to the polling: length 12, code 01, IDm, PMm.
platform::bytes::Bytes felicaTestCardPolled();
// Its answer to a command frame (length byte, command code, IDm,
// parameters); none for a frame that is not whole, names another card or
// asks what the card does not do.
std::optional<platform::bytes::Bytes> felicaTestCardAnswer(const platform::bytes::Bytes& command);
// The blocks of its purse service, 16 bytes each, from block 0.
platform::bytes::Bytes felicaTestCardBlocks(int count);

}  // namespace sim
