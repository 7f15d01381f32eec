// The swiper's requests: each validates its input, runs the check before
// sending, builds its payload and hands it to the hub. Payloads start with
// two zero bytes.
#include <cmath>

#include "platform/foundation/format.h"
#include "platform/foundation/text.h"
#include "readers/first_vendor/link/swiper/dozuzuz_controller.h"

namespace {

using RequestBytes = platform::bytes::Bytes;

// The tone pair below leads every transmission except those of sendCommandOnly. sendTwoTones also
// uses the 0.2 seconds for its second tone.
constexpr double kPrefixToneHz = 1000;
constexpr double kPrefixToneSeconds = 0.2;
constexpr const char* kInvalidInput = "ERROR_INVALID_INPUT_DATA";
constexpr const char* kWorkingKeysInputError = "ERROR_WORKING_KEYS_INPUT_ERROR";

// Returns a fresh value on each call, so a caller can append to it freely. masterKeyPayload and
// encryptionSettingsPayload don't start from it: their payloads open with 0x01 and with the first
// element's tag.
RequestBytes requestHead() { return RequestBytes{0x00, 0x00}; }

void appendBytes(RequestBytes& out, const RequestBytes& more) { out.insert(out.end(), more.begin(), more.end()); }

RequestBytes hexBytes(std::string_view hex) { return GA_GenericAudioController::hexStringToBytes(hex); }

// High byte first: 300 becomes 0x01 0x2C. Only the low 16 bits are kept, so a value has to stay
// within 65535 to be sent whole.
void appendTwoBytes(RequestBytes& out, std::size_t value) {
  out.push_back(static_cast<std::uint8_t>(value >> 8));
  out.push_back(static_cast<std::uint8_t>(value));
}

// The PIN key byte of a keypad position 0-11; 0x00 for any other.
std::uint8_t pinKeyOfPosition(int position) {
  static constexpr std::uint8_t kKeys[] = {0x01, 0x04, 0x08, 0x02, 0x05, 0x09,
                                           0x03, 0x06, 0x0A, 0x0B, 0x07, 0x0C};
  // The bound 12 has to match the number of entries in kKeys, since the position is used directly
  // as the index.
  return position >= 0 && position < 12 ? kKeys[position] : 0x00;
}

// A byte of the encryption settings as the settings' tests read it: its
// two upper-case hex digits taken as a decimal number.
int settingTestValue(std::uint8_t byte) { return platform::text::intValue(platform::format("%02X", byte)); }

// Tests only that the digits pair up, not that they are hex digits. An empty string passes, so
// callers that need data test for emptiness separately.
bool isEvenHex(const std::string& text) { return text.size() % 2 == 0; }

}  // namespace

// ---- Transmissions ----

void DOzuzuzController::sendToneAndCommand(const std::string& name, const Bytes& payload) {
  // The name is a key into the command table; its value is narrowed to the one command byte that
  // follows the tone.
  hub()->GenerateTone_FreqAndCommand(kPrefixToneHz, kPrefixToneSeconds, static_cast<std::uint8_t>(tableValue(name)),
                                     false, payload);
}

// Same as above, but passes a command format on to the hub. The multi-key setMasterKey uses 4 and
// encryptDataWithSettings uses 2.
void DOzuzuzController::sendToneAndCommand(const std::string& name, const Bytes& payload, int commandFormat) {
  hub()->GenerateTone_FreqAndCommand(kPrefixToneHz, kPrefixToneSeconds, static_cast<std::uint8_t>(tableValue(name)),
                                     false, payload, commandFormat);
}

// Sends the command with no leading tone; sendPINKeyLocation uses this route.
void DOzuzuzController::sendCommandOnly(const std::string& name, const Bytes& payload) {
  hub()->GenerateCommand(static_cast<std::uint8_t>(tableValue(name)), false, payload);
}

// Here the table value is the frequency of the second tone, not a command byte, so it is passed on
// without narrowing. There is no payload.
void DOzuzuzController::sendTwoTones(const std::string& name) {
  hub()->GenerateTone_Frequency(kPrefixToneHz, kPrefixToneSeconds, tableValue(name), kPrefixToneSeconds);
}

// ---- Plain requests ----

