// Hex texts and bytes as the simulated EMV reader writes and reads them:
// its own small codec, apart from the phone's.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/foundation/bytes.h"

namespace sim {

// Pairs of hex digits to bytes; a last odd digit is dropped.
inline platform::bytes::Bytes simHexBytes(std::string_view hex) {
  platform::bytes::Bytes out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  }
  return out;
}

// Bytes to upper-case hex digits.
inline std::string simHexText(const platform::bytes::Bytes& bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (std::uint8_t b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 0x0F];
  }
  return out;
}

// A card number as a reader shows it outside its secure part: the first six
// and the last four digits kept, each digit between them replaced by
// `mask` ("X" in text, "F" in a hex value). A number of fewer than ten
// digits has nothing to hide between them and stays as it is.
inline std::string simMaskedNumber(const std::string& pan, char mask = 'X') {
  if (pan.size() < 10) return pan;
  return pan.substr(0, 6) + std::string(pan.size() - 10, mask) + pan.substr(pan.size() - 4);
}

}  // namespace sim
