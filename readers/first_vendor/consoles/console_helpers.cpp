#include "readers/first_vendor/consoles/console_helpers.h"

#include <algorithm>
#include <array>
#include <iterator>

#include "platform/foundation/encoding.h"
#include "platform/foundation/format.h"
#include "platform/foundation/text.h"
#include "platform/foundation/user_defaults.h"

namespace consoles {

namespace {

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

namespace {

// The card-data keys whose values carry a card number or track data, in
// clear on some readers: the old audio reader's final message holds the
// number and the expiry as digits, some formats give a track as ASCII.
bool isCardDataSecretKey(std::string_view key) {
  static constexpr std::string_view kKeys[] = {
      "PAN",      "fullPAN",  "finalMessage", "partialTrack", "encTrack1", "encTrack2", "encTrack3", "encTracks",
      "track1",   "track2",   "track3",       "iccNo",        "FSAN",      "SSAN",      "firstSubsidiaryAccountNumber",
      "secondSubsidiaryAccountNumber"};
  for (std::string_view k : kKeys)
    if (key == k) return true;
  return false;
}

bool isAllDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

platform::Value cardDataForLog(const platform::Value& cardDataDict) {
  platform::Value shown = cardDataDict;
  if (!shown.is_object()) return shown;
  for (auto entry = shown.begin(); entry != shown.end(); ++entry) {
    if (!entry->is_string()) continue;
    const std::string value = entry->get<std::string>();
    // A reader's masked number is kept as it came; one given in clear
    // under that name is masked too.
    if (isCardDataSecretKey(entry.key()) || (entry.key() == "maskedPAN" && isAllDigits(value)))
      *entry = maskedPanForLog(value);
  }
  return shown;
}

namespace {

// Tags whose values are a card number or track data in clear, and the
// names the decoded TLV gives their copies.
bool isCardNumberTag(std::string_view tag) {
  static constexpr std::string_view kTags[] = {"5A", "56", "57", "9F1F", "9F20", "9F6B", "C4", "DF00", "DF01", "DF03"};
  for (std::string_view t : kTags)
    if (platform::text::equalsIgnoringCase(tag, t)) return true;
  return false;
}

bool isCardNumberName(std::string_view key) {
  static constexpr std::string_view kNames[] = {"maskedPAN", "PAN", "fullPAN", "firstSubsidiaryAccountNumber",
                                                "secondSubsidiaryAccountNumber"};
  for (std::string_view n : kNames)
    if (key == n) return true;
  return false;
}

// One TLV element of a hex text read from `at` (in characters): its tag
// and the place of its value, which may run past the end of the text (a
// text cut short); nothing when no tag and length stand there.
struct TlvElementAt {
  std::string_view tag;
  std::size_t valueAt = 0, valueLength = 0;
};

std::optional<TlvElementAt> tlvElementAt(std::string_view hex, std::size_t at) {
  const auto byteAt = [&](std::size_t i) -> int {
    if (i + 2 > hex.size()) return -1;
    const int h = hexDigitValue(hex[i]), l = hexDigitValue(hex[i + 1]);
    return h < 0 || l < 0 ? -1 : h * 16 + l;
  };
  const std::size_t tagAt = at;
  int b = byteAt(at);
  if (b < 0) return std::nullopt;
  at += 2;
  if ((b & 0x1F) == 0x1F) {
    do {
      b = byteAt(at);
      if (b < 0) return std::nullopt;
      at += 2;
    } while (b & 0x80);
  }
  TlvElementAt element;
  element.tag = hex.substr(tagAt, at - tagAt);
  int length = byteAt(at);
  if (length < 0) return std::nullopt;
  at += 2;
  if (length & 0x80) {
    const int octets = length & 0x7F;
    if (octets < 1 || octets > 3) return std::nullopt;
    length = 0;
    for (int i = 0; i < octets; ++i, at += 2) {
      const int next = byteAt(at);
      if (next < 0) return std::nullopt;
      length = length * 256 + next;
    }
  }
  element.valueAt = at;
  element.valueLength = static_cast<std::size_t>(length) * 2;
  return element;
}

// Whether the text is TLV elements from end to end.
bool isWholeTlv(std::string_view hex) {
  std::size_t at = 0;
  while (at < hex.size()) {
    const auto element = tlvElementAt(hex, at);
    if (!element) return false;
    at = element->valueAt + element->valueLength;
  }
  return !hex.empty() && at == hex.size();
}

// The TLV elements of the text, card numbers and track data masked, those
// in constructed values too (the reader's own containers, such as DF3B and
// DF46, do not say they are: a value made of whole elements counts as
// one); from the first place where no element stands the text goes on as
// it is. A card number cut short is masked as far as it came.
std::string maskedTlv(std::string_view hex) {
  std::string out;
  out.reserve(hex.size());
  std::size_t at = 0;
  while (at < hex.size()) {
    const auto element = tlvElementAt(hex, at);
    if (!element) break;
    out.append(hex.substr(at, element->valueAt - at));
    const std::string_view value = hex.substr(std::min(element->valueAt, hex.size()), element->valueLength);
    const bool constructed = hexDigitValue(element->tag[0]) & 0x2;
    if (isCardNumberTag(element->tag)) {
      out += maskedPanForLog(value);
    } else if (constructed || isWholeTlv(value)) {
      out += maskedTlv(value);
    } else {
      out.append(value);
    }
    at = element->valueAt + element->valueLength;
  }
  if (at < hex.size()) out.append(hex.substr(at));
  return out;
}

}  // namespace

std::string tlvForLog(std::string_view tlvHex) { return maskedTlv(tlvHex); }

std::map<std::string, std::string> decodedTlvForLog(const std::map<std::string, std::string>& decoded) {
  std::map<std::string, std::string> shown;
  for (const auto& [key, value] : decoded)
    shown[key] = isCardNumberTag(key) || isCardNumberName(key) ? maskedPanForLog(value) : tlvForLog(value);
  return shown;
}

platform::Value decodedTlvValueForLog(const std::map<std::string, std::string>& decoded) {
  platform::Value dict = platform::Value::object();
  for (const auto& [key, value] : decodedTlvForLog(decoded)) dict[key] = value;
  return dict;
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