void DOzuzuzController::getDOzuzuzKsn() {
  // When the check refuses, the request ends here and this method raises no error callback itself.
  // The other requests follow the same pattern.
  if (!isPassedCheckingBeforeSendCommand(dozuzuz::kGetKsn02)) return;
  sendToneAndCommand(dozuzuz::kGetKsn02, requestHead());
}

void DOzuzuzController::getFirmwareVersion() {
  if (!isPassedCheckingBeforeSendCommand(dozuzuz::kGetFirmwareVersion00)) return;
  sendToneAndCommand(dozuzuz::kGetFirmwareVersion00, requestHead());
}

void DOzuzuzController::getBatteryVoltage() {
  if (!isPassedCheckingBeforeSendCommand(dozuzuz::kGetBatteryVoltage09)) return;
  sendToneAndCommand(dozuzuz::kGetBatteryVoltage09, requestHead());
}

// Looks for the device by asking for its firmware version. The flag goes up before the request is
// sent, so it is already in place when an answer is handled. The temporary data must exist before
// the flag can be set, hence initAllObject first.
void DOzuzuzController::isDeviceHere() {
  if (!objCmdTempData_) initAllObject();
  objCmdTempData_->isGettingProductInfo = true;
  getFirmwareVersion();
}

// ---- Swipes ----

bool DOzuzuzController::workingKeyCountsFit(int numOfKeys, const std::vector<std::string>& keys,
                                            const std::vector<std::string>& kcvs) {
  // Negative counts are turned away before the cast, which would otherwise make them huge unsigned
  // numbers.
  if (numOfKeys < 0) return false;
  const auto n = static_cast<std::size_t>(numOfKeys);
  // The lists may be longer than numOfKeys but must be equally long. A count of 1 with two keys
  // and two KCVs fits, and workingKeyEntries then sends just the first pair. A count of 0 with
  // empty lists fits too.
  return keys.size() >= n && kcvs.size() >= n && keys.size() == kcvs.size();
}

// Joins one entry per key: index byte, key bytes, KCV bytes. It indexes both lists without a
// bounds test, so workingKeyCountsFit must have accepted the same arguments first.
DOzuzuzController::Bytes DOzuzuzController::workingKeyEntries(int numOfKeys, const std::vector<std::string>& keys,
                                                              const std::vector<std::string>& kcvs) {
  Bytes out;
  for (int i = 0; i < numOfKeys; ++i) {
    // Only the first three entries, 0 to 2, carry an index byte. The callers that also send a key
    // length refuse four or more keys, so all their entries have one.
    if (i < 3) out.push_back(static_cast<std::uint8_t>(i));
    appendBytes(out, hexBytes(keys[static_cast<std::size_t>(i)]));
    appendBytes(out, hexBytes(kcvs[static_cast<std::size_t>(i)]));
  }
  return out;
}

// A swipe without working keys: the payload is the two zero bytes and a key count of 0.
void DOzuzuzController::startDOzuzuz() { startDOzuzuz(0, {}, {}); }

void DOzuzuzController::startDOzuzuz(int numOfKeys, const std::vector<std::string>& encWorkingKeys,
                                     const std::vector<std::string>& kcvOfWorkingKeys) {
  // The check comes before the key test, so a refusal hides a key error. The random-number swipe
  // below works the other way round and reports bad input first.
  if (!isPassedCheckingBeforeSendCommand(dozuzuz::kSwipeWithWorkingKey07)) return;
  if (!workingKeyCountsFit(numOfKeys, encWorkingKeys, kcvOfWorkingKeys)) {
    return triggerCallback_onError(-8, kWorkingKeysInputError);
  }
  Bytes payload = requestHead();
  payload.push_back(static_cast<std::uint8_t>(numOfKeys));
  appendBytes(payload, workingKeyEntries(numOfKeys, encWorkingKeys, kcvOfWorkingKeys));
  sendToneAndCommand(dozuzuz::kSwipeWithWorkingKey07, payload);
}

// The empty second argument means that no extra data follows the random number.
void DOzuzuzController::startDOzuzuzWithRandomNumber(const std::string& randomNumber) {
  startDOzuzuz(randomNumber, "");
}

