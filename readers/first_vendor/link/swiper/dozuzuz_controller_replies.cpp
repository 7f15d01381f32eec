// The swiper's replies: each frame the reader sends back becomes the
// controller's next step and a delegate callback. Nothing is read beyond a
// reply's payload: a reply shorter than what it must carry is malformed.
#include "platform/foundation/format.h"
#include "platform/foundation/log.h"
#include "platform/foundation/text.h"
#include "readers/first_vendor/link/swiper/dozuzuz_controller.h"

namespace {

// Takes a decoded reply frame and moves the controller on. DecodeCommandData turns the command ID
// into a name and hands the payload to the matching decoder, which checks lengths before slicing.
// The pending command in objCmdTempData_ gives a reply its meaning, as one acknowledgement serves
// many commands, and cardDataDictForPinEntry_ links a swipe to the PIN block that follows it.
// Decoders that end an operation mostly call stopDOzuzuzBySystem first and then post the callback
// with captured copies, because it runs later on the main loop. Version, KSN and battery replies
// go to a blocking caller instead when one waits.
constexpr const char* kReplyLogTag = "DOzuzuzController";
using ReplyCallback = DOzuzuzControllerDelegate::Callback;
using ReplyBytes = platform::bytes::Bytes;
using ReplyView = platform::bytes::ByteView;

std::string upperHex(ReplyView bytes) { return platform::bytes::hexEncode(bytes, true); }
std::string lowerHex(ReplyView bytes) { return platform::bytes::hexEncode(bytes, false); }

// Does no bounds check of its own, so callers compare sizes first. The result is a view and must
// not outlive `data`.
ReplyView slice(const ReplyBytes& data, std::size_t from, std::size_t length) {
  return ReplyView(data).subspan(from, length);
}

}  // namespace

// The common end for a bad reply or card: the controller is stopped first, then the code is
// posted, so the delegate hears of the error after the operation is over.
void DOzuzuzController::stopWithDecodeError(int result) {
  stopDOzuzuzBySystem();
  post(ReplyCallback::onDecodeError, [result](auto& d) { d.onDecodeError(result); });
}

// Picks the decoder by the name of the received command. The order counts: exact names come first,
// then the "kFormatID_" and "kSwipeError_" families found by substring.
void DOzuzuzController::DecodeCommandData(std::uint8_t cmdID, const Bytes& data, const platform::Value& cmdDataDict) {
  using namespace dozuzuz;
  // Without command data there is nothing a reply could belong to, so it is dropped silently.
  if (!objCmdTempData_) return;
  const std::string received = getCmdNameByCmdID(cmdID);
  objCmdTempData_->currReceivedCmdName = received;
  // An ID without a name ends the operation through onError, not onDecodeError.
  if (received.empty()) {
    stopDOzuzuzBySystem();
    postError(-1, "ERROR: NRC");
    return;
  }
  // Taken before a decoder runs, since decoders may stop the controller.
  const std::string pending = pendingName();
  if (received == kEncryptExternalData1A || received == kEncryptDataWithWK1A) {
    decodeEncryptionReply(data);
  } else if (received == kExchangeAPDU1B) {
    stopDOzuzuzBySystem();
    const std::string apdu = upperHex(data);
    post(ReplyCallback::onApduResponseReceived, [apdu](auto& d) { d.onApduResponseReceived(apdu); });
  } else if (received == kBatchExchangeAPDU21) {
    decodeBatchReply(data);
  } else if (received == kGeneric22 || received == kEncryptData22 || cmdID == 0x22) {
    decodeGenericReply(data, cmdDataDict);
  } else if (received == kGetFirmwareVersion00) {
    decodeFirmwareReply(data);
  } else if (received == kGetKsn02) {
    decodeKsnReply(data);
  } else if (received == kGetBatteryVoltage09) {
    decodeBatteryReply(data);
  } else if (received == kAcknowledgementF1) {
    decodeAcknowledgement(data);
  } else if (received == kPinKeyResponse98) {
    decodePinKeyResponse(data);
  } else if (received == kEpbResult99) {
    decodePinBlock(data);
  } else if (received.find("kFormatID_") != std::string::npos) {
    decodeCardDataForDifferentFormatID(cmdID, data);
  } else if (received.find("kSwipeError_") != std::string::npos && isSwipeCommand(pending)) {
    decodeSwipeError(received);
  } else {
    ORIN_LOG(Info, kReplyLogTag, "DOzuzuzLog_ERCD_ELS");
    stopWithDecodeError(2);
  }
}

