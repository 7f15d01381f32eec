// The response decoder: one valid API command from the reader becomes the
// controller's reaction. It names the message, ends the wait for the
// command in flight, answers the reader's requests and results with their
// acknowledgements, and turns the TLV body into the arguments of a
// callback.
#include "readers/first_vendor/emv/emv_device_controller.h"

#include <array>
#include <cstdio>
#include <map>
#include <utility>

#include "platform/foundation/run_loop.h"
#include "platform/foundation/text.h"
#include "readers/first_vendor/emv/emv_device_format_protocol.h"
#include "readers/first_vendor/link/hex_text.h"

namespace {

using EmvTags = GA_GenericAudioController::TlvDict;

// decodeTlvCommandFormat turns the command ID into a name and the body into a tag dictionary, then
// runs down a chain of name tests until one branch takes the message. The helpers above it turn
// single tags into codes, texts and dictionaries, which a branch puts into an EmvWrapper. Most
// branches hand that wrapper to a callback queued on the run loop, after any acknowledgement has
// been sent. Before the branches run, the wait is ended and the state set to idle; a branch that
// expects another frame calls holdNextFrame. Flags and counters that link one message to the next
// live in record_ and are changed inside its update calls.
constexpr const char* kDecodeInitName = "HostCmd_Init_0x50";
constexpr const char* kDecodeInitResultName = "DeviceResult_Init_0x5001";
constexpr std::string_view kDecodeSelCallback = "decodedCallback";
// Callbacks of decoded messages come this much later.
constexpr double kDecodeCallbackDelay = 0.12;

// Volts at 0 % to 100 % of the reader's battery.
constexpr std::array<double, 101> kDecodeBatteryVolts{
    3.397, 3.442, 3.475, 3.500, 3.518, 3.534, 3.546, 3.555, 3.565, 3.573, 3.579, 3.584, 3.588, 3.596, 3.601,
    3.605, 3.609, 3.613, 3.618, 3.621, 3.626, 3.629, 3.634, 3.637, 3.641, 3.644, 3.648, 3.651, 3.654, 3.657,
    3.661, 3.663, 3.665, 3.669, 3.672, 3.675, 3.678, 3.681, 3.684, 3.688, 3.692, 3.695, 3.698, 3.702, 3.706,
    3.710, 3.714, 3.717, 3.721, 3.726, 3.730, 3.734, 3.738, 3.743, 3.748, 3.753, 3.758, 3.763, 3.768, 3.773,
    3.778, 3.784, 3.787, 3.795, 3.801, 3.806, 3.812, 3.819, 3.823, 3.830, 3.837, 3.843, 3.850, 3.856, 3.862,
    3.869, 3.877, 3.884, 3.889, 3.899, 3.907, 3.914, 3.922, 3.932, 3.940, 3.948, 3.955, 3.966, 3.975, 3.982,
    3.993, 4.002, 4.011, 4.022, 4.033, 4.043, 4.054, 4.066, 4.077, 4.092, 4.110};

// Null means the tag was not sent, which differs from a tag sent with an empty value. The pointer
// leads into `tags` and is good only as long as that dictionary lives.
const std::string* decodeTag(const EmvTags& tags, const char* tag) {
  auto it = tags.find(tag);
  return it == tags.end() ? nullptr : &it->second;
}
// For places where a missing tag and an empty one may count the same: both give an empty string.
std::string decodeRaw(const EmvTags& tags, const char* tag) {
  const std::string* v = decodeTag(tags, tag);
  return v ? *v : std::string();
}
// Status codes are read as hex, while the keys of the maps below are written in decimal: the text
// "14" is key 20.
int decodeHexInt(const std::string& value) { return GA_GenericAudioController::hexStringToInt(value); }
// For fields whose hex text already shows decimal digits: "12" is twelve here, not eighteen.
int decodeDecInt(const std::string& value) { return platform::text::intValue(value); }
std::string decodeAscii(const std::string& value) { return GA_GenericAudioController::hexStringToAscii(value); }

// A reader code mapped to a global value; `unknown` is set for a code
// outside the map that the reader should not send.
struct DecodeCodeMap {
  std::map<int, int> codes;
  int fallback;
};
// The fallback is also a value the map itself gives: an unknown PIN code yields 165, just as code
// 1 does, so `unknown` is what tells the two apart. It is set to true but not reset, so the caller
// starts it at false; null means the caller does not care.
int decodeMapped(const DecodeCodeMap& map, int code, bool* unknown) {
  auto it = map.codes.find(code);
  if (it != map.codes.end()) return it->second;
  if (unknown) *unknown = true;
  return map.fallback;
}

const DecodeCodeMap kDecodePinEntry{{{0, 164}, {1, 165}, {2, 166}, {3, 167}, {4, 168}, {5, 170}, {6, 171}}, 165};
const DecodeCodeMap kDecodeTransaction{{{0, 71}, {1, 72}, {2, 73}, {3, 74}, {4, 75}, {5, 76}, {6, 81}, {7, 82},
                                        {8, 83}, {9, 80}, {10, 84}, {11, 85}, {12, 86}, {13, 79}, {20, 87}},
                                       72};
const DecodeCodeMap kDecodeReadSetting{{{0, 175}, {1, 177}, {2, 178}, {3, 179}}, 177};
// Not the same as the read table: code 3 is 179 there but 176 here, and 179 has moved to code 4.
// One table cannot serve both messages.
const DecodeCodeMap kDecodeUpdateSetting{{{0, 175}, {1, 177}, {2, 178}, {3, 176}, {4, 179}}, 177};
const DecodeCodeMap kDecodeCardMode{{{1, 186}, {2, 187}, {3, 185}}, 185};
const DecodeCodeMap kDecodePhoneEntry{{{0, 180}, {1, 181}, {2, 182}, {3, 183}, {4, 184}}, 183};

// Codes 1 to 26 map to 97 to 122 by adding 96; "1A" is 26 and gives 122. Codes 27 and 31 fall
// outside that row and are mapped singly. A missing tag or another code shows the waiting text,
// without an error.
int decodeDisplayText(const std::string* value) {
  if (!value) return GlobalEmvEnum_DisplayText_PLEASE_WAIT;
  const int code = decodeHexInt(*value);
  if (code >= 1 && code <= 26) return code + 96;
  if (code == 27) return 124;
  if (code == 31) return 123;
  return GlobalEmvEnum_DisplayText_PLEASE_WAIT;
}

}  // namespace