void DOzuzuzController::startDOzuzuz(const std::string& randomNumber, const std::string& dataInHex) {
  // Emptiness needs its own test because an empty string has an even length and would pass
  // isEvenHex.
  if (randomNumber.empty()) {
    return triggerCallback_onError(-12, "ERROR_INVALID_INPUT_DATA: Random number is null.");
  }
  if (!isEvenHex(randomNumber)) return triggerCallback_onError(-12, "ERROR_INVALID_INPUT_DATA: Invalid hex format.");
  if (!isPassedCheckingBeforeSendCommand(dozuzuz::kSwipeWithRandomNumber1C)) return;
  Bytes payload = requestHead();
  // The random number and the optional data follow each other with no length or separator between
  // them: "A1B2" with "03" gives 00 00 A1 B2 03.
  appendBytes(payload, hexBytes(randomNumber));
  if (!dataInHex.empty()) appendBytes(payload, hexBytes(dataInHex));
  sendToneAndCommand(dozuzuz::kSwipeWithRandomNumber1C, payload);
}

// This mode is requested by a pair of tones alone, so it has no payload; the table entry supplies
// the second frequency.
void DOzuzuzController::startDOzuzuzWithPinEntry() {
  if (!isPassedCheckingBeforeSendCommand(dozuzuz::kPinSwipeModeFreq)) return;
  sendTwoTones(dozuzuz::kPinSwipeModeFreq);
}

void DOzuzuzController::startDOzuzuzWithPinEntry(int numOfKeys, int keyLength,
                                                 const std::vector<std::string>& encWorkingKeys,
                                                 const std::vector<std::string>& kcvOfWorkingKeys) {
  if (!isPassedCheckingBeforeSendCommand(dozuzuz::kPinSwipeWithWorkingKey1D)) return;
  // The key length is in bytes, and 0 is accepted as well. It is sent as given and not compared
  // with the keys; masterKeyPayload does make that comparison.
  const bool lengthFits = keyLength == 0 || keyLength == 8 || keyLength == 16 || keyLength == 24;
  // All key faults share the one error, -8. The limit of three keys keeps every entry within those
  // that get an index byte.
  if (!lengthFits || numOfKeys >= 4 || !workingKeyCountsFit(numOfKeys, encWorkingKeys, kcvOfWorkingKeys)) {
    return triggerCallback_onError(-8, kWorkingKeysInputError);
  }
  Bytes payload = requestHead();
  payload.push_back(static_cast<std::uint8_t>(keyLength));
  payload.push_back(static_cast<std::uint8_t>(numOfKeys));
  appendBytes(payload, workingKeyEntries(numOfKeys, encWorkingKeys, kcvOfWorkingKeys));
  sendToneAndCommand(dozuzuz::kPinSwipeWithWorkingKey1D, payload);
}

// Turns a decimal amount into four bytes of digits, padded on the left with F. "12.5" becomes
// "12.50", then "1250", then "FFFF1250", and is sent as FF FF 12 50. On failure it returns nothing
// and puts the reason in error.
std::optional<DOzuzuzController::Bytes> DOzuzuzController::amountBytes(const std::string& amount, std::string& error) {
  // A comma is refused outright, whether meant as a decimal or a thousands sign, and at most one
  // point is allowed.
  if (amount.find(',') != std::string::npos ||
      std::count(amount.begin(), amount.end(), '.') > 1) {
    error = "ERROR_INVALID_INPUT_DATA - Invalid amount format 1.";
    return std::nullopt;
  }
  // The copy without the point serves only the digit tests; the value itself is read from the
  // original text, where the point still counts.
  std::string digits = amount;
  std::erase(digits, '.');
  if (!GA_GenericAudioController::isNumeric(digits)) {
    error = "ERROR_INVALID_INPUT_DATA - Amount is not numerical.";
    return std::nullopt;
  }
  // Leading zeros and decimals count towards the eight digits, so "000000001" is refused here
  // although its value is small.
  if (digits.size() > 8) {
    error = "ERROR_INVALID_INPUT_DATA - Amount out of range 1.";
    return std::nullopt;
  }
  const double value = platform::text::doubleValue(amount);
  // Written as a negation so that a NaN is refused along with zero and negative values. The upper
  // limit of 999999.99 gives exactly eight digits, which fill the four bytes with no padding.
  if (!(value > 0) || value > 999999.99) {
    error = "ERROR_INVALID_INPUT_DATA - Amount out of range 2.";
    return std::nullopt;
  }
  // Two decimals are always written, so the last two digits are the fraction: "5" and "5.00" both
  // give "500" and then "FFFFF500".
  std::string text = platform::format("%.02f", value);
  std::erase(text, '.');
  while (text.size() < 8) text.insert(text.begin(), 'F');
  return hexBytes(text);
}