// Reads two layouts. The extended one is known by 0xFF in the second byte of the hub's raw frame,
// not by the payload; the plain one is told apart by payload size alone.
void DOzuzuzController::decodeEncryptionReply(const Bytes& data) {
  const Bytes frame = hub()->receivedAudioData();
  const bool extended = frame.size() > 1 && frame[1] == 0xFF;
  platform::Value result = platform::Value::object();
  if (extended) {
    // Bit 0x80 of the first byte says that a length byte and data follow. Without the bit, or with
    // length 0, encData is an empty text and the reply still succeeds.
    if (data.empty() || ((data[0] & 0x80) != 0 && data.size() < 2)) return stopWithDecodeError(2);
    const std::size_t n = data.size() > 1 ? data[1] : 0;
    if ((data[0] & 0x80) != 0 && n != 0) {
      // Two bytes of head plus the data: with n = 16 the payload needs at least 18 bytes.
      if (data.size() < 2 + n) return stopWithDecodeError(2);
      result["encData"] = upperHex(slice(data, 2, n));
    } else {
      result["encData"] = "";
    }
  } else if (data.size() == 20) {
    result["randomNumber"] = upperHex(slice(data, 0, 4));
    result["encData"] = upperHex(slice(data, 4, 16));
  } else if (data.size() == 24) {
    result["randomNumber"] = upperHex(slice(data, 0, 8));
    result["encData"] = upperHex(slice(data, 8, 16));
  } else if (data.size() >= 32) {
    result["ksn"] = upperHex(slice(data, 0, 16));
    result["encWorkingKey"] = upperHex(slice(data, 16, 16));
    result["encData"] = upperHex(slice(data, 32, data.size() - 32));
  } else {
    ORIN_LOG(Info, kReplyLogTag, "DOzuzuzLog_COM_8");
    return stopWithDecodeError(2);
  }
  stopDOzuzuzBySystem();
  post(ReplyCallback::onEncryptDataCompleted, [result](auto& d) { d.onEncryptDataCompleted(result); });
}

// Stores one response under the key of the command just sent, then either finishes the batch or
// sends its next command.
void DOzuzuzController::decodeBatchReply(const Bytes& data) {
  const std::string key = platform::asString(objCmdTempData_->currKeyOfSentBatch);
  objCmdTempData_->batchResponseResultDict[key] = upperHex(data);
  ++objCmdTempData_->currNumOfReceicedBatch;
  // The count of replies decides, not the size of the dictionary, where a repeated key takes one
  // place.
  if (objCmdTempData_->currNumOfReceicedBatch == objCmdTempData_->totalNumberOfBatch) {
    // Copied before the stop, so the posted results do not depend on what the stop does to the
    // command data.
    const platform::Value results = objCmdTempData_->batchResponseResultDict;
    stopDOzuzuzBySystem();
    post(ReplyCallback::onBatchApduResponseReceived, [results](auto& d) { d.onBatchApduResponseReceived(results); });
    return;
  }
  // The timer of the answered command is stopped before the next one goes out.
  Timer_StopTimer();
  sendOneCommandFromBatch(dozuzuz::kBatchExchangeAPDU21);
}

