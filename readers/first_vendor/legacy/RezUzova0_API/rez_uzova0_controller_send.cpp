// The send engine: the checks before a command, generation on the
// send-and-decode thread at the frequency and after the delay the reader's
// last answer calls for, the reply timer on the timer thread with its
// resends and audio restarts, the final time-out, the acknowledgements of
// received frames, and the questions the decoder asks of the history.
#include <cstdio>
#include <tuple>

#include "platform/foundation/clock.h"
#include "platform/foundation/format.h"
#include "platform/foundation/paths.h"
#include "readers/first_vendor/emv/global/emv_wrapper.h"
#include "readers/first_vendor/legacy/RezUzova0_API/rez_uzova0_controller.h"
#include "readers/first_vendor/legacy/RezUzova0_API/rez_uzova0_names.h"

namespace rz = rez_uzova0;

namespace {

constexpr int kRezLowOutputHz = 3000;
constexpr int kRezHighOutputHz = 11025;
constexpr int kRezHighReceivedHz = 7350;
constexpr std::uint8_t kRezAckID = 0xF1;
// The hub's frame format that sets 0x80 in the flag byte.
constexpr int kRezCommandFormatNew = 80;

int rezEntryID(const platform::Value& entry) { return platform::intOf(entry, "cCmdID", -1); }

// The command table as the hub's validator takes it. The table never
// changes: it is made once, never destroyed, and shared with the validator.
const std::shared_ptr<const GA_ValidateSignalResult::CmdSetDict>& rezCmdSetForHub() {
  static const auto* table = [] {
    auto out = std::make_shared<GA_ValidateSignalResult::CmdSetDict>();
    for (const auto& [name, id] : RezUzova0_FormatProtocol().GetCmdSetDict()) (*out)[name] = id;
    return new std::shared_ptr<const GA_ValidateSignalResult::CmdSetDict>(std::move(out));
  }();
  return *table;
}

}  // namespace

// ---- Hub registration ----

void RezUzova0Controller::updateAudioSetting() {
  updateControllerDelegateSetting();
  hub()->setDetectDeviceChange(true);
}

void RezUzova0Controller::updateControllerDelegateSetting() {
  claimHub(shared_from_this(), kClientCode);
  hub()->setCmdSetDictForValidation(rezCmdSetForHub());
}

// ---- The checks before a command ----

bool RezUzova0Controller::isPassedCheckingBeforeSendCommand(const std::string& cmdName) {
  auto h = hub();
  if (h->isReleasedAudioResource()) {
    reportError(GlobalEmvEnum_ErrorType_AudioNotYetStarted, "GlobalEmvEnum_ErrorType_AudioNotYetStarted 1");
    return false;
  }
  if (!h->isAllowMicrophoneUsage()) {
    reportError(GlobalEmvEnum_ErrorType_AudioRecordingPermissionDenied,
                "GlobalEmvEnum_ErrorType_AudioRecordingPermissionDenied");
    return false;
  }
  if (getCmdIdByCmdName(cmdName)) {
    stopTimerInAllThread();
    updateAudioSetting();
    return true;
  }
  record_->set(&RezUzova0CmdFields::currCmdName, std::string());
  reportError(GlobalEmvEnum_ErrorType_CommError, "GlobalEmvEnum_ErrorType_CommError: Err_URCID_1");
  return false;
}

std::string RezUzova0Controller::waitsFor() {
  if (getControllerState() != kStateWaitingForResponse) return {};
  std::lock_guard lock(requestMutex_);
  return (waitingWords_.empty() ? std::string("the reader's request before") : waitingWords_) +
         " waits for the reader's answer";
}

ReaderTake RezUzova0Controller::takeRequest(const std::string& words) {
  std::uint64_t taken = 0;
  {
    std::lock_guard lock(requestMutex_);
    if (getControllerState() == kStateWaitingForResponse) {
      return {{},
              ReaderRefusal{words, (waitingWords_.empty() ? std::string("the reader's request before") : waitingWords_) +
                                       " waits for the reader's answer"}};
    }
    // Taken at once: a second request asked before this one's frame leaves
    // would otherwise replace it unanswered.
    waitingWords_ = words;
    taken = unsent_.take();
    updateControllerState(kStateWaitingForResponse);
  }
  return {unsentRequestToken(weak_from_this(), &RezUzova0Controller::releaseUnsentRequest, taken), std::nullopt};
}

void RezUzova0Controller::releaseUnsentRequest(std::uint64_t taken) {
  std::lock_guard lock(requestMutex_);
  if (!unsent_.letGo(taken)) return;
  if (getControllerState() == kStateWaitingForResponse) updateControllerState(kStateIdle);
}