void DOzuzuzController::startDOzuzuz(const std::string& amount, int numOfKeys, int keyLength,
                                     const std::vector<std::string>& encWorkingKeys,
                                     const std::vector<std::string>& kcvOfWorkingKeys) {
  if (!isPassedCheckingBeforeSendCommand(dozuzuz::kPinSwipeWithAmount1E)) return;
  const bool lengthFits = keyLength == 0 || keyLength == 8 || keyLength == 16 || keyLength == 24;
  if (!lengthFits || numOfKeys >= 4) return triggerCallback_onError(-8, kWorkingKeysInputError);
  std::string error;
  auto amountPart = amountBytes(amount, error);
  // The amount is judged between the two key tests. A bad amount together with key lists of
  // unequal length is therefore reported as -12, not -8.
  if (!amountPart) return triggerCallback_onError(-12, error);
  if (!workingKeyCountsFit(numOfKeys, encWorkingKeys, kcvOfWorkingKeys)) {
    return triggerCallback_onError(-8, kWorkingKeysInputError);
  }
  Bytes payload = requestHead();
  // The amount always takes four bytes, so the key length and key count that follow it sit at
  // fixed positions in the payload.
  appendBytes(payload, *amountPart);
  payload.push_back(static_cast<std::uint8_t>(keyLength));
  payload.push_back(static_cast<std::uint8_t>(numOfKeys));
  appendBytes(payload, workingKeyEntries(numOfKeys, encWorkingKeys, kcvOfWorkingKeys));
  sendToneAndCommand(dozuzuz::kPinSwipeWithAmount1E, payload);
}

// ---- PIN entry ----

void DOzuzuzController::startPINEntry() {
  if (!isPassedCheckingBeforeSendCommand(dozuzuz::kPinEntryMode10)) return;
  sendToneAndCommand(dozuzuz::kPinEntryMode10, requestHead());
}

void DOzuzuzController::startPINEntry(int mode) {
  if (!isPassedCheckingBeforeSendCommand(dozuzuz::kPinEntryMode10)) return;
  Bytes payload = requestHead();
  // A mode outside 0 to 2 is replaced by 0 rather than reported, so 7 sends 00 00 00. The overload
  // without a mode sends only the two zero bytes.
  payload.push_back(static_cast<std::uint8_t>(mode >= 0 && mode <= 2 ? mode : 0));
  sendToneAndCommand(dozuzuz::kPinEntryMode10, payload);
}

void DOzuzuzController::sendPINKeyLocation(int position) {
  // While a key acknowledgement is awaited, further positions are dropped without a callback.
  if (isWaitingKeyPinAck_) return;
  if (!isPassedCheckingBeforeSendCommand(dozuzuz::kSendPINKeyLocation20)) return;
  Bytes payload = requestHead();
  // A position outside 0 to 11 is still sent, as key byte 0x00.
  payload.push_back(pinKeyOfPosition(position));
  sendCommandOnly(dozuzuz::kSendPINKeyLocation20, payload);
}

// ---- Keys ----

void DOzuzuzController::setMasterKey(const std::string& key, int masterKeyLength) {
  if (!isPassedCheckingBeforeSendCommand(dozuzuz::kSetMasterKey1F)) return;
  // The length is only an entry test, 24 to 40 inclusive. It is not sent; the payload carries just
  // the bytes of the key.
  if (masterKeyLength < 24 || masterKeyLength > 40) return triggerCallback_onError(-12, kInvalidInput);
  Bytes payload = requestHead();
  appendBytes(payload, hexBytes(key));
  sendToneAndCommand(dozuzuz::kSetMasterKey1F, payload);
}

