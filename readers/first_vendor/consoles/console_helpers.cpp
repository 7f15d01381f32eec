#include "readers/first_vendor/consoles/console_helpers.h"

#include <array>
#include <iterator>

#include "platform/foundation/encoding.h"
#include "platform/foundation/format.h"
#include "platform/foundation/text.h"
#include "platform/foundation/user_defaults.h"

namespace consoles {

namespace {

// The value of a hex digit, -1 for any other character.
constexpr std::array<std::int8_t, 256> kHexDigitValues = [] {
  std::array<std::int8_t, 256> table{};
  for (auto& v : table) v = -1;
  for (int c = 0; c < 10; ++c) table['0' + c] = static_cast<std::int8_t>(c);
  for (int c = 0; c < 6; ++c) {
    table['a' + c] = static_cast<std::int8_t>(10 + c);
    table['A' + c] = static_cast<std::int8_t>(10 + c);
  }
  return table;
}();


// One pair read as far as it holds hex digits.
std::uint8_t pairValue(char high, char low) {
  const int h = hexDigitValue(high);
  if (h < 0) return 0;
  const int l = hexDigitValue(low);
  return static_cast<std::uint8_t>(l < 0 ? h : h * 16 + l);
}

// Segment data of the sample APDUs: bytes 00, 01, ... as hex.
std::string countingBytes(int count) {
  std::string out;
  out.reserve(static_cast<std::size_t>(count) * 2);
  static constexpr char kDigits[] = "0123456789ABCDEF";
  for (int i = 0; i < count; ++i) {
    out += kDigits[(i >> 4) & 0xF];
    out += kDigits[i & 0xF];
  }
  return out;
}

}  // namespace

int hexDigitValue(char c) { return kHexDigitValues[static_cast<unsigned char>(c)]; }

Bytes hexStringToBytes(std::string_view hex) {
  Bytes out;
  out.reserve((hex.size() + 1) / 2);
  std::size_t i = 0;
  if (hex.size() % 2 == 1) {
    out.push_back(pairValue('0', hex[0]));
    i = 1;
  }
  for (; i + 1 < hex.size(); i += 2) out.push_back(pairValue(hex[i], hex[i + 1]));
  return out;
}

std::string nsDataToHexString(platform::bytes::ByteView data) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out(data.size() * 2, '\0');
  char* p = out.data();
  for (std::uint8_t b : data) {
    *p++ = kDigits[b >> 4];
    *p++ = kDigits[b & 0xF];
  }
  return out;
}

Bytes hexStringToBytesUsingEncoding(std::string_view text) {
  auto encoded = platform::encoding::toGB18030(text);
  if (!encoded) return {};
  return Bytes(encoded->begin(), encoded->end());
}

std::uint32_t hexStringToInt(std::string_view hex) {
  std::uint64_t value = 0;
  for (char c : hex) {
    const int d = hexDigitValue(c);
    if (d < 0) break;
    value = value * 16 + static_cast<std::uint64_t>(d);
    if (value > 0xFFFFFFFFull) return 0xFFFFFFFFu;
  }
  return static_cast<std::uint32_t>(value);
}

std::string hexStringToAscii(std::string_view hex) {
  std::string out;
  for (std::uint8_t b : hexStringToBytes(hex)) {
    if (b < 0x80) {
      out += static_cast<char>(b);
    } else {
      out += static_cast<char>(0xC0 | (b >> 6));
      out += static_cast<char>(0x80 | (b & 0x3F));
    }
  }
  return out;
}

bool isContainString(std::string_view text, std::string_view part) {
  return !part.empty() && text.find(part) != std::string_view::npos;
}

std::string getAmountWithNumberOfMinorUnit(int numberOfMinorUnit) {
  std::string amount = "100,";
  for (int i = 1; i <= numberOfMinorUnit; ++i) amount += std::to_string(i);
  return amount;
}

std::string getEncryptedString(std::string_view, std::string_view) { return {}; }
std::string getDecryptedString(std::string_view, std::string_view) { return {}; }

std::string controllerStateString(int state, int highestKnownState) {
  static constexpr const char* kNames[] = {"Stopped", "Idle", "WaitingForResponse", "Printing"};
  if (state < 0 || state > highestKnownState || state > 3) return "Unknwon State";
  return kNames[state];
}

