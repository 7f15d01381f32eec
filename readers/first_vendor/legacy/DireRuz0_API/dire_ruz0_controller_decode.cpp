// The reply decoder of the one-byte layout: every frame of the pad is
// named, acknowledged, filtered for repeats and, for the replies that come
// in pieces, joined; an acknowledgement's status decides how the command
// in flight goes on; each reply reaches its handler and its callback.
#include <algorithm>
#include <cstdlib>

#include "platform/foundation/format.h"
#include "platform/foundation/log.h"
#include "platform/foundation/run_loop.h"
#include "readers/first_vendor/emv/global/global_emv_enum.h"
#include "readers/first_vendor/legacy/DireRuz0_API/dire_ruz0_controller.h"

namespace {

// Turns each frame of the pad into a change of state and, where one is due, a callback.
// DireRuz0DecodeCommandData takes the frame's id from the shared record, queues an
// acknowledgement, drops repeats and routes the rest: acknowledgements by their status, replies in
// pieces through collectPiece, the others to a handler for their id. Pieces arrive in separate
// calls, so counters, partial text and the name of the command in flight live in the record.
// Decisions are made inside a record update and acted on after it. Some reports are delayed and
// then read their result from the record.
constexpr const char* kDecodeLogTag = "DireRuz0Controller";

// As a frame id this marks an acknowledgement. The same value as the status byte inside such a
// frame means something else: the command is not available.
constexpr std::uint8_t kDecodeAckId = 0xF1;
// A frame with this id is not acknowledged and does not stop the running timer.
constexpr std::uint8_t kDecodePowerDownId = 0x4E;
// This reply is joined twice: pieces make up one entry, and entries make up the list. That is why
// collectPiece exempts it from the repeat test on finished replies.
constexpr std::uint8_t kApplicationListId = 0x07;

// Seconds to wait for the next piece or entry of a reply.
constexpr double kNextPieceWait = 4.0;
constexpr double kNextApplicationWait = 2.0;
// Longest application name.
constexpr std::size_t kApplicationNameLength = 40;

// The replies joined from pieces before their handler runs.
bool isJoinedReply(std::uint8_t id) {
  // An id added here also needs a case in handleCompleteReply, or its joined text is silently
  // dropped. An id left out goes to handleSingleReply as one whole frame.
  switch (id) {
    case 0x1B:
    case 0x19:
    case 0x15:
    case 0x17:
    case 0x0F:
    case 0x95:
    case 0x97:
    case 0x93:
    case 0x4D:
    case 0x7B:
    case 0x07:
    case 0x2D:
      return true;
    default:
      return false;
  }
}

// Two characters per byte, so byte n starts at character 2n. The substring offsets in the handlers
// below count on this.
std::string decodeHex(const platform::bytes::Bytes& data) { return platform::bytes::hexEncode(data, true); }

void decodeLog(const std::string& line) { ORIN_LOG(Info, kDecodeLogTag, line); }

// A version of two bytes: the major in decimal, the minor as two digits.
std::string twoByteVersion(std::uint8_t major, std::uint8_t minor) {
  // Major 1 and minor 5 give "1.05". A minor above 99 is not cut: 1 and 123 give "1.123".
  return platform::format("%d.%02d", static_cast<int>(major), static_cast<int>(minor));
}

// The display text of a display code; 0 for no callback, -1 for a frame
// that changes nothing.
int displayTextOf(int code) {
  if (code == 28 || code == 29 || code == 30 || code == 32) return -1;
  if (code == 1 || code == 8) return 0;
  // These two runs map onto the enumeration by a fixed offset, 2 to 98 and 23 to 119, so the
  // display text values must keep their order. Codes outside the runs are named one by one, and
  // one without a case, such as 24, shows as processing.
  if ((code >= 2 && code <= 7) || (code >= 9 && code <= 23)) return code + 96;
  switch (code) {
    case 25:
      return GlobalEmvEnum_DisplayText_WELCOME;
    case 26:
      return GlobalEmvEnum_DisplayText_PRESENT_ONLY_ONE_CARD;
    case 27:
      return GlobalEmvEnum_DisplayText_CAPK_LOADING_FAILED;
    case 31:
      return GlobalEmvEnum_DisplayText_LAST_PIN_TRY;
    case 33:
      return GlobalEmvEnum_DisplayText_SELECT_ACCOUNT;
    default:
      return GlobalEmvEnum_DisplayText_PROCESSING;
  }
}

// The PIN entry result of a 0x33 or 0x71 status; 0 for an unknown one.
int pinEntryResultOf(std::uint8_t cmdID, std::uint8_t status) {
  // The two replies use different status sets, so the id must be checked first: 0xFF is a bypass
  // for 0x33 and unknown for 0x71, while 0x00 is an entered PIN for 0x71 and unknown for 0x33.
  if (cmdID == 0x33) {
    switch (status) {
      case 0xF8:
        return GlobalEmvEnum_PinEntryResult_PinEntered;
      case 0xFC:
        return GlobalEmvEnum_PinEntryResult_IncorrectPin;
      case 0xFD:
        return GlobalEmvEnum_PinEntryResult_Timeout;
      case 0xFE:
        return GlobalEmvEnum_PinEntryResult_Cancel;
      case 0xFF:
        return GlobalEmvEnum_PinEntryResult_ByPass;
      default:
        return 0;
    }
  }
  switch (status) {
    case 0x00:
      return GlobalEmvEnum_PinEntryResult_PinEntered;
    case 0x01:
      return GlobalEmvEnum_PinEntryResult_KeyError;
    case 0x02:
    case 0xE2:
      return GlobalEmvEnum_PinEntryResult_WrongPinLength;
    case 0xE1:
      return GlobalEmvEnum_PinEntryResult_Timeout;
    case 0xE3:
      return GlobalEmvEnum_PinEntryResult_Cancel;
    case 0xE4:
      return GlobalEmvEnum_PinEntryResult_NoPin;
    default:
      return 0;
  }
}

}  // namespace

// ---- Reply tables ----

int DireRuz0Controller::transactionResultOf(int code, bool isOneByteLayout) {
  // 0 stands for an unknown code, which handleTransactionResult turns into an error. Code 20
  // counts as a removed card in the one-byte layout alone; with the flag false it is unknown.
  switch (code) {
    case 0:
      return GlobalEmvEnum_TransactionResult_Approved;
    case 1:
    case 8:
      return GlobalEmvEnum_TransactionResult_Terminated;
    case 2:
      return GlobalEmvEnum_TransactionResult_Declined;
    case 3:
      return GlobalEmvEnum_TransactionResult_SetAmountCancelOrTimeout;
    case 4:
      return GlobalEmvEnum_TransactionResult_CapkFail;
    case 5:
      return GlobalEmvEnum_TransactionResult_NotIcc;
    case 6:
      return GlobalEmvEnum_TransactionResult_SelectApplicationFail;
    case 7:
      return GlobalEmvEnum_TransactionResult_TdkError;
    case 13:
      return GlobalEmvEnum_TransactionResult_ApplicationBlocked;
    case 20:
      return isOneByteLayout ? GlobalEmvEnum_TransactionResult_IccCardRemoved : 0;
    default:
      return 0;
  }
}

