// The core's operations: card detection, the answers of an EMV
// transaction, PIN entry, device information, terminal settings, data
// encryption, key injection, phone-number entry and power-off; amount entry
// on the pad; receipt printing. Each checks its arguments, stores its
// command and hands it to the send engine; a refusal is reported on the
// main queue and sends nothing.
#include <algorithm>
#include <cstdlib>

#include "platform/foundation/format.h"
#include "readers/first_vendor/emv/global/global_emv_enum.h"
#include "readers/first_vendor/legacy/DireRuz0_API/dire_ruz0_controller.h"

namespace {

using OpBytes = platform::bytes::Bytes;

// One piece of encrypted data or of a receipt: 240 bytes; at most 255.
constexpr std::size_t kPieceHexDigits = 480;
// The count and the number of a piece each travel in one byte, which is why a series ends at 255
// pieces, or 255 * 240 = 61,200 bytes.
constexpr std::size_t kMaxPieces = 255;

// Puts 0x10 in front of the payload, the same first byte that the commands with literal data write
// themselves: 9F 1A becomes 10 9F 1A.
OpBytes withLead(OpBytes rest) {
  rest.insert(rest.begin(), 0x10);
  return rest;
}

// Every caller passes an even number of digits, having checked the length or cut the text at an
// even place.
OpBytes opBytes(std::string_view hex) { return GA_GenericAudioController::hexStringToBytes(hex); }

// Cuts hex text into pieces of 480 digits; nothing when more than 255
// pieces would be needed.
std::optional<std::vector<std::string>> cutIntoPieces(const std::string& hex) {
  std::vector<std::string> pieces;
  // A piece holds an even number of digits, so no byte is split between two pieces. Empty text
  // gives an empty list rather than nullopt; both callers refuse empty input before they get here.
  for (std::size_t at = 0; at < hex.size(); at += kPieceHexDigits) {
    // Tested before a piece is added: 122,400 digits fill exactly 255 pieces and pass, and one
    // digit more gives nullopt.
    if (pieces.size() == kMaxPieces) return std::nullopt;
    pieces.push_back(hex.substr(at, kPieceHexDigits));
  }
  return pieces;
}

}  // namespace

// ---- Terminal settings ----

void DireRuz0Controller::readTerminalSetting(const std::string& tlv) {
  // A passed check has already claimed the controller for this request, stopped the running timer
  // and changed the state. Each later exit must therefore either submit the command or refuse it,
  // which gives the claim up. A failed check has told the delegate itself, so a plain return is
  // enough.
  if (!isPassedCheckingBeforeSendCommand("kCmdSet_ReadTerminalSetting_0x48")) return;
  // Comes after the check, so that a request turned away there leaves the history of the exchange
  // in progress alone.
  hub()->clearCommandHistory();
  if (tlv.empty()) {
    return refuse(GlobalEmvEnum_ErrorType_InvalidInput_InputValueOutOfRange,
                  "ErrorType_InvalidInput_InputValueOutOfRange: TLV is empty.", false);
  }
  if (tlv.size() % 2 != 0) {
    return refuse(GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat,
                  "ErrorType_InvalidInput_InvalidDataFormat: Invalid hex format.", false);
  }
  submit("kCmdSet_ReadTerminalSetting_0x48", withLead(opBytes(tlv)));
}

void DireRuz0Controller::updateTerminalSetting(const std::string& tlv) {
  if (!isPassedCheckingBeforeSendCommand("kCmdSet_UpdateTerminalSetting_0x46")) return;
  hub()->clearCommandHistory();
  if (tlv.empty()) {
    return refuse(GlobalEmvEnum_ErrorType_InvalidInput_InputValueOutOfRange,
                  "ErrorType_InvalidInput_InputValueOutOfRange: TLV is empty.", false);
  }
  // The limit counts hex digits: 240 digits are 120 bytes and pass. Text of 241 digits is reported
  // as too long, not as badly formed, because this test comes before the parity test.
  if (tlv.size() >= 241) {
    return refuse(GlobalEmvEnum_ErrorType_InvalidInput_InputValueOutOfRange,
                  "ErrorType_InvalidInput_InputValueOutOfRange: Max TLV length is 120 bytes.", false);
  }
  if (tlv.size() % 2 != 0) {
    return refuse(GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat,
                  "ErrorType_InvalidInput_InvalidDataFormat: Invalid hex format.", false);
  }
  submit("kCmdSet_UpdateTerminalSetting_0x46", withLead(opBytes(tlv)));
}

