// The receive path: the check of the API command inside a reader's channel
// data, with the reader's status and battery bits.
#include "readers/first_vendor/emv/emv_device_controller.h"

#include <cstdio>

#include "platform/foundation/run_loop.h"
#include "readers/first_vendor/emv/emv_reply_blocks.h"

namespace {

constexpr std::string_view kEmvSelDeviceBusy = "reportDeviceBusy";
// The busy answer is reported a little later than the others.
constexpr double kEmvDeviceBusyDelay = 0.12;

platform::Value emvValidationError(const char* kind) { return platform::Value{{"ApiCmdValidationError", kind}}; }

}  // namespace

platform::Value EmvDeviceController::validateChannelData(const platform::bytes::Bytes& data) {
  // ID (2), status (1), body length (2), body, CRC (1).
  if (data.size() < 6) return emvValidationError("ApiCmdValidationError_Length");

  // The status comes before the length and CRC checks: a busy or refused
  // answer is reported even when the rest of the frame is short.
  const std::uint8_t status = data[2];
  switch (status & 0x0F) {
    case 0x0A:
      reportError(GlobalEmvEnum_ErrorType_CommError, "ErrorType_CommError: Invalid session.");
      return emvValidationError("ApiCmdValidationError_StopAction");
    case 0x0B: {
      std::weak_ptr<EmvDeviceController> weak = weak_from_this();
      platform::performAfterDelay(this, kEmvSelDeviceBusy, kEmvDeviceBusyDelay, [weak] {
        if (auto self = weak.lock()) self->reportError(GlobalEmvEnum_ErrorType_DeviceBusy, "ErrorType_DeviceBusy");
      });
      return emvValidationError("ApiCmdValidationError_StopAction");
    }
    case 0x0D:
      reportError(GlobalEmvEnum_ErrorType_CommandNotAvailable,
                  "ErrorType_CommandNotAvailable: Command not available, please update firmware.");
      return emvValidationError("ApiCmdValidationError_StopAction");
    default:
      break;
  }
  const int battery = status >> 6;
  if (battery == 1 || battery == 2) {
    EmvWrapper d;
    d.set(kKey_Wrapper_CallbackName, "onBatteryLow")
        .set(kKey_Wrapper_EnumValue1,
             battery == 1 ? GlobalEmvEnum_BatteryStatus_LowBattery : GlobalEmvEnum_BatteryStatus_VeryLowBattery);
    PS_onBatteryLow(std::move(d));
    if (battery == 2) return emvValidationError("ApiCmdValidationError_StopAction");
  }

  char id[5];
  std::snprintf(id, sizeof id, "%02X%02X", data[0], data[1]);
  const std::size_t bodyLength = (static_cast<std::size_t>(data[3]) << 8) | data[4];
  if (5 + bodyLength > data.size() || data.size() != bodyLength + 6) {
    return emvValidationError("ApiCmdValidationError_Length");
  }
  const platform::bytes::ByteView withoutCrc(data.data(), data.size() - 1);
  if (GA_GenericAudioController::CalculateCrc8(withoutCrc) != data.back()) {
    return emvValidationError("ApiCmdValidationError_Crc");
  }
  const auto body = data.begin() + 5;
  return platform::Value{
      {"apiCommandID", std::string(id)},
      {"apiCommandData", platform::makeData(platform::bytes::Bytes(body, body + static_cast<std::ptrdiff_t>(bodyLength)))},
  };
}

// ---- Frames from the hub ----

namespace {

constexpr const char* kReceiveInitName = "HostCmd_Init_0x50";
constexpr const char* kReceiveStartUpName = "kCmdSet_BluetoothStartUp_0x55";
constexpr int kReceiveMaxInvalidInitReplies = 5;

bool receiveFlag(const platform::Value& dict, const char* key) {
  const platform::Value* v = platform::member(dict, key);
  return v && platform::asBool(*v);
}

platform::bytes::Bytes receiveBytes(const platform::Value& dict, const char* key) {
  const platform::Value* v = platform::member(dict, key);
  return v && v->is_binary() ? platform::bytes::Bytes(v->get_binary()) : platform::bytes::Bytes();
}

}  // namespace

