// Conversions the terminal's driver shares: hex text and bytes, the
// terminal's date texts, random hex digits and the version comparison.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/bytes.h"

class Tool {
 public:
  // `count` independent random hex digits ("0"-"9", "A"-"F"), from the
  // secure random source.
  static std::string createRandStr(int count);
  // Now, local time: "yyyyMMddHHmmss" (the terminal's clock).
  static std::string getDate();
  // Now, local time: "yyyy-MM-dd HH:mm".
  static std::string formatDate();
  // intToHex of the value, padded with "0" on the left to `length`; a
  // longer text is not cut.
  static std::string formatLenth(int value, int length);
  static std::string convertByteToString(std::uint8_t byte);
  // Upper-case hex digits without leading zeros; "0" for 0.
  static std::string intToHex(int value);
  static std::string createZero(int count);
  // Whether `first`'s version (the dotted number after its "_V", up to a
  // line end) is newer than `second` ("1.5.8"): the first component that
  // differs decides. An absent first version is newer; one without "_V"
  // is not.
  static bool comPareVersion(const std::optional<std::string>& first, const std::string& second);
};

// Bytes from hex text: a byte for each pair of characters (an odd last one
// is ignored); each pair is read as hex up to its first non-hex character
// ("1G" is 0x01, "G1" is 0x00).
platform::bytes::Bytes stringToHexData(std::string_view text);
// Two upper-case hex digits a byte, no separators.
std::string dataToHexString(platform::bytes::ByteView data);
