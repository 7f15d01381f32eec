// The send engine: the checks before a command, frame generation on the
// send-and-decode thread, the time-out timer on the timer thread with its
// resends and report, channel and response acknowledgements, and blocks
// of a large command.
#include "readers/first_vendor/emv/emv_device_controller.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "platform/foundation/clock.h"
#include "platform/foundation/run_loop.h"
#include "readers/first_vendor/emv/emv_device_format_protocol.h"
#include "readers/first_vendor/emv/global/request_titles.h"

namespace {

constexpr const char* kEmvInitName = "HostCmd_Init_0x50";
constexpr const char* kEmvStartUpName = "kCmdSet_BluetoothStartUp_0x55";
constexpr const char* kEmvStartEmvName = "HostCmd_StartEmv_0x8200";
constexpr const char* kEmvCheckCardName = "HostCmd_CheckCardMode_0x8100";
constexpr const char* kEmvPrintName = "HostCmd_SendPrintData_0x8108";

constexpr const char* kEmvTimerStart = "TimerDict_TimerStartTime";
constexpr const char* kEmvTimerResendCount = "TimerDict_maxResendCount";
constexpr const char* kEmvTimerWait = "TimerDict_maxSecondToWait";
constexpr const char* kEmvTimerNack = "isSendNackAfterTimeout";

constexpr std::string_view kEmvSelTimerCheck = "Timer_CheckAndNotifyTimeout";
constexpr std::string_view kEmvSelChannelAck = "generateChannelAckWithDelay";
constexpr std::string_view kEmvSelReleaseUnsent = "releaseUnsentRequest";

// Init is a command of the one-byte protocol: "10" and 1000 as two bytes.
const platform::bytes::Bytes kEmvInitData{0x10, 0x03, 0xE8};

// Output frequencies in Hz.
constexpr int kEmvLowOutputHz = 3000;
constexpr int kEmvHighOutputHz = 11025;
constexpr double kEmvHighReceivedHz = 7350;

// The most blocks a block index of 4 bits can number.
constexpr std::size_t kEmvMaxBlocks = 16;

// Set while this thread hands a channel acknowledgement to the hub, which
// reports the sending at once: an acknowledgement is not a command.
thread_local bool tEmvSendingChannelAck = false;

bool emvFlag(const platform::Value& dict, const char* key) {
  const platform::Value* v = platform::member(dict, key);
  return v && platform::asBool(*v);
}

}  // namespace

// ---- The checks before a command ----