void EmvDeviceController::onDataReceived(const platform::Value& cmdDataDict) {
  const std::shared_ptr<void> reading = readingFrame();
  // The Bluetooth start-up answer: identify the reader with Init.
  if (receiveFlag(cmdDataDict, "SwitchAPI_isBT0x66StartUpResponse")) {
    record_->update([](EmvDeviceCmdFields& f) {
      f.allCommandDataDict[kKey_AllCommandData_IsCalledInit0x50AfterBT0x55] = true;
    });
    init0x50(false, "init0x50 1");
    return;
  }

  const platform::bytes::Bytes channelData = receiveBytes(cmdDataDict, "channelData");
  // The reader's power-off notice. Only a single frame can be one: a block
  // of a longer reply may begin with the same two bytes.
  if (channelData.size() >= 2 && channelData[0] == 0x00 && channelData[1] == 0x10 &&
      platform::intOf(cmdDataDict, "maxBlockIndex") == 0) {
    return;
  }

  if (receiveFlag(cmdDataDict, "SwitchAPI_isReceivedOldFirmwareCommand") && handleOldFirmwareFrame(cmdDataDict)) return;

  stopTimerInAllThread();
  if (platform::stringOf(record_->allCommandDataDict(), "apiCommandName") == kReceiveStartUpName) {
    updateControllerState(kStateCommLinkUninitialized);
  }

  const std::string channelError = platform::stringOf(cmdDataDict, "ChannelValidationError");
  if (!channelError.empty()) {
    if (channelError == "ChannelValidationError_Crc") {
      generateChannelAck(1, 0, 0, "ChannelValidationError_Crc");
    } else if (channelError == "ChannelValidationError_Length" || channelError == "ChannelValidationError_Format") {
      generateChannelAck(2, 0, 0, channelError);
    }
    return;
  }

  const int block = platform::intOf(cmdDataDict, "currentBlockIndex");
  const int maxBlock = platform::intOf(cmdDataDict, "maxBlockIndex");
  const int length = platform::intOf(cmdDataDict, "channelDataLength");
  const int channelStatus = platform::intOf(cmdDataDict, "channelStatus");

  if (length == 0) {
    if (channelStatus == 0) {
      // The reader took block `block` of a large command.
      if (block < maxBlock) {
        genericSendBlockCommand(block + 1);
      } else {
        // The reader has the whole command: its answer is still to come
        // (an acknowledgement of the phone's is answered by nothing).
        if (platform::stringOf(record_->allCommandDataDict(), "apiCommandName").find("Ack") == std::string::npos) {
          holdNextFrame();
        }
        updateControllerState(kStateIdle);
      }
    } else if ((channelStatus >= 1 && channelStatus <= 5) || channelStatus == 7) {
      GenerateCommand(true, true, true);
    } else if (channelStatus == 6) {
      genericSendBlockCommand(block);
    }
    return;
  }

  platform::bytes::Bytes apiCommand;
  if (maxBlock >= 1) {
    using Step = EmvReplyBlockResult::Step;
    const EmvReplyBlockResult outcome = record_->update(
        [&](EmvDeviceCmdFields& f) { return emvAcceptReplyBlock(f.allReceivedDataDict, block, maxBlock, channelData); });
    switch (outcome.step) {
      case Step::Repeat:
        generateChannelAck(0, block, maxBlock, "block repeated");
        return;
      case Step::Missing:
        generateChannelAck(6, outcome.expectedBlock, maxBlock, "block missing");
        return;
      case Step::More:
        generateChannelAck(0, block, maxBlock, "block received");
        // When the next block does not come, a NACK asks for it.
        startNewTimer(2.0, 4, true, "onDataReceived");
        return;
      case Step::Last:
        generateChannelAck(0, block, maxBlock, "last block received");
        apiCommand = outcome.joined;
        break;
    }
  } else {
    apiCommand = channelData;
  }

  const platform::Value validation = validateChannelData(apiCommand);
  if (validation.contains("apiCommandID")) {
    updateControllerState(kStateIdle);
    decodeTlvCommandFormat(validation);
    return;
  }
  handleInvalidReply(validation);
}

