// The simulated EMV reader's device functions: what it answers to the
// phone's encryption, session-key, terminal-setting, over-the-air, echo and
// phone-number and terminal-time commands, to its commands for the chip card
// in the slot (power, APDUs, Vovod APDUs) and for the card in its
// contactless field, and to a print it has no printer for. Its ciphers are its own scramblers: no phone code can
// undo them, and a test sees only that the answer hides what went in.
#include "tests/sim/first_vendor/emv_reader/emv_card_flow.h"

#include <algorithm>
#include <iterator>
#include <optional>

#include "tests/sim/first_vendor/emv_reader/felica_test_card.h"
#include "tests/sim/first_vendor/emv_reader/sim_hex.h"

namespace sim {

namespace {

using Bytes = platform::bytes::Bytes;
using DeviceItems = std::vector<std::pair<std::string, Bytes>>;

// Message IDs of the reader's answers.
constexpr std::uint16_t kDeviceEcho = 0x000F;
constexpr std::uint16_t kDeviceEncryptData = 0x0112;
constexpr std::uint16_t kDeviceEncryptPin = 0x0237;
constexpr std::uint16_t kDevicePhoneNumberAck = 0x023B;
constexpr std::uint16_t kDevicePhoneNumber = 0x023C;
constexpr std::uint16_t kDeviceReadSetting = 0x0271;
constexpr std::uint16_t kDeviceUpdateSetting = 0x0273;
constexpr std::uint16_t kDeviceOta = 0x0301;
constexpr std::uint16_t kDeviceSessionKey = 0x0307;
constexpr std::uint16_t kDevicePowerOnIcc = 0x0251;
constexpr std::uint16_t kDevicePowerOffIcc = 0x0253;
constexpr std::uint16_t kDeviceApdu = 0x0255;
constexpr std::uint16_t kDeviceVovodApdu = 0x0235;
constexpr std::uint16_t kDeviceTerminalTimeAck = 0x0115;
constexpr std::uint16_t kDevicePowerOnNfc = 0x0261;
constexpr std::uint16_t kDevicePowerOffNfc = 0x0263;
constexpr std::uint16_t kDeviceNfcData = 0x0265;
constexpr std::uint16_t kDevicePrintAck = 0x0109;

// The status byte of an answer to a command the reader does not have.
constexpr std::uint8_t kDeviceCommandNotAvailable = 0x0D;

// The answer to reset of the test chip cards.
constexpr const char* kDeviceAtr = "3B6800000073C84013009000";
// A chip card's answer to a command it carried out.
const Bytes kDeviceCardDone = {0x90, 0x00};

// The key serial number of the reader's PIN key.
constexpr const char* kDevicePinKsn = "FFFF9876543210A00001";

// The reader's status bytes (DE, DF54, DF55): done, or refused.
constexpr std::uint8_t kDeviceDone = 0x00;
constexpr std::uint8_t kDeviceRefused = 0x01;

const Bytes* deviceFind(const DeviceItems& items, std::string_view tag) {
  for (const auto& [t, v] : items) {
    if (t == tag) return &v;
  }
  return nullptr;
}

// The reader's cipher: each byte mixed with a running key that starts at
// `seed`.
Bytes deviceCipher(Bytes data, std::uint8_t seed) {
  std::uint8_t key = seed;
  for (auto& b : data) {
    b ^= key;
    key = static_cast<std::uint8_t>(key * 7 + 3);
  }
  return data;
}

// The tags of a tag list (DF0A), each as hex: a first byte whose low five
// bits are all set continues while the next bytes have their top bit.
std::vector<std::string> deviceTags(const Bytes& list) {
  std::vector<std::string> tags;
  std::size_t at = 0;
  while (at < list.size()) {
    const std::size_t start = at;
    if ((list[at++] & 0x1F) == 0x1F) {
      while (at < list.size() && (list[at] & 0x80)) ++at;
      ++at;
    }
    if (at > list.size()) break;
    tags.push_back(simHexText(Bytes(list.begin() + static_cast<std::ptrdiff_t>(start),
                                       list.begin() + static_cast<std::ptrdiff_t>(at))));
  }
  return tags;
}

// A number as the reader reports a length: decimal digits, two to a byte
// (4 bytes of hex digits "0012" for 12).
Bytes deviceBcdLength(std::size_t n) {
  const std::size_t low = n % 100;
  const std::size_t high = n / 100 % 100;
  return {static_cast<std::uint8_t>(high / 10 << 4 | high % 10), static_cast<std::uint8_t>(low / 10 << 4 | low % 10)};
}

// Whether the body is whole TLV: emvReaderParseTlv reads it to its end.
bool deviceWholeTlv(const Bytes& body, const DeviceItems& items) {
  if (body.empty() || items.empty()) return false;
  return emvReaderTlv(items).size() == body.size();
}

}  // namespace

EmvReaderMessage EmvCardFlow::phoneNumberResultLocked(std::uint8_t result, const std::string& digits) {
  std::vector<std::pair<std::string, Bytes>> items{{"DF56", {result}}};
  if (!digits.empty()) {
    // A digit a byte.
    Bytes number;
    for (char c : digits) number.push_back(static_cast<std::uint8_t>(c - '0'));
    items.emplace_back("DF2D", number);
  }
  return {kDevicePhoneNumber, 0, emvReaderTlv(items)};
}

bool EmvCardFlow::deviceFunctionLocked(const std::string& id, const DeviceItems& items, const Bytes& body,
                                       std::vector<EmvReaderMessage>& out) {
  if (id == "810E") {
    // Data in blocks of 8 bytes, enciphered under the data key.
    const Bytes* data = deviceFind(items, "DF1E");
    if (!data || data->empty() || data->size() % 8 != 0) {
      out.push_back({kDeviceEncryptData, 0, emvReaderTlv({{"DE", {kDeviceRefused}}})});
      return true;
    }
    out.push_back({kDeviceEncryptData, 0,
                   emvReaderTlv({{"DE", {kDeviceDone}},
                                 {"DF1F", deviceCipher(*data, 0x5D)},
                                 {"DF06", simHexBytes(options_.emvKsnHex)}})});
    return true;
  }
  if (id == "8236") {
    // The PIN (a digit a byte) with the card number: its PIN block.
    std::string pin;
    if (const Bytes* digits = deviceFind(items, "DF28")) {
      for (std::uint8_t d : *digits) pin += static_cast<char>('0' + d);
    }
    const Bytes* pan = deviceFind(items, "DF03");
    Bytes clear(pin.begin(), pin.end());
    if (pan) clear.insert(clear.end(), pan->begin(), pan->end());
    Bytes block = deviceCipher(clear, 0x27);
    block.resize(8, 0xFF);
    out.push_back({kDeviceEncryptPin, 0, emvReaderTlv({{"CE", block}, {"DF05", simHexBytes(kDevicePinKsn)}})});
    return true;
  }
  if (id == "8306") {
    // A double- or triple-length key and its three-byte check value.
    const Bytes* key = deviceFind(items, "DF4A");
    const Bytes* kcv = deviceFind(items, "DF4B");
    const bool taken = key && (key->size() == 16 || key->size() == 24) && kcv && kcv->size() == 3 &&
                       deviceFind(items, "DF47");
    if (taken) sessionKey_ = simHexText(*key);
    out.push_back({kDeviceSessionKey, 0, emvReaderTlv({{"DE", {taken ? kDeviceDone : kDeviceRefused}}})});
    return true;
  }
  if (id == "8270") {
    // The settings asked for that the reader has, in the order asked.
    const Bytes* list = deviceFind(items, "DF0A");
    DeviceItems found;
    for (const std::string& tag : deviceTags(list ? *list : Bytes{})) {
      auto it = settings_.find(tag);
      if (it != settings_.end()) found.emplace_back(tag, simHexBytes(it->second));
    }
    DeviceItems answer{{"DF54", {kDeviceDone}}};
    if (!found.empty()) answer.emplace_back("E0", emvReaderTlv(found));
    out.push_back({kDeviceReadSetting, 0, emvReaderTlv(answer)});
    return true;
  }
  if (id == "8272") {
    // The body is the TLV of the settings to write: all of it, or none.
    const bool whole = deviceWholeTlv(body, items);
    if (whole) {
      for (const auto& [tag, value] : items) settings_[tag] = simHexText(value);
    }
    out.push_back({kDeviceUpdateSetting, 0, emvReaderTlv({{"DF55", {whole ? kDeviceDone : kDeviceRefused}}})});
    return true;
  }
  if (id == "8300") {
    // Update data: taken when there is any.
    out.push_back({kDeviceOta, 0, emvReaderTlv({{"DF30", {body.empty() ? kDeviceRefused : kDeviceDone}}})});
    return true;
  }
  if (id == "800E") {
    // The echo: the data comes back as it went.
    const Bytes* data = deviceFind(items, "DF45");
    out.push_back({kDeviceEcho, 0, emvReaderTlv({{"DF45", data ? *data : Bytes{}}})});
    return true;
  }
  const bool chipIn = inserted_ && inserted_->chip;
  if (id == "8250") {
    // The chip card in the slot is powered and answers with its ATR.
    chipPowered_ = chipIn;
    if (!chipIn) {
      out.push_back({kDevicePowerOnIcc, 0, emvReaderTlv({{"DE", {kDeviceRefused}}})});
      return true;
    }
    const Bytes atr = simHexBytes(kDeviceAtr);
    out.push_back({kDevicePowerOnIcc, 0,
                   emvReaderTlv({{"DE", {kDeviceDone}},
                                 {"DF42", deviceBcdLength(atr.size())},
                                 {"DF06", simHexBytes(options_.emvKsnHex)},
                                 {"DF13", atr}})});
    return true;
  }
  if (id == "8252") {
    const bool wasPowered = chipPowered_;
    chipPowered_ = false;
    out.push_back({kDevicePowerOffIcc, 0, emvReaderTlv({{"DE", {wasPowered ? kDeviceDone : kDeviceRefused}}})});
    return true;
  }
  if (id == "8254") {
    // An APDU for the powered card: it carries every command out.
    const Bytes* apdu = deviceFind(items, "DF14");
    if (!chipPowered_ || !apdu || apdu->empty()) {
      out.push_back({kDeviceApdu, 0, emvReaderTlv({{"DE", {kDeviceRefused}}})});
      return true;
    }
    chipApdus_.push_back(simHexText(*apdu));
    out.push_back({kDeviceApdu, 0,
                   emvReaderTlv({{"DE", {kDeviceDone}},
                                 {"DF15", kDeviceCardDone},
                                 {"DF43", deviceBcdLength(kDeviceCardDone.size())}})});
    return true;
  }
  if (id == "8234") {
    // A Vovod APDU goes to the chip card under the reader's key; the card's
    // answer comes back enciphered, its status word in the clear. Without a
    // chip card the answer is empty.
    const Bytes* apdu = deviceFind(items, "DF2B");
    Bytes answer;
    if (chipIn && apdu) {
      chipApdus_.push_back(simHexText(*apdu));
      answer = deviceCipher(*apdu, 0x4E);
      answer.insert(answer.end(), kDeviceCardDone.begin(), kDeviceCardDone.end());
    }
    out.push_back({kDeviceVovodApdu, 0, emvReaderTlv({{"DF2C", answer}})});
    return true;
  }
  if (id == "8114") {
    // The terminal time (DF04, 12 digits): the reader's clock takes it.
    const Bytes* time = deviceFind(items, "DF04");
    const bool taken = time && time->size() == 6;
    if (taken) terminalTime_ = simHexText(*time);
    out.push_back({kDeviceTerminalTimeAck, 0,
                   emvReaderTlv({{"DE", {taken ? kDeviceDone : kDeviceRefused}}})});
    return true;
  }
  if (contactlessFunctionLocked(id, items, out)) return true;
  if (id == "8108") {
    // Neither the audio reader nor the PIN pad with current firmware has
    // a printer: a print (its start or a receipt's data) is answered at
    // once as a command the reader does not have.
    out.push_back({kDevicePrintAck, kDeviceCommandNotAvailable, {}});
    return true;
  }
  if (id == "823A") {
    // A pad outside a transaction takes the number on its keypad; the
    // audio reader, without a keypad, cancels at once.
    if (!options_.isPad || step_ >= Step::TransactionAmount) {
      out.push_back(phoneNumberResultLocked(0x03, ""));
      return true;
    }
    out.push_back({kDevicePhoneNumberAck, 0, emvReaderTlv({{"DE", {kDeviceDone}}})});
    step_ = Step::PhoneEntry;
    setDisplayLocked({"请输入手机号"});
    return true;
  }
  return false;
}

bool EmvCardFlow::contactlessFunctionLocked(const std::string& id, const DeviceItems& items,
                                            std::vector<EmvReaderMessage>& out) {
  const struct {
    const char* command;
    std::uint16_t answer;
  } kinds[] = {{"8260", kDevicePowerOnNfc}, {"8262", kDevicePowerOffNfc}, {"8264", kDeviceNfcData}};
  const auto kind = std::find_if(std::begin(kinds), std::end(kinds),
                                 [&](const auto& k) { return id == k.command; });
  if (kind == std::end(kinds)) return false;
  if (!options_.contactless) {
    // No field: the commands are not the reader's.
    out.push_back({kind->answer, kDeviceCommandNotAvailable, {}});
    return true;
  }
  if (id == "8260") {
    // The field comes on and the card in it answers the polling: its IDm
    // and PMm.
    fieldPowered_ = true;
    const Bytes response = felicaTestCardPolled();
    out.push_back({kDevicePowerOnNfc, 0,
                   emvReaderTlv({{"DE", {kDeviceDone}},
                                 {"DF42", deviceBcdLength(response.size())},
                                 {"DF06", simHexBytes(options_.emvKsnHex)},
                                 {"DF16", response}})});
    return true;
  }
  if (id == "8262") {
    const bool wasPowered = fieldPowered_;
    fieldPowered_ = false;
    out.push_back({kDevicePowerOffNfc, 0,
                   emvReaderTlv({{"DE", {wasPowered ? kDeviceDone : kDeviceRefused}}})});
    return true;
  }
  // An exchange: the field must be on and the card must answer.
  const Bytes* data = deviceFind(items, "DF17");
  const Bytes command = data ? *data : Bytes{};
  std::optional<Bytes> answer;
  if (fieldPowered_) {
    contactlessCommands_.push_back(simHexText(command));
    answer = felicaTestCardAnswer(command);
  }
  if (!answer) {
    out.push_back({kDeviceNfcData, 0, emvReaderTlv({{"DE", {kDeviceRefused}}})});
    return true;
  }
  out.push_back(
      {kDeviceNfcData, 0,
       emvReaderTlv(
           {{"DE", {kDeviceDone}}, {"DF18", *answer}, {"DF43", deviceBcdLength(answer->size())}})});
  return true;
}

}  // namespace sim