bool EmvDeviceController::isAllowToSendCommand(const std::string& commandName, const std::string& functionName,
                                               const platform::Value& functionInputDict) {
  auto h = hub();
  if (h->isReleasedAudioResource()) initAllObject();

  const int mode = communicationMode();
  if (mode == kModeAudio && !h->isAllowMicrophoneUsage()) {
    reportError(GlobalEmvEnum_ErrorType_AudioRecordingPermissionDenied, "ErrorType_AudioRecordingPermissionDenied");
    return false;
  }
  const bool isLinkCommand = commandName == kEmvInitName || commandName == kEmvStartUpName;
  // Init asked of a reader already known (the console's button) is taken
  // like any request: sent over one in flight (a print under way, say) it
  // would put that one's answer out of reach, unnamed.
  const bool initAsked = commandName == kEmvInitName && functionName == "init0x50" && !isUnknownProduct() &&
                         getApiCoreFormat() == kApiCoreEmvDevice;
  const std::string words = isLinkCommand && !initAsked ? std::string() : emvRequestWords(functionName);
  if (mode == kModeNone) {
    // Nothing is linked (no reader in the jack, no PIN pad connected): a
    // request fails at once, by name.
    if (isLinkCommand) {
      triggerInvalidModeError_Unknown();
    } else {
      reportError(GlobalEmvEnum_ErrorType_CommLinkUninitialized, words + " fails: no reader is connected");
    }
    return false;
  }
  if (mode == kModeBTv4 && h->isCBCentralManagerStatePoweredOff()) {
    PS_onRequestEnableBluetoothInSettings({});
    return false;
  }

  const platform::Value inFlight = record_->allCommandDataDict();
  if (platform::stringOf(inFlight, "apiCommandName") == kEmvStartUpName ||
      emvFlag(inFlight, kKey_AllCommandData_IsCalledInit0x50AfterBT0x55)) {
    reportError(GlobalEmvEnum_ErrorType_CommLinkUninitialized,
                "ErrorType_CommLinkUninitialized: BTv4 connection process is not yet completed.");
    return false;
  }

  // A request to a reader pulled from the jack would wait for nobody.
  if (!isLinkCommand && mode == kModeAudio && readerPulled_.load() && !h->isDevicePresent()) {
    reportError(GlobalEmvEnum_ErrorType_CommLinkUninitialized, words + " is refused: no reader is in the jack");
    return false;
  }
  // A request to a PIN pad that is not connected would wait behind an
  // Init nobody answers: it fails at once, by name.
  if (!isLinkCommand && mode == kModeBTv4 && !h->isBTv4DeviceConnected()) {
    reportError(GlobalEmvEnum_ErrorType_CommLinkUninitialized, words + " fails: no PIN pad is connected");
    return false;
  }
  if (!isLinkCommand && isUnknownProduct()) {
    // One operation waits behind Init, in one saved slot: while Init is
    // under way with an operation saved, a second is refused by name rather
    // than put in its place, where the first would be lost unanswered.
    if (const std::string waiting = operationWaitingBehindInit(); !waiting.empty()) {
      reportError(GlobalEmvEnum_ErrorType_IllegalStateException,
                  refused({words, waiting + " waits for the reader to answer Init"}));
      return false;
    }
    // The operation waits behind Init and runs again by name.
    record_->update([&](EmvDeviceCmdFields& f) {
      f.deviceProductDict[kKey_CmdNameAfterInitCmd] = commandName;
      f.deviceProductDict[kKey_Wrapper_FunctionName] = functionName;
      f.requestWordsAfterInit = words;
      if (functionInputDict.is_object() && !functionInputDict.empty()) {
        f.deviceProductDict[kKey_CmdDataDictAfterInitCmd] = functionInputDict;
      }
    });
    init0x50(true, "init0x50 3");
    return false;
  }

  if (!isLinkCommand) {
    const int state = state_.load();
    if (state == kStateCommLinkUninitialized) {
      reportError(GlobalEmvEnum_ErrorType_CommLinkUninitialized,
                  "EmvDeviceErrorType_CommLinkUninitialized: " + words + " is refused: no reader is linked");
      return false;
    }
    // An old audio reader's core takes the request itself, or names what
    // waits. The old PIN pad's core decides for itself, in its check
    // before sending, and refuses by name.
    if (getApiCoreFormat() == kApiCoreRezUzova0) {
      if (!keepForThisOperation(turn().takeRequest(words))) return false;
    }
  }

  if (!EmvDevice_FormatProtocol::sharedInstance()->GetCmdSetDict().contains(commandName)) {
    reportError(GlobalEmvEnum_ErrorType_CommError, "EmvDeviceErrorType_CommError: Err_URCID_1");
    return false;
  }

  // A request for an old reader's core goes on to that core, which holds
  // the link and takes it in its own check: the link is not passed back to
  // this controller, where a frame of the old reader heard in between would
  // be taken for a new old-firmware reader. Link commands re-identify the
  // reader and take the link.
  if (!isLinkCommand && getApiCoreFormat() != kApiCoreEmvDevice) return true;
  // The one place a request is let through: it is taken, and the
  // controller waits for its answer, in one step, before anything leaves.
  // A second asked meanwhile is refused naming both.
  if (!isLinkCommand || initAsked) {
    const bool receiptData = functionName == "sendPrinterData_Internal:";
    if (!keepForThisOperation(takeRequest(words, receiptData))) return false;
  }
  stopTimerInAllThread();
  updateClientSetting();
  return true;
}

bool EmvDeviceController::keepForThisOperation(ReaderTake take) {
  if (!take.taken()) {
    reportError(GlobalEmvEnum_ErrorType_IllegalStateException, refused(*take.refusal));
    return false;
  }
  // Let go at the end of the operation that took it, unless sent.
  platform::performAfterDelay(this, kEmvSelReleaseUnsent, 0,
                              [token = std::make_shared<ReaderRequestToken>(std::move(take.token))] {});
  return true;
}

