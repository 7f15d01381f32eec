/*
 * Converts hex text to bytes and back; reading never fails, since a bad character affects its own
 * pair alone.
 */
#include "readers/first_vendor/link/hex_text.h"

namespace first_vendor_link {

namespace {

std::uint8_t hexPairValue(char first, char second) {
  const int high = hexDigitValue(first);
  if (high < 0) return 0;
  const int low = hexDigitValue(second);
  // A lone leading digit is the whole byte, not its high half: "7G" gives 0x07, while "G7" gives
  // 0.
  if (low < 0) return static_cast<std::uint8_t>(high);
  return static_cast<std::uint8_t>(high << 4 | low);
}

}  // namespace

platform::bytes::Bytes hexTextToBytes(std::string_view text) {
  platform::bytes::Bytes out;
  out.reserve((text.size() + 1) / 2);
  std::size_t i = 0;
  if (text.size() % 2 != 0) {
    // Only the first byte takes the padding: "ABC" gives 0A BC, and the loop goes on from index 1.
    out.push_back(hexPairValue('0', text[0]));
    i = 1;
  }
  for (; i + 1 < text.size(); i += 2) out.push_back(hexPairValue(text[i], text[i + 1]));
  return out;
}

std::string bytesToHexText(platform::bytes::ByteView bytes) {
  // Written in place: every received frame is kept as hex text.
  static constexpr char kHexTextDigits[] = "0123456789ABCDEF";
  std::string out(bytes.size() * 2, '\0');
  char* p = out.data();
  for (std::uint8_t b : bytes) {
    *p++ = kHexTextDigits[b >> 4];
    *p++ = kHexTextDigits[b & 0xF];
  }
  return out;
}

}  // namespace first_vendor_link