// The command set ID chooses the layout: "0001" is one typed value, "0002" a run of tagged
// elements.
void DOzuzuzController::decodeGenericReply(const Bytes& data, const platform::Value& cmdDataDict) {
  const std::string cmdSetID = platform::stringOf(cmdDataDict, "cmdSetID");
  if (cmdSetID == "0001") {
    // The first byte tells the kind, the second is skipped and the value starts at the third. An
    // empty payload gives -1, which matches neither kind, so the operation ends without a
    // callback.
    const int k = data.empty() ? -1 : data[0];
    const std::string hex = data.size() < 3 ? std::string() : upperHex(slice(data, 2, data.size() - 2));
    stopDOzuzuzBySystem();
    if (k == 1) {
      post(ReplyCallback::onReturnPinPadMappingFromVoVOD, [hex](auto& d) { d.onReturnPinPadMappingFromVoVOD(hex); });
    } else if (k == 2) {
      post(ReplyCallback::onReturnEPBFromVoVOD, [hex](auto& d) { d.onReturnEPBFromVoVOD(hex); });
    }
    return;
  }
  if (cmdSetID != "0002") return;  // the command's wait goes on
  platform::Value result = platform::Value::object();
  std::size_t at = 0;
  // One element per turn, tag first: 06 02 AB CD gives encData "ABCD". When a tag comes twice, the
  // later value stays.
  while (at < data.size()) {
    const std::uint8_t tag = data[at++];
    // The length: B, or 81 and one byte, or 82 and two bytes low first; an
    // element cut off inside its length or value is dropped.
    std::optional<std::size_t> length;
    if (at < data.size()) {
      const std::uint8_t b = data[at++];
      if (b == 0x82) {
        if (at + 1 < data.size()) {
          // The bytes 10 01 give 0x0110, which is 272; both have to be there before they are read.
          length = static_cast<std::size_t>(data[at]) | static_cast<std::size_t>(data[at + 1]) << 8;
          at += 2;
        } else {
          at = data.size();
        }
      } else if (b == 0x81) {
        if (at < data.size()) length = data[at++];
      } else {
        length = b;
      }
    }
    // Ends the loop but not the reply: elements read so far are still delivered as completed.
    if (!length || at + *length > data.size()) {
      ORIN_LOG(Info, kReplyLogTag, platform::format("DOzuzuzLog_22_WLEN_%02X", tag));
      break;
    }
    const std::string value = upperHex(slice(data, at, *length));
    at += *length;
    const char* name = tag == 7 ? "mac" : tag == 6 ? "encData" : tag == 2 ? "randomNumber" : "";
    result[name] = value;
  }
  stopDOzuzuzBySystem();
  post(ReplyCallback::onEncryptDataCompleted, [result](auto& d) { d.onEncryptDataCompleted(result); });
}

// The size decides the form. Four bytes 01 02 03 00 give "1.2.3"; from nine on, bytes 5 to 8 are
// added in hex; five to eight bytes are shown whole as hex.
void DOzuzuzController::decodeFirmwareReply(const Bytes& data) {
  if (data.size() <= 3) {
    ORIN_LOG(Info, kReplyLogTag, "DOzuzuzLog_COM_2");
    return stopWithDecodeError(2);
  }
  std::string version;
  if (data.size() == 4) {
    version = platform::format("%d.%d.%d", data[0], data[1], data[2]);
  } else if (data.size() >= 9) {
    version = platform::format("%d.%d.%d.%02X%02X%02X%02X", data[0], data[1], data[2], data[5], data[6], data[7],
                               data[8]);
  } else {
    version = upperHex(data);
  }
  // A blocking caller gets the text directly, and the stop and callback below are skipped.
  if (objCmdTempData_->isBlockingCommunication.load()) return deliverBlockingResult(version);
  // A version asked for as part of the product info ends here without a callback, with the flag
  // cleared for the next request.
  if (objCmdTempData_->isGettingProductInfo) {
    objCmdTempData_->isGettingProductInfo = false;
    stopDOzuzuzBySystem();
    return;
  }
  stopDOzuzuzBySystem();
  post(ReplyCallback::onGetFirmwareVersionCompleted, [version](auto& d) { d.onGetFirmwareVersionCompleted(version); });
}

