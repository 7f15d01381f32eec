// The hub's hex, text and number conversions, check bytes and cipher.
#include <algorithm>
#include <climits>
#include <cstdint>

#include "platform/foundation/format.h"
#include "platform/foundation/log.h"
#include "platform/foundation/text.h"
#include "readers/first_vendor/link/crc.h"
#include "readers/first_vendor/link/des.h"
#include "readers/first_vendor/link/generic_audio_controller.h"
#include "readers/first_vendor/link/hex_text.h"

using first_vendor_link::hexDigitValue;

namespace {

// A byte as the character of that code, in UTF-8.
void appendByteCharacter(std::string& out, std::uint8_t byte) {
  // Codes from 0x80 to 0xFF need exactly two UTF-8 bytes: 0xE9 becomes C3 A9. The shift binds
  // tighter than the OR.
  if (byte < 0x80) {
    out += static_cast<char>(byte);
  } else {
    out += static_cast<char>(0xC0 | byte >> 6);
    out += static_cast<char>(0x80 | (byte & 0x3F));
  }
}

// The number of bytes, from 1 to 8, that fills the hex text up to the next 8-byte block. Ten
// digits are 5 bytes and need 3; sixteen digits are already a full block and still get 8 more. An
// odd last digit is not counted.
int paddingCount(std::string_view hex) {
  const std::size_t bytes = hex.size() / 2;
  const std::size_t counted = hex.size() >= 16 ? bytes % 8 : bytes;
  return 8 - static_cast<int>(counted);
}

}  // namespace

// ---- Hex and text ----

GA_GenericAudioController::Bytes GA_GenericAudioController::hexStringToBytes(
    std::string_view text) {
  return first_vendor_link::hexTextToBytes(text);
}

// Only the first byte counts. A result of 0 can mean either a zero byte or text that gave no
// bytes.
std::uint8_t GA_GenericAudioController::hexStringToUnsignedChar(std::string_view text) {
  const Bytes bytes = hexStringToBytes(text);
  return bytes.empty() ? 0 : bytes.front();
}

// Reading stops at the first character that is not a hex digit, so "12G4" gives 18, and empty text
// gives 0.
int GA_GenericAudioController::hexStringToInt(std::string_view text) {
  std::uint64_t value = 0;
  for (char c : text) {
    const int digit = hexDigitValue(c);
    if (digit < 0) break;
    // Clamping on each step keeps the 64-bit value from overflowing however long the text is.
    value = std::min<std::uint64_t>(value * 16 + static_cast<std::uint64_t>(digit), UINT32_MAX);
  }
  // Values above 0x7FFFFFFF come out negative; clamped input such as "1FFFFFFFF" gives -1.
  return static_cast<int>(static_cast<std::uint32_t>(value));
}

std::string GA_GenericAudioController::asciiStringToHexString(std::string_view text) {
  return platform::bytes::hexEncode(text, true);
}

std::string GA_GenericAudioController::hexStringToAscii(std::string_view text) {
  // An odd last digit is ignored, so no leading "0" here.
  const Bytes bytes = hexStringToBytes(text.substr(0, text.size() - text.size() % 2));
  std::string out;
  out.reserve(bytes.size());
  for (std::uint8_t b : bytes) appendByteCharacter(out, b);
  return out;
}

std::string GA_GenericAudioController::nsDataToHexString(ByteView data) {
  return first_vendor_link::bytesToHexText(data);
}

std::string GA_GenericAudioController::convertUnsignedCharArrayToString(const std::uint8_t* data,
                                                                        int dataLength) {
  // The length has to be checked before the cast, which would turn a negative one into a huge
  // size.
  if (data == nullptr || dataLength < 1) return "";
  return nsDataToHexString(ByteView(data, static_cast<std::size_t>(dataLength)));
}

// The index counts UTF-16 units, not UTF-8 bytes: "5" in "é5" is at 1, although its byte offset is
// 2. It must not be used to index the UTF-8 string.
int GA_GenericAudioController::indexOf(std::string_view needle, std::string_view originalString) {
  if (needle.empty()) return -1;
  const std::u16string text = platform::text::toUtf16(originalString);
  const std::u16string part = platform::text::toUtf16(needle);
  const std::size_t at = text.find(part);
  return at == std::u16string::npos ? -1 : static_cast<int>(at);
}

bool GA_GenericAudioController::isContainString(std::string_view text,
                                                std::string_view containString) {
  // find reports an empty string at position 0, so without the first test empty text would count
  // as contained.
  return !containString.empty() && text.find(containString) != std::string_view::npos;
}