void RezUzova0Controller::submitCommand(const std::string& cmdName, Bytes data) {
  {
    std::lock_guard lock(requestMutex_);
    unsent_.sent();
  }
  const std::uint8_t id = getCmdIdByCmdName(cmdName).value_or(0);
  record_->update([&](RezUzova0CmdFields& f) {
    f.currCmdName = cmdName;
    f.currCmdID = id;
    f.currCmdData = std::move(data);
  });
  GenerateCommandUsingTempDataWithIsResendStatus(false);
}

// ---- Generation ----

void RezUzova0Controller::GenerateCommandUsingTempDataWithIsResendStatus(bool isResend) {
  performOnThread(
      sendAndDecodeThread(),
      [isResend](RezUzova0Controller& c) {
        if (isResend) {
          c.GenerateCommandUsingTempDataWithDelay_isResend_NewThread();
        } else {
          c.GenerateCommandUsingTempDataWithDelay_NewThread();
        }
      },
      false);
}

void RezUzova0Controller::GenerateCommandUsingTempDataWithDelay_NewThread() {
  auto h = hub();
  const int received = static_cast<int>(h->receivedFrequency());
  const auto [name, lowOutput, generatingAck] = record_->update([](RezUzova0CmdFields& f) {
    return std::tuple{f.currCmdName, f.isDeviceRequireLowOutputFreq, f.isGeneratingAck};
  });
  int output = kRezLowOutputHz;
  if (received == kRezHighReceivedHz && !lowOutput) output = kRezHighOutputHz;
  if (name == rz::kReadFelica || name == rz::kFastNfc) output = kRezHighOutputHz;
  h->setOutputFrequency(output);
  double delay = delayFor(1001);
  if (name == rz::kFastNfc && !generatingAck) delay = static_cast<float>(delayFor(1008));
  performLater(
      rz::kSelGenerate, delay,
      [](RezUzova0Controller& c) { c.GenerateCommandUsingTempDataWithDelay(); },
      "the EMV reader's controller sends its command");
}

void RezUzova0Controller::GenerateCommandUsingTempDataWithDelay_isResend_NewThread() {
  performLater(
      rz::kSelGenerateResend, delayFor(1002),
      [](RezUzova0Controller& c) { c.GenerateCommandUsingTempDataWithDelay_isResend(); },
      "the EMV reader's controller sends its command");
}

void RezUzova0Controller::GenerateCommandUsingTempDataWithDelay() {
  // Acknowledgements go out from this thread too, so the flag that tells
  // an acknowledgement's "sent" report from a command's is cleared here,
  // where no acknowledgement can be half-way out.
  const auto [id, data] = record_->update([](RezUzova0CmdFields& f) {
    f.isJustSendAck = false;
    return std::pair{f.currCmdID, f.currCmdData};
  });
  if (id == 0) {
    emvSystemLog("RezUzovaLog_CMD0_1");
    return;
  }
  performSelector_stopAudioAfterPressedHome(10.0);
  hub()->GenerateCommand(id, false, data, isCurrCmdSendByNewCommandFormat() ? kRezCommandFormatNew : 0);
}

void RezUzova0Controller::GenerateCommandUsingTempDataWithDelay_isResend() {
  const auto [id, data] = record_->update([](RezUzova0CmdFields& f) {
    f.isJustSendAck = false;
    return std::pair{f.currCmdID, f.currCmdData};
  });
  if (id == 0) {
    emvSystemLog("RezUzovaLog_CMD0_2");
    return;
  }
  record_->set(&RezUzova0CmdFields::isDeviceRequireLowOutputFreq, true);
  auto h = hub();
  h->setOutputFrequency(kRezLowOutputHz);
  h->GenerateCommand(id, true, data, isCurrCmdSendByNewCommandFormat() ? kRezCommandFormatNew : 0);
}

// ---- The reply timer ----

