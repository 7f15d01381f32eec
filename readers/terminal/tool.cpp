/*
 * Converts between numbers, bytes and hex text, formats the current time, and compares dotted
 * version numbers. The length prefixes of the card data come from formatLenth, which pads what
 * intToHex prints. Malformed hex or version text raises no error here; it just yields the value
 * read up to the bad character.
 */
#include "readers/terminal/tool.h"

#include <cstdio>
#include <vector>

#include "platform/foundation/clock.h"
#include "platform/foundation/date_format.h"
#include "platform/foundation/text.h"

namespace {

int toolHexDigit(char16_t c) {
  // A character above U+00FF can therefore pass as a digit: U+0131 reads as 1.
  const unsigned low = c & 0xFF;  // the low 8 bits of the character
  if (low >= '0' && low <= '9') return static_cast<int>(low - '0');
  if (low >= 'a' && low <= 'f') return static_cast<int>(low - 'a' + 10);
  if (low >= 'A' && low <= 'F') return static_cast<int>(low - 'A' + 10);
  return -1;
}

// The dotted components of a version, each read as its leading decimal
// digits (0 when there are none).
std::vector<long long> toolVersionComponents(const std::string& text) {
  std::vector<long long> components;
  for (const std::string& part : platform::text::split(text, ".")) {
    long long value = 0;
    for (char c : part) {
      if (c < '0' || c > '9') break;
      value = value * 10 + (c - '0');
      // Ends the part once it passes 10^12, so the next multiplication cannot overflow; very long
      // numbers with the same leading digits compare as equal.
      if (value > 1'000'000'000'000LL) break;
    }
    components.push_back(value);
  }
  return components;
}

}  // namespace

std::string Tool::createRandStr(int count) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (int i = 0; i < count; ++i) text += kDigits[platform::bytes::randomUniform(16)];
  return text;
}

std::string Tool::getDate() { return platform::formatDate(platform::now(), "yyyyMMddHHmmss"); }

std::string Tool::formatDate() { return platform::formatDate(platform::now(), "yyyy-MM-dd HH:mm"); }

std::string Tool::formatLenth(int value, int length) {
  std::string hex = intToHex(value);
  // The padding counts hex digits, not bytes: 37 with length 4 becomes "0025".
  if (static_cast<int>(hex.size()) < length) hex.insert(0, static_cast<std::size_t>(length) - hex.size(), '0');
  return hex;
}

std::string Tool::convertByteToString(std::uint8_t byte) {
  char text[3];
  std::snprintf(text, sizeof text, "%02X", byte);
  return text;
}

std::string Tool::intToHex(int value) {
  // Eight digits and the terminator; a negative value prints as its 32-bit pattern, -1 as
  // "FFFFFFFF".
  char text[9];
  std::snprintf(text, sizeof text, "%X", static_cast<unsigned>(value));
  return text;
}

std::string Tool::createZero(int count) { return std::string(count > 0 ? count : 0, '0'); }

bool Tool::comPareVersion(const std::optional<std::string>& first, const std::string& second) {
  if (!first) return true;
  const std::size_t marker = first->find("_V");
  if (marker == std::string::npos) return false;
  std::string version = first->substr(marker + 2);
  if (const std::size_t lineEnd = version.find("\r\n"); lineEnd != std::string::npos)
    version.resize(lineEnd);
  const auto a = toolVersionComponents(version);
  const auto b = toolVersionComponents(second);
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    if (a[i] != b[i]) return a[i] > b[i];
  }
  return false;
}

platform::bytes::Bytes stringToHexData(std::string_view text) {
  // Pairs are counted in UTF-16 units, so a non-ASCII character does not shift them by its UTF-8
  // length.
  const std::u16string units = platform::text::toUtf16(text);
  platform::bytes::Bytes bytes(units.size() / 2, 0);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    int value = 0;
    for (std::size_t j = 2 * i; j < 2 * i + 2; ++j) {
      const int digit = toolHexDigit(units[j]);
      if (digit < 0) break;
      value = value * 16 + digit;
    }
    bytes[i] = static_cast<std::uint8_t>(value);
  }
  return bytes;
}

std::string dataToHexString(platform::bytes::ByteView data) {
  return platform::bytes::hexEncode(data, true);
}
