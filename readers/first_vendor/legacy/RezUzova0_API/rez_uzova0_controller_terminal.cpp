// The reader as a card terminal beyond the EMV transaction: the chip
// card's power and APDUs, the contactless field and its exchanges, FeliCa
// cards, PIN and data encryption with the reader's keys, and its terminal
// settings.
#include "readers/first_vendor/emv/global/emv_wrapper.h"
#include "readers/first_vendor/legacy/RezUzova0_API/rez_uzova0_controller.h"
#include "readers/first_vendor/legacy/RezUzova0_API/rez_uzova0_names.h"

namespace rz = rez_uzova0;

namespace {

using RezTermBytes = platform::bytes::Bytes;

// Hex characters of one piece of data to encrypt, and the most pieces.
constexpr std::size_t kRezEncryptPieceChars = 480;
// The count and the piece number each travel in one byte of the frame, so 255 pieces is the
// ceiling: 255 × 480 = 122,400 hex characters.
constexpr std::size_t kRezMaxEncryptPieces = 255;

// Puts 0x10 ahead of the decoded hex, so "9F02" becomes 10 9F 02.
RezTermBytes rezTenThen(const std::string& hex) {
  RezTermBytes out{0x10};
  const RezTermBytes bytes = GA_GenericAudioController::hexStringToBytes(hex);
  out.insert(out.end(), bytes.begin(), bytes.end());
  return out;
}

// High byte first: 300 (0x012C) goes out as 01 2C. Only the low 16 bits are kept, so a length must
// lie within 0 to 0xFFFF, a range sendApdu checks before it calls this.
void rezPutLength(RezTermBytes& out, int length) {
  out.push_back(static_cast<std::uint8_t>((length >> 8) & 0xFF));
  out.push_back(static_cast<std::uint8_t>(length & 0xFF));
}

// Fills with '0' on the right and never cuts: "1234" at width 12 becomes "123400000000", while
// longer text comes back unchanged.
std::string rezPaddedRight(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), '0');
  return text;
}

}  // namespace

// A failed check has already reported its error, so the plain return is enough here and in the
// methods below. A passed one has stopped the timers and claimed the hub. submitCommand then only
// records the command; the frame leaves later, after a delay on the send-and-decode thread.
void RezUzova0Controller::powerOnIcc() {
  if (!isPassedCheckingBeforeSendCommand("kCmdSet_PowerOnIcc_0x26")) return;
  record_->update([](RezUzova0CmdFields& f) { f.ignoreCmdArray.clear(); });
  submitCommand("kCmdSet_PowerOnIcc_0x26", {0x10});
}

void RezUzova0Controller::powerOffIcc() {
  if (!isPassedCheckingBeforeSendCommand("kCmdSet_PowerOffIcc_0x28")) return;
  submitCommand("kCmdSet_PowerOffIcc_0x28", {0x10});
}

void RezUzova0Controller::sendApdu(const std::string& apdu, int apduLength) {
  // The length is checked before anything else, audio or not.
  if (apdu.size() % 2 != 0 || apduLength < 0 || apduLength > 0xFFFF) {
    reportError(GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat,
                "GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat: Invalid APDU length.");
    return;
  }
  // Cleared ahead of the checks, so it stays false even when they refuse the command.
  record_->set(&RezUzova0CmdFields::isSendApduWithPkcs7, false);
  if (!isPassedCheckingBeforeSendCommand("kCmdSet_APDU_Send_0x78")) return;
  Bytes data;
  // The length is the caller's number, not one counted from the text: "00A4" with length 2 gives
  // 00 02 00 A4.
  rezPutLength(data, apduLength);
  const Bytes bytes = GA_GenericAudioController::hexStringToBytes(apdu);
  data.insert(data.end(), bytes.begin(), bytes.end());
  submitCommand("kCmdSet_APDU_Send_0x78", data);
}

void RezUzova0Controller::sendApduWithPkcs7Padding(const std::string& apdu) {
  if (!isPassedCheckingBeforeSendCommand("kCmdSet_APDU_Send_0x78")) return;
  record_->set(&RezUzova0CmdFields::isSendApduWithPkcs7, true);
  // The length field is zero in this form, and the decoded bytes follow just as given.
  Bytes data{0x00, 0x00};
  const Bytes bytes = GA_GenericAudioController::hexStringToBytes(apdu);
  data.insert(data.end(), bytes.begin(), bytes.end());
  submitCommand("kCmdSet_APDU_Send_0x78", data);
}

void RezUzova0Controller::powerOnNfc(const std::string& data) {
  if (!isPassedCheckingBeforeSendCommand(rz::kPowerOnNfc)) return;
  submitCommand(rz::kPowerOnNfc, rezTenThen(data));
}

void RezUzova0Controller::powerOffNfc() {
  if (!isPassedCheckingBeforeSendCommand("kCmdSet_PowerOffNfc_0x38")) return;
  submitCommand("kCmdSet_PowerOffNfc_0x38", {0x10});
}