std::string EmvDeviceController::waitingLocked(bool receiptData) const {
  const int state = state_.load();
  if (state == kStateWaitingForResponse) {
    return (waitingRequest_.empty() ? std::string("the request before") : waitingRequest_) +
           " waits for the reader's answer";
  }
  // The reader goes on with a step of its own (a transaction's next step
  // after Start EMV's acknowledgement): its frame would end the wait of
  // a request sent now, which would never be answered.
  if (nextFrame_.isHeld()) {
    return (nextFrameRequest_.empty() ? std::string("the request before") : nextFrameRequest_) +
           " waits for the reader's next step";
  }
  // While the reader prints, only the receipt's data goes, as it asks
  // for it; any other request waits for the end of the print.
  if (state == kStatePrinting && !receiptData) {
    return (waitingRequest_.empty() ? std::string("Print") : waitingRequest_) + " waits for the reader to print";
  }
  return {};
}

std::string EmvDeviceController::waitsFor() {
  std::lock_guard lock(workMutex_);
  if (std::string waiting = waitingLocked(false); !waiting.empty()) return waiting;
  // Init leaves the state idle while its answer, which names the reader,
  // is awaited; an answer decoded is awaited until it is handed on.
  if (answerWait_.isHeld()) return "Init waits for the reader's answer";
  if (handingOn_->load() > 0) {
    return (lastAnswered_.empty() ? std::string("the request before") : lastAnswered_) +
           " waits for its answer to be handed on";
  }
  if (framesBeingRead_->load() > 0) return "the reader's frame waits to be read";
  return {};
}

ReaderTurn& EmvDeviceController::turn() {
  switch (getApiCoreFormat()) {
    case kApiCoreRezUzova0:
      return *RezUzova0Controller::sharedController();
    case kApiCoreDireRuz0:
      return *DireRuz0Controller::sharedController();
    default:
      return *this;
  }
}

ReaderTake EmvDeviceController::takeRequest(const std::string& words, bool receiptData) {
  std::uint64_t taken = 0;
  {
    std::lock_guard lock(workMutex_);
    if (std::string waiting = waitingLocked(receiptData); !waiting.empty()) {
      return {{}, ReaderRefusal{words, std::move(waiting)}};
    }
    // The receipt's data goes as the print asks for it.
    if (state_.load() == kStatePrinting) return {};
    state_.store(kStateWaitingForResponse);
    waitingRequest_ = words;
    if (!answerWait_.isHeld()) answerWait_ = platform::Work::underWay(readerWords() + "'s controller waits for its reader's answer");
    taken = unsent_.take();
  }
  return {unsentRequestToken(weak_from_this(), &EmvDeviceController::releaseUnsentRequest, taken), std::nullopt};
}

void EmvDeviceController::releaseUnsentRequest(std::uint64_t taken) {
  {
    std::lock_guard lock(workMutex_);
    if (!unsent_.letGo(taken)) return;
  }
  updateControllerState(kStateIdle);
}

void EmvDeviceController::noteRequestSent() {
  std::lock_guard lock(workMutex_);
  unsent_.sent();
}

std::string EmvDeviceController::operationWaitingBehindInit() {
  // Init leaves the state idle once sent; its answer is still awaited.
  if (!awaitsOwnAnswer()) return {};
  if (platform::stringOf(record_->allCommandDataDict(), "apiCommandName") != kEmvInitName) return {};
  const auto [name, words] = record_->update([](EmvDeviceCmdFields& f) {
    const platform::Value* n = platform::member(f.deviceProductDict, kKey_Wrapper_FunctionName);
    return std::pair(n ? std::optional(platform::asString(*n)) : std::nullopt, f.requestWordsAfterInit);
  });
  if (!name) return {};
  return words.empty() ? emvRequestWords(*name) : words;
}

// ---- Transmissions ----

void EmvDeviceController::GenerateNewCommandAndStartNewTimer() { GenerateCommand(false, true, true); }