// The reader's status "00" is the good one, so it gives true. Other texts give false, an empty one
// included.
bool EmvDeviceController::getBoolTagValue_DF35_DE(std::string_view text) const { return text == "00"; }

// The index in the table is the percentage, so the table must stay in rising order with 101
// entries. The loop keeps the last entry below the voltage: 3.732 lies above entry 50 (3.730) and
// below entry 51 (3.734), which gives "50". A voltage above 4.110 gives "100".
std::string EmvDeviceController::batteryVoltageToPercentage(std::string_view voltageText) const {
  const double volts = platform::text::doubleValue(voltageText);
  int percentage = 0;
  for (std::size_t k = 0; k < kDecodeBatteryVolts.size(); ++k) {
    if (kDecodeBatteryVolts[k] < volts) percentage = static_cast<int>(k);
  }
  if (volts <= kDecodeBatteryVolts[1]) percentage = 0;
  return std::to_string(percentage);
}

void EmvDeviceController::performDecodedCallback(std::function<void(EmvDeviceController&)> callback, double delay) {
  // A weak pointer, so that a waiting callback does not keep the controller alive; if it is gone
  // when the delay ends, the callback is skipped.
  std::weak_ptr<EmvDeviceController> weak = weak_from_this();
  // The answer is handled once the callback has run (or was cancelled):
  // until then the reader's answer is not yet its caller's.
  std::shared_ptr<void> handed = handingOnHeld();
  // The lambda owns `handed`, so the token is let go when the lambda is destroyed, whether it ran
  // or was dropped.
  platform::holdWorkFor(
      readerWords() + "'s controller passes its reader's answer on", delay, platform::RunLoop::current(),
      [weak, callback = std::move(callback), handed = std::move(handed)] {
        if (auto self = weak.lock()) callback(*self);
      },
      this, kDecodeSelCallback);
}

// Adds an error callback beside the result, which still arrives with the fallback value. For tag
// DF2A with "0F" (15, not in the map) the text ends in "DF2A(0F)". Callers decode the status
// before they queue their own callback, so the error is queued first.
void EmvDeviceController::reportUnknownStatusLater(const char* tag, const std::string& raw) {
  EmvWrapper d;
  d.set(kKey_Wrapper_EnumValue1, GlobalEmvEnum_ErrorType_UnknownCommandStatus)
      .set(kKey_Wrapper_StringData1, "ErrorType_UnknownCommandStatus " + std::string(tag) + "(" + raw + ")");
  performDecodedCallback([d](EmvDeviceController& c) { c.PS_onError(d); }, kDecodeCallbackDelay);
}

// A missing tag, or a tag without a map here, gives `missing` and no error. DF51 with "04" gives
// 168; with "09" it gives the fallback 165 and also queues an error.
int EmvDeviceController::decodeStatusCode(const GA_GenericAudioController::TlvDict& tags, const char* tag,
                                           int missing) {
  const std::string* raw = decodeTag(tags, tag);
  if (!raw) return missing;
  const DecodeCodeMap* map = nullptr;
  const std::string_view name(tag);
  if (name == "DF51") map = &kDecodePinEntry;
  if (name == "DF2A") map = &kDecodeTransaction;
  if (name == "DF54") map = &kDecodeReadSetting;
  if (name == "DF55") map = &kDecodeUpdateSetting;
  if (!map) return missing;
  bool unknown = false;
  const int value = decodeMapped(*map, decodeHexInt(*raw), &unknown);
  if (unknown) reportUnknownStatusLater(tag, *raw);
  return value;
}

// Entries appear just for tags the reader sent, so a missing key means no answer, not an empty
// one. The key-serial-number answer uses this method too and picks its keys from the result.
platform::Value EmvDeviceController::decodeDeviceInfo(const GA_GenericAudioController::TlvDict& tags) const {
  platform::Value info = platform::Value::object();
  const struct {
    const char* key;
    const char* tag;
  } asciiEntries[] = {{"hardwareVersion", "DF12"},        {"formatID", "D4"},
                      {"applicationVersion", "D5"},       {"bootLoaderVersion", "D6"},
                      {"firmwareVersion", "D7"},          {"terminalSettingVersion", "DF5E"},
                      {"deviceSettingVersion", "DF5D"}},
    rawEntries[] = {{"pinKsn", "DF05"}, {"emvKsn", "DF06"}, {"trackKsn", "DF07"},
                    {"macKsn", "DF08"}, {"csn", "DF31"},    {"uid", "D8"}};
  for (const auto& e : asciiEntries) {
    if (const std::string* v = decodeTag(tags, e.tag)) info[e.key] = decodeAscii(*v);
  }
  if (const std::string* v = decodeTag(tags, "D9")) {
    // The division by 5.0 comes first and keeps the whole sum in floating point. Example: "4400"
    // is 17408; times 3/5 is 10444.8, over 4096 is 2.55, and times 69/47 is about 3.7436, so the
    // text is "3.744".
    const double volts = decodeHexInt(*v) / 5.0 * 3.0 / 4096.0 * 69.0 / 47.0;
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", volts);
    info["batteryLevel"] = std::string(text);
    // Taken from the rounded text, so percentage and shown voltage agree: "3.744" lies above entry
    // 53 (3.743) and gives "53".
    info["batteryPercentage"] = batteryVoltageToPercentage(text);
  }
  if (const std::string* v = decodeTag(tags, "DA")) info["isCharging"] = decodeDecInt(*v) != 0;
  if (const std::string* v = decodeTag(tags, "DB")) info["isUsbConnected"] = decodeDecInt(*v) != 0;
  if (const std::string* v = decodeTag(tags, "DF40")) {
    // Needs one byte for each of three tracks. "010001" gives true, false, true; a shorter value
    // sets all three keys to false instead of leaving them out.
    const bool whole = v->size() >= 6;
    const char* trackKeys[] = {"isSupportedTrack1", "isSupportedTrack2", "isSupportedTrack3"};
    for (std::size_t i = 0; i < 3; ++i) {
      info[trackKeys[i]] = whole && decodeDecInt(v->substr(2 * i, 2)) != 0;
    }
  }
  if (const std::string* v = decodeTag(tags, "DF3F")) info["isSupportedNfc"] = decodeDecInt(*v) != 0;
  // These values stay as the hex text the reader sent; the entries of the first table are turned
  // into characters.
  for (const auto& e : rawEntries) {
    if (const std::string* v = decodeTag(tags, e.tag)) info[e.key] = *v;
  }
  return info;
}

