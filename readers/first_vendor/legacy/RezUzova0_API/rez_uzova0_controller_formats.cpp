// The data-format byte and the reader's command format with its probe,
// FID 61 card-data records, the Vovod APDU exchanges (one APDU or a
// batch), the battery curve and the twelve digits of an amount.
#include <algorithm>

#include "platform/foundation/format.h"
#include "platform/foundation/text.h"
#include "readers/first_vendor/legacy/RezUzova0_API/rez_uzova0_controller.h"
#include "readers/first_vendor/legacy/RezUzova0_API/rez_uzova0_names.h"

namespace rz = rez_uzova0;

namespace {

using RezFmtBytes = platform::bytes::Bytes;

// Entry i: the lowest voltage of i percent.
constexpr double kRezBatteryCurve[101] = {
    3.397, 3.442, 3.475, 3.500, 3.518, 3.534, 3.546, 3.555, 3.565, 3.573,  //
    3.579, 3.584, 3.588, 3.596, 3.601, 3.605, 3.609, 3.613, 3.618, 3.621,  //
    3.626, 3.629, 3.634, 3.637, 3.641, 3.644, 3.648, 3.651, 3.654, 3.657,  //
    3.661, 3.663, 3.665, 3.669, 3.672, 3.675, 3.678, 3.681, 3.684, 3.688,  //
    3.692, 3.695, 3.698, 3.702, 3.706, 3.710, 3.714, 3.717, 3.721, 3.726,  //
    3.730, 3.734, 3.738, 3.743, 3.748, 3.753, 3.758, 3.763, 3.768, 3.773,  //
    3.778, 3.784, 3.787, 3.795, 3.801, 3.806, 3.812, 3.819, 3.823, 3.830,  //
    3.837, 3.843, 3.850, 3.856, 3.862, 3.869, 3.877, 3.884, 3.889, 3.899,  //
    3.907, 3.914, 3.922, 3.932, 3.940, 3.948, 3.955, 3.966, 3.975, 3.982,  //
    3.993, 4.002, 4.011, 4.022, 4.033, 4.043, 4.054, 4.066, 4.077, 4.092,  //
    4.110,
};

// Reads fields of a FID 61 record one after the other; a field that runs
// past the end keeps what there is, and the fields after it are empty.
class RezFieldReader {
 public:
  // The fields start at byte 9, behind the length bytes that both decoders take from data[3] to
  // data[8]. The reader keeps a reference, so the bytes must outlive it.
  explicit RezFieldReader(const RezFmtBytes& data) : data_(data), at_(9) {}
  std::string hex(std::size_t n) {
    // Both ends are clamped to the record, which keeps the subspan inside it. With 12 bytes and a
    // first field of 8, from is 9 and to is 12, so three bytes come back.
    const std::size_t from = std::min(at_, data_.size());
    const std::size_t to = std::min(at_ + n, data_.size());
    // The position moves on by the full n even when the field was cut short. In the example it
    // becomes 17, and the next field gets from and to both 12, which is empty.
    at_ = at_ + n;
    return GA_GenericAudioController::nsDataToHexString(platform::bytes::ByteView(data_).subspan(from, to - from));
  }
  // The count n is in record bytes, not in characters: hex() takes the bytes and the hex text is
  // then turned into characters.
  std::string ascii(std::size_t n) { return GA_GenericAudioController::hexStringToAscii(hex(n)); }

 private:
  const RezFmtBytes& data_;
  std::size_t at_;
};

}  // namespace

// ---- Data-format byte and command format ----

void RezUzova0Controller::appendAdditionalDataByte(Bytes& cmdData, std::uint8_t mappingByte,
                                                   std::string_view cmdName) const {
  // The 0x10 goes out with every command that comes through here. The 0x11 and the mapping byte
  // follow just for the two card-reading commands, and then only with the new format switched on.
  cmdData.push_back(0x10);
  const bool newFormat = record_->get(&RezUzova0CmdFields::isUsingNewCommandFormat);
  if (newFormat && (cmdName == rz::kCheckCard || cmdName == rz::kStartEmvWithData)) {
    cmdData.push_back(0x11);
    cmdData.push_back(mappingByte);
  }
}

