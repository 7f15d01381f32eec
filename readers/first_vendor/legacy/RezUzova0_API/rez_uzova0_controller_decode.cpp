// The decoder's intake: every received frame is named, acknowledged,
// guarded against transaction messages outside a transaction and against
// repeats, and then handled as the reader's acknowledgement of a host
// command, as a piece of a message sent in pieces, or by its own branch
// (the branches are in the messages and results files).
#include <algorithm>

#include "platform/foundation/format.h"
#include "readers/first_vendor/emv/global/emv_wrapper.h"
#include "readers/first_vendor/legacy/RezUzova0_API/rez_uzova0_controller.h"
#include "readers/first_vendor/legacy/RezUzova0_API/rez_uzova0_names.h"

namespace rz = rez_uzova0;

namespace {

// The frames that answer stand-alone commands or come outside a
// transaction: they pass the transaction guard.
bool rezPassesGuardAlways(const std::string& name) {
  // Names are matched by exact spelling. A stand-alone answer missing from this list is dropped
  // whenever no transaction runs, and its arrival also stops the timers and sets the state to
  // idle.
  static const char* const kAlways[] = {
      rz::kPowerDown,
      rz::kAck,
      "kCmdSet_GetDeviceInfo_0x09",
      "kCmdSet_PowerOnIcc_0x27",
      "kCmdSet_PowerOffIcc_0x29",
      rz::kApduResult,
      "kCmdSet_getKsn_0x2B",
      "kCmdSet_PowerOnNfc_0x37",
      "kCmdSet_PowerOffNfc_0x39",
      "kCmdSet_NfcDataExchange_0x3B",
      rz::kEmvCardData,
      rz::kApplicationList,
      "kCmdSet_encryptPin_0x41",
      rz::kEncryptDataResult,
      rz::kCancelCheckCard,
      rz::kCheckCardResult,
      rz::kFelicaResult,
      "kCmdSet_UpdateTerminalSetting_0x47",
      "kCmdSet_ReadTerminalSetting_0x49",
      rz::kStartEmvWithData,
      // Both names of 0x87: the decoder names it by the start-EMV result.
      rz::kStartEmvResult,
      "kCmdSet_ExchangeApdu_0x77",
      rz::kFormatProbeReply,
  };
  for (const char* always : kAlways) {
    if (name == always) return true;
  }
  return false;
}

// The wait for a stand-alone command's result once the reader took it.
double rezResultWait(const std::string& cmdName) {
  // Commands not listed here get 5, so a new slow command needs its own line or its wait ends
  // early.
  if (cmdName == rz::kPowerOnNfc || cmdName == "kCmdSet_PowerOffNfc_0x38") return 10;
  if (cmdName == "kCmdSet_NfcDataExchange_0x3A") return 20;
  if (cmdName == rz::kReadFelica) return 6;
  return 5;
}

}  // namespace