// Reading and updating number their failures differently: status 2 becomes result 1 for a read and
// 3 for an update, and status 3 becomes 4 or 1. An unlisted status gives result 1 in both cases.
int DireRuz0Controller::terminalSettingStatusOf(bool isRead, std::uint8_t status) {
  switch (status) {
    case 0:
      return GlobalEmvEnum_TerminalSettingStatus_0;
    case 1:
      return GlobalEmvEnum_TerminalSettingStatus_2;
    case 2:
      return isRead ? GlobalEmvEnum_TerminalSettingStatus_1 : GlobalEmvEnum_TerminalSettingStatus_3;
    case 3:
      return isRead ? GlobalEmvEnum_TerminalSettingStatus_4 : GlobalEmvEnum_TerminalSettingStatus_1;
    case 4:
      return isRead ? GlobalEmvEnum_TerminalSettingStatus_1 : GlobalEmvEnum_TerminalSettingStatus_4;
    default:
      return GlobalEmvEnum_TerminalSettingStatus_1;
  }
}

// An unlisted status counts as a cancelled entry, so callers get a usable result for every byte.
int DireRuz0Controller::phoneEntryResultOf(std::uint8_t status) {
  switch (status) {
    case 0x00:
      return GlobalEmvEnum_PhoneEntryResult_Entered;
    case 0xE1:
      return GlobalEmvEnum_PhoneEntryResult_Timeout;
    case 0xE2:
      return GlobalEmvEnum_PhoneEntryResult_WrongLength;
    case 0xE4:
      return GlobalEmvEnum_PhoneEntryResult_Bypass;
    default:
      return GlobalEmvEnum_PhoneEntryResult_Cancel;
  }
}

// ---- One frame ----

void DireRuz0Controller::DireRuz0DecodeCommandData(const Bytes& data) {
  // A snapshot of what the record says about this frame, with the name of the command that was in
  // flight when it came. The later steps work from this copy, because a handler may start another
  // command and change the record.
  struct Entry {
    std::uint8_t id = 0;
    std::uint8_t resend = 0;
    std::string name;
    std::string sent;
  };
  const Entry e = record()->update([](DireRuz0CmdFields& f) {
    Entry out{f.currReceivedCmdID, f.currCmdResendByte, getCmdNameByCmdID(f.currReceivedCmdID), f.currCmdName};
    f.currReceivedCmdName = out.name;
    return out;
  });
  // An id without a name ends the exchange: timers and temporary data are reset and an error goes
  // out. The frame is not acknowledged, since this returns before that step.
  if (e.name.empty()) {
    ResetTimerAndResetTempData();
    reportError(GlobalEmvEnum_ErrorType_CommError,
                "GlobalEmvEnum_ErrorType_CommError: Command not available, please update API.");
    return;
  }

  // Every other frame is acknowledged, after this decoding, even when it is
  // dropped below.
  if (e.id != kDecodeAckId && e.id != kDecodePowerDownId) {
    // The acknowledgement is the frame's own id followed by a zero byte, so a 0x11 frame is
    // answered with 11 00.
    const Bytes ack{e.id, 0x00};
    record()->set(&DireRuz0CmdFields::tempAckData, ack);
    onThread(record()->sendAndDecodeThread(), [ack](DireRuz0Controller& c) { c.GenerateAckWithDelay_NewThread(ack); },
             false);
  }
  // Repeats are dropped after the acknowledgement is queued but before timers or flags change, so
  // a resent frame cannot disturb a newer wait.
  if (isReceivedDuplicatedCmd(e.name, e.resend)) return;
  if (e.id == kDecodeAckId) {
    handleAcknowledgement(data, e.sent);
    return;
  }

  // A reply in one frame has fully arrived, so the wait for it ends. For a reply in pieces the
  // timer is left to collectPiece, which restarts it per accepted piece and stops it at the last.
  if (!isCmdSeparatedIntoPieces(e.name) && e.id != kDecodePowerDownId) stopTimerInAllThread();
  record()->set(&DireRuz0CmdFields::isReceivedAck, false);
  // Tested before the command format, so the handshake finishes the same way for both formats.
  if (e.id == 0x66) {
    handleStartUpReply();
    return;
  }
  // 0x51 goes to the mapping-byte decoder whatever the format; once the new format is supported,
  // the remaining frames go there too, and the handlers below serve the older layout.
  if (e.id == 0x51 || isSupportNewCommandFormat()) {
    decodeMappingByteCommandFormatData(e.name, data);
    return;
  }
  // Encrypted data also comes in pieces, but each following piece has to be requested, so it keeps
  // its own counter and does not pass through collectPiece.
  if (e.id == 0x43) {
    handleEncryptedData(data);
    return;
  }
  if (isJoinedReply(e.id)) {
    std::string replyText;
    if (collectPiece(e.id, e.name, data, replyText)) handleCompleteReply(e.id, std::move(replyText));
    return;
  }
  handleSingleReply(e.id, e.name, data, e.sent);
}

// The shared end for a frame that is too short to read. It resets timers and temporary data, so
// the request is over, and appends the id in hex: 0x7B ends the message with "7B".
void DireRuz0Controller::reportShortReply(std::uint8_t cmdID) {
  ResetTimerAndResetTempData();
  reportError(GlobalEmvEnum_ErrorType_CommError,
              platform::format("GlobalEmvEnum_ErrorType_CommError - DataLengthNotMatch %02X", static_cast<int>(cmdID)));
}

// ---- Acknowledgements ----

void DireRuz0Controller::handleAcknowledgement(const Bytes& data, const std::string& sentName) {
  // Both flags go up before the status is looked at, so even a refusal counts as an
  // acknowledgement received. Byte 0 names the command being answered and byte 1 holds the status.
  record()->update([](DireRuz0CmdFields& f) {
    f.isReceivedAck = true;
    f.isReceivedAckAndThisFwRequireAck = true;
  });
  if (data.size() < 2) {
    reportShortReply(kDecodeAckId);
    return;
  }
  switch (data[1]) {
    case 0x00:
      stopTimerInAllThread();
      handleAcceptedAcknowledgement(sentName);
      return;
    case 0xF5:
      decodeLog("DireRuz0Log_LowBattery");
      stopTimerInAllThread();
      post(Callback::onDireRuz0BatteryLow,
           [](auto& d) { d.onDireRuz0BatteryLow(GlobalEmvEnum_BatteryStatus_LowBattery); });
      // A low battery is a warning on top of an accepted command, so the command goes on exactly
      // as with status 0x00.
      handleAcceptedAcknowledgement(sentName);
      return;
    // Logged and nothing more: the timer keeps running and the command stays in flight. 0xF2, 0xF3
    // and 0xF7 are treated the same way.
    case 0xF0:
      decodeLog("DireRuz0Log_CSE_1");
      return;
    case 0xF1:
      handleCommandNotAvailable(data, sentName);
      return;
    case 0xF2:
      decodeLog("DireRuz0Log_DLNM_1");
      return;
    case 0xF3:
      decodeLog("DireRuz0Log_CTO_1");
      return;
    case 0xF4:
      decodeLog("DireRuz0Log_RST_1");
      stopTimerInAllThread();
      updateControllerState(kStateIdle);
      return;
    // Unlike the low battery status, this one ends the command: the state goes to idle and no
    // reply is awaited.
    case 0xF6:
      decodeLog("DireRuz0Log_VeryLowBattery");
      stopTimerInAllThread();
      updateControllerState(kStateIdle);
      post(Callback::onDireRuz0BatteryLow,
           [](auto& d) { d.onDireRuz0BatteryLow(GlobalEmvEnum_BatteryStatus_VeryLowBattery); });
      return;
    case 0xF7:
      if (sentName == "kCmdSet_StartEMV_0x86") decodeLog("DireRuz0Log_DeviceBusy");
      return;
    default:
      updateControllerState(kStateIdle);
      reportError(GlobalEmvEnum_ErrorType_Unknown, "GlobalEmvEnum_ErrorType_Unknown - Unknown command status 1");
      return;
  }
}

