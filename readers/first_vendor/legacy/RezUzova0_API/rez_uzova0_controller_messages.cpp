// The decoder's branches for card reading and the EMV transaction: the
// check-card result, the application list, the reader's requests, display
// texts, the transaction result, the referral and the EMV card data.
#include "platform/foundation/format.h"
#include "platform/foundation/text.h"
#include "readers/first_vendor/emv/global/emv_wrapper.h"
#include "readers/first_vendor/legacy/RezUzova0_API/rez_uzova0_controller.h"
#include "readers/first_vendor/legacy/RezUzova0_API/rez_uzova0_names.h"

namespace rz = rez_uzova0;

namespace {

// The longest application name read from a list piece.
constexpr std::size_t kRezMaxApplicationName = 40;

// The global check-card result of a reader status 0 to 9 (10 and above
// have none).
int rezCheckCardResultOfStatus(int status) {
  // The status is the index, so the order of this table is the mapping itself.
  static constexpr int kResults[] = {
      GlobalEmvEnum_CheckCardResult_NoCard,        GlobalEmvEnum_CheckCardResult_InsertedCard,
      GlobalEmvEnum_CheckCardResult_NotIccCard,    GlobalEmvEnum_CheckCardResult_BadSwipe,
      GlobalEmvEnum_CheckCardResult_SwipedCard,    GlobalEmvEnum_CheckCardResult_NoResponse,
      GlobalEmvEnum_CheckCardResult_MagHeadFail,   GlobalEmvEnum_CheckCardResult_ReaderResult7,
      GlobalEmvEnum_CheckCardResult_ReaderResult8, GlobalEmvEnum_CheckCardResult_UseIccCard,
  };
  // The range check guards the table. The 0 tells handleCheckCardResult() to report an unknown
  // status.
  return status >= 0 && status < 10 ? kResults[status] : 0;
}

// The global display text of a reader code; 0 for the codes that show
// nothing.
int rezDisplayTextOfCode(int code) {
  switch (code) {
    // Codes 2 to 7 and 10 to 26 give the code plus 96, for instance 10 gives 106. Codes 27 and 31
    // leave that row, so the table cannot be replaced by the sum.
    case 2: return 98;
    case 3: return 99;
    case 4: return 100;
    case 5: return 101;
    case 6: return 102;
    case 7: return 103;
    case 10: return 106;
    case 11: return 107;
    case 12: return 108;
    case 13: return 109;
    case 14: return 110;
    case 15: return 111;
    case 16: return 112;
    case 17: return 113;
    case 18: return 114;
    case 19: return 115;
    case 20: return 116;
    case 21: return 117;
    case 22: return 118;
    case 23: return 119;
    case 24: return 120;
    case 25: return 121;
    case 26: return 122;
    case 27: return 124;
    case 31: return 123;
    // handleDisplayMessage() deals with 1, 8 and 9 before it asks here; the other codes of this
    // group make it return without a notice.
    case 1: case 8: case 9: case 28: case 29: case 30: case 32:
      return 0;
    default:  // 0 and 33 to 255
      // Unlisted codes share the text of code 24, so the application still gets a notice for them.
      return 120;
  }
}

// The global transaction result of a reader code; 0 for codes without one.
int rezTransactionResultOfCode(int code) {
  // Code 14 is not listed because handleTransactionResult() reports it as an error before it comes
  // here. Others without a case, such as 15, end as an unknown result.
  switch (code) {
    case 0: return GlobalEmvEnum_TransactionResult_Approved;
    case 1: return GlobalEmvEnum_TransactionResult_Terminated;
    case 2: return GlobalEmvEnum_TransactionResult_Declined;
    case 3: return GlobalEmvEnum_TransactionResult_SetAmountCancelOrTimeout;
    case 4: return GlobalEmvEnum_TransactionResult_CapkFail;
    case 5: return GlobalEmvEnum_TransactionResult_NotIcc;
    case 6: return GlobalEmvEnum_TransactionResult_CardBlocked;
    case 7: return GlobalEmvEnum_TransactionResult_DeviceError;
    case 8: return GlobalEmvEnum_TransactionResult_CardNotSupported;
    case 9: return GlobalEmvEnum_TransactionResult_MissingMandatoryData;
    case 10: return GlobalEmvEnum_TransactionResult_NoEmvApps;
    case 11: return GlobalEmvEnum_TransactionResult_InvalidIccData;
    case 12: return GlobalEmvEnum_TransactionResult_ConditionsOfUseNotSatisfied;
    case 13: return GlobalEmvEnum_TransactionResult_ApplicationBlocked;
    case 20: return GlobalEmvEnum_TransactionResult_IccCardRemoved;
    default: return 0;
  }
}

// The card record of a swiped card as the hub decoded it, less the name
// and the track lengths, with a four-character service code cut to three.
platform::Value rezSwipedCardRecord(platform::Value decoded) {
  // The record was passed by value, so erasing here leaves the caller's copy as it was.
  for (const char* key : {"cardHolderName", "track1length", "track2length", "track3length"}) decoded.erase(key);
  const std::string service = platform::stringOf(decoded, "serviceCode");
  // A service code "2010" becomes "201"; any other length is kept.
  if (decoded.contains("serviceCode") && service.size() == 4) decoded["serviceCode"] = service.substr(0, 3);
  return decoded;
}

}  // namespace