// The name of the command in flight is read once on arrival and handed to each later step. 0x87
// gets its fixed name before the empty-name test, so it never counts as unknown.
void RezUzova0Controller::RezUzova0DecodeCommandData(const Bytes& data, std::uint8_t cmdID, std::uint8_t resendByte) {
  std::string name = getCmdNameByCmdID(cmdID);
  // 0x87 carries two names; either way it is the start-EMV result.
  if (cmdID == 0x87) name = rz::kStartEmvResult;
  // The received id, resend byte and name go in, and the current command's name comes out as a
  // copy, in one update. Later steps may reset the record, yet still compare against the command
  // that was current when the frame came.
  const std::string currentCmd = record_->update([&](RezUzova0CmdFields& f) {
    f.currReceivedCmdID = cmdID;
    f.currReceivedResendByte = resendByte;
    f.currReceivedCmdName = name;
    return f.currCmdName;
  });

  if (name.empty()) {
    // A command this core does not know: neither acknowledged nor decoded;
    // both controllers start afresh.
    ResetTimerAndResetTempData();
    // The block may run after the controller is gone. The weak pointer then fails to lock and the
    // block does nothing, where a bare this would dangle.
    std::weak_ptr<RezUzova0Controller> weak = weak_from_this();
    platform::performOnMain([weak] {
      auto self = weak.lock();
      if (!self) return;
      self->resetRezUzova0Controller();
      auto d = self->delegate();
      if (d && d->implements(Callback::onRezUzova0Error)) {
        d->onRezUzova0Error(GlobalEmvEnum_ErrorType_CommandNotAvailable,
                            "GlobalEmvEnum_ErrorType_CommandNotAvailable - API do not recognize this command (RezUzova0)");
      }
    });
    return;
  }

  // This runs for repeats and for frames the guard refuses too, since both checks come later.
  if (name != rz::kPowerDown) performSelector_stopAudioAfterPressedHome(10.0);
  // The frame waited for came; what it is says whether another follows.
  if (name != rz::kAck) endNextFrame();

  // Acknowledged before the guard and the repeat filter, so a frame they
  // drop is acknowledged too.
  const bool quietFrame = isSupportNewCommandFormat() && !data.empty() && data[0] <= 0x0F;
  // An acknowledgement is never itself acknowledged. In the new command format a first byte of
  // 0x0F or less also keeps the frame quiet: data beginning 05 is not answered, data beginning 10
  // is. Empty data is not quiet, and testing for it first keeps data[0] from being read out of
  // range.
  if (name != rz::kAck && name != rz::kFelicaResult && name != rz::kPowerDown && currentCmd != rz::kFastNfc &&
      !quietFrame) {
    // The two bytes are the command answered and status 0x00, the same layout handleReaderAck
    // reads from the other side. For a 0x87 frame they are 87 00.
    const Bytes ack{cmdID, 0x00};
    record_->set(&RezUzova0CmdFields::tempAckData, ack);
    GenerateAckWithDelay_NewThread(ack);
  }

  if (!isGuardPassed(name, currentCmd)) {
    // A transaction message while no transaction runs: a card check or a
    // device-information request in flight is asked again.
    stopTimerInAllThread();
    // The old timer is stopped and the state is idle before the command is asked again, so the new
    // attempt does not start on top of the old one. With any other current command the frame is
    // simply dropped.
    updateControllerState(kStateIdle);
    if (currentCmd == rz::kCheckCard) {
      checkCard();
    } else if (currentCmd == rz::kGetDeviceInfo) {
      getDeviceInfo();
    }
    return;
  }
  if (isReceivedDuplicatedCmd(name)) return;

  // This returns before the steps below, which would clear the isReceivedAck flag that
  // handleReaderAck sets.
  if (name == rz::kAck) {
    handleReaderAck(data, currentCmd);
    return;
  }
  // These frames leave the timer running for their own handlers to deal with, because one piece
  // does not yet end the wait. The application list is excepted although it comes in pieces:
  // dispatchBranch gives it to its own handler, and the timer is stopped here.
  const bool decidesItself = (isCmdSeparatedIntoPieces(name) && name != rz::kApplicationList) ||
                             name == rz::kEncryptDataResult || name == rz::kPowerDown;
  if (!decidesItself) stopTimerInAllThread();
  record_->set(&RezUzova0CmdFields::isReceivedAck, false);
  dispatchBranch(name, data, currentCmd);
}

// Outside a transaction a display message passes only while kGetEmvCardData is the current
// command. With a card check in flight the same message is refused, and the caller starts the
// check again.
bool RezUzova0Controller::isGuardPassed(const std::string& receivedName, const std::string& currentCmd) const {
  if (rezPassesGuardAlways(receivedName)) return true;
  if (currentCmd == rz::kGetEmvCardData && receivedName == rz::kDisplayMessage) return true;
  return isAlreadyStartEMV();
}