// Builds 0x01, key length and key count, then for each key its index, its bytes and three KCV
// bytes. Two 16-byte keys give 3 + 2 * (1 + 16 + 3) = 43 bytes. On failure it returns nothing and
// leaves the reason in error.
std::optional<DOzuzuzController::Bytes> DOzuzuzController::masterKeyPayload(
    int numOfKeys, int keyLength, const std::vector<std::string>& keys, const std::vector<std::string>& kcvs,
    std::string& error) {
  // The unsigned cast lets one comparison catch negative counts as well. Zero gets past this line
  // but not further: an empty key list fails the next test, and a filled one fails the count
  // comparison.
  if (static_cast<unsigned>(numOfKeys) > 3) {
    error = "ERROR_INVALID_INPUT_DATA: Number of working keys must be between 1 to 3";
    return std::nullopt;
  }
  if (keys.empty()) {
    error = "ERROR_INVALID_INPUT_DATA: encWorkingKeys is null";
    return std::nullopt;
  }
  if (kcvs.empty()) {
    error = "ERROR_INVALID_INPUT_DATA: kcvOfWorkingKeys is null";
    return std::nullopt;
  }
  // Stricter than workingKeyCountsFit: both lists must have exactly numOfKeys entries, and the
  // loop below relies on that to index kcvs by the size of keys.
  if (keys.size() != static_cast<std::size_t>(numOfKeys) || keys.size() != kcvs.size()) {
    error = "ERROR_INVALID_INPUT_DATA: The length of working keys not match";
    return std::nullopt;
  }
  Bytes payload = {0x01, static_cast<std::uint8_t>(keyLength), static_cast<std::uint8_t>(numOfKeys)};
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const int index = static_cast<int>(i);
    const std::string& key = keys[i];
    const std::string& kcv = kcvs[i];
    // Counts hex digits, while keyLength counts bytes, so the test below halves it: 32 digits
    // match a keyLength of 16.
    const std::size_t n = key.size();
    if (key.empty()) {
      error = platform::format("ERROR_INVALID_INPUT_DATA: encWorkingKeys[%d] is null", index);
    } else if (kcv.empty()) {
      error = platform::format("ERROR_INVALID_INPUT_DATA: kcvOfWorkingKeys[%d] is null", index);
    } else if (static_cast<int>(n / 2) != keyLength) {
      error = platform::format("ERROR_INVALID_INPUT_DATA: The length of encWorkingKeys[%d] not match keyLength=%d",
                               index, keyLength);
    } else if (n != 16 && n != 17 && n != 32 && n != 33 && n != 48 && n != 49) {
      error = platform::format("ERROR_INVALID_INPUT_DATA: Invalid encWorkingKeys[%d], must be 8/16/24 bytes", index);
    } else if (kcv.size() <= 5) {
      error = platform::format("ERROR_INVALID_INPUT_DATA: Invalid kcvOfWorkingKeys[%d], must be at least 3 bytes",
                               index);
    }
    // The text doubles as the failure flag for the chain above, in which the first failing test
    // sets the message. The caller must therefore pass an empty error, or the first key would be
    // rejected.
    if (!error.empty()) return std::nullopt;
    payload.push_back(static_cast<std::uint8_t>(i));
    appendBytes(payload, hexBytes(key));
    // Only the first six digits, three bytes, are sent, so a longer KCV is accepted and cut. The
    // length test above guarantees that six are there.
    appendBytes(payload, hexBytes(kcv.substr(0, 6)));
  }
  return payload;
}

void DOzuzuzController::setMasterKey(int numOfKeys, int keyLength, const std::vector<std::string>& encWorkingKeys,
                                     const std::vector<std::string>& kcvOfWorkingKeys) {
  if (!isPassedCheckingBeforeSendCommand(dozuzuz::kSetMasterKey22)) return;
  std::string error;
  auto payload = masterKeyPayload(numOfKeys, keyLength, encWorkingKeys, kcvOfWorkingKeys, error);
  if (!payload) return triggerCallback_onError(-12, error);
  // Command format 4 goes with this payload, which has no leading zero bytes.
  sendToneAndCommand(dozuzuz::kSetMasterKey22, *payload, 4);
}

void DOzuzuzController::setKey(int value) {
  if (!isPassedCheckingBeforeSendCommand(dozuzuz::kSetKey23)) return;
  Bytes payload = requestHead();
  // Only the low eight bits are sent: 0x123 goes out as 0x23.
  payload.push_back(static_cast<std::uint8_t>(value & 0xFF));
  sendToneAndCommand(dozuzuz::kSetKey23, payload);
}

// ---- APDU ----

void DOzuzuzController::exchangeAPDU(const std::string& apdu) {
  // With APDU commands disabled the call does nothing and reports nothing, even for empty input.
  if (!isEnabledApduCmd_) return;
  if (apdu.empty()) return triggerCallback_onError(-12, kInvalidInput);
  if (!isPassedCheckingBeforeSendCommand(dozuzuz::kExchangeAPDU1B)) return;
  const Bytes command = hexBytes(apdu);
  Bytes payload = requestHead();
  // The length counts bytes, not hex digits, and precedes the command: a 5-byte APDU is sent as 00
  // 00 00 05 and then its bytes.
  appendTwoBytes(payload, command.size());
  appendBytes(payload, command);
  sendToneAndCommand(dozuzuz::kExchangeAPDU1B, payload);
}