// ---- Phone number and device information ----

void DireRuz0Controller::startGetPhoneNumber() { checkAndSubmit("kCmdSet_GetPhoneNumber_0x72", {0x10}, true); }

// Keeps the command history. If the pad never answers, handleTimeout reports the phone entry as
// cancelled all the same.
void DireRuz0Controller::cancelGetPhoneNumber() { checkAndSubmit("kCmdSet_CancelGetPhoneNumber_0x74", {0x02}, false); }

// isReceivedIncorrectCmd makes an exception for the reply 0x09, since this query needs no card
// check before it and has just emptied the history.
void DireRuz0Controller::getDeviceInfo() { checkAndSubmit("kCmdSet_GetDeviceInfo_0x08", {0x10}, true); }

// ---- Cards ----

void DireRuz0Controller::checkCard(const platform::Value& dict) {
  if (!isPassedCheckingBeforeSendCommand("kCmdSet_CheckCardStatus_0x7A")) return;
  hub()->clearCommandHistory();
  Bytes data{0x10};
  if (const platform::Value* mode = platform::member(dict, "checkCardMode"); mode && mode->is_number()) {
    // The numbers are crossed on the wire: mode 2 is sent as 01 and mode 1 as 02. With any other
    // number, or no number at all, the data stays the single byte 10.
    const auto value = platform::asInt64(*mode);
    if (value == 2) data.push_back(0x01);
    if (value == 1) data.push_back(0x02);
  }
  // No piece of the card's reply has come yet.
  record()->set(&DireRuz0CmdFields::currCmdPieceNum, -10000);
  submit("kCmdSet_CheckCardStatus_0x7A", std::move(data));
}

void DireRuz0Controller::checkCard() { checkCard(platform::Value()); }

void DireRuz0Controller::startSwipe() {
  if (!isPassedCheckingBeforeSendCommand("kCmdSet_StartSwipe_0xFA")) return;
  // isAlreadyCheckCard looks in the history for 0x7A, 0x86 or 0xFA followed by an acknowledgement.
  // A pair left from an earlier card would count for this swipe.
  hub()->clearCommandHistory();
  record()->set(&DireRuz0CmdFields::currCmdPieceNum, -10000);
  submit("kCmdSet_StartSwipe_0xFA", {0x10});
}

// The history stays, because isReceivedIncorrectCmd still needs to find the card check that is
// being cancelled. A time-out is reported to the delegate as a failed cancel.
void DireRuz0Controller::cancelCheckCard() { checkAndSubmit("kCmdSet_CancelCheckCard_0x7E", {0x10}, false); }

void DireRuz0Controller::getEmvCardData() {
  if (!isPassedCheckingBeforeSendCommand("kCmdSet_getEmvCardData_0x2C")) return;
  hub()->clearCommandHistory();
  // The reply 0x2D may come in pieces, so a piece number left by an earlier reply must be gone
  // before the request goes out.
  record()->set(&DireRuz0CmdFields::currCmdPieceNum, -10000);
  submit("kCmdSet_getEmvCardData_0x2C", {0x10});
}

// ---- EMV transaction ----

void DireRuz0Controller::startEmv(int emvOption) {
  // Every option other than the forced online start is sent as 00.
  const std::uint8_t option = emvOption == GlobalEmvEnum_EmvOption_StartWithForceOnline ? 0x01 : 0x00;
  // The history is kept, so a card check acknowledged before this still counts in
  // isAlreadyCheckCard.
  checkAndSubmit("kCmdSet_StartEMV_0x86", {0x10, option}, false);
}