// The DF41 packet, when there is one, is the base, and the single tags read after it overwrite its
// entries. Changing that order would let packet values win over the tags.
platform::Value EmvDeviceController::decodeCheckCardData(const GA_GenericAudioController::TlvDict& tags) const {
  platform::Value card = platform::Value::object();
  std::string formatID;
  if (const std::string* df41 = decodeTag(tags, "DF41")) {
    const std::optional<platform::Value> packet =
        hub()->decodeTrackDataPacketFormat(first_vendor_link::hexTextToBytes(*df41));
    // A packet that cannot be decoded or that holds "Error" is passed over; the card then consists
    // of the single tags alone and formatID stays empty.
    if (packet && packet->is_object() && !packet->contains("Error")) {
      card = *packet;
      // The packet spells these keys differently from the ones set below, such as cardholderName
      // and track1Length. Left in, both spellings would stand side by side.
      for (const char* key : {"cardHolderName", "track1length", "track2length", "track3length"}) card.erase(key);
      formatID = platform::stringOf(card, "formatID");
      const std::string serviceCode = platform::stringOf(card, "serviceCode");
      // A service code has three digits; a four-character value carries one more at its end, so
      // "2010" becomes "201". Tag 5F30 below is cut in the same way.
      if (serviceCode.size() == 4) card["serviceCode"] = serviceCode.substr(0, 3);
    }
  }
  if (const std::string* v = decodeTag(tags, "C4")) card["maskedPAN"] = decodeAscii(*v);
  // Depends on the packet having been read first. With format "61" the value is a masked number
  // and replaces the one from C4; otherwise it goes under "PAN" and a masked number stays beside
  // it.
  if (const std::string* v = decodeTag(tags, "DF03")) card[formatID == "61" ? "maskedPAN" : "PAN"] = decodeAscii(*v);
  if (const std::string* v = decodeTag(tags, "5F20")) card["cardholderName"] = decodeAscii(*v);
  if (const std::string* v = decodeTag(tags, "5F30")) card["serviceCode"] = v->size() > 3 ? v->substr(0, 3) : *v;
  if (const std::string* v = decodeTag(tags, "5F24")) card["expiryDate"] = *v;
  const struct {
    const char* tag;
    const char* lengthKey;
    const char* dataKey;
  } tracks[] = {{"D0", "track1Length", "encTrack1"}, {"D1", "track2Length", "encTrack2"}, {"D2", "track3Length", "encTrack3"}};
  for (const auto& t : tracks) {
    const std::string* v = decodeTag(tags, t.tag);
    if (!v) continue;
    card[t.lengthKey] = v->empty() ? 0 : decodeDecInt(v->substr(0, 1));
    card[t.dataKey] = v->empty() ? std::string() : v->substr(1);
  }
  if (const std::string* v = decodeTag(tags, "DF00")) card["firstSubsidiaryAccountNumber"] = decodeAscii(*v);
  if (const std::string* v = decodeTag(tags, "DF01")) card["secondSubsidiaryAccountNumber"] = decodeAscii(*v);
  if (const std::string* v = decodeTag(tags, "CA")) card["randomNumber"] = *v;
  if (const std::string* v = decodeTag(tags, "DF11")) card["mac"] = *v;
  // The meaning of DF12 depends on the message: here it is kept as raw hex, while in the device
  // information the same tag is decoded as the hardware version text.
  if (const std::string* v = decodeTag(tags, "DF12")) card["cardDataMacAlgorithmIdAndMacDOL"] = *v;
  if (const std::string* v = decodeTag(tags, "CD")) {
    const platform::bytes::Bytes method = first_vendor_link::hexTextToBytes(*v);
    std::string bits;
    // Builds exactly 16 characters, highest bit first, with missing bytes taken as zero: "80"
    // becomes a 1 followed by fifteen zeros. Bytes after the second are ignored.
    for (std::size_t i = 0; i < 2; ++i) {
      const std::uint8_t byte = i < method.size() ? method[i] : 0;
      for (int bit = 7; bit >= 0; --bit) bits += (byte >> bit) & 1 ? '1' : '0';
    }
    const int encoding = platform::intOf(getEncryptionMethodDict(bits), kKey_EncryptionMethod_TrackEncoding, 0);
    // An encoding other than these two leaves trackEncoding out of the result.
    if (encoding == GlobalEmvEnum_TrackEncoding_Bcd) card["trackEncoding"] = "BCD";
    if (encoding == GlobalEmvEnum_TrackEncoding_Ascii) card["trackEncoding"] = "ASCII";
  }
  return card;
}

// Returns the amount and fills currencyCode, which is overwritten even when there is no amount.
// Example: digits "000000001234" with exponent 2 become "0000000012.34" and then "12.34".
std::string EmvDeviceController::decodeAmountText(const GA_GenericAudioController::TlvDict& tags,
                                                  std::string& currencyCode) const {
  const std::string digits = decodeRaw(tags, "9F02");
  currencyCode = decodeRaw(tags, "5F2A");
  // A three-digit code sent in two bytes has a leading zero: "0840" becomes "840". It must be
  // dropped before the lookup and before the caller sees it.
  if (currencyCode.size() == 4) currencyCode.erase(0, 1);
  const std::string* exponentText = decodeTag(tags, "5F36");
  const int exponent = exponentText ? decodeDecInt(*exponentText) : 0;
  // An unknown currency is just noted in the debug output; the amount is still decoded and
  // returned.
  if (!currencyCode.empty() &&
      GA_GenericAudioController::getCurrencyMinorUnitByCurrencyCode(decodeDecInt(currencyCode)) == -1) {
    printDebugMessage("Unknown currency code");
  }
  // No amount stays an empty text; formatting it below would turn it into a zero.
  if (digits.empty()) return digits;
  std::string amount = digits;
  // An exponent larger than the number of digits would make the insert position wrap around, so no
  // point is set then.
  if (exponent > 0 && static_cast<std::size_t>(exponent) <= amount.size()) {
    amount.insert(amount.size() - static_cast<std::size_t>(exponent), ".");
  }
  // Formatting also drops the leading zeros. With exponent 0 the result has no point, as in
  // "1234". From exponent 4 on the text keeps its zeros, as in "00000000.1234".
  if (exponent >= 0 && exponent <= 3) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", exponent, platform::text::doubleValue(amount));
    amount = text;
  }
  return amount;
}