void EmvDeviceController::GenerateCommand(bool isResend, bool isDecreaseSendTryLeft, bool isStartNewTimer) {
  const bool audio = communicationMode() == kModeAudio;
  const bool go = record_->update([&](EmvDeviceCmdFields& f) {
    if (isDecreaseSendTryLeft) --f.sendTryLeft;
    if (!isResend) f.sendTryLeft = 4;
    // No more resend: nothing is sent.
    if (f.sendTryLeft < 1) return false;
    f.allCommandDataDict["isResend"] = isResend;
    f.allCommandDataDict["isStartNewTimer"] = isStartNewTimer;
    f.allCommandDataDict["isAudioCommand"] = audio;
    return true;
  });
  noteRequestSent();
  if (!go) return;
  // Asked: the controller waits for the answer from here on, the frame's
  // way out included (acknowledgements are answered by nothing).
  if (platform::stringOf(record_->allCommandDataDict(), "apiCommandName").find("Ack") ==
      std::string::npos) {
    holdAnswerWait();
  }
  std::weak_ptr<EmvDeviceController> weak = weak_from_this();
  platform::performOn(
      record_->sendAndDecodeThread(),
      [weak] {
        if (auto self = weak.lock()) self->GenerateCommandInSubThread();
      },
      false);
}

void EmvDeviceController::GenerateCommandInSubThread() { GenerateCommandInSubThreadWithDelay(); }

void EmvDeviceController::GenerateCommandInSubThreadWithDelay() {
  auto h = hub();
  const int apiCore = getApiCoreFormat();
  const double receivedHz = h->receivedFrequency();
  struct Prepared {
    platform::Value command;
    int outputHz = kEmvHighOutputHz;
    bool startTimer = false;
    double wait = 2.0;
    int tries = 0;
    int mode = kModeNone;
  };
  const Prepared p = record_->update([&](EmvDeviceCmdFields& f) {
    Prepared out;
    const std::string name = platform::stringOf(f.allCommandDataDict, "apiCommandName");
    if (emvFlag(f.allCommandDataDict, "isResend")) f.isDeviceRequireLowOutputFreq = true;
    if (name == kEmvInitName) {
      out.outputHz = kEmvLowOutputHz;
    } else if (apiCore == kApiCoreEmvDevice) {
      out.outputHz = kEmvHighOutputHz;
    } else if (receivedHz == kEmvHighReceivedHz) {
      out.outputHz = f.isDeviceRequireLowOutputFreq ? kEmvLowOutputHz : kEmvHighOutputHz;
    } else {
      out.outputHz = kEmvLowOutputHz;
    }
    if (const platform::Value* log = platform::member(f.deviceProductDict, kKey_deviceProductDict_IsLogChannelCommand)) {
      f.allCommandDataDict[kKey_deviceProductDict_IsLogChannelCommand] = *log;
    }
    out.startTimer = emvFlag(f.allCommandDataDict, "isStartNewTimer");
    if (out.startTimer) {
      if (name == kEmvInitName) {
        f.sendTryLeft = 4;
        out.wait = 1.0;
      } else if (name == kEmvStartEmvName) {
        f.sendTryLeft = 3;
        out.wait = 3.0;
      }
    }
    out.tries = f.sendTryLeft;
    out.mode = f.communicationMode;
    out.command = f.allCommandDataDict;
    return out;
  });

  h->setOutputFrequency(p.outputHz);
  if (p.startTimer) startNewTimer(p.wait, p.tries, false, "GenerateCommandInSubThreadWithDelay");
  const bool isInit = platform::stringOf(p.command, "apiCommandName") == kEmvInitName;
  if (p.mode == kModeBTv4) {
    if (isInit) {
      h->sendBTv4Data(0x50, false, kEmvInitData, 0);
    } else {
      h->sendBTv4Data(p.command);
    }
  } else if (isInit) {
    h->GenerateCommand(0x50, false, kEmvInitData);
  } else {
    h->GenerateAudioCommand(p.command);
  }
}

// ---- Acknowledgements ----

void EmvDeviceController::generateChannelAck(int channelStatus, int currentBlockIndex, int maxBlockIndex,
                                             std::string_view /*triggerFrom*/) {
  const bool audio = communicationMode() == kModeAudio;
  record_->update([&](EmvDeviceCmdFields& f) {
    f.channelAckDataDict = platform::Value{
        {"apiCommandID", ""},          {"apiCommandData", ""},
        {"intChannelStatus", channelStatus}, {"currentBlockIndex", currentBlockIndex},
        {"maxBlockIndex", maxBlockIndex},    {"isResend", false},
        {"isRequireChannelEncryption", false}, {"isAudioCommand", audio},
    };
  });
  std::weak_ptr<EmvDeviceController> weak = weak_from_this();
  platform::performOn(
      record_->sendAndDecodeThread(),
      [weak] {
        if (auto self = weak.lock()) self->generateChannelAckWithDelay_NewThread();
      },
      false);
}