void DireRuz0Controller::selectApplication(int index) {
  if (!isPassedCheckingBeforeSendCommand("kCmdSet_SelectApplicationList_0x06")) return;
  // Only an entry of the list the pad offered (a negative index would
  // otherwise be sent as the cancel, 00).
  if (index < 0 || index >= record()->get(&DireRuz0CmdFields::numOfApplicationList)) {
    // The refusal leaves the number of offered entries as it was, so a second call with a valid
    // index can still succeed. The last argument, true, sets the controller to idle.
    return refuse(GlobalEmvEnum_ErrorType_InvalidInput_InputValueOutOfRange,
                  "GlobalEmvEnum_ErrorType_InvalidInput_InputValueOutOfRange 06", true);
  }
  // Uses the list up: with a count of 0 every index fails the test above, so one list cannot be
  // answered twice.
  record()->set(&DireRuz0CmdFields::numOfApplicationList, 0);
  // Entries are numbered from 1 on the wire, as 00 means cancel: index 2 of a list of three is
  // sent as 03.
  submit("kCmdSet_SelectApplicationList_0x06", {static_cast<std::uint8_t>(index + 1)});
}

void DireRuz0Controller::cancelSelectApplication() {
  if (!isPassedCheckingBeforeSendCommand("kCmdSet_SelectApplicationList_0x06")) return;
  record()->set(&DireRuz0CmdFields::numOfApplicationList, 0);
  submit("kCmdSet_SelectApplicationList_0x06", {0x00});
}

// Bypass (FF) and cancel (FE) are two answers under one command. It is among those answersThePad
// lists, so it may go while the transaction waits for the pad.
void DireRuz0Controller::bypassPinEntry() { checkAndSubmit("kCmdSet_EnteringPin_0x0A", {0xFF}, false); }

void DireRuz0Controller::cancelPinEntry() { checkAndSubmit("kCmdSet_EnteringPin_0x0A", {0xFE}, false); }

// Unlike the two answers above, this is a request of its own, and claim refuses it while another
// one is waiting.
void DireRuz0Controller::startPinEntry() { checkAndSubmit("kCmdSet_EnteringPinForSwipeCard_0x70", {0x10}, false); }

// The byte runs against the bool: success is 00 and failure 01. The connectivity answer and the
// final confirmation below use the same sense.
void DireRuz0Controller::sendVerifyIDResult(bool isSuccess) {
  checkAndSubmit("kCmdSet_VerifyID_0x44", {static_cast<std::uint8_t>(isSuccess ? 0x00 : 0x01)}, false);
}

void DireRuz0Controller::sendServerConnectivity(bool isConnected) {
  checkAndSubmit("kCmdSet_RequestCheckOnlineConnectivity_0x0C", {static_cast<std::uint8_t>(isConnected ? 0x00 : 0x01)},
                 false);
}

void DireRuz0Controller::sendOnlineProcessResult(const std::optional<std::string>& tlv) {
  if (!isPassedCheckingBeforeSendCommand("kCmdSet_GetDataFromServer_0x12")) return;
  // No value and an empty text are treated alike: both pass the parity test and send the command
  // without data. No lead byte is added here.
  const std::string text = tlv.value_or("");
  if (text.size() % 2 != 0) {
    return refuse(GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat,
                  "ErrorType_InvalidInput_InvalidDataFormat: Invalid hex format.", false);
  }
  submit("kCmdSet_GetDataFromServer_0x12", opBytes(text));
}

// Only ReferralResult_01 is sent as 01; every other value goes as 00. The third answer, 02,
// belongs to cancelReferProcess.
void DireRuz0Controller::sendReferProcessResult(int referralResult) {
  const std::uint8_t result = referralResult == GlobalEmvEnum_ReferralResult_01 ? 0x01 : 0x00;
  checkAndSubmit("kCmdSet_Referral_0x1C", {result}, false);
}