void RezUzova0Controller::handleCheckCardResult(const Bytes& data, const std::string& currentCmd) {
  // A result that arrives while another command is current is logged and dropped, and the
  // application hears nothing of it.
  if (currentCmd != rz::kCheckCard) {
    emvSystemLog("RezUzovaLog_WRC_7B_2");
    updateControllerState(kStateIdle);
    return;
  }
  const bool newFormat = isReceivedNewCommandFormat();
  if (data.empty() && !newFormat) {
    // No status to read: nothing to report.
    emvSystemLog("RezUzovaLog_WRC_7B_LEN");
    updateControllerState(kStateIdle);
    return;
  }
  // A reply in the new format gets the status 0xFF without a look at the data, which may be empty
  // then. No result belongs to it, so it ends below as unknown status 2-FF.
  const int status = newFormat ? 0xFF : data[0];
  // The card bytes follow the status byte; a message of one byte gives an empty card.
  const Bytes card = data.size() >= 2 ? Bytes(data.begin() + 1, data.end()) : Bytes();
  if (status == 10) {
    // Status 10 is an error, not a result. The waiting calls are cancelled before the report, so
    // that no earlier check-card result follows the error.
    platform::cancelPreviousPerformRequests(this, rz::kSelWaitingForCard);
    updateControllerState(kStateIdle);
    record_->set(&RezUzova0CmdFields::cardDataDict, platform::Value::object());
    platform::cancelPreviousPerformRequests(this, rz::kSelOnReturnCheckCardResult);
    ResetTimerAndResetTempData();
    reportError(GlobalEmvEnum_ErrorType_InvalidInput, "GlobalEmvEnum_ErrorType_InvalidInput");
    return;
  }
  const int result = rezCheckCardResultOfStatus(status);
  // This catches 0xFF and every status from 11 up, as 10 has been dealt with above.
  if (result == 0) {
    updateControllerState(kStateIdle);
    reportError(GlobalEmvEnum_ErrorType_CommandNotAvailable,
                platform::format("GlobalEmvEnum_ErrorType_CommandNotAvailable - Unknown command status 2-%02X", status));
    return;
  }
  // An inserted card keeps the current command name and the command history.
  if (result != GlobalEmvEnum_CheckCardResult_InsertedCard) {
    // The card check is over: the guard drops transaction messages until
    // a start of EMV is acknowledged.
    record_->update([](RezUzova0CmdFields& f) {
      f.currCmdName.clear();
      f.currReceivedCmdName.clear();
    });
    hub()->clearCommandHistory();
  }
  platform::Value cardRecord = platform::Value::object();
  // These three results carry track data to decode. The rest are reported with an empty card
  // record.
  if (result == GlobalEmvEnum_CheckCardResult_SwipedCard || result == GlobalEmvEnum_CheckCardResult_ReaderResult7 ||
      result == GlobalEmvEnum_CheckCardResult_ReaderResult8) {
    const std::optional<platform::Value> decoded = hub()->decodeTrackDataPacketFormat(card);
    std::string error;
    if (!decoded) {
      // Decoding can fail in two ways: nothing comes back, or the record that comes back has an
      // Error member. Both end in the same communication error.
      error = "Card format is not supported";
    } else if (const platform::Value* e = platform::member(*decoded, "Error")) {
      error = platform::asString(*e);
    }
    if (!error.empty() || !decoded) {
      ResetTimerAndResetTempData();
      reportError(GlobalEmvEnum_ErrorType_CommError, "GlobalEmvEnum_ErrorType_CommError - " + error);
      return;
    }
    cardRecord = rezSwipedCardRecord(*decoded);
  } else {
    // With no track data to decode the controller goes idle at once; the decoding branch does not
    // change the state here.
    updateControllerState(kStateIdle);
  }
  // The result and the card record are stored together, before the report is scheduled, so they
  // are in place when it runs.
  record_->update([&](RezUzova0CmdFields& f) {
    f.checkCardResult = result;
    f.cardDataDict = cardRecord;
  });
  scheduleDeferredReport(rz::kSelOnReturnCheckCardResult, 1006, &RezUzova0Controller::performSelector_onReturnCheckCardResult);
}