void RezUzova0Controller::handleWaitingForResultCmd() {
  const auto [justAck, resent, name, probing] = record_->update([](RezUzova0CmdFields& f) {
    const bool ack = f.isJustSendAck;
    f.isJustSendAck = false;
    return std::tuple{ack, f.resentCmdCount, f.currCmdName, f.isGettingProductInfo};
  });
  // An acknowledgement starts no timer; a resend keeps the running one.
  if (justAck || resent > 0) return;
  const double s = hub()->getSignalPlayingTime();
  double wait = s + 0.9;
  int resends = 6;
  if (name == rz::kFormatProbe) {
    wait = 0.5;
    resends = 1;
  } else if (name == rz::kCheckCard || name == rz::kGetDeviceInfo || name == rz::kStartEmv) {
    wait = s + 0.5;
    resends = probing ? 2 : 6;
  } else if (name == rz::kStartEmvWithData) {
    wait = s + 0.4;
  } else if (name == rz::kGetEmvCardData) {
    wait = 0.8;
  } else if (name == "kCmdSet_getKsn_0x2A") {
    wait = s + 0.4;
    resends = 2;
  } else if (name == rz::kEncryptData) {
    wait = s + 1.6;
  } else if (name == rz::kFastNfc) {
    wait = 2.0;
    resends = 2;
  }
  record_->set(&RezUzova0CmdFields::timerInfoDict,
               platform::Value{{RezUzova0_CmdTempData::kTimerStartTime, platform::makeDate(platform::now())},
                               {RezUzova0_CmdTempData::kTimerMaxResendCount, resends},
                               {RezUzova0_CmdTempData::kTimerMaxSecondToWait, static_cast<float>(wait)}});
  armTimerThread(wait);
  updateControllerState(kStateWaitingForResponse);
}

void RezUzova0Controller::startResultTimer(double wait) {
  record_->set(&RezUzova0CmdFields::timerInfoDict,
               platform::Value{{RezUzova0_CmdTempData::kTimerStartTime, platform::makeDate(platform::now())},
                               {RezUzova0_CmdTempData::kTimerMaxResendCount, 0},
                               {RezUzova0_CmdTempData::kTimerMaxSecondToWait, static_cast<float>(wait)}});
  armTimerThread(wait);
}

void RezUzova0Controller::armTimerThread(double wait) {
  // A check already due no later than the new timer's end finds the new
  // record when it comes and waits on for the rest (Timer_isTimeout): the
  // timer thread need not be woken for each piece of a message.
  const double due = platform::now() + static_cast<float>(wait);
  if (timerThreadArmed_.load() && !timerStartPending_.load() && timerCheckDue_.load() <= due) {
    record_->set(&RezUzova0CmdFields::resentCmdCount, 0);
    return;
  }
  // Marked before the hand-over: a stop from any thread that sees the mark
  // reaches the timer thread after the start.
  timerThreadArmed_.store(true);
  // A start not yet run takes the latest record when it runs: one waiting
  // start is enough.
  if (timerStartPending_.exchange(true)) return;
  performOnThread(
      timerThread(),
      [](RezUzova0Controller& c) {
        c.timerStartPending_.store(false);
        c.Timer_StartTimerWithMaxResendCount();
      },
      false);
}

void RezUzova0Controller::scheduleTimerCheck(double delay) {
  timerCheckDue_.store(platform::now() + delay);
  performLater(rz::kSelTimerCheck, platform::timeOut(delay), [](RezUzova0Controller& c) { c.Timer_CheckAndNotifyTimeout(); });
}

void RezUzova0Controller::Timer_StartTimerWithMaxResendCount() {
  Timer_StopTimer();
  timerThreadArmed_.store(true);
  const double wait = platform::doubleOf(record_->get(&RezUzova0CmdFields::timerInfoDict),
                                         RezUzova0_CmdTempData::kTimerMaxSecondToWait);
  scheduleTimerCheck(wait);
}

void RezUzova0Controller::Timer_CheckAndNotifyTimeout() {
  if (!Timer_isTimeout()) return;
  stopTimerInAllThread();
  handleTimeout();
}

bool RezUzova0Controller::Timer_isTimeout() {
  const platform::Value timer = record_->get(&RezUzova0CmdFields::timerInfoDict);
  const platform::Value* waitValue = platform::member(timer, RezUzova0_CmdTempData::kTimerMaxSecondToWait);
  if (!waitValue) return false;
  const double wait = platform::asDouble(*waitValue);
  const platform::Value* start = platform::member(timer, RezUzova0_CmdTempData::kTimerStartTime);
  const double elapsedMs = (platform::now() - (start ? platform::dateOf(*start).value_or(0) : 0)) * 1000;
  if (elapsedMs + 1 < wait * 1000) {
    // A check before the wait is over (a timer fires on its deadline, not
    // after it) looks again when it is: a command is never left without
    // its timer.
    scheduleTimerCheck(wait - elapsedMs / 1000);
    return false;
  }
  const int budget = platform::intOf(timer, RezUzova0_CmdTempData::kTimerMaxResendCount);
  const int resent = record_->get(&RezUzova0CmdFields::resentCmdCount);
  if (budget <= resent) {
    restartAudioAfterTimeout();
    record_->update([](RezUzova0CmdFields& f) {
      f.timerInfoDict = platform::Value::object();
      f.resentCmdCount = 0;
    });
    return true;
  }
  const int count = record_->update([](RezUzova0CmdFields& f) { return ++f.resentCmdCount; });
  if (count >= 1 && count == budget - 2) restartAudioAfterTimeout();
  GenerateCommandUsingTempDataWithIsResendStatus(true);
  // The start time stays: every later check is due at once and counts one
  // more resend.
  scheduleTimerCheck(wait);
  return false;
}