// Byte 0 names the command answered and byte 1 is the status. Only 0x00 and 0xF5 leave the switch
// and reach the accepted part at the end; each other status returns from inside it.
void RezUzova0Controller::handleReaderAck(const Bytes& data, const std::string& currentCmd) {
  if (data.size() < 2) {
    // No command and status to read: nothing is taken from it.
    emvSystemLog("RezUzovaLog_ACK_LEN");
    return;
  }
  // Set before the status is examined, so a refusal counts as an acknowledgement too.
  record_->set(&RezUzova0CmdFields::isReceivedAck, true);
  const std::uint8_t refersTo = data[0];
  const std::uint8_t status = data[1];
  switch (status) {
    case 0x00:
      break;
    // Low battery is only a warning: the command still counts as accepted. 0xF6 below, by
    // contrast, ends it.
    case 0xF5:
      emvSystemLog("RezUzovaLog_LowBattery");
      notifyDelegate(Callback::onRezUzova0BatteryLow,
                     [](auto& d) { d.onRezUzova0BatteryLow(GlobalEmvEnum_BatteryStatus_LowBattery); });
      break;
    // A refusal is judged first by the command byte and only then by the command in flight. F1 for
    // 0x87 therefore restarts the transaction whatever the current command is.
    case 0xF1: {
      if (refersTo == 0x87) {
        // The reader does not take the start with data: the transaction
        // starts again with 0x86, and the core answers the terminal-time
        // and connectivity requests itself.
        Timer_StopTimer();
        updateControllerState(kStateIdle);
        startEmv(record_->get(&RezUzova0CmdFields::tempEmvOption));
        // Set after the call, so that a reset of the record made within startEmv itself cannot
        // wipe it.
        record_->set(&RezUzova0CmdFields::isNewStartEmv_AutoSkipSetTerminalTimeAndOnlineConnectivityCheck, true);
        return;
      }
      // A refused 0x12 ends here with no error, no timer stopped and no change of state.
      if (refersTo == 0x12) return;
      // Command byte 0x00 names no command, so the record is read afresh: an error is reported
      // only if a command is still in flight now. Otherwise the refusal is just logged.
      if (refersTo == 0x00) {
        emvSystemLog("RezUzovaLog_CNA_1");
        if (!record_->get(&RezUzova0CmdFields::currCmdName).empty()) {
          emvSystemLog("RezUzovaLog_CNA_2");
          ResetTimerAndResetTempData();
          reportError(GlobalEmvEnum_ErrorType_CommError, "GlobalEmvEnum_ErrorType_CommError - Err00");
        }
        return;
      }
      // A refused amount goes back to idle without any report to the delegate.
      if (currentCmd == rz::kSetAmount) {
        stopTimerInAllThread();
        updateControllerState(kStateIdle);
      } else if (currentCmd == rz::kCancelCheckCard) {
        stopTimerInAllThread();
        updateControllerState(kStateIdle);
        // The preset amount is cleared whether the cancel is refused or accepted; only the
        // reported result differs.
        record_->clearPresetAmountData();
        notifyDelegate(Callback::onRezUzova0ReturnCancelCheckCardResult,
                       [](auto& d) { d.onRezUzova0ReturnCancelCheckCardResult(false); });
      } else if (currentCmd == rz::kFormatProbe) {
        // Refusing the probe is an answer in itself: the reader gets format 0, and the command
        // that waited for the probe is sent.
        setCommandFormat(0);
        sendCommandAfterCheckedDeviceCommandFormat();
      } else {
        emvSystemLog("RezUzovaLog_CNA_3");
        ResetTimerAndResetTempData();
        reportError(GlobalEmvEnum_ErrorType_CommandNotAvailable, "GlobalEmvEnum_ErrorType_CommandNotAvailable");
      }
      return;
    }
    case 0xF0:
      // A damaged command: the timer runs on and the command goes again.
      emvSystemLog("RezUzovaLog_CSE_1");
      printDebugMessage("RezUzovaLog_CSE_1: Checksum Error");
      return;
    // As with 0xF0, this and the next two statuses stop no timer and report nothing to the
    // delegate, so the command in flight stays as it is.
    case 0xF2:
      emvSystemLog("RezUzovaLog_DLNM_1");
      return;
    case 0xF3:
      emvSystemLog("RezUzovaLog_CTO_1");
      return;
    case 0xF4:
      return;
    case 0xF6:
      emvSystemLog("RezUzovaLog_VeryLowBattery");
      ResetTimerAndResetTempData();
      updateControllerState(kStateIdle);
      notifyDelegate(Callback::onRezUzova0BatteryLow,
                     [](auto& d) { d.onRezUzova0BatteryLow(GlobalEmvEnum_BatteryStatus_VeryLowBattery); });
      return;
    default:
      ResetTimerAndResetTempData();
      updateControllerState(kStateIdle);
      reportError(GlobalEmvEnum_ErrorType_CommandNotAvailable,
                  "GlobalEmvEnum_ErrorType_CommandNotAvailable - Unknown command status 1");
      return;
  }

  // Accepted.
  stopTimerInAllThread();
  // There is no return here: the state becomes idle, but the checks below still decide whether a
  // result timer starts.
  if (currentCmd == rz::kGetEmvCardData) updateControllerState(kStateIdle);
  if (currentCmd == rz::kCancelCheckCard) {
    updateControllerState(kStateIdle);
    std::weak_ptr<RezUzova0Controller> weak = weak_from_this();
    // The amount is cleared in the same block that reports success, just before the delegate is
    // told, so a delegate that sets a new amount from its callback does not lose it.
    platform::performOnMain([weak] {
      auto self = weak.lock();
      if (!self) return;
      self->record_->clearPresetAmountData();
      auto d = self->delegate();
      if (d && d->implements(Callback::onRezUzova0ReturnCancelCheckCardResult)) {
        d->onRezUzova0ReturnCancelCheckCardResult(true);
      }
    });
    return;
  }
  // The command needs no further answer, or its answer comes as a command
  // of the reader.
  if (!isWaitingResultCmdAndReceivedAck()) return;
  // A card check starts no result timer here. The waiting-for-card report is scheduled instead,
  // and a pending one is cancelled first so that two acknowledgements close together give one
  // report.
  if (currentCmd == rz::kCheckCard) {
    platform::cancelPreviousPerformRequests(this, rz::kSelWaitingForCard);
    performLater(
        rz::kSelWaitingForCard, 0.2,
        [](RezUzova0Controller& c) { c.performSelector_onWaitingForCard(); },
        "the EMV reader's controller passes its reader's answer on");
    updateControllerState(kStateIdle);
    return;
  }
  startResultTimer(rezResultWait(currentCmd));
}