// Sorts accepted commands into two groups. For some the acknowledgement is the whole answer, so
// they go idle here and may raise their callback. For the others a reply follows, and a timer is
// started with a wait suited to the command.
void DireRuz0Controller::handleAcceptedAcknowledgement(const std::string& sentName) {
  if (sentName == "kCmdSet_PowerOff_0x34") {
    ResetTimerAndResetTempData();
    // Both kinds of Bluetooth link are shut down here, without asking which one carried the
    // command.
    stopBTv2AfterPowerDownCmd();
    BTv4PowerOff();
    return;
  }
  if (sentName == "kCmdSet_CancelCheckCard_0x7E") {
    stopTimerInAllThread();
    updateControllerState(kStateIdle);
    post(Callback::onDireRuz0ReturnCancelCheckCardResult,
         [](auto& d) { d.onDireRuz0ReturnCancelCheckCardResult(true); });
    return;
  }
  if (sentName == "kCmdSet_EnableInputAmount_0x5C") {
    stopTimerInAllThread();
    updateControllerState(kStateIdle);
    post(Callback::onDireRuz0ReturnEnableInputAmountResult,
         [](auto& d) { d.onDireRuz0ReturnEnableInputAmountResult(true); });
    return;
  }
  if (sentName == "kCmdSet_DisableInputAmount_0x5C") {
    stopTimerInAllThread();
    updateControllerState(kStateIdle);
    post(Callback::onDireRuz0ReturnDisableInputAmountResult,
         [](auto& d) { d.onDireRuz0ReturnDisableInputAmountResult(true); });
    return;
  }
  // The pad answers the terminal time with its acknowledgement alone: the
  // request is done, and nothing is left waiting for a reply that does not
  // come.
  if (sentName == "kCmdSet_SelectApplicationList_0x06" || sentName == "kCmdSet_CancelGetPhoneNumber_0x74" ||
      sentName == "kCmdSet_TerminalTime_0x80") {
    stopTimerInAllThread();
    updateControllerState(kStateIdle);
  }
  // From here on the command must still be waiting for its result; otherwise a timer would be
  // started for a reply nobody expects.
  if (!isWaitingResultCmdAndReceivedAck()) return;
  if (sentName == "kCmdSet_CheckCardStatus_0x7A") {
    performLater(
        "performSelector_onWaitingForCard", 0.2,
        [](DireRuz0Controller& c) { c.performSelector_onWaitingForCard(); }, kPassingAnswerOn);
  } else if (sentName == "kCmdSet_StartSwipe_0xFA") {
    // The card data ends the wait.
  } else if (sentName == "kCmdSet_SetAmount_0x04" || sentName == "kCmdSet_ActiveSetAmount_0x7C") {
    // Waits in seconds: 190 for an amount or a phone number, 20 for printing or PIN entry, and 5
    // for commands not listed. A swipe and a card data request get no timer here.
    startReplyTimer(190);
  } else if (sentName == "kCmdSet_PrintCommand_0x5E" || sentName == "kCmdSet_EnteringPin_0x0A") {
    startReplyTimer(20);
  } else if (sentName == "kCmdSet_GetPhoneNumber_0x72") {
    // The state goes idle although the timer runs on, so the controller is not shown as busy
    // during the long entry.
    updateControllerState(kStateIdle);
    startReplyTimer(190);
  } else if (sentName == "kCmdSet_getEmvCardData_0x2C") {
    updateControllerState(kStateIdle);
  } else {
    startReplyTimer(5);
  }
}

// What a refusal means depends on the command that was refused. For some it is an expected answer,
// for some it ends the request quietly, and for the rest it becomes an error, but only after the
// resends are used up. Byte 0 is the id of the refused command; 0x00 there names none and is a
// communication error.
void DireRuz0Controller::handleCommandNotAvailable(const Bytes& data, const std::string& sentName) {
  updateControllerState(kStateIdle);
  if (data[0] == 0x00) {
    decodeLog("DireRuz0Log_ANM_1");
    ResetTimerAndResetTempData();
    reportError(GlobalEmvEnum_ErrorType_CommError, "GlobalEmvEnum_ErrorType_CommError - Err00");
  } else if (sentName == "kCmdSet_CheckFirmwareVersion_0x50") {
    // Refusing the version query is a valid answer: the pad is recorded with command format 0 and
    // reported as connected, which completes the connection without the version data.
    record()->update([](DireRuz0CmdFields& f) {
      f.unifiedDeviceInfoDict["commandFormat"] = "0";
      f.unifiedDeviceInfoDict["productName"] = "DireRuz0";
    });
    triggerCallback_onDireRuz0BTv4Connected();
  } else if (sentName == "kCmdSet_PowerOff_0x34" || sentName == "kCmdSet_StartEMV_0x86") {
    // The pad goes on by itself.
  } else if (sentName == "kCmdSet_SetAmount_0x04") {
    stopTimerInAllThread();
    updateControllerState(kStateIdle);
  } else if (sentName == "kCmdSet_CancelCheckCard_0x7E") {
    stopTimerInAllThread();
    updateControllerState(kStateIdle);
    post(Callback::onDireRuz0ReturnCancelCheckCardResult,
         [](auto& d) { d.onDireRuz0ReturnCancelCheckCardResult(false); });
  } else if (sentName == "kCmdSet_CancelGetPhoneNumber_0x74") {
    stopTimerInAllThread();
    updateControllerState(kStateIdle);
    post(Callback::onDireRuz0ReturnPhoneNumber,
         [](auto& d) { d.onDireRuz0ReturnPhoneNumber(GlobalEmvEnum_PhoneEntryResult_Cancel, ""); });
  } else {
    // With a maximum of 3, refusals that arrive after 0, 1 or 2 resends return below and leave the
    // timer to act; the one after the third resend is reported.
    const bool resendsUsedUp = record()->update([](DireRuz0CmdFields& f) {
      return platform::intOf(f.timerInfoDict, "TimerDict_maxResendCount") == f.resentCmdCount;
    });
    // While resends remain the timer sends the command again.
    if (!resendsUsedUp) return;
    stopTimerInAllThread();
    updateControllerState(kStateIdle);
    reportError(GlobalEmvEnum_ErrorType_CommandNotAvailable,
                platform::format("GlobalEmvEnum_ErrorType_CommandNotAvailable %02X", static_cast<int>(data[0])));
  }
}

// ---- Replies in pieces ----