// Bytes 41 42 00 43 give "AB" and "C", the last one without its zero byte. Two zero bytes in a row
// add no empty name, so an entry's place in the array counts the non-empty names alone.
platform::Value EmvDeviceController::decodeApplicationNames(const std::string& df27) const {
  platform::Value names = platform::Value::array();
  const platform::bytes::Bytes bytes = first_vendor_link::hexTextToBytes(df27);
  std::string name;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // A zero byte ends a name; the list's last byte always does, whatever
    // it is, but a last name that lacks its zero byte keeps its last
    // character.
    if (bytes[i] != 0) name += static_cast<char>(bytes[i]);
    if (bytes[i] == 0 || i + 1 == bytes.size()) {
      if (!name.empty()) names.push_back(name);
      name.clear();
    }
  }
  return names;
}

void EmvDeviceController::decodeTlvCommandFormat(const platform::Value& command) {
  // The frame waited for came; the step it begins says whether another is
  // certain.
  endNextFrame();
  // Empty when the ID is not in the command table, which is handled further down. The name in
  // flight is read in the same update that records the new one.
  const std::string name = getCommandNameByCommandID(platform::stringOf(command, "apiCommandID"));
  const std::string inFlight = record_->update([&](EmvDeviceCmdFields& f) {
    f.receivedInvalidCommandCounter = 0;
    f.currReceivedCmdName = name;
    f.addCommandHistory_Received(name);
    return platform::stringOf(f.allCommandDataDict, "apiCommandName");
  });

  // Stands before the check for an empty name, so until the product is known an unknown command is
  // dropped too, without an error. Init is sent again just when it was the command in flight.
  if (isUnknownProduct() && name != kDecodeInitResultName) {
    // Only the Init result tells the product; anything else asks again.
    if (inFlight == kDecodeInitName) init0x50(false, "After received unexpected command");
    return;
  }
  // This error goes out at once instead of through a delayed callback, after the timer and the
  // temporary data have been reset.
  if (name.empty()) {
    ResetTimerAndResetTempData();
    reportError(GlobalEmvEnum_ErrorType_CommError, "EmvDeviceErrorType_CommError: Command not available, please update API.");
    return;
  }

  platform::bytes::Bytes body;
  // Missing or non-binary data leaves the body empty. The branches then see their tags as missing
  // and use their defaults.
  if (const platform::Value* data = platform::member(command, "apiCommandData"); data && data->is_binary()) {
    body = data->get_binary();
  }
  const EmvTags tags = GA_GenericAudioController::convertTlvDataToDict(body);

  // Comes before the branches, because the acknowledgement of a card check starts a new timer that
  // a later stop would end.
  stopTimerInAllThread();
  updateControllerState(kStateIdle);

  // The wrapper is moved into the queued callback, since the local one is gone by the time the
  // delay ends.
  const auto later = [this](EmvWrapper d, void (EmvDeviceController::*callback)(EmvWrapper)) {
    performDecodedCallback([d = std::move(d), callback](EmvDeviceController& c) { (c.*callback)(d); },
                           kDecodeCallbackDelay);
  };
  // Without DE the flag is not set at all, so the receiver can tell "no status" from a bad one.
  const auto deStatus = [&](EmvWrapper& d) {
    if (const std::string* de = decodeTag(tags, "DE")) d.set(kKey_Wrapper_BoolStatus1, getBoolTagValue_DF35_DE(*de));
  };
  const auto simple = [&](const char* ack, void (EmvDeviceController::*callback)(EmvWrapper)) {
    if (ack) generateResponseAck(ack);
    later(EmvWrapper{}, callback);
  };

  // An Init result either completes a new connection or lets the command that had to wait for Init
  // go on. The product values are stored first, since both ways may depend on the product being
  // known.
  if (name == kDecodeInitResultName) {
    const bool afterStartUp = record_->update([&](EmvDeviceCmdFields& f) {
      f.deviceProductDict[kKey_deviceProductDict_FirmwareMaxReceiveBlockSize] = decodeRaw(tags, "DF3A");
      f.deviceProductDict[kKey_deviceProductDict_deviceProductID] = decodeRaw(tags, "D3");
      const platform::Value* mark = platform::member(f.allCommandDataDict, kKey_AllCommandData_IsCalledInit0x50AfterBT0x55);
      const bool marked = mark && platform::asBool(*mark);
      // The mark is good for one Init result. Erasing it in the update that reads it sends the
      // next result down the other path.
      if (marked) f.allCommandDataDict.erase(kKey_AllCommandData_IsCalledInit0x50AfterBT0x55);
      return marked;
    });
    if (afterStartUp) {
      EmvWrapper d;
      d.setObject(hub()->getConnectedPeripheral());
      PS_onBTv4Connected(std::move(d));
    } else {
      continuePreviousCommandAfterInit("Received 0x5001");
    }
    return;
  }

  if (name == "DeviceResult_GenericCancel_0x0011") {
    const std::string cancelled = decodeRaw(tags, "DF59");
    // DF59 holds the ID of the command that was cancelled. Without it no callback can be chosen,
    // so the message just ends the wait.
    if (cancelled.empty()) return;
    EmvWrapper d;
    const std::string* de = decodeTag(tags, "DE");
    // Unlike the other status answers, a cancel without DE counts as successful.
    d.set(kKey_Wrapper_BoolStatus1, de ? getBoolTagValue_DF35_DE(*de) : true);
    const EmvCmdSetDict& table = EmvDevice_FormatProtocol::sharedInstance()->GetCmdSetDict();
    // A name that is not in the table gives an empty text. That cannot match below, because an
    // empty `cancelled` has already returned.
    const auto idOf = [&](const char* commandName) {
      auto it = table.find(commandName);
      return it == table.end() ? std::string() : it->second;
    };
    // A transaction's request cancelled (the amount it asked for, the
    // application, the PIN on the phone) ends the transaction: its result
    // follows.
    const bool amountAsked = record_->update([](EmvDeviceCmdFields& f) {
      // The presence of the key counts, not its value. The answer to SetAmount erases it, so a
      // later cancel outside a transaction does not hold for another frame.
      return platform::member(f.amountDataDict, kKey_AmountDataDict_isRequestSetAmountByDevice) != nullptr;
    });
    if ((cancelled == idOf("HostCmd_SetAmount_0x8206") && amountAsked) ||
        cancelled == idOf("HostResult_SelectApplication_0x820C") ||
        cancelled == idOf("HostResult_sendPinEntryResult_0x8214")) {
      holdNextFrame();
    }
    // A cancelled phone entry reaches the same callback as a finished one, told apart by the
    // Cancel value. Cancelled commands not listed in this chain bring no callback.
    if (cancelled == idOf("HostCmd_GetPhoneNumber_0x823A")) {
      d.set(kKey_Wrapper_EnumValue1, GlobalEmvEnum_PhoneEntryResult_Cancel);
      later(std::move(d), &EmvDeviceController::PS_onReturnPhoneNumber);
    } else if (cancelled == idOf("HostCmd_CheckCardMode_0x8100")) {
      later(std::move(d), &EmvDeviceController::PS_onReturnCancelCheckCardResult);
    } else if (cancelled == idOf("HostCmd_EnableAmountMode_0x8202")) {
      later(std::move(d), &EmvDeviceController::PS_onReturnDisableInputAmountResult);
    }
    return;
  }
  if (name == "DeviceResult_GetDeviceInfo_0x0001") {
    EmvWrapper d;
    // The flag set by isDeviceHere or getDeviceInfo decides: both send the same command, and the
    // answer alone does not show which one was called.
    if (platform::boolOf(record_->allCommandDataDict(), kKey_AllCommandData_IsDeviceHere)) {
      d.set(kKey_Wrapper_BoolStatus1, true);
      later(std::move(d), &EmvDeviceController::PS_onReturnDeviceHere);
    } else {
      d.set(kKey_Wrapper_DictData, decodeDeviceInfo(tags));
      later(std::move(d), &EmvDeviceController::PS_onReturnDeviceInfo);
    }
    return;
  }
  if (name == "DeviceResult_GetKsn_0x0239") {
    const platform::Value info = decodeDeviceInfo(tags);
    platform::Value ksn = platform::Value::object();
    // Copies just the serial-number keys, so other details the reader may have sent do not reach
    // this callback. Keys it did not send stay out.
    for (const char* key : {"pinKsn", "emvKsn", "trackKsn", "macKsn", "csn", "uid"}) {
      if (const platform::Value* v = platform::member(info, key)) ksn[key] = *v;
    }
    EmvWrapper d;
    d.set(kKey_Wrapper_DictData, ksn);
    later(std::move(d), &EmvDeviceController::PS_onReturnKsn);
    return;
  }
  if (name == "DeviceCmd_RequestDisplayText_0x0008") {
    // A notice of the reader's: it goes on by itself.
    holdNextFrame();
    generateResponseAck("HostAck_RequestDisplayTextAck_0x8009");
    EmvWrapper d;
    d.set(kKey_Wrapper_EnumValue1, decodeDisplayText(decodeTag(tags, "DF0D")));
    later(std::move(d), &EmvDeviceController::PS_onRequestDisplayText);
    return;
  }
  // A missing or unknown mode gives 185. Null is passed for `unknown`, so an unknown mode raises
  // no error here.
  const auto cardMode = [&] {
    const std::string* v = decodeTag(tags, "DF0E");
    return v ? decodeMapped(kDecodeCardMode, decodeHexInt(*v), nullptr) : kDecodeCardMode.fallback;
  };
  if (name == "DeviceCmd_DeviceRequestCard_0x023E") {
    generateResponseAck("HostAck_DeviceRequestCard_0x823F");
    EmvWrapper d;
    d.set(kKey_Wrapper_EnumValue1, cardMode());
    later(std::move(d), &EmvDeviceController::PS_onWaitingForCard);
    return;
  }
  if (name == "DeviceAck_EnableCheckCardModeAck_0x0101") {
    EmvWrapper d;
    d.set(kKey_Wrapper_EnumValue1, cardMode());
    const int timeout = platform::intOf(record_->deviceProductDict(), kKey_deviceProductDict_CheckCardTimeout);
    // The reader keeps its own time, so the timer runs 1.5 seconds longer, 121.5 for a timeout of
    // 120, and the reader's own answer can come first.
    startNewTimer(timeout + 1.5, 0, false, "DeviceAck_EnableCheckCardModeAck_0x0101");
    // A delay of 0 still goes through the run loop, so the callback does not run inside the
    // decoder.
    performDecodedCallback([d](EmvDeviceController& c) { c.PS_onWaitingForCard(d); }, 0);
    return;
  }
  if (name == "DeviceResult_ReturnCheckCardResult_0x0102") {
    generateResponseAck("HostAck_ReturnCheckCardResult_0x8103");
    // One message can carry both a PIN result and a card result. The PIN callback is queued first,
    // and the card result follows just when the PIN was entered or bypassed; another outcome ends
    // the message here.
    if (decodeTag(tags, "DF51")) {
      const int pin = decodeStatusCode(tags, "DF51", kDecodePinEntry.fallback);
      EmvWrapper d;
      d.set(kKey_Wrapper_EnumValue1, pin);
      later(std::move(d), &EmvDeviceController::PS_onReturnPinEntryResult);
      if (pin != GlobalEmvEnum_PinEntryResult_PinEntered && pin != GlobalEmvEnum_PinEntryResult_ByPass) return;
    }
    // Stands when DF50 is missing, empty or holds a code not in the map. Just the first byte of
    // DF50 is looked at.
    int result = GlobalEmvEnum_CheckCardResult_NoCard;
    if (const std::string* v = decodeTag(tags, "DF50")) {
      const platform::bytes::Bytes first = first_vendor_link::hexTextToBytes(*v);
      const std::uint8_t code = first.empty() ? 0 : first[0];
      // Means the request itself was refused, so the caller gets an error in place of a card
      // result.
      if (code == 0xFA) {
        EmvWrapper e;
        e.set(kKey_Wrapper_EnumValue1, GlobalEmvEnum_ErrorType_InvalidInput)
            .set(kKey_Wrapper_StringData1, "GlobalEmvEnum_ErrorType_InvalidInput");
        later(std::move(e), &EmvDeviceController::PS_onError);
        return;
      }
      const std::map<int, int> results{{0x01, 36}, {0x02, 39}, {0xFC, 40}, {0xFE, 38}, {0xFF, 37}};
      auto it = results.find(code);
      if (it != results.end()) result = it->second;
    }
    EmvWrapper d;
    d.set(kKey_Wrapper_DictData, decodeCheckCardData(tags)).set(kKey_Wrapper_EnumValue1, result);
    later(std::move(d), &EmvDeviceController::PS_onReturnCheckCardResult);
    return;
  }
  if (name == "DeviceAck_GetEmvCardData_0x022F") {
    holdNextFrame();  // the card's data follows
    return;
  }
  if (name == "DeviceResult_GetEmvCardData_0x0230") {
    generateResponseAck("HostAck_GetEmvCardData_0x8231");
    const std::string df46 = decodeRaw(tags, "DF46");
    EmvWrapper d;
    if (platform::boolOf(record_->allCommandDataDict(), kKey_AllCommandData_IsGetEmvCardNumber)) {
      // DF46 is itself a TLV list, so it is decoded a second time to reach C4. A number with an
      // odd count of digits is filled up with one F, which is removed: "12345F" becomes "12345".
      std::string number = decodeRaw(GA_GenericAudioController::convertTlvHexStringToDict(df46), "C4");
      if (number.size() > 1 && number.back() == 'F') number.pop_back();
      d.set(kKey_Wrapper_StringData1, number);
      later(std::move(d), &EmvDeviceController::PS_onReturnEmvCardNumber);
    } else {
      d.set(kKey_Wrapper_StringData1, df46);
      later(std::move(d), &EmvDeviceController::PS_onReturnEmvCardDataResult);
    }
    return;
  }
  if (name == "DeviceResult_GetPhoneNumber_0x023C") {
    generateResponseAck("HostAck_GetPhoneNumber_0x823D");
    EmvWrapper d;
    // A missing or unknown entry code gives 183, without an error callback.
    const std::string* entry = decodeTag(tags, "DF56");
    d.set(kKey_Wrapper_EnumValue1,
          entry ? decodeMapped(kDecodePhoneEntry, decodeHexInt(*entry), nullptr) : kDecodePhoneEntry.fallback);
    if (const std::string* v = decodeTag(tags, "DF2D")) {
      std::string number;
      // Each digit comes as one ASCII byte, two hex characters with the digit second: "313233"
      // gives "123". Starting at 1 and stepping by 2 takes just those.
      for (std::size_t i = 1; i < v->size(); i += 2) number += (*v)[i];
      d.set(kKey_Wrapper_StringData1, number);
    }
    later(std::move(d), &EmvDeviceController::PS_onReturnPhoneNumber);
    return;
  }
  if (name == "DeviceResult_OTA_0x0301") {
    const std::string* v = decodeTag(tags, "DF30");
    // Without a result code there is nothing to pass on, and no callback follows.
    if (!v) return;
    EmvWrapper d;
    d.set(kKey_Wrapper_StringData1, *v);
    later(std::move(d), &EmvDeviceController::PS_onReturnOtaResult);
    return;
  }
  if (name == "DeviceAck_StartEmv_0x0201") {
    const std::string* de = decodeTag(tags, "DE");
    // A transaction started: the reader asks for what it needs next.
    if (!de || *de == "00") holdNextFrame();
    // A refused start has no frame to follow, so nothing is held and the caller gets an input
    // error. A missing DE counts as started.
    if (de && *de != "00") {
      EmvWrapper d;
      d.set(kKey_Wrapper_EnumValue1, GlobalEmvEnum_ErrorType_InvalidInput)
          .set(kKey_Wrapper_StringData1, "ErrorType_InvalidInput: Invalid input in startEmv.");
      later(std::move(d), &EmvDeviceController::PS_onError);
    }
    return;
  }
  if (name == "DeviceCmd_RequestSetAmount_0x0240") {
    generateResponseAck("HostAck_RequestSetAmount_0x8241");
    // Marks that the reader asked, so that the answer to SetAmount and a cancel can tell a
    // transaction's amount from one shown outside it. It is set before the callback is queued,
    // because the callback may answer at once.
    record_->update([](EmvDeviceCmdFields& f) { f.amountDataDict[kKey_AmountDataDict_isRequestSetAmountByDevice] = true; });
    later(EmvWrapper{}, &EmvDeviceController::PS_onRequestSetAmount);
    return;
  }
  if (name == "DeviceAck_SetAmount_0x0207") {
    // The reader's own request for the amount, marked when it came, ends here.
    const bool askedByReader = record_->update(
        [](EmvDeviceCmdFields& f) { return f.amountDataDict.erase(kKey_AmountDataDict_isRequestSetAmountByDevice) > 0; });
    // The amount a transaction asked for: its next step follows, but on
    // the PIN pad, which may ask the cardholder for the PIN on its keypad
    // first. An amount shown outside one waits for the person at the pad.
    if (askedByReader && !keypadMayAskNext()) holdNextFrame();
    return;
  }
  // The answers to a transaction's requests, taken: its next step follows
  // (after the application, the PIN pad's keypad may ask for the PIN).
  if ((name == "DeviceAck_SelectApplication_0x020D" && !keypadMayAskNext()) ||
      name == "DeviceAck_sendPinEntryResult_0x0215" || name == "DeviceAck_VerifyID_0x022D" ||
      name == "DeviceAck_finalConfirm_0x022B") {
    holdNextFrame();
    return;
  }
  // The online result the reader asked for, taken: the transaction's
  // result follows. Sent when no transaction asked for it, the reader
  // takes it and nothing follows: its acknowledgement ends the request.
  if (name == "DeviceAck_sendOnlineProcessResult_0x0219") {
    const bool askedByReader = record_->update([](EmvDeviceCmdFields& f) {
      // Reads the flag and clears it in one step, so a second acknowledgement does not hold for a
      // frame again.
      return std::exchange(f.isOnlineResultRequestedByDevice, false);
    });
    if (askedByReader) holdNextFrame();
    return;
  }
  if (name == "DeviceAck_EnableAmountMode_0x0203") {
    const std::string* de = decodeTag(tags, "DE");
    // Here a missing status means no callback at all, while the PIN start answer below still calls
    // back without one.
    if (!de) return;
    EmvWrapper d;
    d.set(kKey_Wrapper_BoolStatus1, getBoolTagValue_DF35_DE(*de));
    later(std::move(d), &EmvDeviceController::PS_onReturnEnableInputAmountResult);
    return;
  }
  if (name == "DeviceCmd_ReturnAmountResult_0x0204") {
    generateResponseAck("HostAck_ReturnAmountResult_0x8205");
    std::string currency;
    // Needs its own statement before the wrapper is filled, because the call also writes
    // `currency`.
    const std::string amount = decodeAmountText(tags, currency);
    EmvWrapper d;
    d.set(kKey_Wrapper_StringData1, amount).set(kKey_Wrapper_StringData2, currency);
    later(std::move(d), &EmvDeviceController::PS_onReturnAmount);
    return;
  }
  if (name == "DeviceCmd_ReturnAmountConfirmResult_0x0208") {
    generateResponseAck("HostAck_ReturnAmountConfirmResult_0x8209");
    EmvWrapper d;
    deStatus(d);
    later(std::move(d), &EmvDeviceController::PS_onReturnAmountConfirmResult);
    return;
  }
  if (name == "DeviceCmd_RequestTerminalTime_0x0110") {
    simple("HostAck_RequestTerminalTime_0x8111", &EmvDeviceController::PS_onRequestTerminalTime);
    return;
  }
  if (name == "DeviceCmd_RequestSelectApplication_0x020A") {
    generateResponseAck("HostAck_RequestSelectApplication_0x820B");
    const platform::Value names = decodeApplicationNames(decodeRaw(tags, "DF27"));
    // Counts the names after empty ones are dropped, so it matches the array given to the
    // callback. It is stored before the callback is queued.
    record_->update([&](EmvDeviceCmdFields& f) { f.numOfApplicationList = static_cast<int>(names.size()); });
    EmvWrapper d;
    d.set(kKey_Wrapper_ArrayData1, names);
    later(std::move(d), &EmvDeviceController::PS_onRequestSelectApplication);
    return;
  }
  if (name == "DeviceCmd_RequestPinEntry_0x0212") {
    simple("HostAck_RequestPinEntry_0x8213", &EmvDeviceController::PS_onRequestPinEntry);
    return;
  }
  if (name == "DeviceAck_StartPinEntry_0x0105") {
    EmvWrapper d;
    deStatus(d);
    later(std::move(d), &EmvDeviceController::PS_onReturnStartPinEntryResult);
    return;
  }
  if (name == "DeviceResult_ReturnPinEntryResult_0x0106") {
    generateResponseAck("HostAck_ReturnPinEntryResult_0x8107");
    EmvWrapper d;
    d.set(kKey_Wrapper_StringData1, decodeRaw(tags, "CE"))
        .set(kKey_Wrapper_StringData2, decodeRaw(tags, "DF05"))
        .set(kKey_Wrapper_EnumValue1, decodeStatusCode(tags, "DF51", kDecodePinEntry.fallback));
    later(std::move(d), &EmvDeviceController::PS_onReturnPinEntryResult);
    return;
  }
  if (name == "DeviceCmd_RequestVerifyID_0x0232") {
    generateResponseAck("HostAck_RequestVerifyID_0x8233");
    EmvWrapper d;
    d.set(kKey_Wrapper_StringData1, decodeRaw(tags, "DF47"));
    later(std::move(d), &EmvDeviceController::PS_onRequestVerifyID);
    return;
  }
  if (name == "DeviceCmd_RequestFinalConfirm_0x0228") {
    simple("HostAck_RequestFinalConfirm_0x8229", &EmvDeviceController::PS_onRequestFinalConfirm);
    return;
  }
  if (name == "DeviceCmd_LargeEmvData_0x0248") {
    generateResponseAck("HostAck_LargeEmvData_0x8249");
    const struct {
      const char* tag;
      void (EmvDeviceController::*callback)(EmvWrapper);
    } kinds[] = {{"DF3B", &EmvDeviceController::PS_onRequestOnlineProcess},
                 {"DF3C", &EmvDeviceController::PS_onReturnBatchData},
                 {"DF3D", &EmvDeviceController::PS_onReturnReversalData}};
    // The first tag found in table order wins and ends the message, so one message leads to at
    // most one of these callbacks.
    for (const auto& k : kinds) {
      if (const std::string* v = decodeTag(tags, k.tag)) {
        // What the card kept of the transaction comes before its result;
        // the online result asked for is awaited by the transaction.
        if (k.callback != &EmvDeviceController::PS_onRequestOnlineProcess) {
          holdNextFrame();
        } else {
          // The acknowledgement of the online result reads this flag: only when it is set does
          // that acknowledgement wait for the transaction's next frame.
          record_->update([](EmvDeviceCmdFields& f) { f.isOnlineResultRequestedByDevice = true; });
        }
        EmvWrapper d;
        d.set(kKey_Wrapper_StringData1, *v);
        later(std::move(d), k.callback);
        return;
      }
    }
    return;
  }
  if (name == "DeviceCmd_ReturnTransactionResult_0x0226") {
    generateResponseAck("HostAck_ReturnTransactionResult_0x8227");
    // The reset and the clearing of preset amounts come before the result is queued, so a new
    // transaction started from the callback does not lose its own values to them.
    ResetTimerAndResetTempData_WithoutCancelPerformSelector();
    record_->clearPresetAmountData();
    EmvWrapper d;
    d.set(kKey_Wrapper_EnumValue1, decodeStatusCode(tags, "DF2A", kDecodeTransaction.fallback));
    later(std::move(d), &EmvDeviceController::PS_onReturnTransactionResult);
    return;
  }
  // Handled apart from the table below because it also passes on the encryption method, for which
  // the table has no column.
  if (name == "DeviceResult_APDU_PowerOnIcc_0x0251") {
    EmvWrapper d;
    deStatus(d);
    d.set(kKey_Wrapper_IntValue1, decodeDecInt(decodeRaw(tags, "DF42")))
        .set(kKey_Wrapper_StringData1, decodeRaw(tags, "DF06"))
        .set(kKey_Wrapper_StringData2, decodeRaw(tags, "DF13"))
        .set(kKey_Wrapper_EncryptionMethod, decodeRaw(tags, "CD"));
    later(std::move(d), &EmvDeviceController::PS_onReturnPowerOnIccResult);
    return;
  }
  // Answers that differ just in their tags share this table. A null column leaves its wrapper
  // field unset, while a named tag the reader did not send sets the field from an empty text.
  const struct {
    const char* name;
    const char* string1;
    const char* string2;
    const char* int1;
    bool status;
    void (EmvDeviceController::*callback)(EmvWrapper);
  } results[] = {
      {"DeviceResult_APDU_PowerOffIcc_0x0253", nullptr, nullptr, nullptr, true, &EmvDeviceController::PS_onReturnPowerOffIccResult},
      {"DeviceResult_APDU_ExchangeCommand_0x0255", "DF15", nullptr, "DF43", true, &EmvDeviceController::PS_onReturnApduResult},
      {"DeviceResult_NFC_PowerOnNfc_0x0261", "DF16", "DF06", "DF42", true, &EmvDeviceController::PS_onReturnPowerOnNfcResult},
      {"DeviceResult_NFC_PowerOffNfc_0x0263", nullptr, nullptr, nullptr, true, &EmvDeviceController::PS_onReturnPowerOffNfcResult},
      {"DeviceResult_NFC_ExchangeCommand_0x0265", "DF18", nullptr, "DF43", true, &EmvDeviceController::PS_onReturnNfcDataResult},
      {"DeviceResult_EncryptPin_0x0237", "CE", "DF05", nullptr, false, &EmvDeviceController::PS_onReturnEncryptPinResult},
      {"DeviceResult_EncryptData_0x0112", "DF1F", "DF06", nullptr, true, &EmvDeviceController::PS_onReturnEncryptDataResult},
      {"DeviceResult_InjectSessionKey_0x0307", nullptr, nullptr, nullptr, true, &EmvDeviceController::PS_onReturnInjectSessionKeyResult},
  };
  for (const auto& r : results) {
    if (name != r.name) continue;
    EmvWrapper d;
    // The EncryptPin row alone has no status, so its callback gets the texts without BoolStatus1.
    if (r.status) deStatus(d);
    if (r.string1) d.set(kKey_Wrapper_StringData1, decodeRaw(tags, r.string1));
    if (r.string2) d.set(kKey_Wrapper_StringData2, decodeRaw(tags, r.string2));
    if (r.int1) d.set(kKey_Wrapper_IntValue1, decodeDecInt(decodeRaw(tags, r.int1)));
    later(std::move(d), r.callback);
    return;
  }
  if (name == "DeviceResult_ReadTerminalSetting_0x0271") {
    EmvWrapper d;
    // The settings text is passed on whatever the status is, as raw hex or empty. A missing status
    // gives 177, the same as code 1.
    d.set(kKey_Wrapper_EnumValue1, decodeStatusCode(tags, "DF54", kDecodeReadSetting.fallback))
        .set(kKey_Wrapper_StringData1, decodeRaw(tags, "E0"));
    later(std::move(d), &EmvDeviceController::PS_onReturnReadTerminalSettingResult);
    return;
  }
  if (name == "DeviceResult_UpdateTerminalSetting_0x0273") {
    EmvWrapper d;
    d.set(kKey_Wrapper_EnumValue1, decodeStatusCode(tags, "DF55", kDecodeUpdateSetting.fallback));
    later(std::move(d), &EmvDeviceController::PS_onReturnUpdateTerminalSettingResult);
    return;
  }
  if (name == "DeviceResult_vovodExchangeApdu_0x0235") {
    // Null when the reader sent no response data. A single exchange then calls back without a
    // text, and a batch stores an empty one.
    const std::string* apdu = decodeTag(tags, "DF2C");
    struct BatchStep {
      bool inBatch = false;
      bool complete = false;
      platform::Value results;
    };
    // The counting happens in one update, and the outcome is copied into `step`, so sending and
    // queuing run after the update has ended.
    const BatchStep step = record_->update([&](EmvDeviceCmdFields& f) {
      BatchStep s;
      // A batch entry is in flight while its key is current; a cleared
      // batch holds no key (the number 0 after a clear is none).
      if (!f.currKeyOfSentBatch.is_string()) return s;
      s.inBatch = true;
      ++f.currNumOfReceicedBatch;
      // An entry without data is stored as an empty text and still counted; otherwise the batch
      // would not reach its total.
      f.batchResponseResultDict[platform::textOf(f.currKeyOfSentBatch)] = apdu ? *apdu : std::string();
      // Without a current key, another answer is treated as a single exchange and not counted
      // twice for this entry.
      f.currKeyOfSentBatch = platform::Value();
      // With a total of 3, the first and second answers each send the next entry, and the third
      // completes the batch.
      s.complete = f.currNumOfReceicedBatch == f.totalNumberOfBatch;
      s.results = f.batchResponseResultDict;
      return s;
    });
    EmvWrapper d;
    if (!step.inBatch) {
      if (apdu) d.set(kKey_Wrapper_StringData1, *apdu);
      later(std::move(d), &EmvDeviceController::PS_onReturnVovodExchangeApduResult);
    } else if (step.complete) {
      d.set(kKey_Wrapper_DictData, step.results);
      // Can run before the callback does, because the results were copied into `step` and from
      // there into the wrapper.
      record_->clearVovodBatchExApduTempData();
      later(std::move(d), &EmvDeviceController::PS_onReturnVovodBatchExchangeApduResult);
    } else {
      // Between entries the caller hears nothing; the results come together at the end.
      sendOneVovodBatchApduCommand("HostCmd_vovodExchangeApdu_0x8234");
    }
    return;
  }
  // Every other message of the table only ends the wait.
}