// Byte 0 is the number of pieces, byte 1 this piece's number counted from 1, and the rest is
// content. The pieces 02 01 11 22 and 02 02 33 give first 1122, then the complete message 112233.
void RezUzova0Controller::handlePieceOfMessage(const std::string& receivedName, const Bytes& data) {
  if (data.empty()) {
    if (receivedName == rz::kEmvCardData || receivedName == rz::kApduResult) {
      // For these two names empty data is a whole answer. The name is noted as for a completed
      // message, and the handler is called with empty text.
      record_->update([&](RezUzova0CmdFields& f) { f.ignoreCmdArray.push_back(receivedName); });
      if (receivedName == rz::kEmvCardData) {
        handleEmvCardData("", false);
      } else {
        handleApduResult("");
      }
      return;
    }
    ResetTimerAndResetTempData();
    emvSystemLog("RezUzovaLog_CPW_LEN_0");
    return;
  }
  if (data.size() < 2) {
    // A piece without its number is no piece of anything.
    emvSystemLog("RezUzovaLog_CPW_LEN_1");
    return;
  }
  const int total = data[0];
  const int piece = data[1];
  // The id is read from the last two characters of the name as hex: a name ending in 0x93 gives
  // 147. Names that come in pieces must therefore end in their two-digit id; a name shorter than
  // two characters would make substr throw.
  const int idOfName = GA_GenericAudioController::hexStringToInt(receivedName.substr(receivedName.size() - 2));
  enum class Outcome { Repeat, OutOfOrder, More, Complete };
  std::string message;
  // The update only decides and returns an outcome. Timers and handlers run after it, since
  // handleCompletedMessage updates the record itself and would otherwise nest one update in
  // another.
  const Outcome outcome = record_->update([&](RezUzova0CmdFields& f) {
    if (piece == f.currCmdPieceNum) return Outcome::Repeat;
    // With piece 2 on record, another 2 is a repeat, 3 is taken, and 4 is out of order. A recorded
    // number below 1 means no message is under way, and the order is not checked.
    if (f.currCmdPieceNum >= 1 && piece != f.currCmdPieceNum + 1) return Outcome::OutOfOrder;
    f.currCmdPieceNum = piece;
    // Completing a message leaves its text in the record, so the first piece has to clear it or
    // the new message would be appended to the old one.
    if (piece == 1) f.tlvHexString.clear();
    // A piece of just two bytes adds no text but still counts in the sequence.
    if (data.size() >= 3) {
      f.tlvHexString += GA_GenericAudioController::nsDataToHexString(platform::bytes::ByteView(data).subspan(2));
    }
    // The total is taken from the piece at hand, so 01 01 completes a message at once.
    if (total != piece) return Outcome::More;
    message = f.tlvHexString;
    // A later first piece starts a new message.
    f.currCmdPieceNum = -idOfName;
    return Outcome::Complete;
  });
  switch (outcome) {
    // Repeated and out-of-order pieces change neither the gathered text nor the timer, so the wait
    // for the right piece goes on.
    case Outcome::Repeat:
      emvSystemLog("RezUzovaLog_CPW_1");
      return;
    case Outcome::OutOfOrder:
      emvSystemLog("RezUzovaLog_CPW_2");
      return;
    case Outcome::More:
      // The intake ended the previous hold when this piece arrived, so each piece that is not the
      // last must renew it, together with a fresh wait of 4.0.
      holdNextFrame();
      startResultTimer(4.0);
      return;
    case Outcome::Complete:
      // The intake left the timer running for messages in pieces; it has to stop here, before the
      // handling starts.
      stopTimerInAllThread();
      handleCompletedMessage(receivedName, std::move(message));
      return;
  }
}