void DireRuz0Controller::cancelReferProcess() { checkAndSubmit("kCmdSet_Referral_0x1C", {0x02}, false); }

void DireRuz0Controller::sendFinalConfirmResult(bool isConfirmed) {
  checkAndSubmit("kCmdSet_FinalConfirm_0x24", {static_cast<std::uint8_t>(isConfirmed ? 0x00 : 0x01)}, false);
}

void DireRuz0Controller::sendTerminalTime(const std::string& terminalTime) {
  if (!isPassedCheckingBeforeSendCommand("kCmdSet_TerminalTime_0x80")) return;
  // The loop below relies on both tests: twelve characters keep i + 1 within the text, and digits
  // keep each subtraction between 0 and 9.
  if (terminalTime.size() != 12 || !GA_GenericAudioController::isNumeric(terminalTime)) {
    return refuse(GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat,
                  "GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat", true);
  }
  Bytes data;
  for (std::size_t i = 0; i < 12; i += 2) {
    // Each pair of digits becomes one plain binary byte, not two decimal nibbles: "25" gives 2 *
    // 10 + 5 = 25, sent as 0x19.
    data.push_back(static_cast<std::uint8_t>((terminalTime[i] - '0') * 10 + (terminalTime[i + 1] - '0')));
  }
  submit("kCmdSet_TerminalTime_0x80", std::move(data));
}

// ---- Power, keys and encryption ----

void DireRuz0Controller::BTv4PowerOff() { checkAndSubmit("kCmdSet_PowerOff_0x34", {}, false); }

void DireRuz0Controller::keyInjection(const std::string& hex) {
  if (!isPassedCheckingBeforeSendCommand("kCmdSet_KeyInjection_0x90")) return;
  if (hex.size() % 2 != 0) {
    return refuse(GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat,
                  "ErrorType_InvalidInput_InvalidDataFormat: Invalid hex format.", false);
  }
  // The bytes go without a lead byte. The reply timer waits 2.0 s and allows 5 resends, so a
  // silent pad is reported after about 12 s.
  submit("kCmdSet_KeyInjection_0x90", opBytes(hex));
}

void DireRuz0Controller::injectSessionKey(const platform::Value& dict) {
  if (!isPassedCheckingBeforeSendCommand("kCmdSet_InjectSessionKey_0x90")) return;
  // A missing key or check value would be formatted into the command as
  // "(null)", and an odd one would shift every byte after it.
  const auto validHex = [&dict](const char* key) {
    const platform::Value* v = platform::member(dict, key);
    if (!v || !v->is_string()) return false;
    const std::string text = platform::asString(*v);
    return !text.empty() && text.size() % 2 == 0;
  };
  if (!validHex("encSK")) {
    return refuse(GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat,
                  "ErrorType_InvalidInput_InvalidDataFormat: Invalid encSK.", false);
  }
  if (!validHex("kcv")) {
    return refuse(GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat,
                  "ErrorType_InvalidInput_InvalidDataFormat: Invalid kcv.", false);
  }
  // The mask keeps the index to two digits, so the fields after it stay in place: index 1 gives A8
  // 00 01 01 14 01, then encSK, then kcv.
  const std::string text =
      platform::format("A800010114%02X%@%@", static_cast<int>(platform::intOf(dict, "index") & 0xFF),
                       platform::stringOf(dict, "encSK"), platform::stringOf(dict, "kcv"));
  // The reply timer goes by command name, so this command gets the default wait and 7 resends, not
  // the values set for keyInjection.
  submit("kCmdSet_InjectSessionKey_0x90", withLead(opBytes(text)));
}