bool RezUzova0Controller::isCurrCmdSendByNewCommandFormat() const {
  // The flag and the name are taken in one update call, so that they describe the same command.
  const auto [newFormat, name] =
      record_->update([](RezUzova0CmdFields& f) { return std::pair{f.isUsingNewCommandFormat, f.currCmdName}; });
  return newFormat && (name == rz::kCheckCard || name == rz::kStartEmvWithData);
}

bool RezUzova0Controller::isSupportNewCommandFormat() const {
  // A format that is not known yet reads as -1 and so counts as not supported, the same as any
  // value other than 1.
  return platform::intOf(record_->get(&RezUzova0CmdFields::unifiedDeviceInfoDict), "commandFormat", -1) == 1;
}

bool RezUzova0Controller::isReceivedNewCommandFormat() const {
  return record_->get(&RezUzova0CmdFields::currReceivedResendByte) == 0x80;
}

void RezUzova0Controller::setCommandFormat(int commandFormat) {
  record_->update([commandFormat](RezUzova0CmdFields& f) {
    // Any value except -1 stored here ends the probing, because isCheckedDeviceCommandFormat()
    // then lets commands through at once.
    f.unifiedDeviceInfoDict["commandFormat"] = commandFormat;
    f.unifiedDeviceInfoDict["productName"] = "RezUzova";
  });
}

bool RezUzova0Controller::isCheckedDeviceCommandFormat(const std::string& cmdName) {
  // -1 stands for a format not asked for yet. Every other value, old format or new, lets the
  // caller go on.
  if (platform::intOf(record_->get(&RezUzova0CmdFields::unifiedDeviceInfoDict), "commandFormat", -1) != -1) return true;
  // The command's name is parked before the probe is sent, and
  // sendCommandAfterCheckedDeviceCommandFormat() picks it up later. On false the caller must not
  // send its command, since the probe is then under way.
  record_->set(&RezUzova0CmdFields::tempCmdNameAfterCheckedDeviceCommandFormat, cmdName);
  updateControllerState(kStateWaitingForResponse);
  getNewDeviceInfo();
  return false;
}

void RezUzova0Controller::getNewDeviceInfo() {
  Bytes data = GA_GenericAudioController::buildMappingByteCommandFormat({}, false).value_or(Bytes{0x10, 0x01, 0x00});
  // The probe's name is not in the command table: it goes without the
  // checks, under its own ID.
  record_->update([&](RezUzova0CmdFields& f) {
    f.currCmdName = rz::kFormatProbe;
    f.currCmdID = 0x50;
    f.currCmdData = std::move(data);
  });
  // The frame is built from the name, ID and data just put in the record, so this call has to come
  // after the update.
  GenerateCommandUsingTempDataWithIsResendStatus(false);
}

void RezUzova0Controller::sendCommandAfterCheckedDeviceCommandFormat() {
  stopTimerInAllThread();
  updateControllerState(kStateIdle);
  // The parked name is taken and cleared in one step, so a second call finds an empty name and
  // does not start the command again.
  const std::string waiting = record_->update(
      [](RezUzova0CmdFields& f) { return std::exchange(f.tempCmdNameAfterCheckedDeviceCommandFormat, std::string()); });
  if (waiting == rz::kGetDeviceInfo) getDeviceInfo();
}

// ---- FID 61 ----

std::string RezUzova0Controller::validateFormat61(const std::string& text) {
  // A text that is too short or does not begin with FF61 is no record of this kind and goes back
  // unchanged, so callers may pass any message through here.
  if (text.size() <= 9 || !platform::text::hasPrefix(text, "FF61")) return text;
  const std::string r = text.substr(2);
  // Without the FF, r is 61, four digits of length, the data and two check digits. The length
  // counts bytes: for 610002ABCD and a check byte, n is 2, r needs 2 * 2 + 8 = 12 digits, and the
  // data is the four digits from position 6.
  const std::size_t n = static_cast<std::size_t>(GA_GenericAudioController::hexStringToInt(r.substr(2, 4)));
  if (r.size() < 2 * n + 8) return kInvalidFID61;
  const std::string data = r.substr(6, 2 * n);
  const std::uint8_t check = GA_GenericAudioController::hexStringToUnsignedChar(r.substr(2 * n + 6, 2));
  // The checksum runs from the 61 up to the last two digits, so the length is covered too, while
  // the leading FF is not.
  const Bytes checked = GA_GenericAudioController::hexStringToBytes(r.substr(0, r.size() - 2));
  return GA_GenericAudioController::isChecksumValid_Crc8(checked, check) ? data : kInvalidFID61;
}