void RezUzova0Controller::handleCompletedMessage(const std::string& receivedName, std::string message) {
  const bool onlineRequest =
      receivedName == rz::kOnlineProcess || receivedName == rz::kAuthorisation || receivedName == rz::kFinancialTransaction;
  // The list is searched before the name is added further down; the other way round, each message
  // would look like one already seen.
  const auto [seen, answered] = record_->update([&](RezUzova0CmdFields& f) {
    const bool wasSeen =
        std::find(f.ignoreCmdArray.begin(), f.ignoreCmdArray.end(), receivedName) != f.ignoreCmdArray.end();
    return std::pair{wasSeen, f.isCalledSendOnlineProcessResult};
  });
  // A first request is reported. A repeated one that was already answered only has the answer sent
  // again, while a repeated one still unanswered falls through and is reported once more.
  if (onlineRequest && seen) {
    emvSystemLog("RezUzovaLog_DUP_SEP");
    if (answered) {
      // The reader missed the online result: it goes again.
      platform::cancelPreviousPerformRequests(this, rz::kSelOnlineAgain);
      performLater(
          rz::kSelOnlineAgain, 0.3,
          [](RezUzova0Controller& c) { c.sendOnlineProcessResultAgain(); },
          "the EMV reader's controller sends its command");
      return;
    }
  }
  record_->update([&](RezUzova0CmdFields& f) { f.ignoreCmdArray.push_back(receivedName); });

  if (receivedName == rz::kApduResult) {
    handleApduResult(std::move(message));
  } else if (receivedName == "kCmdSet_RequestAdvice_0x1B") {
    updateControllerState(kStateIdle);
    notifyDelegate(Callback::onRezUzova0RequestAdviceProcess,
                   [message = std::move(message)](auto& d) { d.onRezUzova0RequestAdviceProcess(message); });
  } else if (receivedName == "kCmdSet_ReversalData_0x19") {
    updateControllerState(kStateIdle);
    reportFID61(std::move(message), Callback::onRezUzova0ReturnReversalData, &RezUzova0ControllerDelegate::onRezUzova0ReturnReversalData);
  } else if (receivedName == "kCmdSet_BatchDataCapture_0x15" ||
             receivedName == "kCmdSet_onReturnFinancialConfirmationMessage_0x93" ||
             receivedName == "kCmdSet_onReturnFailureMessage_0x4D") {
    // Three messages share one callback, so the delegate cannot tell from the call which of them
    // came.
    updateControllerState(kStateIdle);
    reportFID61(std::move(message), Callback::onRezUzova0ReturnBatchData, &RezUzova0ControllerDelegate::onRezUzova0ReturnBatchData);
  } else if (receivedName == "kCmdSet_TransactionLog_0x17") {
    updateControllerState(kStateIdle);
    notifyDelegate(Callback::onRezUzova0ReturnTransactionLog,
                   [message = std::move(message)](auto& d) { d.onRezUzova0ReturnTransactionLog(message); });
  } else if (onlineRequest) {
    performSelector_stopAudioAfterPressedHome(10.0);
    // The message is not handed over, as a deferred report takes no arguments. The gathered text
    // is still in tlvHexString at this point.
    scheduleDeferredReport("performSelector_onRequestOnlineProcess", 1006,
                           &RezUzova0Controller::performSelector_onRequestOnlineProcess);
  } else if (receivedName == rz::kEmvCardData) {
    // Any other name that comes in pieces is noted in the list above and goes no further.
    handleEmvCardData(std::move(message), true);
  }
}