std::optional<std::string> sampleApdu(int segment) {
  switch (segment) {
    case 0:  // SELECT by name of a 15-byte application identifier
      return "00A404000F" "F0000000000102030405060708090A";
    case 1:
      return "80E0010000";
    case 2:  // UPDATE BINARY 81 00, 64 bytes
      return "00D6810040" + countingBytes(64);
    case 3:  // UPDATE BINARY 82 00, 16 bytes
      return "00D6820010" + countingBytes(16);
    case 4:
      return "00D683000101";
    case 5:  // GET CHALLENGE of 8 bytes
      return "0084000008";
    case 6:  // the secured proprietary command, 02 20, 28 bytes
      return "84F402201C" + countingBytes(28);
    case 7:
    case 8:
    case 9:
    case 10:
    case 11: {  // the same with 01 13 to 01 17
      static constexpr const char* kParameters[] = {"0113", "0114", "0115", "0116", "0117"};
      return std::string("84F4") + kParameters[segment - 7] + "1C" + countingBytes(28);
    }
    case 12:
      return "8026000000";
    default:
      return std::nullopt;
  }
}

void setNSUserDefaultsObject(const platform::Value& value, const std::string& key) {
  auto defaults = platform::UserDefaults::standard();
  defaults->setObject(key, value);
  defaults->synchronize();
}

platform::Value getNSUserDefaultsObject(const std::string& key) {
  return platform::UserDefaults::standard()->objectForKey(key);
}

std::string maskedPanForLog(std::string_view pan) {
  constexpr std::size_t kShownFirst = 6, kShownLast = 4;
  const std::vector<std::string> characters = platform::text::codePoints(pan);
  const std::size_t n = characters.size();
  std::string masked;
  for (std::size_t i = 0; i < n; ++i) {
    const bool shown = n > kShownFirst + kShownLast && (i < kShownFirst || i >= n - kShownLast);
    masked += shown ? characters[i] : "*";
  }
  return masked;
}

platform::Value cardDataForLog(const platform::Value& cardDataDict) {
  platform::Value shown = cardDataDict;
  if (shown.is_object()) {
    auto pan = shown.find("PAN");
    if (pan != shown.end() && pan->is_string()) *pan = maskedPanForLog(pan->get<std::string>());
  }
  return shown;
}

std::string pinEntryResultName(std::string_view controllerPrefix, int result) {
  static constexpr const char* kNames[] = {"PinEntered", "Cancel", "Timeout",        "KeyError",
                                           "ByPass",     "NoPin",  "WrongPinLength", "IncorrectPin"};
  if (result < 0 || result >= static_cast<int>(std::size(kNames))) return "";
  return std::string(controllerPrefix) + "PinEntryResult_" + kNames[result];
}

std::string phoneEntryResultName(std::string_view controllerPrefix, int result) {
  static constexpr const char* kNames[] = {"Entered", "Timeout", "WrongLength", "Cancel", "Bypass"};
  if (result < 0 || result >= static_cast<int>(std::size(kNames))) return "";
  return std::string(controllerPrefix) + "PhoneEntryResult_" + kNames[result];
}

std::string deviceInfoTrackText(const platform::Value& deviceInfo) {
  const char* const keys[] = {"isSupportedTrack1", "isSupportedTrack2", "isSupportedTrack3"};
  bool track[3] = {};
  for (int i = 0; i < 3; ++i) {
    const platform::Value* flag = platform::member(deviceInfo, keys[i]);
    if (!flag || flag->is_null()) return "Unknown";
    track[i] = platform::asBool(*flag);
  }
  if (track[0] && track[1] && track[2]) return "T1,T2,T3";
  if (track[0] && track[1]) return "T1,T2";
  if (track[1] && track[2]) return "T2,T3";
  return "";
}

std::string deviceInfoText(const platform::Value& deviceInfo) {
  // A missing member prints as "(null)".
  const auto value = [&](const char* key) -> platform::FormatArg {
    const platform::Value* member = platform::member(deviceInfo, key);
    if (!member || member->is_null()) return nullptr;
    return *member;
  };
  return platform::format("BootL.:%@, FW Ver: %@\nCharge: %d, Batt: %@V (%@%%)\n HW Ver: %@, Track: %@",
                          value("bootLoaderVersion"), value("firmwareVersion"),
                          platform::boolOf(deviceInfo, "isCharging") ? 1 : 0, value("batteryLevel"),
                          value("batteryPercentage"), value("hardwareVersion"), deviceInfoTrackText(deviceInfo));
}

}  // namespace consoles