bool DireRuz0Controller::collectPiece(std::uint8_t cmdID, const std::string& receivedName, const Bytes& data,
                                      std::string& replyText) {
  // Without its two header bytes a piece cannot be placed.
  if (data.size() < 2) {
    decodeLog(platform::format("DireRuz0Log_CPW_0_%02X", static_cast<int>(cmdID)));
    return false;
  }
  // Byte 0 is the number of pieces, byte 1 the number of this piece counted from 1, and the
  // content starts at byte 2.
  const int total = data[0];
  const int piece = data[1];
  // The update only decides; timers, state and logging of repeats follow after it, so these calls
  // do not run while the record is being changed.
  enum class Outcome { Dropped, Duplicate, More, Complete };
  const Outcome outcome = record()->update([&](DireRuz0CmdFields& f) {
    // The counter has two meanings. A positive value is the last piece accepted, and a negative
    // one is the id of the reply completed last, so the same field catches a repeated piece and a
    // repeated reply.
    if (piece == f.currCmdPieceNum) {
      decodeLog("DireRuz0Log_CPW_1");
      return Outcome::Dropped;
    }
    // Pieces must follow each other without a gap: after piece 2 only piece 3 is taken. A dropped
    // piece leaves the counter alone, so the right one can still arrive.
    if (f.currCmdPieceNum >= 1 && piece != f.currCmdPieceNum + 1) {
      decodeLog("DireRuz0Log_CPW_2");
      return Outcome::Dropped;
    }
    // After a complete 0x15 reply the counter is -21, and another piece of 0x15 is taken as a
    // repeat. The application list is exempt because each of its entries is a complete reply with
    // the same id; the second entry would otherwise be lost.
    if (cmdID != kApplicationListId && f.currCmdPieceNum == -static_cast<int>(cmdID)) return Outcome::Duplicate;
    f.currCmdPieceNum = piece;
    if (piece == 1) f.tlvHexString.clear();
    // A piece with nothing after its header is still counted, but adds no text.
    if (data.size() >= 3) {
      f.tlvHexString += platform::bytes::hexEncode(platform::bytes::ByteView(data).subspan(2), true);
    }
    // Of 3 pieces, the first two end here and start the next wait. The third hands the joined text
    // over and marks the reply as completed.
    if (piece != total) return Outcome::More;
    replyText = f.tlvHexString;
    f.currCmdPieceNum = -static_cast<int>(cmdID);
    return Outcome::Complete;
  });
  switch (outcome) {
    case Outcome::Dropped:
      return false;
    case Outcome::Duplicate:
      // The last two characters of the received name are taken as the id to print, which is how
      // the command names end.
      printDebugMessage(platform::format("*** Duplicate %@ ***", receivedName.substr(receivedName.size() - 2)));
      return false;
    case Outcome::More:
      // Each accepted piece restarts the wait, so the limit applies to the gap between pieces and
      // not to the whole reply.
      startReplyTimer(kNextPieceWait);
      return false;
    case Outcome::Complete:
      stopTimerInAllThread();
      updateControllerState(kStateIdle);
      return true;
  }
  return false;
}

// Hands the joined hex text to its callback or to a further handler. By now collectPiece has
// stopped the timers and set the state to idle.
void DireRuz0Controller::handleCompleteReply(std::uint8_t cmdID, std::string replyText) {
  switch (cmdID) {
    case 0x1B:
    // These two replies are joined so that their pieces are consumed and the wait ends, but their
    // text goes nowhere.
    case 0x17:
      return;
    case 0x19:
      post(Callback::onDireRuz0ReturnReversalData,
           [text = std::move(replyText)](auto& d) { d.onDireRuz0ReturnReversalData(text); });
      return;
    case 0x15:
    case 0x93:
    case 0x4D:
      // Must run before the post, which moves the text out.
      checkPaperSignatureRequired(replyText);
      post(Callback::onDireRuz0ReturnBatchData,
           [text = std::move(replyText)](auto& d) { d.onDireRuz0ReturnBatchData(text); });
      return;
    case 0x0F:
    case 0x95:
    case 0x97:
      post(Callback::onDireRuz0RequestOnlineProcess,
           [text = std::move(replyText)](auto& d) { d.onDireRuz0RequestOnlineProcess(text); });
      return;
    case 0x2D:
      updateControllerState(kStateIdle);
      post(Callback::onDireRuz0ReturnEmvCardDataResult,
           [text = std::move(replyText)](auto& d) { d.onDireRuz0ReturnEmvCardDataResult(text); });
      return;
    case 0x7B:
      handleCheckCardResult(replyText);
      return;
    case 0x07:
      handleApplicationListEntry(replyText);
      return;
    default:
      return;
  }
}

void DireRuz0Controller::handleCheckCardResult(const std::string& replyText) {
  const Bytes reply = GA_GenericAudioController::hexStringToBytes(replyText);
  if (reply.empty()) {
    reportShortReply(0x7B);
    return;
  }
  // Read as a signed byte, so values from 0x80 up become negative. They miss the table and end as
  // an unknown status, not as an index out of range.
  const int status = static_cast<std::int8_t>(reply[0]);
  // Indexed by status, so the order of the entries is the meaning of statuses 0 to 7.
  static constexpr int kResults[] = {
      GlobalEmvEnum_CheckCardResult_NoCard,       GlobalEmvEnum_CheckCardResult_InsertedCard,
      GlobalEmvEnum_CheckCardResult_NotIccCard,   GlobalEmvEnum_CheckCardResult_BadSwipe,
      GlobalEmvEnum_CheckCardResult_SwipedCard,   GlobalEmvEnum_CheckCardResult_NoResponse,
      GlobalEmvEnum_CheckCardResult_MagHeadFail,  GlobalEmvEnum_CheckCardResult_ReaderResult7,
  };
  if (status >= 0 && status <= 7) {
    const int result = kResults[status];
    // Statuses 4 and 7 carry a track data packet after the status byte. It must be decoded before
    // the result can be reported; the other results go out with an empty value.
    if (result == GlobalEmvEnum_CheckCardResult_SwipedCard || result == GlobalEmvEnum_CheckCardResult_ReaderResult7) {
      reportSwipedCard(result, Bytes(reply.begin() + 1, reply.end()));
      return;
    }
    updateControllerState(kStateIdle);
    post(Callback::onDireRuz0ReturnCheckCardResult,
         [result](auto& d) { d.onDireRuz0ReturnCheckCardResult(result, platform::Value()); });
    return;
  }
  updateControllerState(kStateIdle);
  // Outside the table, 10 confirms that the card check was cancelled; other values are errors.
  if (status == 10) {
    post(Callback::onDireRuz0ReturnCancelCheckCardResult,
         [](auto& d) { d.onDireRuz0ReturnCancelCheckCardResult(true); });
  } else {
    reportError(GlobalEmvEnum_ErrorType_Unknown, "GlobalEmvEnum_ErrorType_Unknown - Unknown command status 2");
  }
}

void DireRuz0Controller::reportSwipedCard(int result, const Bytes& packet) {
  const std::optional<platform::Value> decoded = hub()->decodeTrackDataPacketFormat(packet);
  // Decoding can fail in two ways: no value at all, which gets a fixed message, or a dictionary
  // with an "Error" entry, whose text is passed on. Both reset the exchange, and no card result is
  // reported.
  if (!decoded || decoded->contains("Error")) {
    const std::string why =
        decoded ? platform::stringOf(*decoded, "Error") : std::string("Card format is not support, please update API.");
    ResetTimerAndResetTempData();
    reportError(GlobalEmvEnum_ErrorType_CommError, "GlobalEmvEnum_ErrorType_CommError - " + why);
    return;
  }
  // The callback gets a reduced copy. The decoded original stays whole, because the service code
  // is erased from the copy and then read again from the original.
  platform::Value card = *decoded;
  for (const char* key : {"cardHolderName", "track1length", "track2length", "track3length", "serviceCode"}) {
    card.erase(key);
  }
  if (const platform::Value* service = platform::member(*decoded, "serviceCode")) {
    std::string code = platform::asString(*service);
    // A service code of four characters loses the first: "0201" becomes "201". Other lengths pass
    // unchanged, and without a service code the key stays absent.
    if (code.size() == 4) code = code.substr(1);
    card["serviceCode"] = code;
  }
  updateControllerState(kStateIdle);
  hub()->clearCommandHistory();
  post(Callback::onDireRuz0ReturnCheckCardResult,
       [result, card](auto& d) { d.onDireRuz0ReturnCheckCardResult(result, card); });
}

