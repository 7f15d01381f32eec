// Command data: the tag map, TLV items, the command submission, the generic
// cancel and the encryption-method field.
#include "readers/first_vendor/emv/emv_device_controller.h"

#include <array>
#include <cmath>
#include <ctime>
#include <functional>
#include <map>

#include "platform/foundation/clock.h"
#include "readers/first_vendor/emv/emv_device_format_protocol.h"
#include "readers/first_vendor/emv/emv_tlv.h"
#include "readers/first_vendor/link/hex_text.h"

namespace {

using EmvTagMap = std::map<std::string, std::string, std::less<>>;

// The map is built at the first call and kept; initialisation of a local static runs once even if
// threads race to it. The std::less<> comparison lets a string_view be looked up without making a
// string.
const EmvTagMap& emvTagsByName() {
  static const EmvTagMap map = [] {
    EmvTagMap out;
    for (auto& [name, tag] : GA_GenericAudioController::getCustomTagDict()) out.emplace(name, tag);
    return out;
  }();
  return map;
}

// Tag to its first name in the map's order.
const EmvTagMap& emvNamesByTag() {
  static const EmvTagMap map = [] {
    EmvTagMap out;
    // emplace leaves an existing entry alone, so when two names share a tag the alphabetically
    // first one stays. Assigning with [] would keep the last instead.
    for (const auto& [name, tag] : emvTagsByName()) out.emplace(tag, name);
    return out;
  }();
  return map;
}

// One field of the encryption-method bits: its key, where it starts, how
// many bits it has, its codes in order (code i is value first + i) and the
// value of any other code.
struct EmvMethodField {
  const char* key;
  std::size_t at;
  std::size_t bits;
  // Unused places hold an empty string and lie beyond codeCount, which is what both loops over the
  // codes go by.
  std::array<const char*, 4> codes;
  std::size_t codeCount;
  int first;
  int other;  // 0: no value of its own
};
// The rows must stay in bit order without gaps: the widths 3, 1, 2, 3, 2 and 1 give the starts 0,
// 3, 4, 6, 9 and 11, twelve bits in all. Decoding uses the starts, but encoding just appends row
// after row, so a moved row would break only one direction.
constexpr std::array<EmvMethodField, 6> kEmvMethodFields{{
    {kKey_EncryptionMethod_EncryptionAlgorithm, 0, 3, {"000", "001", "010", "011"}, 4, 8, 12},
    {kKey_EncryptionMethod_EncryptionMode, 3, 1, {"0", "1", "", ""}, 2, 13, 0},
    {kKey_EncryptionMethod_PaddingMethod, 4, 2, {"00", "01", "10", ""}, 3, 1, 4},
    {kKey_EncryptionMethod_KeyManagement, 6, 3, {"000", "001", "010", "011"}, 4, 15, 19},
    {kKey_EncryptionMethod_TrackFormat, 9, 2, {"00", "01", "10", ""}, 3, 20, 23},
    {kKey_EncryptionMethod_TrackEncoding, 11, 1, {"0", "1", "", ""}, 2, 24, 26},
}};

}  // namespace

// An unknown name is logged and gives an empty tag. Callers here pass the result straight to
// appendTlvData, so a name used there has to be in the tag map.
std::string EmvDeviceController::getTagIdByTagName(std::string_view tagName) const {
  const auto& map = emvTagsByName();
  auto it = map.find(tagName);
  if (it == map.end()) {
    printDebugMessage("ERROR - Tag Mapping Error - TagName: " + std::string(tagName));
    return {};
  }
  return it->second;
}

std::string EmvDeviceController::getTagNameByTagID(std::string_view tagID) const {
  const auto& map = emvNamesByTag();
  auto it = map.find(tagID);
  return it == map.end() ? std::string() : it->second;
}

platform::Value EmvDeviceController::getTlvDictWithKeyName(const platform::Value& tlvDictByTag) const {
  platform::Value out = platform::Value::object();
  if (!tlvDictByTag.is_object()) return out;
  for (const auto& [tag, value] : tlvDictByTag.items()) out[getTagNameByTagID(tag)] = value;
  return out;
}

// A string is taken as hex text and binary data as it is, so the caller's choice of type decides
// the bytes: the string "0120" gives two bytes. A value of another kind, or one that emv_tlv::item
// cannot hold, gives nullopt.
std::optional<platform::bytes::Bytes> EmvDeviceController::getTlvData(std::string_view tag,
                                                                       const platform::Value& value) {
  platform::bytes::Bytes valueBytes;
  if (value.is_string()) {
    valueBytes = first_vendor_link::hexTextToBytes(value.get_ref<const std::string&>());
  } else if (platform::isData(value)) {
    valueBytes = value.get_binary();
  } else {
    emvSystemLog("Error - getTlvData - Unknown type");
    return std::nullopt;
  }
  auto item = emv_tlv::item(first_vendor_link::hexTextToBytes(tag), valueBytes);
  // Only the size failure is reported as an error to the host; the wrong-type case above is merely
  // logged.
  if (!item) {
    reportError(GlobalEmvEnum_ErrorType_InvalidInput_InputValueOutOfRange,
                "EmvDeviceErrorType_InvalidInput_InputValueOutOfRange: TLV value of " +
                    std::to_string(valueBytes.size()) + " bytes");
  }
  return item;
}

