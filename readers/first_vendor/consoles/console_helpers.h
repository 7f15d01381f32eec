// The test consoles' conversions and small services: hex texts and bytes,
// the printer's text encoding, a sample amount, the controller state's
// name, the sample APDUs and the user-default helpers. Pure functions the
// consoles' members call; hex texts come from the tester's fields and
// from the network, so none of them trusts its input.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/bytes.h"
#include "platform/foundation/value.h"

namespace consoles {

using Bytes = platform::bytes::Bytes;

// Hex digits to bytes: an odd-length text gets a leading "0", then each
// pair of characters becomes one byte, in order. A pair is read as far as
// it holds hex digits ("1G" is 01, "G1" is 00); "" gives no bytes.
Bytes hexStringToBytes(std::string_view hex);
// The value of a hex digit (either case), -1 for any other character. A
// table in the header, so that the record check and the conversions, which
// ask it for every character, read it inline.
inline constexpr std::array<std::int8_t, 256> kHexDigitValues = [] {
  std::array<std::int8_t, 256> table{};
  for (auto& v : table) v = -1;
  for (int c = 0; c < 10; ++c) table['0' + c] = static_cast<std::int8_t>(c);
  for (int c = 0; c < 6; ++c) {
    table['a' + c] = static_cast<std::int8_t>(10 + c);
    table['A' + c] = static_cast<std::int8_t>(10 + c);
  }
  return table;
}();
constexpr int hexDigitValue(char c) { return kHexDigitValues[static_cast<unsigned char>(c)]; }
// Bytes to two upper-case hex digits each; no bytes give "".
std::string nsDataToHexString(platform::bytes::ByteView data);
// Despite its name: the text itself in the GB 18030 character set (for the
// printer); a text that is no valid UTF-8 gives no bytes.
Bytes hexStringToBytesUsingEncoding(std::string_view text);
// Hex text to a 32-bit number: reading stops at the first character that
// is no hex digit; a value beyond 32 bits stays at 0xFFFFFFFF.
std::uint32_t hexStringToInt(std::string_view hex);
// Each pair of hex digits to one byte (as hexStringToBytes), the bytes read
// as ASCII text; a byte above 0x7F stands for its Latin-1 character.
std::string hexStringToAscii(std::string_view hex);
// Whether `text` contains `part` (never for an empty part, as the platform's
// search answers).
bool isContainString(std::string_view text, std::string_view part);
// "100," followed by 1, 2, ... n written one after another; n <= 0: "100,".
std::string getAmountWithNumberOfMinorUnit(int numberOfMinorUnit);
// Placeholders kept by the audio EMV console: always "".
std::string getEncryptedString(std::string_view text, std::string_view key);
std::string getDecryptedString(std::string_view text, std::string_view key);

// The controller state's name: 0 "Stopped", 1 "Idle", 2
// "WaitingForResponse", 3 "Printing" for states up to `highestKnownState`,
// anything else "Unknwon State".
std::string controllerStateString(int state, int highestKnownState = 3);

// The sample APDU (hex) of segment 0 to 12 of the APDU sample chooser;
// nothing for another segment.
std::optional<std::string> sampleApdu(int segment);

// A card number as the console log may keep it (the log may be kept in a
// file): the first six and the last four characters, every other one a
// "*"; a number too short to keep any hidden is all "*".
std::string maskedPanForLog(std::string_view pan);
// A card-data dictionary as the consoles show and log it: every value that
// carries a card number or track data (`PAN`, `finalMessage`, the tracks
// and partial track, the ICC number, the subsidiary account numbers, and a
// `maskedPAN` that came in clear) masked so.
platform::Value cardDataForLog(const platform::Value& cardDataDict);
// A TLV hex text as the consoles show and log it: the value of every tag
// that carries a card number or track data (5A, 56, 57, 9F1F, 9F20, 9F6B,
// and the reader's C4, DF00, DF01, DF03) masked as maskedPanForLog masks a
// number, also inside constructed values. From where the text holds no
// TLV element it goes on unchanged.
std::string tlvForLog(std::string_view tlvHex);
// A decoded TLV as the consoles show and log it: those tags' values and
// their named copies (`maskedPAN`, `PAN`, `fullPAN`, the subsidiary
// account numbers) masked so, every other value passed through tlvForLog.
std::map<std::string, std::string> decodedTlvForLog(const std::map<std::string, std::string>& decoded);
// The same as the dictionary the log prints.
platform::Value decodedTlvValueForLog(const std::map<std::string, std::string>& decoded);

// A PIN entry result's name after the controller's prefix ("EmvDevice",
// "DireRuz"): 0 "<prefix>PinEntryResult_PinEntered", then Cancel, Timeout,
// KeyError, ByPass, NoPin, WrongPinLength, IncorrectPin; "" for any other
// value.
std::string pinEntryResultName(std::string_view controllerPrefix, int result);
// A phone-number entry result's name after the controller's prefix: 0
// "<prefix>PhoneEntryResult_Entered", then Timeout, WrongLength, Cancel,
// Bypass; "" for any other value.
std::string phoneEntryResultName(std::string_view controllerPrefix, int result);

// The tracks a device-information answer says the reader reads: "Unknown"
// when one of the three track flags is missing, else "T1,T2,T3", "T1,T2"
// or "T2,T3" for those tracks all on, else "".
std::string deviceInfoTrackText(const platform::Value& deviceInfo);
// The device line of a device-information answer: boot loader and
// firmware versions, charging (0 or 1), battery volts and per cent,
// hardware version and the track text; a value the answer lacks reads
// "(null)".
std::string deviceInfoText(const platform::Value& deviceInfo);

// The user defaults: a value stored under a key and written out at once,
// and the value under a key (null when none).
void setNSUserDefaultsObject(const platform::Value& value, const std::string& key);
platform::Value getNSUserDefaultsObject(const std::string& key);

}  // namespace consoles