void DireRuz0Controller::handleApplicationListEntry(const std::string& replyText) {
  const Bytes reply = GA_GenericAudioController::hexStringToBytes(replyText);
  if (reply.size() < 2) {
    reportShortReply(kApplicationListId);
    return;
  }
  // The first entry opens the list and carries no name. A count of 3 therefore yields two names,
  // from entries 2 and 3.
  const int count = reply[0];
  const int entry = reply[1];
  // What the update decided about the entry. As with pieces, the timers and the callback are
  // handled after the update.
  enum class Step { Dropped, Awaited, Opened, More, Complete };
  const Step step = record()->update([&](DireRuz0CmdFields& f) {
    const int counter = f.currCmdPieceNumForSelectApplication;
    if (entry == counter) {
      decodeLog("DireRuz0Log_CPW_3");
      return Step::Dropped;
    }
    // Entries must come in order. After entry 2, entry 4 is refused and the counter stays at 2, so
    // entry 3 is still accepted.
    if (counter > 0 && entry != counter + 1) {
      decodeLog("DireRuz0Log_CPW_4");
      // The list is still open: its frame stopped the wait, which goes on.
      return Step::Awaited;
    }
    // A finished list leaves the counter at -7, which neither test above matches. The new list is
    // accepted, and this is only noted in the log.
    if (counter == -static_cast<int>(kApplicationListId)) decodeLog("DireRuz0Log_DUP_07");
    f.numOfApplicationList = count;
    f.currCmdPieceNumForSelectApplication = entry;
    if (entry == 1) {
      f.selectApplicationArray.clear();
      return Step::Opened;
    }
    std::string name;
    // The name starts after the two header bytes and ends at a zero byte, at 40 characters or at
    // the end of the data, whichever comes first.
    for (std::size_t i = 2; i < reply.size() && name.size() < kApplicationNameLength && reply[i] != 0; ++i) {
      name.push_back(static_cast<char>(reply[i]));
    }
    f.selectApplicationArray.push_back(std::move(name));
    if (entry != count) return Step::More;
    f.currCmdPieceNumForSelectApplication = -static_cast<int>(kApplicationListId);
    return Step::Complete;
  });
  switch (step) {
    case Step::Dropped:
      return;
    case Step::Awaited:
      startReplyTimer(kNextApplicationWait);
      return;
    // A list announced with a single entry has nothing to follow, so no timer is started for it.
    case Step::Opened:
    case Step::More:
      // The next entry is awaited.
      if (count > 1) startReplyTimer(kNextApplicationWait);
      return;
    case Step::Complete:
      updateControllerState(kStateIdle);
      // The list as it stands when the callback runs.
      post(Callback::onDireRuz0RequestSelectApplication, [](auto& d) {
        platform::Value list = platform::Value::array();
        for (const std::string& name : record()->get(&DireRuz0CmdFields::selectApplicationArray)) list.push_back(name);
        d.onDireRuz0RequestSelectApplication(list);
      });
      return;
  }
}

// ---- Single-frame replies ----

void DireRuz0Controller::handleSingleReply(std::uint8_t cmdID, const std::string& /*receivedName*/, const Bytes& data,
                                           const std::string& sentName) {
  const auto idle = [this] { updateControllerState(kStateIdle); };
  switch (cmdID) {
    case 0x11:
      handleTransactionResult(data);
      return;
    case 0x05:
      handleAmountRequest(data);
      return;
    case 0x30:
      if (data.empty()) return reportShortReply(cmdID);
      idle();
      // A zero byte means the amount was confirmed; another value is reported as not confirmed.
      post(Callback::onDireRuz0ReturnAmountConfirmResult,
           [ok = data[0] == 0x00](auto& d) { d.onDireRuz0ReturnAmountConfirmResult(ok); });
      return;
    case 0x0B:
      // Entering the PIN is still to come, so the state is set to waiting, unlike the neighbouring
      // requests, which go idle.
      updateControllerState(kStateWaitingForResponse);
      post(Callback::onDireRuz0RequestPinEntry, [](auto& d) { d.onDireRuz0RequestPinEntry(); });
      return;
    case 0x33:
    case 0x71:
      handlePinEntryResult(cmdID, data);
      return;
    case 0x21:
      handleDisplayMessage(data);
      return;
    case 0x23:
      idle();
      post(Callback::onDireRuz0RequestClearDisplay, [](auto& d) { d.onDireRuz0RequestClearDisplay(); });
      return;
    case 0x32:
      idle();
      post(Callback::onDireRuz0WaitingForCard, [](auto& d) { d.onDireRuz0WaitingForCard(); });
      return;
    case 0x35:
      idle();
      post(Callback::onDireRuz0RequestInsertCard, [](auto& d) { d.onDireRuz0RequestInsertCard(); });
      return;
    case 0x25:
      idle();
      post(Callback::onDireRuz0RequestFinalConfirm, [](auto& d) { d.onDireRuz0RequestFinalConfirm(); });
      return;
    case 0x87:
      idle();
      reportError(GlobalEmvEnum_ErrorType_Unknown, "GlobalEmvEnum_ErrorType_DeviceError 87");
      return;
    case 0x0D:
      idle();
      post(Callback::onDireRuz0RequestCheckServerConnectivity,
           [](auto& d) { d.onDireRuz0RequestCheckServerConnectivity(); });
      return;
    case 0x1D:
    case 0x81:
    // These replies carry nothing to report; they only free the controller for the next command.
    case 0x4E:
      idle();
      return;
    case 0x45: {
      stopTimerInAllThread();
      // The data is parked in the text buffer the joined replies also use. The deferred report
      // takes it from there and empties the buffer.
      record()->set(&DireRuz0CmdFields::tlvHexString, decodeHex(data));
      performSelector_onRequestVerifyID();
      return;
    }
    case 0x09:
      handleDeviceInfo(data);
      return;
    case 0x91:
      handleKeyInjection(data, sentName);
      return;
    case 0x73:
      handlePhoneNumber(data);
      return;
    case 0x57:
      handleAmountFromPad(data);
      return;
    case 0x5B:
      ResetTimerAndResetTempData();
      post(Callback::onDireRuz0PrinterOperationEnd, [](auto& d) { d.onDireRuz0PrinterOperationEnd(); });
      return;
    case 0x59:
      handleReceiptRequest(data);
      return;
    case 0x5F:
      handlePrinterStatus(data);
      return;
    case 0x47:
    case 0x49:
      handleTerminalSetting(cmdID, data);
      return;
    // Reached by an id that has a name but no case here. The exchange is reset, so no timer is
    // left waiting for it.
    default:
      decodeLog("DireRuz0Log_ERCD_ELS");
      ResetTimerAndResetTempData();
      reportError(GlobalEmvEnum_ErrorType_Unknown, "GlobalEmvEnum_ErrorType_Unknown - Unknown command status 1000");
      return;
  }
}

void DireRuz0Controller::handleTransactionResult(const Bytes& data) {
  if (data.empty()) return reportShortReply(0x11);
  const int result = transactionResultOf(data[0], true);
  if (result == 0) {
    ResetTimerAndResetTempData();
    reportError(GlobalEmvEnum_ErrorType_Unknown,
                platform::format("GlobalEmvEnum_ErrorType_Unknown - Unknown transaction result (%02X)",
                                 static_cast<int>(data[0])));
    return;
  }
  // Kept in the record because the report runs 0.2 seconds later and looks the result up there.
  record()->update([result](DireRuz0CmdFields& f) { f.tempTransactionResultData["TransactionResult"] = result; });
  performSelector_onReturnTransactionResult(0.2);
}