void DireRuz0Controller::encryptData(const std::string& hex) {
  if (!isPassedCheckingBeforeSendCommand("kCmdSet_encryptData_0x42")) return;
  std::string text = hex;
  // Spaces go first, since the length tests below count characters: "00112233 44556677" has 17 of
  // them but 16 digits, and passes.
  text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
  if (text.empty()) {
    return refuse(GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat,
                  "ErrorType_InvalidInput_InvalidDataFormat: Data length is zero.", true);
  }
  // Sixteen digits are 8 bytes.
  if (text.size() % 16 != 0) {
    return refuse(GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat,
                  "ErrorType_InvalidInput_InvalidDataFormat: Data must be multiple of 8.", true);
  }
  std::optional<std::vector<std::string>> pieces = cutIntoPieces(text);
  if (!pieces) {
    return refuse(GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat,
                  "ErrorType_InvalidInput_InvalidDataFormat: Data is too long.", true);
  }
  // The pieces, the emptied result and the index change in one update, before the first piece is
  // sent, so that no reply is added to the result of an earlier run.
  record()->update([&](DireRuz0CmdFields& f) {
    f.tempEncryptDataInputArray = std::move(*pieces);
    f.tempEncryptDataResult.clear();
    f.currSendEncryptDataIndex = 1;
  });
  sendCommand_encryptData(1);
}

void DireRuz0Controller::sendCommand_encryptData(int pieceIndex) {
  const std::vector<std::string> pieces = record()->get(&DireRuz0CmdFields::tempEncryptDataInputArray);
  // Pieces are numbered from 1. A number outside the list sends nothing and reports nothing.
  if (pieceIndex < 1 || static_cast<std::size_t>(pieceIndex - 1) >= pieces.size()) return;
  // Each frame carries the lead byte, the number of pieces and its own number. For 496 bytes, cut
  // into 240, 240 and 16, the last frame starts 10 03 03.
  Bytes data{0x10, static_cast<std::uint8_t>(pieces.size()), static_cast<std::uint8_t>(pieceIndex)};
  const Bytes piece = opBytes(pieces[static_cast<std::size_t>(pieceIndex - 1)]);
  data.insert(data.end(), piece.begin(), piece.end());
  // Goes straight to submit, because encryptData has run the checks before the first piece.
  submit("kCmdSet_encryptData_0x42", std::move(data));
}

// ---- Amount typed on the pad ----

void DireRuz0Controller::enableInputAmount(const platform::Value& dict) {
  if (!isPassedCheckingBeforeSendCommand("kCmdSet_EnableInputAmount_0x5C")) return;
  hub()->clearCommandHistory();
  const std::string code = platform::stringOf(dict, "currencyCode");
  const platform::Value* listed = platform::member(dict, "currencyCharacters");
  const platform::Value characters = listed ? *listed : platform::Value();
  std::uint8_t mode = 0;
  const int type = platform::intOf(dict, "amountInputType");
  if (type == GlobalEmvEnum_AmountInputType_1) mode = 1;
  if (type == GlobalEmvEnum_AmountInputType_2) mode = 2;

  // Tested before any data is built. Text that does not start with a number is looked up as code
  // 0.
  if (GA_GenericAudioController::getCurrencyMinorUnitByCurrencyCode(std::atoi(code.c_str())) < 0) {
    return failSetAmount(GlobalEmvEnum_ErrorType_InvalidInput,
                         platform::format("GlobalEmvEnum_ErrorType_InvalidInput: Do not support currency code: '%@'.",
                                          code),
                         true);
  }
  const std::optional<Bytes> glyphs = getCommandPart_CurrencyCharacter(characters);
  // A refused character sends nothing: it has been reported.
  if (!glyphs) return;
  // The second byte switches the entry on with 00; disableInputAmount sends the same command with
  // 01.
  Bytes data{0x10, 0x00};
  for (const Bytes& part : {getCommandPart_CurrencyCode(code), getCommandPart_NumOfDecimalPlace(code), *glyphs}) {
    data.insert(data.end(), part.begin(), part.end());
  }
  const std::string firmware = platform::stringOf(unifiedDeviceInfoDict(), "firmwareVersion");
  // The mode byte is added only from firmware 3.34 on. strtod reads the leading number as a
  // decimal, so "3.34.1" counts as 3.34 and "3.4" as newer. Text without a leading number gives 0
  // and leaves the byte out.
  if (std::strtod(firmware.c_str(), nullptr) >= 3.34) data.push_back(mode);
  submit("kCmdSet_EnableInputAmount_0x5C", std::move(data));
}