void EmvDeviceController::generateChannelAckWithDelay_NewThread() {
  std::weak_ptr<EmvDeviceController> weak = weak_from_this();
  platform::performAfterDelay(this, kEmvSelChannelAck, 0, [weak] {
    if (auto self = weak.lock()) self->generateChannelAckWithDelay();
  });
}

void EmvDeviceController::generateChannelAckWithDelay() {
  const platform::Value ack = record_->snapshot().channelAckDataDict;
  if (ack.empty()) return;
  tEmvSendingChannelAck = true;
  if (emvFlag(ack, "isAudioCommand")) {
    hub()->GenerateAudioCommand(ack);
  } else {
    hub()->sendBTv4Data(ack);
  }
  tEmvSendingChannelAck = false;
}

void EmvDeviceController::generateResponseAck(const std::string& ackName) {
  const EmvCmdSetDict& table = EmvDevice_FormatProtocol::sharedInstance()->GetCmdSetDict();
  auto it = table.find(ackName);
  const std::string id = it == table.end() ? std::string() : it->second;
  const int mode = communicationMode();
  const platform::Value ack = record_->update([&](EmvDeviceCmdFields& f) {
    f.allCommandDataDict["apiCommandName"] = ackName;
    return platform::Value{
        {"apiCommandName", ackName},  {"apiCommandID", id},
        {"apiCommandData", ""},       {"intChannelStatus", 0},
        {"currentBlockIndex", 0},     {"maxBlockIndex", 0},
        {"isResend", false},          {"isRequireChannelEncryption", false},
        {"isAudioCommand", mode == kModeAudio},
    };
  });
  if (mode == kModeAudio) {
    hub()->GenerateAudioCommand(ack);
  } else {
    hub()->sendBTv4Data(ack);
  }
}

// ---- Blocks ----

bool EmvDeviceController::setLargeCommandBlocks(const platform::bytes::Bytes& apiCommand) {
  const int payload = platform::intOf(record_->deviceProductDict(), kKey_deviceProductDict_FirmwareMaxReceiveBlockSize) - 10;
  if (payload < 1 || apiCommand.empty() ||
      (apiCommand.size() + static_cast<std::size_t>(payload) - 1) / static_cast<std::size_t>(payload) > kEmvMaxBlocks) {
    reportError(GlobalEmvEnum_ErrorType_InvalidInput_InputValueOutOfRange,
                "EmvDeviceErrorType_InvalidInput_InputValueOutOfRange");
    return false;
  }
  const auto blocks = (apiCommand.size() + static_cast<std::size_t>(payload) - 1) / static_cast<std::size_t>(payload);
  record_->update([&](EmvDeviceCmdFields& f) {
    f.allBlockData = apiCommand;
    f.allCommandDataDict["maxBlockIndex"] = static_cast<int>(blocks) - 1;
  });
  return true;
}

void EmvDeviceController::genericSendBlockCommand(int blockIndex) {
  const int payload = platform::intOf(record_->deviceProductDict(), kKey_deviceProductDict_FirmwareMaxReceiveBlockSize) - 10;
  const bool send = record_->update([&](EmvDeviceCmdFields& f) {
    f.allCommandDataDict["currentBlockIndex"] = blockIndex;
    if (payload < 1 || blockIndex < 0) return false;
    const std::size_t offset = static_cast<std::size_t>(payload) * static_cast<std::size_t>(blockIndex);
    if (offset >= f.allBlockData.size()) return false;
    const std::size_t length = std::min(static_cast<std::size_t>(payload), f.allBlockData.size() - offset);
    const auto first = f.allBlockData.begin() + static_cast<std::ptrdiff_t>(offset);
    f.allCommandDataDict["apiCommandData"] =
        platform::makeData(platform::bytes::Bytes(first, first + static_cast<std::ptrdiff_t>(length)));
    return true;
  });
  if (send) GenerateNewCommandAndStartNewTimer();
}

// ---- The time-out timer ----