std::optional<platform::Value> RezUzova0Controller::decodeFID61_EMV(const std::string& hex) {
  const Bytes data = GA_GenericAudioController::hexStringToBytes(hex);
  if (data.size() < 10) return std::nullopt;
  // The card data has a two-byte length, high byte first: 01 20 gives 288 bytes. The other lengths
  // in the header are one byte each.
  const std::size_t encCardData = static_cast<std::size_t>(data[3] << 8 | data[4]);
  RezFieldReader read(data);
  platform::Value out = platform::Value::object();
  // The order of these reads is the layout of the record, because each one moves the position on.
  // It differs from the order of the length bytes: the length of encPanRandomNumber is data[6],
  // yet the field lies behind those of data[7] and data[8].
  out["encCardData"] = read.hex(encCardData);
  out["encCardRandomNumber"] = read.hex(data[5]);
  out["ksn"] = read.hex(data[7]);
  out["encPan"] = read.hex(data[8]);
  out["encPanRandomNumber"] = read.hex(data[6]);
  out["panSequenceNumber"] = read.ascii(3);
  out["expiryDate"] = read.ascii(4);
  out["macData"] = read.hex(4);
  out["macRandomNumber"] = read.hex(4);
  out["formatID"] = "61";
  out["finalMessage"] = hex;
  return out;
}

std::optional<platform::Value> RezUzova0Controller::decodeFID61_Track(const std::string& hex) {
  const Bytes data = GA_GenericAudioController::hexStringToBytes(hex);
  // Nine bytes cover the lengths up to data[8]. Fields missing behind them come out empty rather
  // than failing the whole record.
  if (data.size() < 9) return std::nullopt;
  RezFieldReader read(data);
  platform::Value out = platform::Value::object();
  // Here too the calls must stay in the order of the record. Unlike the EMV record, this one has
  // one-byte lengths throughout and a PAN that is read as characters.
  out["encTrack1"] = read.hex(data[3]);
  out["encTrack2"] = read.hex(data[4]);
  out["encTrack3"] = read.hex(data[5]);
  out["randomNumber"] = read.hex(data[6]);
  out["ksn"] = read.hex(data[7]);
  out["PAN"] = read.ascii(data[8]);
  out["expiryDate"] = read.ascii(4);
  out["macData"] = read.hex(4);
  out["macRandomNumber"] = read.hex(4);
  out["formatID"] = "61";
  out["finalMessage"] = hex;
  return out;
}

// ---- Vovod APDU exchanges ----

void RezUzova0Controller::vovodExchangeApdu(const std::string& apdu) {
  if (!isPassedCheckingBeforeSendCommand(rz::kExchangeApdu)) return;
  Bytes data{0x10, 0x1B, 0xFF, 0x00, 0x00};
  // Two hex digits make one byte. For 00A4040000 the length is 5, so the frame is the five header
  // bytes, 00 05 and the five APDU bytes.
  const int length = static_cast<int>(apdu.size() / 2);
  data.push_back(static_cast<std::uint8_t>((length >> 8) & 0xFF));
  data.push_back(static_cast<std::uint8_t>(length & 0xFF));
  const Bytes bytes = GA_GenericAudioController::hexStringToBytes(apdu);
  data.insert(data.end(), bytes.begin(), bytes.end());
  submitCommand(rz::kExchangeApdu, data);
}

void RezUzova0Controller::vovodBatchExchangeApdu(const platform::Value& batch) {
  if (!isPassedCheckingBeforeSendCommand(rz::kExchangeApdu)) return;
  // The clear comes before the new values are written, since a clear afterwards would act on the
  // new batch.
  record_->clearBatchDataTempValue();
  record_->update([&](RezUzova0CmdFields& f) {
    // Anything but an object counts as a batch of no entries. The send below then finds nothing to
    // take and returns without a command or a report.
    f.totalNumberOfBatch = batch.is_object() ? static_cast<int>(batch.size()) : 0;
    f.currNumOfSentBatch = 0;
    f.currNumOfReceicedBatch = 0;
    f.batchDataDict = batch.is_object() ? batch : platform::Value::object();
  });
  // This sends one entry. handleExchangeApdu() sends the next one each time an answer comes in,
  // until the answers reach the total.
  sendOneCommandFromBatch(rz::kExchangeApdu);
}