// Takes a dictionary whose entries are arrays of key index, date and time, and APDU. Every entry
// is tested before anything is stored, so one bad entry rejects the batch and leaves the earlier
// batch state untouched.
void DOzuzuzController::batchExchangeAPDU(const platform::Value& dataDict) {
  if (!dataDict.is_object() || dataDict.empty()) return triggerCallback_onError(-12, kInvalidInput);
  for (const auto& [key, entry] : dataDict.items()) {
    (void)key;
    if (!entry.is_array() || entry.size() != 3) {
      return triggerCallback_onError(-12, "ERROR_INVALID_INPUT_DATA: Array of dataDict count is not 3.");
    }
    if (platform::asString(entry[0]).size() >= 3) {
      return triggerCallback_onError(-12, "ERROR_INVALID_INPUT_DATA: Length of encryptKeyIdex is larger than 2.");
    }
    if (platform::asString(entry[1]).size() >= 15) {
      return triggerCallback_onError(-12, "ERROR_INVALID_INPUT_DATA: Length of dateTimeField is invalid.");
    }
  }
  // The lines after this use objCmdTempData_ without a null test, so it has to exist by the time
  // the check has passed.
  if (!isPassedCheckingBeforeSendCommand(dozuzuz::kBatchExchangeAPDU21)) return;
  // The total is stored separately because sendOneCommandFromBatch removes each entry from
  // batchDataDict as it sends it. Both counters restart at zero for the new batch.
  objCmdTempData_->totalNumberOfBatch = static_cast<int>(dataDict.size());
  objCmdTempData_->currNumOfSentBatch = 0;
  objCmdTempData_->currNumOfReceicedBatch = 0;
  objCmdTempData_->batchDataDict = dataDict;
  // Sends only the first entry; each remaining one needs another call to sendOneCommandFromBatch.
  sendOneCommandFromBatch(dozuzuz::kBatchExchangeAPDU21);
}

// Takes the first remaining entry, records its key as the current one, removes it and sends it.
// With no temporary data or an empty batch it does nothing, so a call after the last entry is
// harmless.
void DOzuzuzController::sendOneCommandFromBatch(const std::string& cmdName) {
  if (!objCmdTempData_ || objCmdTempData_->batchDataDict.empty()) return;
  platform::Value& batch = objCmdTempData_->batchDataDict;
  const std::string key = batch.begin().key();
  // Key and entry are copied because the erase below would leave references into the batch
  // dangling.
  const platform::Value entry = batch.begin().value();
  objCmdTempData_->currKeyOfSentBatch = key;
  std::string keyIndex = platform::asString(entry[0]);
  const std::string dateTime = platform::asString(entry[1]);
  const Bytes apdu = hexBytes(platform::asString(entry[2]));
  // A single digit is padded to make a whole byte: "5" becomes "05".
  if (keyIndex.size() == 1) keyIndex.insert(keyIndex.begin(), '0');
  batch.erase(key);
  Bytes payload = requestHead();
  // The length covers everything after it. The 8 matches one key index byte plus seven bytes from
  // a 14-digit date and time, the longest that batchExchangeAPDU lets through. With a 5-byte APDU
  // the field is 13, sent as 00 0D.
  appendTwoBytes(payload, 8 + apdu.size());
  appendBytes(payload, hexBytes(keyIndex));
  appendBytes(payload, hexBytes(dateTime));
  appendBytes(payload, apdu);
  ++objCmdTempData_->currNumOfSentBatch;
  sendToneAndCommand(cmdName, payload);
}

// ---- Encryption ----

void DOzuzuzController::encryptData(const std::string& data) {
  // Input is tested before the check here, so bad data is reported even when the check would
  // refuse the request.
  if (data.empty()) return triggerCallback_onError(-12, "ERROR_INVALID_INPUT_DATA: Data is null.");
  if (!isEvenHex(data)) return triggerCallback_onError(-12, "ERROR_INVALID_INPUT_DATA: Invalid hex format.");
  if (!isPassedCheckingBeforeSendCommand(dozuzuz::kEncryptExternalData1A)) return;
  Bytes payload = requestHead();
  appendBytes(payload, hexBytes(data));
  sendToneAndCommand(dozuzuz::kEncryptExternalData1A, payload);
}