// Generation sends this command at the high output frequency whatever was received, and its reply
// timer waits 2 seconds with at most two resends.
void RezUzova0Controller::nfcDataExchange(const std::string& data, int dataLength) {
  if (!isPassedCheckingBeforeSendCommand(rz::kFastNfc)) return;
  Bytes out{0x10};
  rezPutLength(out, dataLength);
  const Bytes bytes = GA_GenericAudioController::hexStringToBytes(data);
  out.insert(out.end(), bytes.begin(), bytes.end());
  submitCommand(rz::kFastNfc, out);
}

void RezUzova0Controller::readFelicaCardData(const std::string& data) {
  if (!isPassedCheckingBeforeSendCommand(rz::kReadFelica)) return;
  if (data.size() % 2 != 0) {
    // takeRequest may have set the waiting state, and it refuses new requests while that lasts;
    // nothing is sent here that could end it.
    updateControllerState(kStateIdle);
    reportError(GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat,
                "GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat: Invalid byte length.");
    return;
  }
  submitCommand(rz::kReadFelica, rezTenThen(data));
}

// The frame is 0x10, the PAN's digit count, ten PAN bytes, the PIN's digit count and six PIN
// bytes, for up to 20 and 12 digits. The counts tell digits from padding: PIN "1234" gives 04 12
// 34 00 00 00 00.
void RezUzova0Controller::encryptPin(const std::string& pin, const std::string& pan) {
  if (!isPassedCheckingBeforeSendCommand("kCmdSet_encryptPin_0x40")) return;
  Bytes data{0x10, static_cast<std::uint8_t>(pan.size())};
  const Bytes panField = GA_GenericAudioController::hexStringToBytes(rezPaddedRight(pan, 20));
  data.insert(data.end(), panField.begin(), panField.end());
  data.push_back(static_cast<std::uint8_t>(pin.size()));
  const Bytes pinField = GA_GenericAudioController::hexStringToBytes(rezPaddedRight(pin, 12));
  data.insert(data.end(), pinField.begin(), pinField.end());
  submitCommand("kCmdSet_encryptPin_0x40", data);
}

void RezUzova0Controller::encryptData(const std::string& data) {
  if (!isPassedCheckingBeforeSendCommand(rz::kEncryptData)) return;
  std::vector<std::string> pieces;
  std::size_t at = 0;
  // The body runs at least once, so empty input still makes one empty piece; 1,000 characters make
  // pieces of 480, 480 and 40.
  do {
    if (pieces.size() == kRezMaxEncryptPieces) {
      updateControllerState(kStateIdle);
      reportError(GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat,
                  "GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat: Data is too long.");
      return;
    }
    pieces.push_back(data.substr(at, kRezEncryptPieceChars));
    at += kRezEncryptPieceChars;
  } while (at < data.size());
  // Must precede the send below, which reads the index and the pieces back from the record.
  record_->update([&](RezUzova0CmdFields& f) {
    f.tempEncryptDataResult.clear();
    f.currSendEncryptDataIndex = 1;
    f.tempEncryptDataInputArray = std::move(pieces);
  });
  sendCommand_encryptData(1);
}

// The record's index, counted from 1, picks the data, while pieceNumber only fills the frame.
// Whoever sends a later piece must advance the index first and pass the same number.
void RezUzova0Controller::sendCommand_encryptData(int pieceNumber) {
  const auto [index, count, piece] = record_->update([](RezUzova0CmdFields& f) {
    const int i = f.currSendEncryptDataIndex;
    const int n = static_cast<int>(f.tempEncryptDataInputArray.size());
    const std::string p = i >= 1 && i - 1 < n ? f.tempEncryptDataInputArray[static_cast<std::size_t>(i - 1)] : "";
    return std::tuple{i, n, p};
  });
  // Past the last piece nothing is sent: with three pieces, index 4 stops here.
  if (index < 1 || index - 1 >= count) return;
  // Piece 2 of 3 starts 10 03 02.
  Bytes out{0x10, static_cast<std::uint8_t>(count), static_cast<std::uint8_t>(pieceNumber)};
  const Bytes bytes = GA_GenericAudioController::hexStringToBytes(piece);
  out.insert(out.end(), bytes.begin(), bytes.end());
  submitCommand(rz::kEncryptData, out);
}

void RezUzova0Controller::readTerminalSetting(const std::string& tlv) {
  if (!isPassedCheckingBeforeSendCommand("kCmdSet_ReadTerminalSetting_0x48")) return;
  // isReceivedDuplicatedCmd compares the latest history entries, so answers from an earlier
  // exchange must not count against this one. Clearing after the checks leaves the history alone
  // when the command is refused.
  hub()->clearCommandHistory();
  submitCommand("kCmdSet_ReadTerminalSetting_0x48", rezTenThen(tlv));
}

void RezUzova0Controller::updateTerminalSetting(const std::string& tlv) {
  if (!isPassedCheckingBeforeSendCommand("kCmdSet_UpdateTerminalSetting_0x46")) return;
  hub()->clearCommandHistory();
  submitCommand("kCmdSet_UpdateTerminalSetting_0x46", rezTenThen(tlv));
}