void RezUzova0Controller::Timer_StopTimer() {
  if (timerThread()->isCurrent()) timerThreadArmed_.store(false);
  record_->set(&RezUzova0CmdFields::resentCmdCount, 0);
  platform::cancelPreviousPerformRequests(this, rz::kSelTimerCheck);
  platform::cancelPreviousPerformRequests(this, rz::kSelGenerateResend);
  platform::cancelPreviousPerformRequests(this, rz::kSelGenerate);
  platform::cancelPreviousPerformRequests(this, rz::kSelOnlineAgain);
}

void RezUzova0Controller::stopTimerInAllThread() {
  Timer_StopTimer();
  // The timer thread holds a timer only after one was handed to it; with
  // none, there is nothing to wait for there.
  if (!timerThreadArmed_.load()) return;
  performOnThread(timerThread(), [](RezUzova0Controller& c) { c.Timer_StopTimer(); }, true);
}

void RezUzova0Controller::restartAudioAfterTimeout() {
  hub()->forceResetIsStartedAudioPlayerAndRecorder();
  performOnThread(timerThread(), [](RezUzova0Controller& c) { c.startGA_GenericAudioController(); }, true);
}

void RezUzova0Controller::handleTimeout() {
  const auto [name, probing] =
      record_->update([](RezUzova0CmdFields& f) { return std::pair{f.currCmdName, f.isGettingProductInfo}; });
  if (name == rz::kFormatProbe) {
    updateControllerState(kStateIdle);
    setCommandFormat(0);
    sendCommandAfterCheckedDeviceCommandFormat();
    return;
  }
  if (probing) {
    record_->set(&RezUzova0CmdFields::isGettingProductInfo, false);
    updateControllerState(kStateIdle);
    notifyDelegate(Callback::onRezUzova0DeviceHere, [](auto& d) { d.onRezUzova0DeviceHere(false); });
    return;
  }
  ResetTimerAndResetTempData();
  if (name == rz::kCancelCheckCard) {
    record_->clearPresetAmountData();
    notifyDelegate(Callback::onRezUzova0ReturnCancelCheckCardResult,
                   [](auto& d) { d.onRezUzova0ReturnCancelCheckCardResult(false); });
    return;
  }
  reportError(GlobalEmvEnum_ErrorType_CommError, "GlobalEmvEnum_ErrorType_CommError - DeviceNoRespond");
}

void RezUzova0Controller::performSelector_onWaitingForCard() {
  const int timeout = record_->get(&RezUzova0CmdFields::tempCheckCardTimeout);
  startResultTimer(timeout + 10.0);
  notifyDelegate(Callback::onRezUzova0WaitingForCard, [](auto& d) { d.onRezUzova0WaitingForCard(); });
}

// ---- Acknowledgements ----

void RezUzova0Controller::GenerateAckWithDelay_NewThread(const Bytes& ackData) {
  // Each acknowledgement keeps its own data: a frame decoded before the
  // delay is over does not change what an earlier one answers.
  // Acknowledgements have a target of their own: a reset that cancels the
  // core's delayed calls does not take back the answer to a frame it got.
  // The reader waits for it: its pause is work under way.
  std::weak_ptr<RezUzova0Controller> weak = weak_from_this();
  platform::holdWorkFor(
      "the EMV reader's controller acknowledges its reader's frame", delayFor(1000), platform::RunLoop::current(),
      [weak, ackData] {
        if (auto self = weak.lock()) self->GenerateAckWithDelay(ackData);
      },
      &ackTarget_, rz::kSelAck);
}

void RezUzova0Controller::GenerateAckWithDelay(const Bytes& ackData) {
  record_->set(&RezUzova0CmdFields::isJustSendAck, true);
  // In this protocol's framing even when the unified controller took the
  // hub back in the meantime (a reset): the reader waits for it.
  hub()->GenerateCommandForClient(kClientCode, kRezAckID, false, ackData);
  platform::cancelPreviousPerformRequests(&ackTarget_, rz::kSelAckWindow);
  record_->set(&RezUzova0CmdFields::isGeneratingAck, true);
  std::weak_ptr<RezUzova0Controller> weak = weak_from_this();
  platform::performAfterDelay(&ackTarget_, rz::kSelAckWindow, delayFor(1001), [weak] {
    if (auto self = weak.lock()) self->completeGeneratingAck();
  });
}