// Counts by removing the matches and dividing the lost length by the length of one match: "AA" in
// "AABAA" leaves 1 of 5 units, so 4 / 2 = 2. The empty test also prevents a division by zero.
int GA_GenericAudioController::countOccurencesOfString(std::string_view text,
                                                       std::string_view searchString) {
  if (searchString.empty()) return 0;
  const std::size_t whole = platform::text::utf16Length(text);
  const std::size_t rest =
      platform::text::utf16Length(platform::text::replaceAll(text, searchString, ""));
  return static_cast<int>((whole - rest) / platform::text::utf16Length(searchString));
}

// Empty text passes; a sign, space or decimal point does not.
bool GA_GenericAudioController::isNumeric(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A start equal to the length is refused even for an empty substring. The sum is taken in 64 bits
// because two large ints could overflow: with length 10, start 8 allows 2 units but not 3.
bool GA_GenericAudioController::isValidSubstringRange(int length, int fromIdx, int subLength) {
  if (fromIdx < 0 || subLength < 0) return false;
  return fromIdx < length &&
         static_cast<std::int64_t>(fromIdx) + subLength <= static_cast<std::int64_t>(length);
}

// The first character is the highest bit, so short text fills from the top: "101" gives 0xA0.
// Characters other than '1' count as 0, and those after the eighth are ignored.
std::uint8_t GA_GenericAudioController::convertBitStringToUnsignedChar(std::string_view text) {
  std::uint8_t value = 0;
  for (std::size_t i = 0; i < 8 && i < text.size(); ++i)
    if (text[i] == '1') value |= static_cast<std::uint8_t>(0x80 >> i);
  return value;
}

// ---- Numbers ----

GA_GenericAudioController::Bytes GA_GenericAudioController::convertIntTo2ByteData(int value) {
  // High byte first, keeping only the low 16 bits: 300 gives 01 2C.
  return {static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
}

std::string GA_GenericAudioController::convertIntTo2ByteString(int value) {
  return nsDataToHexString(convertIntTo2ByteData(value));
}

std::string GA_GenericAudioController::convertIntToByteString_OneDigitToOneByte(
    std::string_view digits) {
  Bytes bytes;
  bytes.reserve(digits.size());
  // A character that is not a digit keeps its place as a zero byte: "1A3" gives 01 00 03.
  for (char c : digits)
    bytes.push_back(c >= '0' && c <= '9' ? static_cast<std::uint8_t>(c - '0') : 0);
  return nsDataToHexString(bytes);
}

std::string GA_GenericAudioController::appendZeroPadding(std::string_view hex) {
  std::string out(hex);
  for (int i = paddingCount(hex); i > 0; --i) out += "00";
  return out;
}

std::string GA_GenericAudioController::appendPKCS7Padding(std::string_view hex) {
  std::string out(hex);
  const int n = paddingCount(hex);
  // The count is at most 8, so "0%d" always makes one two-digit byte: 5 bytes of input get 03 03
  // 03.
  for (int i = 0; i < n; ++i) out += platform::format("0%d", n);
  return out;
}

std::string GA_GenericAudioController::addLeadingZero(std::string_view text, int multipleOf) {
  const int length = static_cast<int>(platform::text::utf16Length(text));
  const int count = multipleOf == 0 ? length : length % multipleOf;
  return std::string(static_cast<std::size_t>(std::max(count, 0)), '0');
}

// ---- Checksums and cipher ----

std::uint8_t GA_GenericAudioController::CalculateCrc8(ByteView data) { return GA_crc8(data); }

bool GA_GenericAudioController::isChecksumValid_Crc8(ByteView data, std::uint8_t cChecksum) {
  return CalculateCrc8(data) == cChecksum;
}

// The last byte is checked against all bytes before it. Empty data counts as valid and must return
// first, since it has no last byte.
bool GA_GenericAudioController::validateSpCrc(ByteView data) {
  if (data.empty()) return true;
  if (GA_specialCheckByte(data.first(data.size() - 1)) == data.back()) return true;
  ORIN_LOG(Warning, "GA_GenericAudioController", "GALog_CHSF");
  return false;
}

// Uses a zero vector and adds no padding: the data must already be whole 8-byte blocks and the key
// at least 16 bytes, or the result is empty.
GA_GenericAudioController::Bytes GA_GenericAudioController::encrypt_CBC(ByteView data,
                                                                        ByteView key) {
  return GA_TripleDES_SC::encrypt_CBC(data, key);
}

// Any padding stays in the result; the caller has to remove it.
GA_GenericAudioController::Bytes GA_GenericAudioController::decrypt_CBC(ByteView data,
                                                                        ByteView key) {
  return GA_TripleDES_SC::decrypt_CBC(data, key);
}