void DOzuzuzController::encryptData(const std::string& data, const std::string& randomNumber) {
  // Exact digit counts make a parity test unnecessary: 32 digits are 16 bytes and the 6 digits of
  // the random number are 3 bytes.
  if (data.size() != 32) return triggerCallback_onError(-12, "ERROR_INVALID_INPUT_DATA: Wrong data length.");
  if (randomNumber.size() != 6) {
    return triggerCallback_onError(-12, "ERROR_INVALID_INPUT_DATA: Wrong random number length.");
  }
  if (!isPassedCheckingBeforeSendCommand(dozuzuz::kEncryptDataWithWK1A)) return;
  Bytes payload = requestHead();
  // The random number goes before the data, giving 2 + 3 + 16 = 21 bytes.
  appendBytes(payload, hexBytes(randomNumber));
  appendBytes(payload, hexBytes(data));
  sendToneAndCommand(dozuzuz::kEncryptDataWithWK1A, payload);
}

// Encodes one element as tag, length and value, with both inputs given as hex text. The length
// field grows with the value, from one byte to a marker plus one or two bytes.
DOzuzuzController::Bytes DOzuzuzController::getGenericCommandTlv(const std::string& tagHex,
                                                                 const std::string& dataHex) {
  Bytes out = hexBytes(tagHex);
  const Bytes value = hexBytes(dataHex);
  const std::size_t count = value.size();
  // The limits are in hex digits, while the length written is in bytes. 254 digits give 7F, 256
  // digits give 81 80, and 512 digits give 82 01 00.
  if (dataHex.size() <= 255) {
    out.push_back(static_cast<std::uint8_t>(count));
  } else if (dataHex.size() <= 511) {
    out.push_back(0x81);
    out.push_back(static_cast<std::uint8_t>(count));
  } else {
    out.push_back(0x82);
    appendTwoBytes(out, count);
  }
  appendBytes(out, value);
  return out;
}