void DOzuzuzController::decodeKsnReply(const Bytes& data) {
  // Lower-case hex, as in the KSN of a card from the component table.
  const std::string ksn = lowerHex(data);
  if (objCmdTempData_->isBlockingCommunication.load()) return deliverBlockingResult(ksn);
  stopDOzuzuzBySystem();
  post(ReplyCallback::onGetKsnCompleted, [ksn](auto& d) { d.onGetKsnCompleted(ksn); });
}

void DOzuzuzController::decodeBatteryReply(const Bytes& data) {
  if (data.size() <= 1) {
    ORIN_LOG(Info, kReplyLogTag, "DOzuzuzLog_COM_3");
    return stopWithDecodeError(2);
  }
  // Two bytes, high one first, in thousandths of a volt: 0E 74 is 14 * 256 + 116 = 3700 and gives
  // "3.700".
  const std::string voltage = platform::format("%.3f", (data[0] * 256 + data[1]) / 1000.0);
  if (objCmdTempData_->isBlockingCommunication.load()) return deliverBlockingResult(voltage);
  stopDOzuzuzBySystem();
  post(ReplyCallback::onGetBatteryVoltageCompleted, [voltage](auto& d) { d.onGetBatteryVoltageCompleted(voltage); });
}

// An acknowledgement does not say what it answers, so the pending command decides. Status 1 means
// accepted: a further wait is timed and, for known commands, the delegate is told what is awaited.
// Another status becomes an error code chosen by the command.
void DOzuzuzController::decodeAcknowledgement(const Bytes& data) {
  using namespace dozuzuz;
  if (data.size() < 2) return stopWithDecodeError(2);
  const std::uint8_t status = data[0];
  const std::uint8_t detail = data[1];
  const std::string p = pendingName();
  // Key commands are complete with the acknowledgement, so both outcomes are settled here, before
  // the general error branch could turn a refusal into onError.
  if (p == kSetMasterKey1F || p == kSetKey23 || p == kSetMasterKey22) {
    Timer_StopTimer();
    updateControllerState(kStateIdle);
    const bool done = status == 1;
    post(ReplyCallback::onSetMasterKeyCompleted, [done](auto& d) { d.onSetMasterKeyCompleted(done); });
    return;
  }
  if (status != 1) {
    if (p == kSendPINKeyLocation20) {
      // Cleared on refusal too, so that nothing goes on waiting for this acknowledgement.
      isWaitingKeyPinAck_ = false;
      return triggerCallback_onError(-1, "Ack error");
    }
    if (p == kPinEntryMode10) return triggerCallback_onError(-9, "ERROR_FAIL_TO_START_PIN_ENTRY");
    if (p == kSwipeWithRandomNumber1C || p == kSwipeModeFreq) {
      return triggerCallback_onError(-13, "ERROR_FAIL_TO_START_CARD_SWIPE");
    }
    if (p == kSwipeWithWorkingKey07) return triggerCallback_onError(-6, "ERROR_INVALID_WORKING_KEYS");
    if (p == kEncryptExternalData1A || p == kEncryptDataWithWK1A || p == kEncryptData22) {
      return triggerCallback_onError(-15, platform::format("ERROR_FAIL_TO_ENCRYPT_DATA - %02X%02X", status, detail));
    }
    if (p == kExchangeAPDU1B || p == kBatchExchangeAPDU21) {
      return triggerCallback_onError(-14, "ERROR_FAIL_TO_RECEIVE_APDU_RESPONSE");
    }
    return triggerCallback_onError(-13, "ERROR_FAIL_TO_START_CARD_SWIPE");
  }
  if (p == kPinEntryMode10) {
    // The wait depends on who has to act: 40.5 for PIN entry, 17.5 for a swipe and 30.5 for the
    // swipe with amount. The state moves to recording before the delegate is told.
    Timer_StartTimerWithMaxResendCount(0, 40.5);
    updateControllerState(kStateRecording);
    post(ReplyCallback::onWaitingForPinEntry, [](auto& d) { d.onWaitingForPinEntry(); });
  } else if (p == kSwipeWithWorkingKey07 || p == kSwipeWithRandomNumber1C || p == kPinSwipeWithWorkingKey1D) {
    Timer_StartTimerWithMaxResendCount(0, 17.5);
    updateControllerState(kStateRecording);
    post(ReplyCallback::onWaitingForCardSwipe, [](auto& d) { d.onWaitingForCardSwipe(); });
  } else if (p == kPinSwipeWithAmount1E) {
    Timer_StartTimerWithMaxResendCount(0, 30.5);
    updateControllerState(kStateRecording);
    post(ReplyCallback::onWaitingForCardSwipe, [](auto& d) { d.onWaitingForCardSwipe(); });
  } else {
    ORIN_LOG(Info, kReplyLogTag, "DOzuzuz_ACK_ELS");
    // Other commands just get a new wait, with no state change and no callback.
    Timer_StartTimerWithMaxResendCount(0, 17.5);
  }
}