void RezUzova0Controller::completeGeneratingAck() { record_->set(&RezUzova0CmdFields::isGeneratingAck, false); }

// ---- Questions of the decoder ----

bool RezUzova0Controller::isWaitingResultCmdAndReceivedAck() const {
  const auto [ack, name] = record_->update([](RezUzova0CmdFields& f) { return std::pair{f.isReceivedAck, f.currCmdName}; });
  if (!ack) return false;
  static const char* const kAwaitingResult[] = {
      rz::kCheckCard,
      rz::kGetDeviceInfo,
      "kCmdSet_PowerOnNfc_0x36",
      "kCmdSet_NfcDataExchange_0x3A",
      "kCmdSet_PowerOffNfc_0x38",
      rz::kReadFelica,
      "kCmdSet_UpdateTerminalSetting_0x46",
      "kCmdSet_ReadTerminalSetting_0x48",
      "kCmdSet_ExchangeApdu_0x76",
  };
  for (const char* awaiting : kAwaitingResult) {
    if (name == awaiting) return true;
  }
  return false;
}

bool RezUzova0Controller::isReceivedDuplicatedCmd(const std::string& receivedCmdName) const {
  if (receivedCmdName == "kCmdSet_DisplayMessage_0x21" || receivedCmdName == "kCmdSet_SelectApplicationList_0x07" ||
      isCmdSeparatedIntoPieces(receivedCmdName)) {
    return false;
  }
  const std::vector<platform::Value> history = hub()->commandHistory();
  const std::size_t n = history.size();
  if (n < 4) return false;
  const auto id = getCmdIdByCmdName(receivedCmdName);
  if (!id) return false;
  if (rezEntryID(history[n - 4]) == *id && rezEntryID(history[n - 3]) == kRezAckID &&
      rezEntryID(history[n - 2]) == *id) {
    emvSystemLog(platform::format("RezUzovaLog_DUP_%02X", *id));
    return true;
  }
  return false;
}

bool RezUzova0Controller::isAlreadyStartEMV() const {
  const std::vector<platform::Value> history = hub()->commandHistory();
  for (std::size_t i = 0; i + 1 < history.size(); ++i) {
    const int id = rezEntryID(history[i]);
    if ((id == 0x86 || id == 0x87) && rezEntryID(history[i + 1]) == kRezAckID) return true;
  }
  return false;
}

bool RezUzova0Controller::isCmdSeparatedIntoPieces(std::string_view cmdName) {
  static constexpr std::string_view kInPieces[] = {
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
      "kCmdSet_getEmvCardData_0x2D",
      "kCmdSet_APDU_Receive_0x79",
  };
  for (std::string_view name : kInPieces) {
    if (name == cmdName) return true;
  }
  return false;
}

std::string RezUzova0Controller::getCmdNameByCmdID(std::uint8_t cmdID) const {
  return RezUzova0_FormatProtocol::nameOfID(cmdID);
}

std::optional<std::uint8_t> RezUzova0Controller::getCmdIdByCmdName(const std::string& cmdName) const {
  return RezUzova0_FormatProtocol::idOfName(cmdName);
}

// ---- Small operations ----

void RezUzova0Controller::getEmvCardNumber() {
  isUsingGetEmvCardNumber_.store(true);
  getEmvCardData();
}

int RezUzova0Controller::countOccurencesOfString(std::string_view text, std::string_view searchString) {
  return GA_GenericAudioController::countOccurencesOfString(text, searchString);
}

RezUzova0Controller::Bytes RezUzova0Controller::longIntToNSData(std::int64_t value) { return legacy_bytes::longIntToBytes(value); }

void RezUzova0Controller::appendTagDataToCmdDataWithTagId(const std::uint8_t* tagId, Bytes& cmdData,
                                                          std::string_view hexString) {
  legacy_bytes::appendTagData(tagId, cmdData, hexString);
}

void RezUzova0Controller::redirectConsoleLogToDocumentFolder() {
  const std::string path = platform::pathJoin(platform::documentsDirectory(), "console.log");
  if (std::freopen(path.c_str(), "a+", stderr) == nullptr) emvSystemLog("RezUzovaLog_ConsoleLog_1");
}