void RezUzova0Controller::reportFID61(std::string text, Callback callback,
                                      void (RezUzova0ControllerDelegate::*report)(const std::string&)) {
  // The result is either the unwrapped text or the marker kInvalidFID61, so the marker must be
  // ruled out before the text is passed on. The callback and the member pointer given by the
  // caller must name the same delegate method.
  std::string unwrapped = validateFormat61(text);
  if (unwrapped == kInvalidFID61) {
    // A damaged record delivers no data.
    reportError(GlobalEmvEnum_ErrorType_CommError, "GlobalEmvEnum_ErrorType_CommError - Invalid FID 61 checksum");
    return;
  }
  notifyDelegate(callback, [report, unwrapped = std::move(unwrapped)](RezUzova0ControllerDelegate& d) {
    (d.*report)(unwrapped);
  });
}

// The first match wins, so the order counts: a name that needs its own handler although it comes
// in pieces must stand before the isCmdSeparatedIntoPieces test, as the application list does.
void RezUzova0Controller::dispatchBranch(const std::string& receivedName, const Bytes& data,
                                         const std::string& currentCmd) {
  const std::string& n = receivedName;
  if (n == rz::kCheckCardResult) {
    handleCheckCardResult(data, currentCmd);
  } else if (n == rz::kApplicationList) {
    handleApplicationList(data, currentCmd);
  } else if (n == rz::kRequestSetAmount) {
    handleSetAmountRequest();
  } else if (n == "kCmdSet_EnteringPin_0x0B") {
    scheduleDeferredReport("performSelector_onRequestPinEntry", 1003, &RezUzova0Controller::performSelector_onRequestPinEntry);
  } else if (n == "kCmdSet_TerminalTime_0x81" || n == "kCmdSet_RequestCheckOnlineConnectivity_0x0D") {
    handleTerminalTimeOrConnectivity(n);
  } else if (n == "kCmdSet_FinalConfirm_0x25") {
    scheduleDeferredReport("performSelector_onRequestFinalConfirm", 1003,
                           &RezUzova0Controller::performSelector_onRequestFinalConfirm);
  } else if (n == "kCmdSet_VerifyID_0x45") {
    // The deferred report takes no arguments, so the data is left in the record, in the same field
    // that gathers pieces.
    record_->set(&RezUzova0CmdFields::tlvHexString, GA_GenericAudioController::nsDataToHexString(data));
    scheduleDeferredReport("performSelector_onRequestVerifyID", 1003, &RezUzova0Controller::performSelector_onRequestVerifyID);
  } else if (n == rz::kDisplayMessage) {
    handleDisplayMessage(data);
  } else if (n == "kCmdSet_ClearDisplayMessage_23") {
    updateControllerState(kStateIdle);
    notifyDelegate(Callback::onRezUzova0RequestClearDisplay, [](auto& d) { d.onRezUzova0RequestClearDisplay(); });
  } else if (n == "kCmdSet_OutputGlobalEmvEnum_TransactionResult_0x11") {
    handleTransactionResult(data);
  } else if (n == rz::kStartEmvResult) {
    // The data is not looked at here: the result's arrival only returns the state to idle.
    updateControllerState(kStateIdle);
  } else if (n == "kCmdSet_Referral_0x1D") {
    handleReferral(data);
  } else if (n == rz::kPowerDown) {
    // Nothing at all.
  } else if (isCmdSeparatedIntoPieces(n)) {
    handlePieceOfMessage(n, data);
  } else if (n == rz::kFormatProbeReply) {
    // A reader already known to support the new format keeps it; otherwise format 0 is set. Either
    // way the command held back by the probe is sent now, as after a refused probe.
    if (!isSupportNewCommandFormat()) setCommandFormat(0);
    sendCommandAfterCheckedDeviceCommandFormat();
  } else if (n == "kCmdSet_GetDeviceInfo_0x09") {
    handleDeviceInfo(data);
  } else if (n == "kCmdSet_getKsn_0x2B") {
    handleKsn(data);
  } else if (n == "kCmdSet_PowerOnIcc_0x27") {
    handlePowerOnIcc(data);
  } else if (n == "kCmdSet_PowerOffIcc_0x29") {
    updateControllerState(kStateIdle);
    // Success needs a first byte of 0, and empty data counts as failure. The contactless power-off
    // below asks only that some data came: a single byte 01 is failure here and success there.
    const bool ok = !data.empty() && data[0] == 0;
    notifyDelegate(Callback::onRezUzova0ReturnPowerOffIccResult, [ok](auto& d) { d.onRezUzova0ReturnPowerOffIccResult(ok); });
  } else if (n == "kCmdSet_PowerOnNfc_0x37") {
    handlePowerOnNfc(data, currentCmd);
  } else if (n == "kCmdSet_PowerOffNfc_0x39") {
    updateControllerState(kStateIdle);
    const bool ok = !data.empty();
    notifyDelegate(Callback::onRezUzova0ReturnPowerOffNfcResult, [ok](auto& d) { d.onRezUzova0ReturnPowerOffNfcResult(ok); });
  } else if (n == "kCmdSet_NfcDataExchange_0x3B") {
    handleNfcDataExchange(data);
  } else if (n == rz::kFelicaResult) {
    handleFelicaCardData(data);
  } else if (n == "kCmdSet_encryptPin_0x41") {
    handleEncryptPin(data);
  } else if (n == rz::kEncryptDataResult) {
    // The intake does not stop the timer for this result, so that is left to the handler.
    handleEncryptData(data);
  } else if (n == "kCmdSet_UpdateTerminalSetting_0x47" || n == "kCmdSet_ReadTerminalSetting_0x49") {
    handleTerminalSetting(n, data);
  } else if (n == "kCmdSet_ExchangeApdu_0x77") {
    handleExchangeApdu(data);
  } else {
    // A name of the host's side, met during a transaction.
    emvSystemLog("RezUzovaLog_ERCD_ELS");
    ResetTimerAndResetTempData();
    reportError(GlobalEmvEnum_ErrorType_CommError, "GlobalEmvEnum_ErrorType_CommError: ERCD_ELS");
  }
}

void RezUzova0Controller::scheduleDeferredReport(std::string_view selector, int delayCode,
                                                 void (RezUzova0Controller::*report)()) {
  // A report still pending under the same selector is replaced, so a request that comes twice in
  // quick succession is passed on once. Each report therefore needs a selector of its own, or one
  // would cancel another. The delay code is not a time; delayFor turns it into one.
  platform::cancelPreviousPerformRequests(this, selector);
  performLater(
      selector, delayFor(delayCode), [report](RezUzova0Controller& c) { (c.*report)(); },
      "the EMV reader's controller passes its reader's answer on");
}