void RezUzova0Controller::handleApplicationList(const Bytes& data, const std::string& currentCmd) {
  // The list is taken during either of two commands or within a started EMV transaction; otherwise
  // it is a leftover and is dropped.
  if (currentCmd != rz::kGetEmvCardData && currentCmd != rz::kSelectApplication && !isAlreadyStartEMV()) {
    emvSystemLog("RezUzovaLog_WRC_07_2");
    updateControllerState(kStateIdle);
    return;
  }
  if (data.size() < 2) {
    emvSystemLog("RezUzovaLog_CPW_LEN_07");
    return;
  }
  // The first byte is the number of pieces and the second the number of this piece, counted from
  // 1.
  const int total = data[0];
  const int piece = data[1];
  enum class Outcome { Repeat, OutOfOrder, First, More, Complete };
  std::string name;
  // Piece 1 opens the list and gives no name. Each later piece holds one name from byte 2 on,
  // ended by a zero byte, the end of the data or the 40th character.
  if (piece != 1) {
    for (std::size_t i = 2; i < data.size() && i < 2 + kRezMaxApplicationName && data[i] != 0; ++i) {
      name.push_back(static_cast<char>(data[i]));
    }
  }
  const Outcome outcome = record_->update([&](RezUzova0CmdFields& f) {
    // The repeat is tested first, so a piece received twice is not added twice and is not mistaken
    // for one out of order.
    if (piece == f.currCmdPieceNum) return Outcome::Repeat;
    // Once a list is running, only the next number is accepted. A stored number below 1 means that
    // no list is running, and this test is passed over.
    if (f.currCmdPieceNum >= 1 && piece != f.currCmdPieceNum + 1) return Outcome::OutOfOrder;
    f.numOfApplicationList = total;
    f.currCmdPieceNum = piece;
    // With a total of 3, piece 1 empties the list, piece 2 adds a name and waits for more, and
    // piece 3 adds the second name and completes the list.
    if (piece == 1) {
      f.selectApplicationArray.clear();
      return Outcome::First;
    }
    f.selectApplicationArray.push_back(name);
    if (piece != total) return Outcome::More;
    // A negative number ends the list, so piece 1 of the next one is not refused as out of order.
    f.currCmdPieceNum = -0x07;
    return Outcome::Complete;
  });
  // The update only decides on the outcome; logging, the timer and the report follow after it has
  // returned.
  switch (outcome) {
    case Outcome::Repeat:
      emvSystemLog("RezUzovaLog_CPW_3");
      return;
    case Outcome::OutOfOrder:
      emvSystemLog("RezUzovaLog_CPW_4");
      return;
    case Outcome::First:
      return;
    case Outcome::More:
      // The timer covers the wait for the next piece, so a list that stops halfway is noticed.
      startResultTimer(2.0);
      return;
    case Outcome::Complete:
      scheduleDeferredReport("performSelector_onRequestSelectApplication", 1006,
                             &RezUzova0Controller::performSelector_onRequestSelectApplication);
      return;
  }
}