bool EmvDeviceController::appendTlvData(platform::bytes::Bytes& body, std::string_view tag,
                                        const platform::Value& value) {
  if (!value.is_string() && !platform::isData(value)) {
    // Nothing of an unknown kind is appended; the command goes without it.
    emvSystemLog("Error - getTlvData - Unknown type");
    return true;
  }
  // The type has been checked, so an empty result now means that the item could not be built.
  // False tells the caller to give up the command, and the body is unchanged because bytes are
  // added only from a finished item.
  auto item = getTlvData(tag, value);
  if (!item) return false;
  body.insert(body.end(), item->begin(), item->end());
  return true;
}

// Reads each field at its fixed place. "001100010010" splits into 001, 1, 00, 010, 01 and 0, which
// give 9, 14, 1, 17, 21 and 24. Fewer than twelve bits give an empty dictionary, which also keeps
// substr within range.
platform::Value EmvDeviceController::getEncryptionMethodDict(std::string_view bits) const {
  platform::Value out = platform::Value::object();
  if (bits.size() < 12) return out;
  for (const EmvMethodField& field : kEmvMethodFields) {
    const std::string_view code = bits.substr(field.at, field.bits);
    // Starts from the value for an unlisted code, which a match replaces: algorithm bits 111 stay
    // at 12. A field whose fallback is 0 is left out when nothing matches.
    int value = field.other;
    for (std::size_t i = 0; i < field.codeCount; ++i) {
      if (code == field.codes[i]) value = field.first + static_cast<int>(i);
    }
    if (value != 0) out[field.key] = value;
  }
  return out;
}

// The reverse of getEncryptionMethodDict, giving four hex digits. The values 9, 14, 1, 17, 21 and
// 24 give the bits 001100010010, the padding makes them 0011000100100000, and the text is "3120".
std::string EmvDeviceController::getEncryptionMethodTlv(const platform::Value& encryptionMethod) const {
  std::string bits;
  for (const EmvMethodField& field : kEmvMethodFields) {
    const int value = platform::intOf(encryptionMethod, field.key, 0);
    const int index = value - field.first;
    // A missing key reads as 0, which is below each field's first value, so it gets zero bits. The
    // value for unlisted codes does too: for the algorithm 12 - 8 = 4, which is not below the
    // count of 4.
    if (index >= 0 && static_cast<std::size_t>(index) < field.codeCount) {
      bits += field.codes[static_cast<std::size_t>(index)];
    } else {
      bits += std::string(field.bits, '0');
    }
  }
  // Four zero bits fill the twelve up to two whole bytes.
  bits += "0000";
  if (bits.size() != 16) emvSystemLog("ERROR - getEncryptionMethodTlv");
  unsigned high = 0;
  unsigned low = 0;
  for (std::size_t i = 0; i < 8 && i < bits.size(); ++i) high = high << 1 | (bits[i] == '1' ? 1u : 0u);
  for (std::size_t i = 8; i < 16 && i < bits.size(); ++i) low = low << 1 | (bits[i] == '1' ? 1u : 0u);
  char text[8];
  std::snprintf(text, sizeof text, "%02X%02X", high, low);
  return text;
}

// Local minutes, seconds and milliseconds without the hour, such as "05:07.250", so the text
// repeats each hour and suits short intervals only.
std::string EmvDeviceController::getCurrentTimeString() const {
  const double now = platform::now();
  const auto seconds = static_cast<std::time_t>(std::floor(now));
  std::tm local{};
  localtime_r(&seconds, &local);
  const int millis = static_cast<int>((now - std::floor(now)) * 1000);
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d.%03d", local.tm_min, local.tm_sec, millis);
  return text;
}

// The common last step of the commands that fit one block. The ID is found by name, the three
// parts are stored in the record after the reset, and only then is the command generated, since
// GenerateNewCommandAndStartNewTimer is given no arguments.
void EmvDeviceController::submitTlvCommand(const std::string& commandName, const platform::bytes::Bytes& commandData) {
  const EmvCmdSetDict& table = EmvDevice_FormatProtocol::sharedInstance()->GetCmdSetDict();
  auto it = table.find(commandName);
  const std::string id = it == table.end() ? std::string() : it->second;
  resetAllCommandDataDict();
  record_->update([&](EmvDeviceCmdFields& f) {
    f.allCommandDataDict["apiCommandID"] = id;
    f.allCommandDataDict["apiCommandName"] = commandName;
    f.allCommandDataDict["apiCommandData"] = platform::makeData(commandData);
  });
  GenerateNewCommandAndStartNewTimer();
}

// The cancel is a command of its own whose DF59 item holds the ID of the command to stop. The ID
// is a string in the table, so it is converted from hex like other text values.
void EmvDeviceController::genericCancel(const std::string& cancelledCommandName) {
  const EmvCmdSetDict& table = EmvDevice_FormatProtocol::sharedInstance()->GetCmdSetDict();
  auto it = table.find(cancelledCommandName);
  platform::bytes::Bytes body;
  if (!appendTlvData(body, "DF59", it == table.end() ? std::string() : it->second)) return;
  submitTlvCommand("HostCmd_GenericCancel_0x8010", body);
}