// The pad asks for the amount. If one was preset, it is sent at once and the application is not
// asked; otherwise the application is asked, once, however often the pad repeats the request.
void DireRuz0Controller::handleAmountRequest(const Bytes& data) {
  int version = 0;
  if (!data.empty()) {
    const std::string digits = platform::format("%02X", static_cast<int>(data[0]));
    // The byte's two hex digits are read as a decimal number up to the first letter: 0x12 gives
    // version 12, 0x1A gives 1 and 0xA1 gives 0. Empty data leaves version 0.
    for (char c : digits) {
      if (c < '0' || c > '9') break;
      version = version * 10 + (c - '0');
    }
  }
  finishAmountRequest(record()->update([&](DireRuz0CmdFields& f) {
    f.setAmountCommandFormatVersion = version;
    // Makes the preset amount the command in flight by filling the name, id and data that the send
    // step reads. From version 1 on, the form with currency characters is used. Clearing both
    // presets afterwards keeps one amount from being sent for a later request.
    if (!f.presetAmountCmdData.empty()) {
      f.currCmdName = "kCmdSet_SetAmount_0x04";
      f.currCmdID = getCmdIdByCmdName(f.currCmdName).value_or(0);
      f.currCmdData = version >= 1 ? f.presetAmountCmdDataWithCurrencyCharacters : f.presetAmountCmdData;
      f.isRequestSetAmountByDevice = false;
      f.presetAmountCmdData.clear();
      f.presetAmountCmdDataWithCurrencyCharacters.clear();
      return AmountRequest::Sent;
    }
    // The flag is up while the application still owes an answer, so a repeated request does not
    // raise the callback again.
    if (f.isRequestSetAmountByDevice) return AmountRequest::AlreadyAsked;
    f.isRequestSetAmountByDevice = true;
    return AmountRequest::Ask;
  }));
}

// Acts on the decision after the record update has ended. Sending uses the command just written
// into the record.
void DireRuz0Controller::finishAmountRequest(AmountRequest request) {
  if (request == AmountRequest::Sent) {
    GenerateCommandUsingTempDataWithIsResendStatus(false);
  } else if (request == AmountRequest::Ask) {
    updateControllerState(kStateIdle);
    post(Callback::onDireRuz0RequestSetAmount, [](auto& d) { d.onDireRuz0RequestSetAmount(); });
  }
  // True after a preset amount was sent, since the update made it the current command; the user is
  // then asked to confirm it.
  if (record()->get(&DireRuz0CmdFields::currCmdName) == "kCmdSet_SetAmount_0x04") {
    performSelector_onDireRuz0RequestConfirmAmount();
  }
}

// Apart from an empty frame, each path ends in the result callback. An unknown status or a short
// PIN reply first reports an error and then returns a cancelled entry, so the application is not
// left waiting for the PIN.
void DireRuz0Controller::handlePinEntryResult(std::uint8_t cmdID, const Bytes& data) {
  if (data.empty()) return reportShortReply(cmdID);
  const std::uint8_t status = data[0];
  const std::string hex = decodeHex(data);
  int result = pinEntryResultOf(cmdID, status);
  std::string epb;
  std::string ksn;
  if (result == 0) {
    updateControllerState(kStateIdle);
    decodeLog(platform::format(cmdID == 0x33 ? "DireRuz0Log_ELS_C33-%02X" : "DireRuz0Log_ELS_C71-%02X",
                               static_cast<int>(status)));
    reportError(GlobalEmvEnum_ErrorType_Unknown,
                platform::format(cmdID == 0x33 ? "GlobalEmvEnum_ErrorType_Unknown - Unknown command status 33-%02X"
                                               : "GlobalEmvEnum_ErrorType_Unknown - Unknown command status 71-%02X",
                                 static_cast<int>(status)));
    result = GlobalEmvEnum_PinEntryResult_Cancel;
  } else if (cmdID == 0x71 && status == 0x00) {
    // The PIN block (8 bytes) and the key serial number (10 bytes) follow.
    if (hex.size() < 38) {
      reportShortReply(cmdID);
      result = GlobalEmvEnum_PinEntryResult_Cancel;
    } else {
      updateControllerState(kStateIdle);
      // Characters 0 and 1 are the status, 2 to 17 the PIN block and 18 to 37 the key serial
      // number, which is why at least 38 characters are needed.
      epb = hex.substr(2, 16);
      ksn = hex.substr(18, 20);
    }
  } else {
    updateControllerState(kStateIdle);
  }
  post(Callback::onDireRuz0ReturnPinEntryResult,
       [result, epb, ksn](auto& d) { d.onDireRuz0ReturnPinEntryResult(result, epb, ksn); });
}

void DireRuz0Controller::handleDisplayMessage(const Bytes& data) {
  if (data.empty()) return reportShortReply(0x21);
  const int text = displayTextOf(data[0]);
  // Negative and zero differ: a negative text leaves even the state alone, while zero sets it to
  // idle and merely skips the callback.
  if (text < 0) return;
  updateControllerState(kStateIdle);
  if (text == 0) return;
  post(Callback::onDireRuz0RequestDisplayText, [text](auto& d) { d.onDireRuz0RequestDisplayText(text); });
}

// Reads a reply of fixed fields followed by optional ones. The first 12 bytes are required,
// because byte 11 is the last one of the battery reading; product id, firmware suffix and key
// serial numbers are filled in as far as the data reaches and are empty or left off otherwise.
void DireRuz0Controller::handleDeviceInfo(const Bytes& data) {
  const std::size_t n = data.size();
  if (n < 12) {
    ResetTimerAndResetTempData();
    reportError(GlobalEmvEnum_ErrorType_CommError, "GlobalEmvEnum_ErrorType_CommError - DataLengthNotMatch 09-1");
    return;
  }
  std::string firmware = twoByteVersion(data[6], data[7]);
  // Bytes 14 to 16 are appended in hex, so version 1.05 followed by 0A 0B 0C reads "1.05.0A0B0C".
  if (n >= 17) firmware += "." + platform::bytes::hexEncode(platform::bytes::ByteView(data).subspan(14, 3), true);
  const bool charging = data[9] != 0;
  // High byte first: 0x40 and 0x00 give 16384, which the scaling below turns into 16384 / 5 * 3.3
  // / 4096 * 69 / 47, or "3.876". The 5.0 makes the arithmetic floating point from the first step,
  // so no digits are lost.
  const int reading = data[10] << 8 | data[11];
  const std::string level = platform::format("%.3f", reading / 5.0 * 3.3 / 4096 * 69 / 47);

  platform::Value info = platform::Value::object();
  info["firmwareVersion"] = firmware;
  info["bootLoaderVersion"] = twoByteVersion(data[4], data[5]);
  info["isUsbConnected"] = data[8] != 0;
  info["isCharging"] = charging;
  info["batteryLevel"] = level;
  // No percentage is derived while charging; the key is present but empty.
  info["batteryPercentage"] = charging ? std::string() : batteryVoltageToPercentage(level);
  info["hardwareVersion"] = twoByteVersion(data[2], data[3]);
  const auto tracks = [&info](bool t1, bool t2, bool t3) {
    info["isSupportedTrack1"] = t1;
    info["isSupportedTrack2"] = t2;
    info["isSupportedTrack3"] = t3;
  };
  // For an unlisted value the three track keys are absent, not false.
  switch (data[1]) {
    case 0x0C:
      tracks(true, true, false);
      break;
    case 0x7B:
      tracks(true, true, true);
      break;
    case 0x17:
      tracks(false, true, true);
      break;
    default:
      break;
  }
  info["productID"] = n >= 14 ? platform::format("%02X%02X", static_cast<int>(data[12]), static_cast<int>(data[13]))
                              : std::string();
  // Three key serial numbers, each after its length byte; the next length
  // byte follows the whole announced field, read or not.
  std::size_t at = 17;
  // A length of 10 at byte 17 takes bytes 18 to 27 and puts the next length at byte 28. A zero
  // length gives an empty text and moves on by one byte. A length that runs past the end gives an
  // empty text too, and the fields after it are then also empty.
  const auto ksnField = [&] {
    if (at >= n) return std::string();
    const std::size_t length = data[at];
    const std::size_t start = at + 1;
    at = start + length;
    if (length == 0 || start + length > n) return std::string();
    return platform::bytes::hexEncode(platform::bytes::ByteView(data).subspan(start, length), true);
  };
  // The order of these three calls is the order of the fields in the data, since each call moves
  // the position on.
  info["pinKsn"] = ksnField();
  info["emvKsn"] = ksnField();
  info["trackKsn"] = ksnField();
  record()->set(&DireRuz0CmdFields::deviceInfo, std::move(info));
  performSelector_onReturnDeviceInfo(0.5);
}