void RezUzova0Controller::handleSetAmountRequest() {
  const platform::Value preset = presetAmount();
  if (preset.is_object() && !preset.empty()) {
    // The amount given in advance answers the reader without asking.
    record_->update([](RezUzova0CmdFields& f) { f.amountDataDict.erase(RezUzova0_CmdTempData::kIsRequestSetAmountByDevice); });
    // No block means that the preset was refused, and control falls through to asking the
    // application.
    if (std::optional<Bytes> block = getAmountCommandData(preset)) {
      submitCommand(rz::kSetAmount, std::move(*block));
      return;
    }
    // The preset no longer passes (its error is on its way): the
    // application is asked instead of sending nothing to the reader.
  }
  record_->update([](RezUzova0CmdFields& f) { f.amountDataDict[RezUzova0_CmdTempData::kIsRequestSetAmountByDevice] = 1; });
  scheduleDeferredReport("performSelector_onRequestSetAmount", 1003, &RezUzova0Controller::performSelector_onRequestSetAmount);
}

void RezUzova0Controller::handleTerminalTimeOrConnectivity(const std::string& receivedName) {
  // Two requests share this handler. Every name other than the terminal time's is treated as the
  // connectivity request.
  const bool timeRequest = receivedName == "kCmdSet_TerminalTime_0x81";
  const auto [automatic, terminalTime] = record_->update([](RezUzova0CmdFields& f) {
    return std::pair{f.isNewStartEmv_AutoSkipSetTerminalTimeAndOnlineConnectivityCheck, f.tempTerminalTime};
  });
  // The core answers itself only with a time to give: once the kept time
  // is used up (or was dropped), the application is asked.
  if (automatic && timeRequest && !terminalTime.empty()) {
    updateControllerState(kStateIdle);
    sendTerminalTime(terminalTime);
    // The kept time serves one request. The next time request finds it empty and goes to the
    // application.
    record_->set(&RezUzova0CmdFields::tempTerminalTime, std::string());
    return;
  }
  // In automatic mode the connectivity request is answered with true at once, without asking the
  // application.
  if (automatic && !timeRequest) {
    updateControllerState(kStateIdle);
    sendServerConnectivity(true);
    return;
  }
  // Requests arrive here when the automatic mode is off, and also when it is on but there is no
  // time to give.
  if (timeRequest) {
    scheduleDeferredReport("performSelector_onRequestTerminalTime", 1003,
                           &RezUzova0Controller::performSelector_onRequestTerminalTime);
  } else {
    scheduleDeferredReport("performSelector_onRequestCheckServerConnectivity", 1003,
                           &RezUzova0Controller::performSelector_onRequestCheckServerConnectivity);
  }
}

void RezUzova0Controller::handleDisplayMessage(const Bytes& data) {
  if (data.empty()) {
    emvSystemLog("RezUzovaLog_DSP_LEN");
    return;
  }
  const int code = data[0];
  // These three codes have no text, but unlike the other silent codes they set the controller to
  // idle.
  if (code == 1 || code == 8 || code == 9) {
    updateControllerState(kStateIdle);
    return;
  }
  const int text = rezDisplayTextOfCode(code);
  if (text == 0) return;
  // A transaction's notice: the reader goes on once it is acknowledged.
  if (isAlreadyStartEMV()) holdNextFrame();
  updateControllerState(kStateIdle);
  notifyDelegate(Callback::onRezUzova0RequestDisplayText, [text](auto& d) { d.onRezUzova0RequestDisplayText(text); });
}