void EmvDeviceController::startNewTimer(double secondsToWait, int resendCount, bool isSendNackAfterTimeout,
                                        std::string_view /*triggerFrom*/) {
  const double wait = secondsToWait + hub()->getSignalPlayingTime();
  record_->update([&](EmvDeviceCmdFields& f) {
    f.sendTryLeft = resendCount;
    f.timerInfoDict = platform::Value{
        {kEmvTimerStart, platform::makeDate(platform::now())},
        {kEmvTimerResendCount, resendCount},
        {kEmvTimerWait, wait},
        {kEmvTimerNack, isSendNackAfterTimeout},
    };
  });
  std::weak_ptr<EmvDeviceController> weak = weak_from_this();
  platform::performOn(
      record_->timerThread(),
      [weak] {
        if (auto self = weak.lock()) self->Timer_StartTimerWithMaxResendCount();
      },
      false);
}

void EmvDeviceController::Timer_StartTimerWithMaxResendCount() {
  Timer_StopTimer();
  const double wait = platform::doubleOf(record_->snapshot().timerInfoDict, kEmvTimerWait);
  std::weak_ptr<EmvDeviceController> weak = weak_from_this();
  platform::performAfterDelay(this, kEmvSelTimerCheck, platform::timeOut(wait), [weak] {
    if (auto self = weak.lock()) self->Timer_CheckAndNotifyTimeout();
  });
}

void EmvDeviceController::Timer_CheckAndNotifyTimeout() {
  if (Timer_isTimeout()) {
    stopTimerInAllThread();
    handleTimeout();
  }
}

bool EmvDeviceController::Timer_isTimeout() {
  const EmvDeviceCmdFields f = record_->snapshot();
  const platform::Value* waitValue = platform::member(f.timerInfoDict, kEmvTimerWait);
  if (!waitValue) return false;
  const double wait = platform::asDouble(*waitValue);
  const platform::Value* start = platform::member(f.timerInfoDict, kEmvTimerStart);
  const double elapsedMs = (platform::now() - (start ? platform::dateOf(*start).value_or(0) : 0)) * 1000;
  // A check that comes before the wait is over (by more than the rounding
  // of instants a millisecond apart) looks again when it is: a command in
  // flight is never left without its timer.
  if (elapsedMs + 1 < wait * 1000) {
    std::weak_ptr<EmvDeviceController> weak = weak_from_this();
    platform::performAfterDelay(this, kEmvSelTimerCheck, platform::timeOut(wait - elapsedMs / 1000), [weak] {
      if (auto self = weak.lock()) self->Timer_CheckAndNotifyTimeout();
    });
    return false;
  }
  if (f.sendTryLeft < 1) {
    restartAudioAfterTimeout();
    record_->update([](EmvDeviceCmdFields& g) {
      g.timerInfoDict = platform::Value::object();
      g.sendTryLeft = 0;
    });
    return true;
  }
  if (emvFlag(f.timerInfoDict, kEmvTimerNack)) {
    const int maxIndex = platform::intOf(f.allReceivedDataDict, "maxBlockIndex");
    const int received = platform::intOf(f.allReceivedDataDict, "currMaxReceivedIndex");
    generateChannelAck(6, std::min(received, maxIndex), maxIndex, "Timer_isTimeout");
  } else {
    GenerateCommand(true, true, false);
  }
  std::weak_ptr<EmvDeviceController> weak = weak_from_this();
  platform::performAfterDelay(this, kEmvSelTimerCheck, platform::timeOut(wait), [weak] {
    if (auto self = weak.lock()) self->Timer_CheckAndNotifyTimeout();
  });
  return false;
}

void EmvDeviceController::restartAudioAfterTimeout() {
  if (communicationMode() != kModeAudio) return;
  hub()->forceResetIsStartedAudioPlayerAndRecorder();
  std::weak_ptr<EmvDeviceController> weak = weak_from_this();
  platform::performOn(
      record_->timerThread(),
      [weak] {
        if (auto self = weak.lock()) self->startGA_GenericAudioController();
      },
      true);
}