// Translates a key code from the PIN pad into the delegate's result number. Codes 12, 14, 16 and
// 17 end the entry; 13 shortens the wait; 0 to 11 and 15 are reported while entry goes on.
void DOzuzuzController::decodePinKeyResponse(const Bytes& data) {
  using namespace dozuzuz;
  updateControllerState(kStateRecording);
  const std::string p = pendingName();
  // Key replies outside PIN entry are ignored, though the state has been set to recording by then.
  if (p != kPinEntryMode10 && p != kPinEntryModeFreq && p != kSendPINKeyLocation20) return;
  if (data.empty()) return stopWithDecodeError(2);
  const int key = data[0];
  const auto detected = [this](int result) {
    post(ReplyCallback::onPinEntryDetected, [result](auto& d) { d.onPinEntryDetected(result); });
  };
  // Codes 0 to 10 share one result, so the delegate learns that a key was pressed but not which
  // one.
  if (key <= 10) {
    detected(0);
  } else if (key == 11) {
    detected(1);
  } else if (key == 12) {
    stopDOzuzuzBySystem();
    updateControllerState(kStateIdle);
    detected(2);
  } else if (key == 13) {
    // Entry is not stopped here: a new wait of 2.0 starts, leaving room for a further reply.
    Timer_StartTimerWithMaxResendCount(0, 2.0);
    detected(4);
  } else if (key == 14) {
    stopDOzuzuzBySystem();
    post(ReplyCallback::onTimeout, [](auto& d) { d.onTimeout(); });
  } else if (key == 15) {
    detected(3);
  } else if (key == 16) {
    stopDOzuzuzBySystem();
    detected(5);
    // With a swipe before the PIN entry, the card is still delivered, without a PIN block. Plain
    // PIN entry has no card to send.
    if (p != kPinEntryMode10) {
      const platform::Value card = cardDataDictForPinEntry_.value_or(platform::Value::object());
      post(ReplyCallback::onDecodeCompleted, [card](auto& d) { d.onDecodeCompleted(card); });
    }
  } else if (key == 17) {
    stopDOzuzuzBySystem();
    detected(6);
  } else {
    ORIN_LOG(Info, kReplyLogTag, "DOzuzuzLog_COM_4");
    stopWithDecodeError(2);
  }
}