void RezUzova0Controller::sendOneCommandFromBatch(const std::string& cmdName) {
  struct Entry {
    std::string key, keyIndex, dateTime, apdu;
  };
  // Choosing the entry, removing it and counting it happen in one update, so no entry can be sent
  // twice.
  const std::optional<Entry> entry = record_->update([](RezUzova0CmdFields& f) -> std::optional<Entry> {
    if (!f.batchDataDict.is_object() || f.batchDataDict.empty()) return std::nullopt;
    auto first = f.batchDataDict.begin();
    Entry e;
    e.key = first.key();
    const platform::Value fields = first.value();
    // An entry is an array of key index, date and time, and APDU. A missing element, or an entry
    // that is no array, gives empty texts.
    const auto text = [&](std::size_t i) {
      return fields.is_array() && i < fields.size() ? platform::asString(fields[i]) : std::string();
    };
    e.keyIndex = text(0);
    e.dateTime = text(1);
    e.apdu = text(2);
    f.batchDataDict.erase(first);
    ++f.currNumOfSentBatch;
    // The answer does not name its entry; handleExchangeApdu() files it under this key.
    f.currKeyOfSentBatch = e.key;
    return e;
  });
  if (!entry) return;
  // A single digit is half a byte of hex text, so "3" becomes "03" before the conversion.
  const std::string keyIndex = entry->keyIndex.size() == 1 ? "0" + entry->keyIndex : entry->keyIndex;
  // The 8 stands for the key index and the date and time together and is not measured, so the two
  // must make eight bytes for the length to match. An APDU of 5 bytes gives 13, sent as 00 0D.
  const int length = static_cast<int>(entry->apdu.size() / 2) + 8;
  Bytes data{0x10, 0x21, 0xFF, 0x00, 0x00, static_cast<std::uint8_t>((length >> 8) & 0xFF),
             static_cast<std::uint8_t>(length & 0xFF)};
  for (const std::string& hex : {keyIndex, entry->dateTime, entry->apdu}) {
    const Bytes bytes = GA_GenericAudioController::hexStringToBytes(hex);
    data.insert(data.end(), bytes.begin(), bytes.end());
  }
  submitCommand(cmdName, data);
}

// ---- Numbers ----

std::string RezUzova0Controller::batteryVoltageToPercentage(const platform::Value& voltage) {
  const double v = voltage.is_number() ? voltage.get<double>() : platform::text::doubleValue(platform::asString(voltage));
  // The curve rises, so the first entry not below v marks the place. For 3.450 that is entry 2
  // (3.475), and the result is 2 - 1 = 1 percent.
  const auto first = std::find_if(std::begin(kRezBatteryCurve), std::end(kRezBatteryCurve),
                                  [v](double entry) { return entry >= v; });
  // A voltage above the last entry, 4.110, finds no place in the curve and counts as full.
  if (first == std::end(kRezBatteryCurve)) return "100";
  const auto j = static_cast<int>(first - std::begin(kRezBatteryCurve));
  return platform::format("%d", j == 0 ? 0 : j - 1);
}

std::string RezUzova0Controller::appendLeadingZeroForSetAmount(double amount, int currencyCode) {
  const int minor = GA_GenericAudioController::getCurrencyMinorUnitByCurrencyCode(currencyCode);
  // Three and zero decimals have their own formats; every other minor unit is written with two.
  const char* format = minor == 3 ? "%.03f" : (minor == 0 ? "%.00f" : "%.02f");
  std::string digits = platform::format(format, amount);
  // Dropping the separator turns the amount into minor units: 12.5 with two decimals is "12.50",
  // then "1250", and finally "000000001250".
  digits.erase(std::remove_if(digits.begin(), digits.end(), [](char c) { return c == '.' || c == ','; }), digits.end());
  // Twelve is the least width, not a limit: a longer number is not cut.
  return platform::format("%012.0f", platform::text::doubleValue(digits));
}