// Turns the settings into a run of tagged elements, or returns nothing with the reason in error.
// The key source decides which of elements 02, 03 and 08 is built; the method decides whether a
// MAC length is required and which initial vector fits.
std::optional<DOzuzuzController::Bytes> DOzuzuzController::encryptionSettingsPayload(const platform::Value& settings,
                                                                                     std::string& error) const {
  const auto fail = [&error](const char* text) -> std::optional<Bytes> {
    error = text;
    return std::nullopt;
  };
  // The settings count from 0 but the bytes sent count from 1, so every test below on mTest or
  // kTest is one higher than the caller's number.
  const auto byteOf = [&settings](const char* key) {
    return static_cast<std::uint8_t>(platform::intOf(settings, key) + 1);
  };
  if (!platform::has(settings, "encryptionMethod")) return fail("ERROR_INVALID_INPUT_DATA: Require encryptionMethod.");
  if (!platform::has(settings, "encryptionKeySource")) {
    return fail("ERROR_INVALID_INPUT_DATA: Require encryptionKeySource.");
  }
  if (!platform::has(settings, "encryptionPaddingMethod")) {
    return fail("ERROR_INVALID_INPUT_DATA: Require encryptionPaddingMethod.");
  }
  const std::uint8_t m = byteOf("encryptionMethod");
  const std::uint8_t k = byteOf("encryptionKeySource");
  const std::uint8_t p = byteOf("encryptionPaddingMethod");
  const int mTest = settingTestValue(m);
  const int kTest = settingTestValue(k);
  const bool hasMac = platform::has(settings, "macLength");
  const int macLength = platform::intOf(settings, "macLength");
  // A macLength that is present must be valid even when the chosen method does not use it.
  if (hasMac && macLength != 3 && macLength != 4 && macLength != 8) {
    return fail("ERROR_INVALID_INPUT_DATA: Invalid macLength, must be 3, 4 or 8 bytes");
  }
  // The byte stays 8 unless mTest is 5 to 8, that is encryptionMethod 4 to 7; those methods
  // require macLength and send it instead.
  std::uint8_t macByte = 0x08;
  if (mTest >= 5 && mTest <= 8) {
    if (!hasMac) return fail("ERROR_INVALID_INPUT_DATA: Invalid macLength 1.");
    macByte = static_cast<std::uint8_t>(macLength);
  }
  // getGenericCommandTlv takes hex text, so raw bytes are written out as digits here and turned
  // back into bytes there.
  const auto hexOf = [](std::initializer_list<std::uint8_t> bytes) {
    return platform::bytes::hexEncode(Bytes(bytes), true);
  };
  // Always present. With method, key source and padding all 0 in the settings it is 01 04 01 01 01
  // 08.
  const Bytes element01 = getGenericCommandTlv("01", hexOf({m, k, p, macByte}));
  Bytes element02;
  Bytes element03;
  Bytes element08;
  const std::string random = platform::stringOf(settings, "randomNumber");
  const std::string key = platform::stringOf(settings, "encWorkingKey");
  const std::string kcv = platform::stringOf(settings, "kcvOfWorkingKey");
  // Setting encryptionKeySource to 2 leads here and needs a random number of 8 digits, four bytes.
  if (kTest == 3) {
    if (random.size() != 8) return fail("ERROR_INVALID_INPUT_DATA: Invalid randomNumber 03");
    element02 = getGenericCommandTlv("02", random);
  } else if (kTest == 4 || kTest == 5) {
    // The two key sources differ only in key size: 32 digits for kTest 4 and 16 for kTest 5. With
    // the 6 KCV digits, element 03 then holds 19 or 11 bytes.
    if (kTest == 4 && key.size() != 32) {
      return fail("ERROR_INVALID_INPUT_DATA: Invalid encWorkingKey length, must be 16 bytes");
    }
    if (kTest == 5 && key.size() != 16) {
      return fail("ERROR_INVALID_INPUT_DATA: Invalid encWorkingKey length, must be 8 bytes");
    }
    if (kcv.size() != 6) return fail("ERROR_INVALID_INPUT_DATA: Invalid kcvOfWorkingKey length, must be 3 bytes");
    element03 = getGenericCommandTlv("03", key + kcv);
  } else if (kTest == 6) {
    // keyUsage goes through byteOf as well, so it is also sent one higher than its setting.
    element08 = getGenericCommandTlv("08", hexOf({byteOf("keyUsage")}));
  }
  if (!platform::has(settings, "data")) return fail("ERROR_INVALID_INPUT_DATA: Data is null.");
  const std::string data = platform::stringOf(settings, "data");
  // An empty string has an even length and passes, giving element 04 with a length of 0.
  if (!isEvenHex(data)) return fail("ERROR_INVALID_INPUT_DATA: Data is not a valid hex string.");
  const Bytes element04 = getGenericCommandTlv("04", data);
  Bytes element05;
  const std::string vector = platform::stringOf(settings, "initialVector");
  // The vector is optional. It must have 32 digits for mTest 3 or 4, and 16 or 32 for mTest 1 or
  // 2; with any other method it is left out without an error.
  if (!vector.empty()) {
    if (mTest == 3 || mTest == 4) {
      if (vector.size() != 32) return fail("ERROR_INVALID_INPUT_DATA: Invalid initialVector 2");
      element05 = getGenericCommandTlv("05", vector);
    } else if (mTest == 1 || mTest == 2) {
      if (vector.size() != 16 && vector.size() != 32) return fail("ERROR_INVALID_INPUT_DATA: Invalid initialVector 1");
      element05 = getGenericCommandTlv("05", vector);
    }
  }
  Bytes payload;
  // This list fixes the order of the elements. Those not built are empty vectors and add nothing,
  // so no test is needed; the pointers avoid copying them.
  for (const Bytes* element : std::initializer_list<const Bytes*>{&element01, &element02, &element03, &element04, &element05, &element08}) {
    appendBytes(payload, *element);
  }
  return payload;
}

void DOzuzuzController::encryptDataWithSettings(const platform::Value& settings) {
  if (!isPassedCheckingBeforeSendCommand(dozuzuz::kEncryptData22)) return;
  std::string error;
  auto payload = encryptionSettingsPayload(settings, error);
  if (!payload) return triggerCallback_onError(-12, error);
  // Command format 2 goes with the tagged payload, which starts directly with element 01 instead
  // of the two zero bytes.
  sendToneAndCommand(dozuzuz::kEncryptData22, *payload, 2);
}