// Reads the PIN block in one of the layouts named by the second byte of the raw frame, merges it
// into the card kept by handOverCardData and delivers both together.
void DOzuzuzController::decodePinBlock(const Bytes& data) {
  Timer_StopTimer();
  const Bytes frame = hub()->receivedAudioData();
  const std::uint8_t form = frame.size() > 1 ? frame[1] : 0;
  std::string ksnForEPB;
  std::string epb;
  std::string randomNumber;
  std::string workingKey;
  std::optional<int> pinLength;
  const auto invalid = [this] {
    stopDOzuzuzBySystem();
    postError(-1, "ERROR - Invalid Data 99");
  };
  if (form == 0x12 || form == 0x1B) {
    // 18 bytes are 10 of KSN and 8 of PIN block; 27 add 8 of random number and 1 of PIN length.
    const std::size_t needed = form == 0x12 ? 18 : 27;
    if (data.size() < needed) return invalid();
    ksnForEPB = lowerHex(slice(data, 0, 10));
    epb = lowerHex(slice(data, 10, 8));
    if (form == 0x1B) {
      randomNumber = lowerHex(slice(data, 18, 8));
      pinLength = data[26];
    }
  } else if (form == 0xFF) {
    if (data.empty()) return invalid();
    // A flag byte tells which fields follow, in the fixed order 0x80, 0x40, 0x20, 0x10, and `p`
    // steps over those present. With flags C0 and a KSN length of 10, the KSN is at bytes 2 to 11
    // and the PIN block at 12 to 19.
    const std::uint8_t flags = data[0];
    std::size_t p = 1;
    if (flags & 0x80) {
      if (p >= data.size()) return invalid();
      const std::size_t n = data[p];
      if (p + 1 + n > data.size()) return invalid();
      ksnForEPB = lowerHex(slice(data, p + 1, n));
      p += 1 + n;
    }
    if (flags & 0x40) {
      if (p + 8 > data.size()) return invalid();
      epb = lowerHex(slice(data, p, 8));
      p += 8;
    }
    if (flags & 0x20) {
      if (p + 2 > data.size()) return invalid();
      const std::uint8_t type = data[p];
      const std::size_t n = data[p + 1];
      if (p + 2 + n > data.size()) return invalid();
      const std::string value = lowerHex(slice(data, p + 2, n));
      // A type other than 0 or 1 is not kept, but its length still moves `p` on to the next field.
      if (type == 1) workingKey = value;
      if (type == 0) randomNumber = value;
      p += n + 2;
    }
    if (flags & 0x10) {
      if (p >= data.size()) return invalid();
      pinLength = data[p];
    }
  }
  // PIN entry without an earlier swipe has no card, so an empty one is made to hold the fields.
  if (!cardDataDictForPinEntry_) cardDataDictForPinEntry_ = platform::Value::object();
  platform::Value& card = *cardDataDictForPinEntry_;
  platform::Value result = platform::Value::object();
  for (platform::Value* target : {&card, &result}) {
    (*target)["ksnForEPB"] = ksnForEPB;
    (*target)["epb"] = epb;
    // Optional fields are written only when the reply had them; a random number from the swipe
    // thus survives a PIN block without one.
    if (!randomNumber.empty()) (*target)["randomNumber"] = randomNumber;
    if (!workingKey.empty()) (*target)["encWorkingKeyForEPB"] = workingKey;
    if (pinLength) (*target)["pinLength"] = *pinLength;
  }
  // Copied while the reference into cardDataDictForPinEntry_ is certain to be valid, before the
  // stop.
  const platform::Value copy = card;
  stopDOzuzuzBySystem();
  post(ReplyCallback::onEPBDetected, [](auto& d) { d.onEPBDetected(); });
  post(ReplyCallback::onDecodeCompleted, [copy](auto& d) { d.onDecodeCompleted(copy); });
}

// Maps the reader's swipe error to a callback: a timeout has its own, a communication error is 2,
// a CRC error 1 and the rest count as a failed swipe, 0.
void DOzuzuzController::decodeSwipeError(const std::string& received) {
  stopDOzuzuzBySystem();
  if (received == dozuzuz::kSwipeTimeoutError) {
    post(ReplyCallback::onTimeout, [](auto& d) { d.onTimeout(); });
  } else if (received == dozuzuz::kSwipeCommError) {
    ORIN_LOG(Info, kReplyLogTag, "DOzuzuzLog_ERCD_COM");
    post(ReplyCallback::onDecodeError, [](auto& d) { d.onDecodeError(2); });
  } else if (received == dozuzuz::kSwipeCrcError) {
    ORIN_LOG(Info, kReplyLogTag, "DOzuzuzLog_ERCD_CRC");
    post(ReplyCallback::onDecodeError, [](auto& d) { d.onDecodeError(1); });
  } else {
    post(ReplyCallback::onDecodeError, [](auto& d) { d.onDecodeError(0); });
  }
}
