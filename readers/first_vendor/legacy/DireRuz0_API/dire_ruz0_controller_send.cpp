// The send engine: the checks before a command, generation on the
// send-and-decode thread after the mode's delay, the transport by mode, the
// reply timer on the timer thread with its resends and final report, the
// acknowledgements of received frames, and the questions the decoder asks
// about the hub's command history.

#include <algorithm>
#include <array>
#include <utility>

#include "platform/foundation/clock.h"
#include "platform/foundation/format.h"
#include "platform/foundation/log.h"
#include "platform/foundation/run_loop.h"
#include "readers/first_vendor/emv/global/global_emv_enum.h"
#include "readers/first_vendor/emv/global/request_titles.h"
#include "readers/first_vendor/legacy/DireRuz0_API/dire_ruz0_controller.h"

namespace {

constexpr const char* kSendLogTag = "DireRuz0Controller";

constexpr const char* kTimerStartKey = "TimerDict_TimerStartTime";
constexpr const char* kTimerResendKey = "TimerDict_maxResendCount";
constexpr const char* kTimerWaitKey = "TimerDict_maxSecondToWait";

constexpr std::string_view kSelSendNew = "GenerateCommandUsingTempDataWithDelay";
constexpr std::string_view kSelSendResend = "GenerateCommandUsingTempDataWithDelay_isResend";
constexpr std::string_view kSelTimerCheck = "Timer_CheckAndNotifyTimeout";
constexpr std::string_view kSelAck = "GenerateAckWithDelay";

// Delays before a frame goes out: on Bluetooth LE a new command at once and
// a resend after 0.05 s, on the other transports 0.12 s.
constexpr double kBleNewDelay = 0;
constexpr double kBleResendDelay = 0.05;
constexpr double kOtherDelay = 0.12;

constexpr std::uint8_t kAckId = 0xF1;

// The firmware query, whose answer is a handed-over pad's connection report.
constexpr const char* kFirmwareQueryName = "kCmdSet_CheckFirmwareVersion_0x50";
// How long that answer is waited for, and how often the query is resent.
constexpr double kFirmwareAnswerWait = 3.0;
constexpr int kFirmwareAnswerResends = 1;

// The commands whose acknowledgement is followed by a result still awaited.
constexpr std::array<std::string_view, 13> kAwaitingResultNames{
    "kCmdSet_CheckCardStatus_0x7A",       "kCmdSet_StartSwipe_0xFA",          "kCmdSet_GetDeviceInfo_0x08",
    "kCmdSet_KeyInjection_0x90",          "kCmdSet_SetAmount_0x04",           "kCmdSet_ActiveSetAmount_0x7C",
    "kCmdSet_PrintCommand_0x5E",          "kCmdSet_UpdateTerminalSetting_0x46", "kCmdSet_ReadTerminalSetting_0x48",
    "kCmdSet_EnteringPin_0x0A",           "kCmdSet_GetPhoneNumber_0x72",      "kCmdSet_getEmvCardData_0x2C",
    "kCmdSet_CheckFirmwareVersion_0x50",
};

// The pad's replies that may come in pieces.
constexpr std::array<std::string_view, 14> kSeparatedNames{
    "kCmdSet_RequestAdvice_0x1B",
    "kCmdSet_ReversalData_0x19",
    "kCmdSet_BatchDataCapture_0x15",
    "kCmdSet_TransactionLog_0x17",
    "kCmdSet_onRequestOnlineProcess_0x0F",
    "kCmdSet_onRequestAuthorisation_0x95",
    "kCmdSet_onRequestFinancialTransaction_0x97",
    "kCmdSet_onReturnFinancialConfirmationMessage_0x93",
    "kCmdSet_onReturnFailureMessage_0x4D",
    "kCmdSet_SelectApplicationList_0x07",
    "kCmdSet_CheckCardStatus_0x7B",
    "kCmdSet_PrintCommand_0x5F",
    "kCmdSet_getEmvCardData_0x2D",
    "kCmdSet_encryptData_0x43",
};

template <std::size_t N>
bool sendNameIn(const std::array<std::string_view, N>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// The hub reports a frame sent on the thread that sends it, before its send
// returns: the reports seen on this thread tell whether the frame went out,
// and which request the frame being sent carries.
thread_local std::uint64_t framesReportedSentHere = 0;
thread_local std::uint64_t requestBeingSent = 0;

int historyId(const platform::Value& entry) {
  const platform::Value* id = platform::member(entry, "cCmdID");
  return id ? static_cast<int>(platform::asInt64(*id, -1)) : -1;
}

}  // namespace

// ---- The checks before a command ----

bool DireRuz0Controller::isPassedCheckingBeforeSendCommand(const std::string& commandName) {
  auto h = hub();
  if (h->isReleasedAudioResource()) initAllObject();
  if (communicationMode() == kModeBTv4 && h->isCBCentralManagerStatePoweredOff()) {
    post(Callback::onDireRuz0RequestEnableBluetoothInSettings,
         [](auto& d) { d.onDireRuz0RequestEnableBluetoothInSettings(); });
    return false;
  }
  if (!getCmdIdByCmdName(commandName)) {
    record()->set(&DireRuz0CmdFields::currCmdName, std::string());
    reportError(GlobalEmvEnum_ErrorType_CommError, "GlobalEmvEnum_ErrorType_CommError: Err_URCID_1");
    return false;
  }
  // A pad that is gone answers nothing: the request ends here, with an
  // error that names it, and leaves nothing waiting.
  const int mode = communicationMode();
  if (mode == kModeNone || (mode == kModeBTv4 && !h->isBTv4DeviceConnected())) {
    reportError(GlobalEmvEnum_ErrorType_CommLinkUninitialized,
                requestWords(commandName) + " fails: no PIN pad is connected");
    return false;
  }
  if (!takeCommand(commandName)) return false;
  stopTimerInAllThread();
  updateClientSetting();
  return true;
}

std::string DireRuz0Controller::requestWords(std::string_view commandName) { return emvRequestWords(commandName); }

namespace {

bool isPrintCommand(std::string_view commandName) {
  return commandName == "kCmdSet_StartPrintingMode_0x52" || commandName == "kCmdSet_PrintCommand_0x5E";
}

// The answers to what the pad asked in a transaction: they go while the
// transaction waits for the pad.
bool answersThePad(std::string_view commandName) {
  static constexpr std::array<std::string_view, 9> answers{
      "kCmdSet_SetAmount_0x04",          "kCmdSet_SelectApplicationList_0x06",
      "kCmdSet_EnteringPin_0x0A",        "kCmdSet_GetDataFromServer_0x12",
      "kCmdSet_Referral_0x1C",           "kCmdSet_FinalConfirm_0x24",
      "kCmdSet_RequestCheckOnlineConnectivity_0x0C", "kCmdSet_VerifyID_0x44",
      "kCmdSet_TerminalTime_0x80",
  };
  return sendNameIn(answers, commandName);
}

}  // namespace

std::string DireRuz0Controller::waitingLocked(bool& printing) const {
  const int state = getControllerState();
  printing = state == kStatePrinting || printOperation_.load();
  if ((state != kStateWaitingForResponse && !printing) || awaitingFirmwareAnswer_.load()) return {};
  return (waitingWords_.empty() ? std::string("another request") : waitingWords_) +
         (printing ? " waits for the pad to print" : " waits for the pad's answer");
}

ReaderTake DireRuz0Controller::claim(std::string_view commandName, const std::string& title) {
  std::uint64_t taken = 0;
  {
    std::lock_guard lock(requestMutex_);
    bool printing = false;
    std::string waiting = waitingLocked(printing);
    // The link's own commands make the connection anew: nothing waits
    // before them.
    if (commandName == "kCmdSet_StartUp_0x55" || commandName == "kCmdSet_CheckFirmwareVersion_0x50") waiting.clear();
    const bool partOfTheExchange =
        printing ? commandName == "kCmdSet_PrintCommand_0x5E" : answersThePad(commandName);
    if (!waiting.empty() && !partOfTheExchange) return {{}, ReaderRefusal{title, std::move(waiting)}};
    const int state = getControllerState();
    ++requestCount_;
    stateBeforeTaking_ = state;
    taken = unsent_.take();
    if (waiting.empty()) waitingWords_ = title;
    updateControllerState(isPrintCommand(commandName) && state != kStateWaitingForResponse ? kStatePrinting
                                                                                           : kStateWaitingForResponse);
  }
  return {unsentRequestToken(weak_from_this(), &DireRuz0Controller::releaseUnsentRequest, taken), std::nullopt};
}

bool DireRuz0Controller::takeCommand(const std::string& commandName) {
  ReaderTake take = claim(commandName, requestWords(commandName));
  if (take.taken()) {
    operationTake_ = std::move(take.token);
    return true;
  }
  reportError(GlobalEmvEnum_ErrorType_IllegalStateException, refused(*take.refusal));
  return false;
}

ReaderTake DireRuz0Controller::takeRequest(const std::string& title) { return claim(title, title); }

std::string DireRuz0Controller::waitsFor() {
  std::lock_guard lock(requestMutex_);
  bool printing = false;
  return waitingLocked(printing);
}

void DireRuz0Controller::releaseUnsentRequest(std::uint64_t taken) {
  std::lock_guard lock(requestMutex_);
  if (!unsent_.letGo(taken)) return;
  updateControllerState(stateBeforeTaking_);
}

std::string DireRuz0Controller::waitingRequest() const {
  const int state = getControllerState();
  if (state != kStateWaitingForResponse && state != kStatePrinting) return {};
  std::lock_guard lock(requestMutex_);
  return waitingWords_;
}

void DireRuz0Controller::submit(const std::string& commandName, Bytes data) {
  std::uint64_t request = 0;
  {
    std::lock_guard lock(requestMutex_);
    unsent_.sent();
    request = requestCount_;
  }
  operationTake_.sent();
  awaitingFirmwareAnswer_.store(false);
  const std::uint8_t id = getCmdIdByCmdName(commandName).value_or(0);
  record()->update([&](DireRuz0CmdFields& f) {
    f.currCmdName = commandName;
    f.currCmdID = id;
    f.currCmdData = std::move(data);
    f.currCmdRequest = request;
  });
  GenerateCommandUsingTempDataWithIsResendStatus(false);
}

bool DireRuz0Controller::checkAndSubmit(const std::string& commandName, Bytes data, bool clearHistory) {
  if (!isPassedCheckingBeforeSendCommand(commandName)) return false;
  if (clearHistory) hub()->clearCommandHistory();
  submit(commandName, std::move(data));
  return true;
}

void DireRuz0Controller::refuse(int errorType, const std::string& message, bool idle) {
  operationTake_ = ReaderRequestToken();
  if (idle) updateControllerState(kStateIdle);
  reportError(errorType, message);
}

// ---- Generation ----

void DireRuz0Controller::GenerateCommandUsingTempDataWithIsResendStatus(bool isResend) {
  record()->set(&DireRuz0CmdFields::isJustSendAck, false);
  onThread(
      record()->sendAndDecodeThread(),
      [isResend](DireRuz0Controller& c) {
        if (isResend) {
          c.GenerateCommandUsingTempDataWithDelay_isResend_NewThread();
        } else {
          c.GenerateCommandUsingTempDataWithDelay_NewThread();
        }
      },
      false);
}

void DireRuz0Controller::resendCmdByCmdName() { GenerateCommandUsingTempDataWithIsResendStatus(true); }

void DireRuz0Controller::sendLater(std::string_view selector, double delay, void (DireRuz0Controller::*send)()) {
  std::weak_ptr<DireRuz0Controller> weak = weak_from_this();
  // From now until the command went out (or the step was cancelled, which
  // drops the task and the work with it).
  platform::holdWorkFor(
      "the PIN pad's controller sends its command", delay, platform::RunLoop::current(),
      [weak, send] {
        if (auto self = weak.lock()) ((*self).*send)();
      },
      this, selector);
}

void DireRuz0Controller::GenerateCommandUsingTempDataWithDelay_NewThread() {
  sendLater(kSelSendNew, isModeBTv4() ? kBleNewDelay : kOtherDelay,
            &DireRuz0Controller::GenerateCommandUsingTempDataWithDelay);
}

void DireRuz0Controller::GenerateCommandUsingTempDataWithDelay_isResend_NewThread() {
  sendLater(kSelSendResend, isModeBTv4() ? kBleResendDelay : kOtherDelay,
            &DireRuz0Controller::GenerateCommandUsingTempDataWithDelay_isResend);
}

void DireRuz0Controller::GenerateCommandUsingTempDataWithDelay() { sendGeneratedCommand(false); }

void DireRuz0Controller::GenerateCommandUsingTempDataWithDelay_isResend() { sendGeneratedCommand(true); }

void DireRuz0Controller::sendGeneratedCommand(bool isResend) {
  struct Out {
    std::uint8_t id = 0;
    Bytes data;
    int mode = 0;
    std::string name;
    std::uint64_t request = 0;
  };
  const Out out = record()->update([](DireRuz0CmdFields& f) {
    return Out{f.currCmdID, f.currCmdData, f.communicationMode, f.currCmdName, f.currCmdRequest};
  });
  if (out.id == 0) {
    ORIN_LOG(Info, kSendLogTag, isResend ? "DireRuz0Log_CMD0_2" : "DireRuz0Log_CMD0_1");
    return;
  }
  auto h = hub();
  const std::uint64_t reportedBefore = framesReportedSentHere;
  requestBeingSent = out.request;
  if (out.mode == kModeBTv2) {
    h->sendBTv2Data(out.id, isResend, out.data);
  } else if (out.mode == kModeBTv4) {
    h->sendBTv4Data(out.id, isResend, out.data, isSupportNewCommandFormat() ? 80 : 0);
  } else {
    h->GenerateCommand(out.id, isResend, out.data);
  }
  if (framesReportedSentHere != reportedBefore || isResend) return;
  // The frame did not go out, so no reply timer runs and nothing would end
  // the wait: the request ends here, by name, and the core is idle. A
  // resend that fails leaves its request to the timer already running; a
  // link that went away ends its request itself.
  if (out.mode == kModeBTv4 && !h->isBTv4DeviceConnected()) return;
  ResetTimerAndResetTempData();
  reportError(GlobalEmvEnum_ErrorType_CommError,
              "GlobalEmvEnum_ErrorType_CommError: " + requestWords(out.name) + " fails: its frame could not be sent");
}

// ---- The reply timer ----

void DireRuz0Controller::handleWaitingForResultCmd() {
  ++framesReportedSentHere;
  printDebugMessage(platform::format("DireRuz0 Sent >>>: %@", hub()->getDebugHexString_SendByte()));
  struct Sent {
    bool armTimer = false;
    std::string name;
  };
  const Sent sent = record()->update([](DireRuz0CmdFields& f) {
    Sent s;
    if (f.isJustSendAck) {
      // An acknowledgement: no timer.
      f.isJustSendAck = false;
      return s;
    }
    // A resend keeps the running timer.
    if (f.resentCmdCount > 0) return s;
    s.armTimer = true;
    s.name = f.currCmdName;
    return s;
  });
  if (!sent.armTimer) return;

  // The timer and the state are the request's only while it is the one
  // taken: a reset (the link gone, a time-out) that came while its frame
  // was on its way has ended it, and its frame starts no wait again.
  std::lock_guard lock(requestMutex_);
  if (requestBeingSent != requestCount_) {
    ORIN_LOG(Info, kSendLogTag, "DireRuz0Log_SentAfterItsRequestEnded");
    return;
  }
  const double s = hub()->getSignalPlayingTime() + 1.0;
  double wait = s;
  int budget = 7;
  if (sent.name == "kCmdSet_PowerOff_0x34") {
    budget = 3;
  } else if (sent.name == "kCmdSet_StartUp_0x55") {
    wait = 1.5;
    budget = 0;
  } else if (sent.name == "kCmdSet_KeyInjection_0x90" || sent.name == "kCmdSet_encryptData_0x42") {
    wait = 2.0;
    budget = 5;
  } else if (sent.name == "kCmdSet_CheckCardStatus_0x7A" || sent.name == "kCmdSet_StartSwipe_0xFA" ||
             sent.name == "kCmdSet_StartEMV_0x86" || sent.name == "kCmdSet_SetAmount_0x04" ||
             sent.name == "kCmdSet_GetDeviceInfo_0x08") {
    wait = 1.0;
    budget = 8;
  } else if (sent.name == "kCmdSet_PrintCommand_0x5E") {
    wait = 3.5;
    budget = 2;
  }
  record()->set(&DireRuz0CmdFields::timerInfoDict,
                platform::Value{{kTimerStartKey, platform::makeDate(platform::now())},
                                {kTimerResendKey, budget},
                                {kTimerWaitKey, wait}});
  postTimerStart();
  if (sent.name == "kCmdSet_PowerOff_0x34") {
    updateControllerState(kStateIdle);
  } else if (sent.name == "kCmdSet_StartPrintingMode_0x52" || sent.name == "kCmdSet_PrintCommand_0x5E") {
    if (sent.name == "kCmdSet_StartPrintingMode_0x52") printOperation_.store(true);
    updateControllerState(kStatePrinting);
  } else {
    updateControllerState(kStateWaitingForResponse);
  }
}

void DireRuz0Controller::startReplyTimer(double seconds) {
  record()->set(&DireRuz0CmdFields::timerInfoDict,
                platform::Value{{kTimerStartKey, platform::makeDate(platform::now())},
                                {kTimerResendKey, 0},
                                {kTimerWaitKey, seconds}});
  postTimerStart();
}

void DireRuz0Controller::awaitFirmwareAnswer() {
  stopTimerInAllThread();
  record()->update([](DireRuz0CmdFields& f) {
    f.currCmdName = kFirmwareQueryName;
    f.currCmdID = getCmdIdByCmdName(kFirmwareQueryName).value_or(0);
    f.currCmdData = GA_GenericAudioController::buildMappingByteCommandFormat({}, false).value_or(Bytes{});
    f.isReceivedAck = false;
    f.resentCmdCount = 0;
    f.timerInfoDict = platform::Value{{kTimerStartKey, platform::makeDate(platform::now())},
                                      {kTimerResendKey, kFirmwareAnswerResends},
                                      {kTimerWaitKey, kFirmwareAnswerWait}};
  });
  awaitingFirmwareAnswer_.store(true);
  updateControllerState(kStateWaitingForResponse);
  postTimerStart();
}

void DireRuz0Controller::postTimerStart() {
  timerStartsPosted_.fetch_add(1);
  onThread(record()->timerThread(), [](DireRuz0Controller& c) { c.Timer_StartTimerWithMaxResendCount(); }, false);
}

void DireRuz0Controller::Timer_StartTimerWithMaxResendCount() {
  Timer_StopTimer();
  const double wait = platform::doubleOf(record()->get(&DireRuz0CmdFields::timerInfoDict), kTimerWaitKey);
  std::weak_ptr<DireRuz0Controller> weak = weak_from_this();
  platform::performAfterDelay(this, kSelTimerCheck, platform::timeOut(wait), [weak] {
    if (auto self = weak.lock()) self->Timer_CheckAndNotifyTimeout();
  });
}

bool DireRuz0Controller::Timer_isTimeout() {
  const platform::Value timer = record()->get(&DireRuz0CmdFields::timerInfoDict);
  const platform::Value* waitValue = platform::member(timer, kTimerWaitKey);
  if (!waitValue) return false;
  const double wait = platform::asDouble(*waitValue);
  const platform::Value* start = platform::member(timer, kTimerStartKey);
  const double elapsedMs = (platform::now() - (start ? platform::dateOf(*start).value_or(0) : 0)) * 1000;
  std::weak_ptr<DireRuz0Controller> weak = weak_from_this();
  // A check that comes before the wait is over (by more than the rounding
  // of instants a millisecond apart) looks again when it is, so that a
  // command in flight never loses its timer.
  if (elapsedMs + 1 < wait * 1000) {
    platform::performAfterDelay(this, kSelTimerCheck, platform::timeOut(wait - elapsedMs / 1000), [weak] {
      if (auto self = weak.lock()) self->Timer_CheckAndNotifyTimeout();
    });
    return false;
  }
  const int budget = platform::intOf(timer, kTimerResendKey);
  const bool finished = record()->update([&](DireRuz0CmdFields& f) {
    if (budget <= f.resentCmdCount) {
      f.timerInfoDict = platform::Value::object();
      f.resentCmdCount = 0;
      return true;
    }
    ++f.resentCmdCount;
    return false;
  });
  if (finished) return true;
  GenerateCommandUsingTempDataWithIsResendStatus(true);
  platform::performAfterDelay(this, kSelTimerCheck, platform::timeOut(wait), [weak] {
    if (auto self = weak.lock()) self->Timer_CheckAndNotifyTimeout();
  });
  return false;
}

void DireRuz0Controller::Timer_CheckAndNotifyTimeout() {
  if (!Timer_isTimeout()) return;
  stopTimerInAllThread();
  handleTimeout();
}

void DireRuz0Controller::Timer_StopTimer() {
  record()->set(&DireRuz0CmdFields::resentCmdCount, 0);
  platform::cancelPreviousPerformRequests(this, kSelTimerCheck);
  platform::cancelPreviousPerformRequests(this, kSelSendResend);
  platform::cancelPreviousPerformRequests(this, kSelSendNew);
}

void DireRuz0Controller::stopTimerInAllThread() {
  Timer_StopTimer();
  auto timer = record()->timerThread();
  if (timer->isCurrent()) {
    // Here the stop runs at once, before the starts queued behind this task.
    Timer_StopTimer();
    return;
  }
  // Every timer started so far was stopped on the timer thread already:
  // nothing is left there to stop, and the wait for that thread is spared.
  const std::uint64_t posted = timerStartsPosted_.load();
  if (posted == timerStartsStopped_.load()) return;
  onThread(
      timer,
      [posted](DireRuz0Controller& c) {
        c.Timer_StopTimer();
        // The starts posted before this stop ran before it on this thread.
        std::uint64_t stopped = c.timerStartsStopped_.load();
        while (stopped < posted && !c.timerStartsStopped_.compare_exchange_weak(stopped, posted)) {
        }
      },
      true);
}

void DireRuz0Controller::cancelAllCallbackSelector() { platform::cancelPreviousPerformRequests(this); }

void DireRuz0Controller::handleTimeout() {
  const std::string name = record()->get(&DireRuz0CmdFields::currCmdName);
  const int mode = communicationMode();
  const bool handedOver = awaitingFirmwareAnswer_.exchange(false) && name == kFirmwareQueryName;
  ResetTimerAndResetTempData();
  if (name == "kCmdSet_PowerOff_0x34") {
    if (mode == kModeBTv2) {
      stopBTv2AfterPowerDownCmd();
    } else if (mode == kModeBTv4) {
      hub()->disconnectBTv4();
    }
  } else if (name == "kCmdSet_KeyInjection_0x90") {
    updateControllerState(kStateIdle);
    reportError(GlobalEmvEnum_ErrorType_CommError, "GlobalEmvEnum_ErrorType_CommError - DeviceNoRespond");
  } else if (name == "kCmdSet_StartUp_0x55" || handedOver) {
    // A pad that does not finish the handshake is let go. No reconnection
    // follows the disconnection this causes.
    record()->set(&DireRuz0CmdFields::connectRetryCountBTv4, 0);
    disconnectBTv4();
    reportError(GlobalEmvEnum_ErrorType_BTv4FailToStart,
                handedOver ? "GlobalEmvEnum_ErrorType_BTv4FailToStart: Init command no response"
                           : "GlobalEmvEnum_ErrorType_BTv4FailToStart: Startup command no response");
  } else if (name == "kCmdSet_CancelCheckCard_0x7E") {
    post(Callback::onDireRuz0ReturnCancelCheckCardResult,
         [](auto& d) { d.onDireRuz0ReturnCancelCheckCardResult(false); });
  } else if (name == "kCmdSet_CancelGetPhoneNumber_0x74") {
    post(Callback::onDireRuz0ReturnPhoneNumber,
         [](auto& d) { d.onDireRuz0ReturnPhoneNumber(GlobalEmvEnum_PhoneEntryResult_Cancel, ""); });
  } else if (name == "kCmdSet_PrintCommand_0x5E") {
    reportError(GlobalEmvEnum_ErrorType_CommError, "GlobalEmvEnum_ErrorType_CommError - PrinterNoRespond");
  } else if (name == "kCmdSet_EnableInputAmount_0x5C") {
    post(Callback::onDireRuz0ReturnEnableInputAmountResult,
         [](auto& d) { d.onDireRuz0ReturnEnableInputAmountResult(false); });
  } else if (name == "kCmdSet_DisableInputAmount_0x5C") {
    post(Callback::onDireRuz0ReturnDisableInputAmountResult,
         [](auto& d) { d.onDireRuz0ReturnDisableInputAmountResult(false); });
  } else if (name == "kCmdSet_EnteringPin_0x0A") {
    reportError(GlobalEmvEnum_ErrorType_CommError, "GlobalEmvEnum_ErrorType_CommError - Do not receive PIN result.");
  } else if (!name.empty()) {
    reportError(GlobalEmvEnum_ErrorType_CommError,
                "GlobalEmvEnum_ErrorType_CommError - DeviceNoRespond: " + requestWords(name) +
                    " fails: the pad did not answer");
  }
}

void DireRuz0Controller::performSelector_onWaitingForCard() {
  updateControllerState(kStateIdle);
  startReplyTimer(record()->get(&DireRuz0CmdFields::tempCheckCardTimeout) + 10.0);
}

// ---- Acknowledgements ----

void DireRuz0Controller::GenerateAckWithDelay_NewThread(const Bytes& ackData) {
  // Each acknowledgement keeps its own bytes: a second frame decoded before
  // this one goes out must not change what it answers.
  std::weak_ptr<DireRuz0Controller> weak = weak_from_this();
  platform::performAfterDelay(this, kSelAck, 0, [weak, ackData] {
    if (auto self = weak.lock()) self->GenerateAckWithDelay(ackData);
  });
}

void DireRuz0Controller::GenerateAckWithDelay(const Bytes& ackData) {
  const int mode = record()->update([](DireRuz0CmdFields& f) {
    f.isJustSendAck = true;
    return f.communicationMode;
  });
  auto h = hub();
  const std::uint64_t reportedBefore = framesReportedSentHere;
  if (mode == kModeBTv2) {
    h->sendBTv2Data(kAckId, false, ackData);
  } else if (mode == kModeBTv4) {
    h->sendBTv4Data(kAckId, false, ackData);
  } else {
    h->GenerateCommand(kAckId, false, ackData);
  }
  // An acknowledgement that did not go out must not make the next command's
  // frame pass for one (which would leave that command without its timer).
  if (framesReportedSentHere == reportedBefore) record()->set(&DireRuz0CmdFields::isJustSendAck, false);
}

// ---- Questions of the decoder ----

bool DireRuz0Controller::isWaitingResultCmdAndReceivedAck() const {
  const auto f = record()->update([](DireRuz0CmdFields& g) { return std::make_pair(g.isReceivedAck, g.currCmdName); });
  return f.first && sendNameIn(kAwaitingResultNames, f.second);
}

bool DireRuz0Controller::isReceivedDuplicatedCmd(const std::string& receivedCmdName, std::uint8_t cResendByte) const {
  if (receivedCmdName == "kCmdSet_DisplayMessage_0x21" || isCmdSeparatedIntoPieces(receivedCmdName)) return false;
  const std::vector<platform::Value> history = hub()->commandHistory();
  const std::size_t n = history.size();
  if (n < 4) return false;
  const auto id = getCmdIdByCmdName(receivedCmdName);
  if (!id) return false;
  const bool repeated = historyId(history[n - 4]) == *id && historyId(history[n - 3]) == kAckId &&
                        historyId(history[n - 2]) == *id && cResendByte != 0;
  if (repeated) ORIN_LOG(Info, kSendLogTag, platform::format("DireRuz0Log_DUP_%02X", static_cast<int>(*id)));
  return repeated;
}

bool DireRuz0Controller::isAlreadyCheckCard() const {
  const std::vector<platform::Value> history = hub()->commandHistory();
  for (std::size_t i = 0; i + 1 < history.size(); ++i) {
    const int id = historyId(history[i]);
    if ((id == 0x7A || id == 0x86 || id == 0xFA) && historyId(history[i + 1]) == kAckId) return true;
  }
  return false;
}

bool DireRuz0Controller::isReceivedIncorrectCmd(const std::string& receivedCmdName) const {
  if (receivedCmdName == "kCmdSet_Ack_0xF1" || receivedCmdName == "kCmdSet_GetDeviceInfo_0x09") return false;
  return !isAlreadyCheckCard();
}

bool DireRuz0Controller::isCmdSeparatedIntoPieces(std::string_view commandName) {
  return sendNameIn(kSeparatedNames, commandName);
}

std::string DireRuz0Controller::getCmdNameByCmdID(std::uint8_t cmdID) { return DireRuz0_FormatProtocol::nameOfId(cmdID); }

std::optional<std::uint8_t> DireRuz0Controller::getCmdIdByCmdName(std::string_view commandName) {
  std::uint8_t id = 0;
  if (!DireRuz0_FormatProtocol::idOfName(commandName, id)) return std::nullopt;
  return id;
}

int DireRuz0Controller::countOccurencesOfString(std::string_view text, std::string_view searchString) {
  return GA_GenericAudioController::countOccurencesOfString(text, searchString);
}

DireRuz0Controller::Bytes DireRuz0Controller::longIntToNSData(std::int64_t value) { return legacy_bytes::longIntToBytes(value); }

void DireRuz0Controller::appendTagDataToCmdDataWithTagId(const std::uint8_t* tagId, Bytes& cmdData,
                                                        std::string_view hexString) {
  legacy_bytes::appendTagData(tagId, cmdData, hexString);
}

GA_GenericAudioController::TlvDict DireRuz0Controller::decodeTlv(std::string_view hex) {
  return GA_GenericAudioController::decodeTlv(hex);
}

GA_GenericAudioController::TlvDict DireRuz0Controller::convertTlvHexStringToDict(std::string_view hex) {
  return GA_GenericAudioController::convertTlvHexStringToDict(hex);
}