void EmvDeviceController::handleTimeout() {
  switchToEmvDevice();
  record_->clearDeviceProductDict();
  const platform::Value inFlight = record_->allCommandDataDict();
  const std::string name = platform::stringOf(inFlight, "apiCommandName");
  const bool initAfterStartUp = name == kEmvInitName && emvFlag(inFlight, kKey_AllCommandData_IsCalledInit0x50AfterBT0x55);
  // The reset ends a handshake under way: a new start-up or any other
  // request may go.
  ResetTimerAndResetTempData();
  if (name == kEmvCheckCardName) {
    EmvWrapper d;
    d.set(kKey_Wrapper_EnumValue1, GlobalEmvEnum_CheckCardResult_NoCard)
        .set(kKey_Wrapper_DictData, platform::Value::object());
    PS_onReturnCheckCardResult(std::move(d));
  } else if (name == kEmvStartUpName || initAfterStartUp) {
    // A reader that does not finish the handshake is let go, its
    // disconnection reported at once (no retry), so that it can be found
    // and connected anew.
    disconnectBTv4AndResetState();
    record_->update([](EmvDeviceCmdFields& f) { f.connectRetryCountBTv4 = 0; });
    reportError(GlobalEmvEnum_ErrorType_BTv4FailToStart, name == kEmvStartUpName
                                                             ? "EmvDeviceErrorType_BTv4FailToStart: Startup command no response"
                                                             : "EmvDeviceErrorType_BTv4FailToStart: Init command no response");
  } else if (!name.empty()) {
    reportError(GlobalEmvEnum_ErrorType_CommError, "EmvDeviceErrorType_CommError - DeviceNoRespond");
  }
}

bool EmvDeviceController::endBluetoothHandshake() {
  const bool underWay = record_->update([](EmvDeviceCmdFields& f) {
    const bool startUp = platform::stringOf(f.allCommandDataDict, "apiCommandName") == kEmvStartUpName;
    const bool marked = emvFlag(f.allCommandDataDict, kKey_AllCommandData_IsCalledInit0x50AfterBT0x55);
    f.allCommandDataDict.erase(kKey_AllCommandData_IsCalledInit0x50AfterBT0x55);
    return startUp || marked;
  });
  if (underWay) resetAllCommandDataDict();
  return underWay;
}

// ---- Sent commands ----

void EmvDeviceController::onAudioStateChange(int audioState) {
  if (audioState == 2) handleWaitingForResultCmd();
}

void EmvDeviceController::handleWaitingForResultCmd() {
  // A channel acknowledgement leaves the command in flight, its history
  // and the state as they are (after the last block of a reply the state
  // is already back to idle).
  if (tEmvSendingChannelAck) return;
  const auto [name, core] = record_->update([](EmvDeviceCmdFields& f) {
    const std::string sent = platform::stringOf(f.allCommandDataDict, "apiCommandName");
    f.addCommandHistory_Sent(sent);
    return std::pair{sent, f.currApiCore};
  });
  if (name.find("Ack") != std::string::npos) {
    // An acknowledgement's frame ends no wait and starts none: the answer
    // it acknowledged was decoded before it left, and a request taken
    // since waits for its own answer.
    return;
  }
  if (name == kEmvInitName) {
    // Init's answer is still awaited (it names the reader).
    state_.store(kStateIdle);
  } else if (core == "EmvDevice") {
    updateControllerState(name == kEmvPrintName ? kStatePrinting : kStateWaitingForResponse);
  }
}

// ---- Init ----

void EmvDeviceController::init0x50() { init0x50(true, "viewController"); }

void EmvDeviceController::init0x50(bool isCheck, std::string_view /*callFrom*/) {
  if (isCheck && !isAllowToSendCommand(kEmvInitName, "init0x50", platform::Value::object())) return;
  resetAllCommandDataDict();
  record_->update([](EmvDeviceCmdFields& f) {
    f.allCommandDataDict["apiCommandID"] = "50";
    f.allCommandDataDict["apiCommandName"] = kEmvInitName;
    f.allCommandDataDict["apiCommandData"] = platform::makeData(kEmvInitData);
  });
  GenerateNewCommandAndStartNewTimer();
}

void EmvDeviceController::resetAllCommandDataDict() {
  record_->update([](EmvDeviceCmdFields& f) {
    f.allReceivedDataDict = platform::Value::object();
    f.allBlockData.clear();
    for (const char* key : {"apiCommandName", "apiCommandID", "apiCommandData"}) f.allCommandDataDict[key] = "";
    for (const char* key : {"intChannelStatus", "currentBlockIndex", "maxBlockIndex"}) f.allCommandDataDict[key] = 0;
    for (const char* key : {"isResend", "isAudioCommand", "isRequireChannelEncryption"}) {
      f.allCommandDataDict[key] = false;
    }
  });
}