bool EmvDeviceController::handleOldFirmwareFrame(const platform::Value& /*cmdDataDict*/) {
  const platform::Value inFlight = record_->allCommandDataDict();
  const bool initInFlight = platform::stringOf(inFlight, "apiCommandName") == kReceiveInitName;
  const auto setProduct = [this](const char* id) {
    record_->update([&](EmvDeviceCmdFields& f) { f.deviceProductDict[kKey_deviceProductDict_deviceProductID] = id; });
  };
  // A reader already handed to its old core is not handed over again: a
  // frame of it heard here is the core's business (a second hand-over would
  // reset the core or replace its command in flight with a firmware query).
  // Only an Init this controller sent itself since, and still awaits the
  // answer of, identifies the reader anew. The Init of the first hand-over
  // stays the command named in flight, so the name alone does not tell.
  if (getApiCoreFormat() != kApiCoreEmvDevice && !(initInFlight && awaitsOwnAnswer())) return true;
  if (initInFlight && receiveFlag(inFlight, kKey_AllCommandData_IsCalledInit0x50AfterBT0x55)) {
    record_->update([](EmvDeviceCmdFields& f) {
      f.allCommandDataDict.erase(kKey_AllCommandData_IsCalledInit0x50AfterBT0x55);
    });
    stopTimerInAllThread();
    endAnswerWait();  // Init is answered: the old core goes on
    switchToDireRuz0_BTv4();
    setProduct("ProductID_OldFW_DireRuz");
    return true;
  }
  const int mode = communicationMode();
  if (mode == kModeAudio) {
    // Any other old-protocol frame is ignored and the timers keep running.
    if (!initInFlight) return true;
    stopTimerInAllThread();
    endAnswerWait();  // Init is answered: the old core goes on
    switchToRezUzova0();
    setProduct("ProductID_OldFW_RezUzova");
    continuePreviousCommandAfterInit("DetectOldCmd 1");
    platform::Value preset = platform::Value::object();
    record_->update([&](EmvDeviceCmdFields& f) {
      if (const platform::Value* p = platform::member(f.amountDataDict, kKey_AmountDataDict_PresetAmountDict)) preset = *p;
    });
    // The amount given in advance goes to the old reader's core the way
    // every amount does: with the transaction type in the core's numbering.
    if (preset.is_object() && !preset.empty()) setAmount(preset);
    return true;
  }
  if (mode == kModeBTv4) {
    stopTimerInAllThread();
    endAnswerWait();  // Init is answered: the old core goes on
    switchToDireRuz0_BTv4();
    setProduct("ProductID_OldFW_DireRuz");
    if (initInFlight) continuePreviousCommandAfterInit("DetectOldCmd 2");
    return true;
  }
  return false;
}

void EmvDeviceController::handleInvalidReply(const platform::Value& validation) {
  if (isUnknownProduct()) {
    if (platform::stringOf(record_->allCommandDataDict(), "apiCommandName") != kReceiveInitName) return;
    const int count = record_->update([](EmvDeviceCmdFields& f) {
      ++f.receivedInvalidCommandCounter;
      if (f.receivedInvalidCommandCounter >= kReceiveMaxInvalidInitReplies) f.receivedInvalidCommandCounter = 0;
      return f.receivedInvalidCommandCounter;
    });
    if (count != 0) {
      init0x50(false, "init0x50 2");
      return;
    }
    resetEmvDeviceController();
    reportError(GlobalEmvEnum_ErrorType_CommError, "EmvDeviceErrorType_CommError - DeviceNoRespond (Unknown command format)");
    return;
  }
  const std::string kind = platform::stringOf(validation, "ApiCmdValidationError");
  if (kind == "ApiCmdValidationError_Length" || kind == "ApiCmdValidationError_Crc") {
    updateControllerState(kStateIdle);
    reportError(GlobalEmvEnum_ErrorType_CommError, "EmvDeviceErrorType_CommError - " + kind);
  } else if (kind == "ApiCmdValidationError_StopAction") {
    updateControllerState(kStateIdle);
  }
}

void EmvDeviceController::sendOneVovodBatchApduCommand(const std::string& commandName) {
  struct Entry {
    bool present = false;
    std::string keyIndex;
    std::string dateTime;
    std::string apdu;
  };
  const Entry entry = record_->update([](EmvDeviceCmdFields& f) {
    Entry e;
    if (!f.batchDataDict.is_object() || f.batchDataDict.empty()) return e;
    auto first = f.batchDataDict.begin();
    e.present = true;
    f.currKeyOfSentBatch = first.key();
    const platform::Value& texts = first.value();
    const auto textAt = [&](std::size_t i) {
      return texts.is_array() && i < texts.size() ? platform::asString(texts[i]) : std::string();
    };
    e.keyIndex = textAt(0);
    e.dateTime = textAt(1);
    e.apdu = textAt(2);
    f.batchDataDict.erase(first);
    return e;
  });
  if (!entry.present) return;
  const std::string keyIndex = entry.keyIndex.size() == 1 ? "0" + entry.keyIndex : entry.keyIndex;
  platform::bytes::Bytes body;
  if (!appendTlvData(body, "DF2E", keyIndex) || !appendTlvData(body, "DF4F", entry.dateTime) ||
      !appendTlvData(body, "DF2B", entry.apdu)) {
    return;
  }
  submitTlvCommand(commandName, body);
}