void DireRuz0Controller::enableInputAmount(const std::string& currencyCode, const platform::Value& currencyCharacters) {
  enableInputAmount(platform::Value{{"currencyCode", currencyCode}, {"currencyCharacters", currencyCharacters}});
}

void DireRuz0Controller::disableInputAmount() {
  checkAndSubmit("kCmdSet_DisableInputAmount_0x5C", {0x10, 0x01}, true);
}

// ---- Printing ----

void DireRuz0Controller::startPrinting(int numOfReceipt, int printNextDataTimeout, int noPaperTimeout) {
  if (!isPassedCheckingBeforeSendCommand("kCmdSet_StartPrintingMode_0x52")) return;
  hub()->clearCommandHistory();
  Bytes data{0x10, static_cast<std::uint8_t>(numOfReceipt)};
  // The order is fixed: first the wait for the next data, then the wait for paper, two bytes each.
  for (int value : {printNextDataTimeout, noPaperTimeout}) {
    const Bytes two = GA_GenericAudioController::convertIntTo2ByteData(value);
    data.insert(data.end(), two.begin(), two.end());
  }
  // While the state is printing, claim lets through only the print data command and the link's own
  // two commands.
  updateControllerState(kStatePrinting);
  submit("kCmdSet_StartPrintingMode_0x52", std::move(data));
}

void DireRuz0Controller::sendPrinterData(const Bytes& receipt) {
  if (!isPassedCheckingBeforeSendCommand("kCmdSet_PrintCommand_0x5E")) return;
  if (receipt.empty()) {
    return refuse(GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat,
                  "GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat: Receipt data length is zero.", true);
  }
  // Hex text lets receipts share the cutter with encryption. A receipt of 61,200 bytes just fits.
  std::optional<std::vector<std::string>> pieces = cutIntoPieces(platform::bytes::hexEncode(receipt, true));
  if (!pieces) {
    return refuse(GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat,
                  "GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat: Data is too long.", true);
  }
  record()->update([&](DireRuz0CmdFields& f) {
    f.tempSplittedReceiptDataArray = std::move(*pieces);
    f.currSendPrinterSplittedDataIndex = 1;
  });
  sendCommand_sendPrinterData(1);
}

void DireRuz0Controller::sendCommand_sendPrinterData(int chunkIndex) {
  struct Chunk {
    bool send = false;
    std::size_t count = 0;
    std::string hex;
  };
  // The piece is chosen by the index in the record, while chunkIndex is only the number written
  // into the frame. Whoever calls this must set the record's index to the same number first, as
  // sendPrinterData does. Count, index and text are read in one update so that they belong to the
  // same receipt.
  const Chunk chunk = record()->update([](DireRuz0CmdFields& f) {
    Chunk c;
    const int index = f.currSendPrinterSplittedDataIndex;
    c.count = f.tempSplittedReceiptDataArray.size();
    if (index < 1 || static_cast<std::size_t>(index - 1) >= c.count) return c;
    c.send = true;
    c.hex = f.tempSplittedReceiptDataArray[static_cast<std::size_t>(index - 1)];
    return c;
  });
  if (!chunk.send) return;
  Bytes data{0x10, static_cast<std::uint8_t>(chunk.count), static_cast<std::uint8_t>(chunkIndex)};
  const Bytes bytes = opBytes(chunk.hex);
  data.insert(data.end(), bytes.begin(), bytes.end());
  // A print frame waits 3.5 s for its reply and is resent twice, so a silent printer is reported
  // after about 10.5 s.
  submit("kCmdSet_PrintCommand_0x5E", std::move(data));
}