// Joins an encrypted result that the pad delivers piece by piece, asking for each next piece. The
// first one carries the key serial number before the data.
void DireRuz0Controller::handleEncryptedData(const Bytes& data) {
  if (data.size() < 2) return reportShortReply(0x43);
  const int total = data[0];
  const int piece = data[1];
  const std::string hex = decodeHex(data);
  const int length = static_cast<int>(hex.size());
  const std::optional<int> next = record()->update([&](DireRuz0CmdFields& f) -> std::optional<int> {
    // Only the piece being waited for is taken. Another one adds no text and triggers no further
    // request.
    if (piece != f.currSendEncryptDataIndex) return std::nullopt;
    ++f.currSendEncryptDataIndex;
    if (piece == 1) {
      // In hex the header takes 4 characters and the key serial number the next 20, so the data of
      // the first piece starts at character 24. Later pieces have data directly after the header.
      // A range that does not fit is logged and skipped.
      if (GA_GenericAudioController::isValidSubstringRange(length, 4, 20)) {
        f.tempEncryptDataKsn = hex.substr(4, 20);
      } else {
        decodeLog("DireRuz0Log_LenErr_43_1");
      }
      if (GA_GenericAudioController::isValidSubstringRange(length, 24, length - 24)) {
        f.tempEncryptDataResult = hex.substr(24);
      } else {
        decodeLog("DireRuz0Log_LenErr_43_2");
      }
    } else if (GA_GenericAudioController::isValidSubstringRange(length, 4, length - 4)) {
      f.tempEncryptDataResult += hex.substr(4);
    } else {
      decodeLog("DireRuz0Log_LenErr_43_3");
    }
    return f.currSendEncryptDataIndex;
  });
  // The index has already moved on: after piece 1 of 3 this passes 2. It is also called after the
  // last piece, with a number one above the total.
  if (next) sendCommand_encryptData(*next);
  if (piece == total) performSelector_onReturnEncryptDataResult(0.5);
}

// Two commands share this reply id, so the name of the command in flight decides which callback is
// due. With another name nothing happens.
void DireRuz0Controller::handleKeyInjection(const Bytes& data, const std::string& sentName) {
  if (sentName == "kCmdSet_KeyInjection_0x90") {
    updateControllerState(kStateIdle);
    post(Callback::onDireRuz0ReturnKeyInjectionResult, [](auto& d) { d.onDireRuz0ReturnKeyInjectionResult(true); });
  } else if (sentName == "kCmdSet_InjectSessionKey_0x90") {
    updateControllerState(kStateIdle);
    // Acceptance needs at least 6 bytes, 0xA8 first and a zero in the sixth. The length is tested
    // first, so a short reply counts as refused without being read past its end.
    const bool accepted = data.size() >= 6 && data[0] == 0xA8 && data[5] == 0x00;
    post(Callback::onDireRuz0ReturnInjectSessionKeyResult,
         [accepted](auto& d) { d.onDireRuz0ReturnInjectSessionKeyResult(accepted); });
  }
}

void DireRuz0Controller::handlePhoneNumber(const Bytes& data) {
  if (data.empty()) {
    ResetTimerAndResetTempData();
    reportError(GlobalEmvEnum_ErrorType_CommError, "GlobalEmvEnum_ErrorType_CommError - DataLengthNotMatch 73-1");
    return;
  }
  const int result = phoneEntryResultOf(data[0]);
  // Only status 0x00 is followed by a number. The two characters cut off are the status byte, and
  // a reply without digits gives an empty number.
  const std::string number =
      data[0] == 0x00 ? GA_GenericAudioController::hexStringToAscii(decodeHex(data).substr(2)) : std::string();
  updateControllerState(kStateIdle);
  post(Callback::onDireRuz0ReturnPhoneNumber,
       [result, number](auto& d) { d.onDireRuz0ReturnPhoneNumber(result, number); });
}

// Puts the decimal point into a string of digits. "000000012345" with a minor unit of 2 is split
// into "0000000123.45" and comes out as "123.45". No value is returned when the minor unit is
// negative or larger than the number of digits.
std::optional<std::string> DireRuz0Controller::amountText(const std::string& digits, int minorUnit) {
  if (minorUnit < 0 || static_cast<std::size_t>(minorUnit) > digits.size()) return std::nullopt;
  const std::size_t point = digits.size() - static_cast<std::size_t>(minorUnit);
  const std::string dotted = digits.substr(0, point) + "." + digits.substr(point);
  // For 1 to 3 decimals the number is formatted again, which drops the leading zeros; for other
  // minor units the dotted text is returned as it is.
  if (minorUnit < 1 || minorUnit > 3) return dotted;
  // The inner call builds the pattern: a minor unit of 2 gives "%.2f", which the outer call then
  // applies.
  return platform::format(platform::format("%%.%df", minorUnit), std::strtod(dotted.c_str(), nullptr));
}

void DireRuz0Controller::handleAmountFromPad(const Bytes& data) {
  ResetTimerAndResetTempData();
  const std::string hex = decodeHex(data);
  if (hex.size() < 16) {
    reportError(GlobalEmvEnum_ErrorType_CommError, "GlobalEmvEnum_ErrorType_CommError - DataLengthNotMatch 57");
    return;
  }
  // Character 0 is skipped, 1 to 3 are the currency code, 4 to 15 the amount and 16 to 27 an
  // optional cashback. "0840000000012345" thus holds currency 840 and, with two decimals, the
  // amount 123.45.
  const std::string code = hex.substr(1, 3);
  const int minor = GA_GenericAudioController::getCurrencyMinorUnitByCurrencyCode(std::atoi(code.c_str()));
  const std::optional<std::string> amount = amountText(hex.substr(4, 12), minor);
  if (!amount) {
    // A currency without a minor unit has no place for the point.
    reportError(GlobalEmvEnum_ErrorType_InvalidInput,
                platform::format("GlobalEmvEnum_ErrorType_InvalidInput: Do not support currency code: '%@'.", code));
    return;
  }
  // Without a cashback field the text still follows the currency, such as "0.00" for two decimals;
  // plain "0" remains for currencies outside 1 to 3 decimals.
  std::string cashback = "0";
  if (hex.size() >= 28) {
    cashback = amountText(hex.substr(16, 12), minor).value_or("0");
  } else if (minor >= 1 && minor <= 3) {
    cashback = platform::format(platform::format("%%.%df", minor), 0.0);
  }
  const platform::Value dict{{"amount", *amount}, {"cashback", cashback}, {"currencyCode", code}};
  post(Callback::onDireRuz0ReturnAmountDict, [dict](auto& d) { d.onDireRuz0ReturnAmount(dict); });
}

void DireRuz0Controller::handleReceiptRequest(const Bytes& data) {
  // The pad has answered, so the wait ends even if the frame turns out to be too short.
  stopTimerInAllThread();
  // The receipt number and the reprint flag.
  if (data.size() < 2) {
    reportError(GlobalEmvEnum_ErrorType_CommError, "GlobalEmvEnum_ErrorType_CommError - DataLengthNotMatch 59");
    return;
  }
  const int index = data[0];
  const int flag = data[1];
  if (flag == 0x00 || flag == 0x01) {
    post(Callback::onDireRuz0RequestPrinterData,
         [index, reprint = flag == 0x01](auto& d) { d.onDireRuz0RequestPrinterData(index, reprint); });
    return;
  }
  decodeLog(platform::format("DireRuz0Log_ELS_C59-%02X", flag));
  reportError(GlobalEmvEnum_ErrorType_Unknown,
              platform::format("GlobalEmvEnum_ErrorType_Unknown - Unknown command status 59-%02X", flag));
}