void RezUzova0Controller::handleTransactionResult(const Bytes& data) {
  // Any result, even an empty one, ends the wait for this call, so the cancel comes before the
  // length check.
  platform::cancelPreviousPerformRequests(this, rz::kSelOnlineAgain);
  if (data.empty()) {
    emvSystemLog("RezUzovaLog_TR_LEN");
    return;
  }
  const int code = data[0];
  // Code 14 says that the input was refused. It goes out as an error, and no transaction result is
  // stored.
  if (code == 14) {
    ResetTimerAndResetTempData();
    reportError(GlobalEmvEnum_ErrorType_InvalidInput, "GlobalEmvEnum_ErrorType_InvalidInput");
    return;
  }
  const int result = rezTransactionResultOfCode(code);
  if (result == 0) {
    ResetTimerAndResetTempData();
    reportError(GlobalEmvEnum_ErrorType_Unknown,
                platform::format("GlobalEmvEnum_ErrorType_Unknown - Unknown transaction result (%02X)", code));
    return;
  }
  platform::Value stored = platform::Value::object();
  // A lone result byte comes from the old kernel. A second byte, the receipt length, marks the new
  // one, even if that length is 0.
  if (data.size() < 2) {
    stored["IsNewEmvKernel"] = false;
  } else {
    stored["IsNewEmvKernel"] = true;
    std::string receipt;
    const std::size_t length = data[1];
    // A receipt that runs past the data is left empty instead of being cut. With 00 03 9F 26 08
    // the length is 3, the five bytes suffice, and the receipt is 9F2608.
    if (length != 0 && 2 + length <= data.size()) {
      receipt = GA_GenericAudioController::nsDataToHexString(platform::bytes::ByteView(data).subspan(2, length));
    }
    stored["ReceiptData"] = receipt;
  }
  stored["TransactionResult"] = result;
  // The stored object is complete before the report is scheduled, as the report gets no arguments
  // of its own.
  record_->set(&RezUzova0CmdFields::tempTransactionResultData, stored);
  scheduleDeferredReport("performSelector_onReturnTransactionResult", 1007,
                         &RezUzova0Controller::performSelector_onReturnTransactionResult);
}

void RezUzova0Controller::handleReferral(const Bytes& data) {
  const std::string text = platform::text::replaceAll(GA_GenericAudioController::nsDataToHexString(data), "FF", "");
  updateControllerState(kStateIdle);
  // The delegate receives hex digits, not decoded characters.
  notifyDelegate(Callback::onRezUzova0RequestReferProcess, [text](auto& d) { d.onRezUzova0RequestReferProcess(text); });
}

void RezUzova0Controller::handleEmvCardData(std::string message, bool complete) {
  updateControllerState(kStateIdle);
  silentBackgroundStopLater();
  // The value lies far below 1, so handleApplicationList() takes it as no list running.
  record_->set(&RezUzova0CmdFields::currCmdPieceNum, -10000);
  // The flag is read and cleared in one step, so a request for the card number uses up one answer
  // and the next is reported as card data again.
  if (isUsingGetEmvCardNumber_.exchange(false)) {
    std::string number;
    if (complete) {
      const GA_GenericAudioController::TlvDict tags = GA_GenericAudioController::convertTlvHexStringToDict(message);
      if (auto it = tags.find("C4"); it != tags.end()) {
        number = it->second;
        // A number with an odd count of digits is filled up with an F to whole bytes: "12345F"
        // becomes "12345". One F at most is removed.
        if (number.size() >= 2 && number.back() == 'F') number.pop_back();
      }
    }
    // The number is empty when the message is incomplete or has no C4 tag; the application gets
    // its answer either way.
    notifyDelegate(Callback::onRezUzova0ReturnEmvCardNumber, [number](auto& d) { d.onRezUzova0ReturnEmvCardNumber(number); });
    return;
  }
  // The message is passed on as it came, and complete plays no part on this path.
  notifyDelegate(Callback::onRezUzova0ReturnEmvCardDataResult,
                 [message = std::move(message)](auto& d) { d.onRezUzova0ReturnEmvCardDataResult(message); });
}