void DireRuz0Controller::handlePrinterStatus(const Bytes& data) {
  if (data.size() < 3) return reportShortReply(0x5F);
  const int pieces = data[0];
  const int piece = data[1];
  const int status = data[2];
  // This status ends the print whichever chunk it speaks of, so it is handled before the chunk
  // number is compared.
  if (status == 0x02) {
    ResetTimerAndResetTempData();
    post(Callback::onDireRuz0ReturnPrinterResult,
         [](auto& d) { d.onDireRuz0ReturnPrinterResult(GlobalEmvEnum_PrinterResult_2); });
    return;
  }
  if (status != 0x00 && status != 0x01) {
    decodeLog(platform::format("DireRuz0Log_ELS_C51-%02X", status));
    reportError(GlobalEmvEnum_ErrorType_Unknown,
                platform::format("GlobalEmvEnum_ErrorType_Unknown - Unknown command status 51-%02X", status));
    return;
  }
  // The index moves on only for the chunk being printed. If that is 3 and its status arrives, the
  // index becomes 4 and chunk 4 is the next to send; a status for another chunk yields no value.
  const std::optional<int> next = record()->update([&](DireRuz0CmdFields& f) -> std::optional<int> {
    if (piece != f.currSendPrinterSplittedDataIndex) return std::nullopt;
    return ++f.currSendPrinterSplittedDataIndex;
  });
  if (status == 0x01) {
    // Out of paper. Only the chunk being printed, or the receipt's last,
    // speaks for the receipt: a late status of another chunk leaves the
    // printing where it is. Reported once; when it was the chunk being
    // printed, the next receipt starts at chunk 1.
    if (!next && pieces != piece) return;
    stopTimerInAllThread();
    // The print waits for a person to load paper now, not for the pad.
    printOperation_.store(false);
    updateControllerState(kStateIdle);
    if (next) record()->set(&DireRuz0CmdFields::currSendPrinterSplittedDataIndex, 1);
    post(Callback::onDireRuz0ReturnPrinterResult,
         [](auto& d) { d.onDireRuz0ReturnPrinterResult(GlobalEmvEnum_PrinterResult_1); });
    return;
  }
  if (next) sendCommand_sendPrinterData(*next);
  // The status of the last chunk means the whole receipt is out, so the wait stops and success is
  // reported.
  if (pieces == piece) {
    stopTimerInAllThread();
    post(Callback::onDireRuz0ReturnPrinterResult,
         [](auto& d) { d.onDireRuz0ReturnPrinterResult(GlobalEmvEnum_PrinterResult_0); });
  }
}

void DireRuz0Controller::handleTerminalSetting(std::uint8_t cmdID, const Bytes& data) {
  if (data.empty()) return reportShortReply(cmdID);
  onThread(record()->timerThread(), [](DireRuz0Controller& c) { c.Timer_StopTimer(); }, false);
  updateControllerState(kStateIdle);
  // 0x49 answers a read and 0x47 an update. The direction decides how the status byte is
  // translated and which callback is used.
  const bool isRead = cmdID == 0x49;
  const int status = terminalSettingStatusOf(isRead, data[0]);
  if (!isRead) {
    post(Callback::onDireRuz0ReturnUpdateTerminalSettingResult,
         [status](auto& d) { d.onDireRuz0ReturnUpdateTerminalSettingResult(status); });
    return;
  }
  std::string value;
  if (data.size() >= 2) {
    // The setting's value is what follows the status byte, passed on as hex. A read reply with the
    // status alone is still reported, with an empty value.
    value = decodeHex(data).substr(2);
  } else {
    decodeLog("DireRuz0Log_LenErr_49_1");
  }
  post(Callback::onDireRuz0ReturnReadTerminalSettingResult,
       [status, value](auto& d) { d.onDireRuz0ReturnReadTerminalSettingResult(status, value); });
}

void DireRuz0Controller::handleStartUpReply() {
  // This completes the connection. With the retry count at 0, a later loss of the link is reported
  // as a disconnect instead of being retried, and with the connecting flag down a new connect
  // request is no longer refused as a second one. The command name is cleared because the start-up
  // command has been answered.
  record()->update([](DireRuz0CmdFields& f) {
    f.isConnectingBTDevice = false;
    f.isRetryingConnectionBTv4 = false;
    f.connectRetryCountBTv4 = 0;
    f.currCmdName.clear();
    f.tempConnectingPeripheral.reset();
  });
  hub()->clearFoundPeripherals();
  stopTimerInAllThread();
  triggerCallback_onDireRuz0BTv4Connected();
}

// ---- Deferred reports ----

void DireRuz0Controller::performSelector_onReturnDeviceInfo(double delay) {
  // The information is read from the record when the callback runs, so a newer reply that arrives
  // in the meantime is the one reported.
  performLater(
      "performSelector_onReturnDeviceInfo", delay,
      [](DireRuz0Controller& c) {
        c.updateControllerState(kStateIdle);
        c.post(Callback::onDireRuz0ReturnDeviceInfo, [](auto& d) {
          d.onDireRuz0ReturnDeviceInfo(record()->get(&DireRuz0CmdFields::deviceInfo));
        });
      },
      kPassingAnswerOn);
}

void DireRuz0Controller::performSelector_onReturnTransactionResult(double delay) {
  performLater(
      "performSelector_onReturnTransactionResult", delay,
      [](DireRuz0Controller& c) {
        c.ResetTimerAndResetTempData();
        // The preset amount belongs to the finished transaction; left in place, it would be sent
        // for the next amount request.
        record()->clearPresetAmountData();
        c.post(Callback::onDireRuz0ReturnTransactionResult, [](auto& d) {
          const int result = platform::intOf(
              record()->get(&DireRuz0CmdFields::tempTransactionResultData), "TransactionResult");
          d.onDireRuz0ReturnTransactionResult(result, platform::Value::object());
        });
      },
      kPassingAnswerOn);
}

void DireRuz0Controller::performSelector_onReturnEncryptDataResult(double delay) {
  performLater(
      "performSelector_onReturnEncryptDataResult", delay,
      [](DireRuz0Controller& c) {
        c.updateControllerState(kStateIdle);
        c.post(Callback::onDireRuz0ReturnEncryptDataResult, [](auto& d) {
          // Result and key serial number are copied in one update, so the two belong to the same
          // state of the record.
          const auto [result, ksn] = record()->update([](DireRuz0CmdFields& f) {
            return std::make_pair(f.tempEncryptDataResult, f.tempEncryptDataKsn);
          });
          d.onDireRuz0ReturnEncryptDataResult(result, ksn);
        });
      },
      kPassingAnswerOn);
}

void DireRuz0Controller::performSelector_onRequestVerifyID() {
  performLater(
      "performSelector_onRequestVerifyID", 0,
      [](DireRuz0Controller& c) {
        c.updateControllerState(kStateIdle);
        // The text is taken out and the buffer emptied in one step, so it is not reported twice.
        // The callback gets its own copy and does not depend on what is joined in the buffer next.
        const std::string tlv = record()->update(
            [](DireRuz0CmdFields& f) { return std::exchange(f.tlvHexString, {}); });
        c.post(Callback::onDireRuz0RequestVerifyID,
               [tlv](auto& d) { d.onDireRuz0RequestVerifyID(tlv); });
      },
      kPassingAnswerOn);
}
