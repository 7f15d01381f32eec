// The swiper controller's core: creation, registration with the hub, the
// check before every command, the waits and time-outs, stopping, the
// blocking requests and the hub's events.
#include "readers/first_vendor/link/swiper/dozuzuz_controller.h"

#include <atomic>
#include <cmath>

#include "platform/foundation/application_state.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/format.h"
#include "platform/foundation/log.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/singleton.h"

namespace {

constexpr const char* kSwiperLogTag = "DOzuzuzController";
using SwiperCallback = DOzuzuzControllerDelegate::Callback;
using HubCallbackOfSwiper = GA_GenericAudioControllerDelegate::Callback;

// The holder is a function-local static, made at its first use, so creating the controller and
// peeking at it share one instance whatever the order of static initialisation.
platform::Singleton<DOzuzuzController>& swiperSingleton() {
  static platform::Singleton<DOzuzuzController> s;
  return s;
}

// Keys of the record that travels with a delayed time-out check:
// Timer_StartTimerWithMaxResendCount writes them and Timer_isTimeout reads them back.
constexpr const char* kTimerStartTime = "TimerDict_TimerStartTime";
constexpr const char* kTimerMaxSecondToWait = "TimerDict_maxSecondToWait";
constexpr const char* kTimerMaxResendCount = "TimerDict_maxResendCount";

// The waits after a transmission, in seconds.
constexpr double kWaitShort = 2.0;
// Also used for batch entries, where the wait starts anew with each entry sent.
constexpr double kWaitGeneric = 3.0;
constexpr double kWaitEncryption = 15.0;
constexpr double kWaitSwipe = 17.5;
constexpr double kWaitPinEntry = 30.5;
// A blocking request looks at its flag this often.
constexpr double kBlockingStep = 0.2;
// Much shorter than the step above, because the main thread has to return quickly to its run
// loop's tasks while it waits.
constexpr double kBlockingMainStep = 0.005;

}  // namespace

// ---- Creation ----

std::shared_ptr<DOzuzuzController> DOzuzuzController::sharedController() {
  // Construction and init are separate steps: init registers weak pointers from weak_from_this,
  // which are empty until a shared_ptr owns the object.
  return swiperSingleton().get([] {
    std::shared_ptr<DOzuzuzController> controller(new DOzuzuzController());
    controller->init();
    return controller;
  });
}

// Lets a caller look at the controller without the side effects of creation, such as taking over
// the hub.
std::shared_ptr<DOzuzuzController> DOzuzuzController::existingController() { return swiperSingleton().peek(); }

void DOzuzuzController::init() {
  initAllObject();
  // The observers hold the controller weakly, so a registration doesn't keep it alive and a late
  // notification finds nothing to call.
  std::weak_ptr<DOzuzuzController> weak = weak_from_this();
  auto center = platform::NotificationCenter::defaultCenter();
  center->addObserver(this, platform::kWillResignActiveNotification, [weak](const platform::Notification&) {
    if (auto self = weak.lock()) self->WillResignActiveNotification();
  });
  center->addObserver(this, platform::kWillEnterForegroundNotification, [weak](const platform::Notification&) {
    if (auto self = weak.lock()) self->onMain([](DOzuzuzController& c) { c.WillEnterForegroundNotification(); });
  });
  observingApplication_ = true;
}

// The release must not post a callback on this path: post calls shared_from_this, which throws
// once the last owner is gone.
DOzuzuzController::~DOzuzuzController() {
  if (!isReleasedAudioResource_) releaseAudioResource();
  if (observingApplication_) platform::NotificationCenter::defaultCenter()->removeObserver(this);
}

std::shared_ptr<GA_GenericAudioController> DOzuzuzController::hub() {
  return GA_GenericAudioController::sharedController();
}

// Serves both creation and the rebuild after a release. Flags and state are always reset, but the
// table, the command record and the card data are made only when missing, so a pending command's
// record survives a repeated call.
void DOzuzuzController::initAllObject() {
  isReleasedAudioResource_ = false;
  detectDeviceChange_ = false;
  isWaitingKeyPinAck_ = false;
  isJustStoppedAudioBeforeEnterForeground_ = false;
  alreadyResentCmdCount_ = 0;
  // The command table is fetched together with the protocol object and dropped together with it in
  // releaseAudioResource, so the one check covers both.
  if (!objFormatProtocol_) {
    objFormatProtocol_ = std::make_shared<DOzuzuz_FormatProtocol>();
    cmdSetDict_ = objFormatProtocol_->GetCmdSetDict();
  }
  if (!objCmdTempData_) objCmdTempData_ = std::make_shared<DOzuzuz_CmdTempData>();
  if (!cardDataDictForPinEntry_) cardDataDictForPinEntry_ = platform::Value::object();
  updateControllerState(kStateIdle);
  isAcceptAsciiAsRandomNumberInput_ = false;
  isEnableTrackLengthDecodeError_ = false;
  isClient_Dozized_ = isClient_VidAdOve_ = isClient_Davoru_ = false;
  isClient_ZevAda_ = isClient_RuruzUduz_ = isClient_Tivox_ = false;
  isConvertTrack3_255To0_ = true;
  isEnabledApduCmd_ = true;
  isUseCmd0x1DForBasicStartDOzuzuz_ = false;
  // Comes last because it hands the hub the command table filled above.
  updateAudioSetting();
}

// Repeated before every command, so a different delegate, client code or table set on the shared
// hub in the meantime is replaced before anything is sent.
void DOzuzuzController::updateAudioSetting() {
  auto h = hub();
  h->setDelegate(std::weak_ptr<GA_GenericAudioControllerDelegate>(weak_from_this()));
  h->setDetectDeviceChange(true);
  h->setClientCode(0);
  h->setCmdSetDictForValidation(cmdSetDict_);
}

std::shared_ptr<DOzuzuzControllerDelegate> DOzuzuzController::delegate() const { return delegate_.lock(); }

void DOzuzuzController::setDelegate(std::weak_ptr<DOzuzuzControllerDelegate> delegate) {
  // An empty pointer counts as expired too. The hub stays detached until updateAudioSetting runs
  // again, at the latest in the check before the next command.
  if (delegate.expired()) {
    hub()->setDelegate({});
  } else if (hub()->isReleasedAudioResource()) {
    initAllObject();
  }
  delegate_ = std::move(delegate);
}

void DOzuzuzController::releaseAudioResource() {
  if (isReleasedAudioResource_) return;
  // Set before the hub is touched, so a second call, the destructor's included, returns at once.
  isReleasedAudioResource_ = true;
  cancelAllCallbackSelector();
  auto h = hub();
  h->stopGA_GenericAudioController();
  h->setDelegate({});
  h->releaseSharedController();
  // Frees a blocking request before the record is dropped. The waiter holds its own shared pointer
  // to the record, so it can still read the lowered flag; endBlockingRequest then finds no record
  // and answers with an empty text.
  if (objCmdTempData_) {
    objCmdTempData_->isBlockingCommunication.store(false);
    blocking_.broadcast();
  }
  objFormatProtocol_.reset();
  cmdSetDict_.clear();
  cardDataDictForPinEntry_.reset();
  objCmdTempData_.reset();
  // Entering state 0 also ends both work holds, so none outlives the release.
  updateControllerState(kStateIdle);
}

// ---- Audio and device ----

void DOzuzuzController::startAudio() {
  hub()->startGA_GenericAudioController();
  updateControllerState(kStateIdle);
}

void DOzuzuzController::stopAudio() {
  // State 0 comes first: onDataReceived drops frames in that state, so a frame that arrives while
  // the hub stops is not decoded.
  updateControllerState(kStateIdle);
  hub()->stopGA_GenericAudioController();
}

bool DOzuzuzController::isDevicePresent() { return hub()->isDevicePresent(); }

void DOzuzuzController::setDetectDeviceChange(bool detect) {
  detectDeviceChange_ = detect;
  hub()->setDetectDeviceChange(detect);
}

void DOzuzuzController::WillEnterForegroundNotification() {
  if (!delegate()) return;
  // Set before the restart, so that the audio-stopped event belonging to it doesn't reset a
  // running command in onEvent.
  isJustStoppedAudioBeforeEnterForeground_ = true;
  auto h = hub();
  h->forceResetIsStartedAudioPlayerAndRecorder();
  h->startGA_GenericAudioController();
}

// ---- Versions ----

std::string DOzuzuzController::getApiBuildNumber() const {
  auto h = hub();
  // Three dotted component versions, then the build number and a suffix for each enabled option.
  // With both flags as initAllObject sets them the text ends in "1136.T0.ELV1"; with both off it
  // ends in "1136".
  return platform::format("%@.%@.%@.%@%@%@%@", h->getAudioEngineVersion(), h->getAudioDecoderVersion(),
                          GA_GenericAudioController::getGA_GenericAudioControllerVersion(), "1136",
                          isConvertTrack3_255To0_ ? ".T0" : "", isEnabledApduCmd_ ? ".ELV1" : "", "");
}

namespace {
// Plain function pointers in atomics, so they can be installed on one thread while another asks
// for a version. Null means that none is installed and the swiper answers for itself.
std::atomic<DOzuzuzController::IntegratedApiQuery> swiperIntegratedVersionQuery{nullptr};
std::atomic<DOzuzuzController::IntegratedApiQuery> swiperIntegratedBuildQuery{nullptr};
}  // namespace

void DOzuzuzController::setIntegratedApiQueries(IntegratedApiQuery version, IntegratedApiQuery buildNumber) {
  swiperIntegratedVersionQuery.store(version);
  swiperIntegratedBuildQuery.store(buildNumber);
}

platform::Value DOzuzuzController::getIntegratedApiVersion() const {
  // Loaded once into a local, so the pointer tested is also the pointer called, even if it is
  // replaced in between.
  if (auto query = swiperIntegratedVersionQuery.load()) return query();
  platform::Value out = platform::Value::object();
  out["DOzuzuz"] = getApiVersion();
  return out;
}

platform::Value DOzuzuzController::getIntegratedApiBuildNumber() const {
  if (auto query = swiperIntegratedBuildQuery.load()) return query();
  platform::Value out = platform::Value::object();
  out["DOzuzuz"] = getApiBuildNumber();
  return out;
}

// Every state change goes through here so that the state and the two work holds agree. The mutex
// covers the holds and is not recursive: a caller that already has it must not call this method.
void DOzuzuzController::updateControllerState(int state) {
  objDOzuzuzControllerState_ = state;
  std::lock_guard lock(workMutex_);
  if (state == kStateWaitingForDevice) {
    // The hold may already exist, taken by isPassedCheckingBeforeSendCommand when the command was
    // accepted; it then carries on instead of being replaced.
    if (!answerWait_.isHeld())
      answerWait_ =
          platform::Work::underWay("the swiper's controller waits for its reader's answer");
  } else {
    answerWait_.end();
  }
  if (state != kStateRecording) {
    personWait_.end();
  } else if (!personWait_.isHeld()) {
    // The wording depends on the pending command, so its name must still be in the record when
    // state 2 is entered.
    const std::string p = pendingName();
    const bool pin = p == dozuzuz::kPinEntryMode10 || p == dozuzuz::kPinEntryModeFreq;
    personWait_ = platform::Work::forPerson(pin ? "the swiper waits for its PIN"
                                                : "the swiper waits for a card");
  }
}

std::string DOzuzuzController::getControllerStateString(int state) {
  switch (state) {
    case kStateIdle:
      return "Idle";
    case kStateWaitingForDevice:
      return "WaitingForDevice";
    case kStateRecording:
      return "Recording";
    case kStateDecoding:
      return "Decoding";
    default:
      return "Uncatched State";
  }
}

std::vector<std::string> DOzuzuzController::getUnimplementedCallbackName() const {
  ORIN_LOG(Info, kSwiperLogTag, "getUnimplementedCallbackName is Deprecated.");
  return {};
}

// For example, "b" in "abc" gives 1. An empty text is found at 0, not reported as missing.
int DOzuzuzController::indexOf(const std::string& text, const std::string& originalString) {
  const auto at = originalString.find(text);
  return at == std::string::npos ? -1 : static_cast<int>(at);
}

// ---- Callbacks ----

void DOzuzuzController::post(SwiperCallback callback, std::function<void(DOzuzuzControllerDelegate&)> call) {
  // Holds the controller strongly, unlike onMain, so a callback already posted, such as the error
  // after a stop, still reaches the delegate if the last outside owner lets go. The delegate is
  // looked up when the task runs, so it may have changed or gone by then.
  platform::performOnMain([self = shared_from_this(), callback, call = std::move(call)] {
    auto d = self->delegate();
    if (d && d->implements(callback)) call(*d);
  });
}

void DOzuzuzController::postError(int code, const std::string& message) {
  post(SwiperCallback::onError, [code, message](auto& d) { d.onError(code, message); });
}

void DOzuzuzController::onMain(std::function<void(DOzuzuzController&)> work) {
  // On the main thread the work runs before this call returns, so the caller sees its effects.
  // From elsewhere it is queued, and dropped if the controller is gone by the time it runs.
  if (platform::RunLoop::isMainThread()) {
    work(*this);
    return;
  }
  platform::performOnMain([weak = weak_from_this(), work = std::move(work)] {
    if (auto self = weak.lock()) work(*self);
  });
}

void DOzuzuzController::triggerCallback_onError(int code, const std::string& message) {
  // The stop clears the command record, so a caller that needs the pending name must read it
  // before calling this.
  stopDOzuzuzBySystem();
  postError(code, message);
}

// ---- The command machinery ----

std::string DOzuzuzController::pendingName() const {
  return objCmdTempData_ ? objCmdTempData_->currCmdName : std::string();
}

// Answers 0 for a name the table lacks, and for every name after a release has emptied the table.
int DOzuzuzController::tableValue(const std::string& name) const {
  auto it = cmdSetDict_.find(name);
  return it == cmdSetDict_.end() ? 0 : it->second;
}

// Decides which commands start with a fresh card record. A new swipe command must be listed here,
// or a later PIN result could carry the card of an earlier swipe.
bool DOzuzuzController::isSwipeCommand(const std::string& name) const {
  return name == dozuzuz::kSwipeModeFreq || name == dozuzuz::kSwipeWithWorkingKey07 ||
         name == dozuzuz::kSwipeWithRandomNumber1C || name == dozuzuz::kPinSwipeWithWorkingKey1D ||
         name == dozuzuz::kPinSwipeWithAmount1E || name == dozuzuz::kPinSwipeModeFreq;
}

std::string DOzuzuzController::getCmdNameByCmdID(int cmdID) const {
  // Tone entries (2000, 5000, 7000 Hz) are no command IDs: compared whole
  // they never equal a byte. The table is ordered by name, so shared IDs
  // always answer the same name.
  for (const auto& [name, value] : cmdSetDict_) {
    if (value <= 0xFF && value == cmdID) return name;
  }
  return "";
}

// Works in a fixed order: rebuild, permission, blocking request, state, table. The state stays 0
// on success; it changes when the hub reports the transmission as sent and
// handleWaitingForResultCmd runs.
bool DOzuzuzController::isPassedCheckingBeforeSendCommand(const std::string& cmdName) {
  // Has to come first, since a release drops the command record and the table that the steps below
  // use.
  if (hub()->isReleasedAudioResource()) initAllObject();
  if (!hub()->isAllowMicrophoneUsage()) {
    postError(-16, "ERROR_AUDIO_RECORDING_PERMISSION_DENIED");
    return false;
  }
  // Refuses each command while a blocking request waits. That is why beginBlockingRequest raises
  // the running flag after its own command has passed this check.
  if (isBlockModeInProgress()) return false;
  if (cmdName == dozuzuz::kSendPINKeyLocation20 || objDOzuzuzControllerState_ == kStateIdle) {
    if (cmdSetDict_.count(cmdName) != 0) {
      // Cancels all of the controller's delayed work, so a stop scheduled by
      // performSelector_stopDOzuzuz for an earlier command can't hit this one.
      Timer_StopTimer();
      objCmdTempData_->currCmdName = cmdName;
      // A new swipe forgets the card of an earlier one: a PIN result
      // carries only the card swiped for it.
      if (isSwipeCommand(cmdName)) cardDataDictForPinEntry_ = platform::Value::object();
      updateAudioSetting();
      // Asked: the answer is awaited from here on, the command's way out
      // included (the PIN key's location is sent while the swiper records).
      if (cmdName != dozuzuz::kSendPINKeyLocation20) {
        std::lock_guard lock(workMutex_);
        if (!answerWait_.isHeld())
          answerWait_ =
              platform::Work::underWay("the swiper's controller waits for its reader's answer");
      }
      return true;
    }
    // An unknown name leaves no pending command, which is how beginBlockingRequest recognises the
    // refusal.
    objCmdTempData_->currCmdName.clear();
    postError(-1, "ERROR: Err_URCID_1");
    return false;
  }
  post(SwiperCallback::onIllegalStateError, [](auto& d) { d.onIllegalStateError(); });
  return false;
}

// Runs once the hub reports the transmission as sent, so the waiting time doesn't include the
// sending. The pending name picks the length of the wait, the next state and the callbacks.
void DOzuzuzController::handleWaitingForResultCmd() {
  const std::string p = pendingName();
  const auto waitFor = [this](double seconds, int state) {
    // A resend count of 0 means that the first check at the end of the wait already counts as the
    // time-out.
    Timer_StartTimerWithMaxResendCount(0, seconds);
    updateControllerState(state);
  };
  const auto waitingForDevice = [this] {
    post(SwiperCallback::onWaitingForDevice, [](auto& d) { d.onWaitingForDevice(); });
  };
  using namespace dozuzuz;
  if (p == kPinSwipeWithWorkingKey1D || p == kPinSwipeWithAmount1E || p == kPinEntryMode10 ||
      p == kSwipeWithWorkingKey07 || p == kSwipeWithRandomNumber1C || p == kGetBatteryVoltage09 ||
      p == kGetFirmwareVersion00 || p == kGetKsn02 || p == kGetKsn2k || p == kSetMasterKey1F ||
      p == kExchangeAPDU1B || p == kEncryptExternalData1A || p == kEncryptDataWithWK1A || p == kSetMasterKey22) {
    waitFor(kWaitShort, kStateWaitingForDevice);
    waitingForDevice();
  } else if (p == kGeneric22) {
    waitFor(kWaitGeneric, kStateWaitingForDevice);
    waitingForDevice();
  } else if (p == kEncryptData22) {
    waitFor(kWaitEncryption, kStateWaitingForDevice);
    waitingForDevice();
  } else if (p == kBatchExchangeAPDU21) {
    waitFor(kWaitGeneric, kStateWaitingForDevice);
    // A batch sends one entry after another. Once a batch reply has been received the delegate
    // isn't told again, so the whole batch announces its wait once.
    if (objCmdTempData_->currReceivedCmdName != kBatchExchangeAPDU21) waitingForDevice();
  } else if (p == kSwipeModeFreq || p == kPinSwipeModeFreq) {
    waitFor(kWaitSwipe, kStateWaitingForDevice);
    waitingForDevice();
    // Passes through state 1 to state 2 in one go, so both callbacks are posted in that order. The
    // single 17.5 s wait started above covers the whole time for the swipe.
    updateControllerState(kStateRecording);
    post(SwiperCallback::onWaitingForCardSwipe, [](auto& d) { d.onWaitingForCardSwipe(); });
  } else if (p == kPinEntryModeFreq) {
    waitFor(kWaitPinEntry, kStateRecording);
    post(SwiperCallback::onWaitingForPinEntry, [](auto& d) { d.onWaitingForPinEntry(); });
  } else if (p == kSendPINKeyLocation20) {
    // The location is sent in the middle of a PIN entry, so the state and its hold stay as they
    // are and just the expected acknowledgement is noted.
    isWaitingKeyPinAck_ = true;
  } else {
    // A command not named above gets no time-out. It ends through a reply, a stop or one of the
    // hub's events.
    updateControllerState(kStateWaitingForDevice);
    waitingForDevice();
  }
}

void DOzuzuzController::Timer_StartTimerWithMaxResendCount(int maxResendCount, double maxSecondToWait) {
  // At most one check is pending, because starting a wait drops the previous one along with any
  // other delayed work.
  Timer_StopTimer();
  const platform::Value record = {{kTimerStartTime, platform::now()},
                                  {kTimerMaxSecondToWait, maxSecondToWait},
                                  {kTimerMaxResendCount, maxResendCount}};
  std::weak_ptr<DOzuzuzController> weak = weak_from_this();
  // The record is copied into the task, so the check judges the wait it was started for.
  platform::performAfterDelay(this, "Timer_CheckAndNotifyTimeout", platform::timeOut(maxSecondToWait), [weak, record] {
    if (auto self = weak.lock()) self->Timer_CheckAndNotifyTimeout(record);
  });
}

void DOzuzuzController::Timer_CheckAndNotifyTimeout(const platform::Value& record) {
  // The check doesn't schedule itself again, so returning here ends the watch on the command.
  if (!Timer_isTimeout(record)) return;
  Timer_StopTimer();
  handleTimeout();
}

bool DOzuzuzController::Timer_isTimeout(const platform::Value& record) {
  const double start = platform::doubleOf(record, kTimerStartTime);
  const double wait = platform::doubleOf(record, kTimerMaxSecondToWait);
  // In whole milliseconds: the check fires at the wait's end and counts it
  // as reached.
  const auto elapsed = std::llround((platform::now() - start) * 1000);
  // For example, with a wait of 2.0 s and 1.9996 s elapsed, both sides round to 2000 and the wait
  // counts as reached. Compared as raw seconds, a check firing a fraction early would miss the
  // time-out.
  if (elapsed < std::llround(wait * 1000)) return false;
  if (alreadyResentCmdCount_ < platform::intOf(record, kTimerMaxResendCount)) return false;
  alreadyResentCmdCount_ = 0;
  return true;
}

// Cancels more than the time-out check: without a name, every delayed task of this controller
// goes, a pending delayed stop included.
void DOzuzuzController::Timer_StopTimer() {
  alreadyResentCmdCount_ = 0;
  platform::cancelPreviousPerformRequests(this);
}

void DOzuzuzController::cancelAllCallbackSelector() {
  platform::cancelPreviousPerformRequests(this, "Timer_CheckAndNotifyTimeout");
  platform::cancelPreviousPerformRequests(this);
}

void DOzuzuzController::restartAudioAfterTimeout() {
  auto h = hub();
  h->forceResetIsStartedAudioPlayerAndRecorder();
  h->startGA_GenericAudioController();
}

void DOzuzuzController::handleTimeout() {
  // With this flag set a time-out is silent: the state returns to 0, no callback is posted and the
  // audio is not restarted.
  if (objCmdTempData_ && objCmdTempData_->isGettingProductInfo) {
    objCmdTempData_->isGettingProductInfo = false;
    updateControllerState(kStateIdle);
    return;
  }
  restartAudioAfterTimeout();
  using namespace dozuzuz;
  // The name and the acknowledgement are read before stopDOzuzuzBySystem, which clears both from
  // the record. Read afterwards, every time-out would end in the last branch.
  const std::string p = pendingName();
  const bool acknowledged = objCmdTempData_ && objCmdTempData_->currReceivedCmdName == kAcknowledgementF1;
  // Returns before the stop, so a missing acknowledgement is reported without ending the PIN entry
  // it belongs to.
  if (p == kSendPINKeyLocation20) {
    isWaitingKeyPinAck_ = false;
    postError(-1, "Testing - Timeout for PIN location ack");
    return;
  }
  stopDOzuzuzBySystem();
  if (p == kGetFirmwareVersion00) {
    postError(-4, "ERROR_FAIL_TO_GET_FIRMWARE_VERSION");
  } else if (p == kGeneric22) {
    postError(-1, "ERROR");
  } else if (p == kGetBatteryVoltage09) {
    postError(-5, "ERROR_FAIL_TO_GET_BATTERY_VOLTAGE");
  } else if (p == kGetKsn02 || p == kGetKsn2k) {
    postError(-3, "ERROR_FAIL_TO_GET_KSN");
  } else if (p == kSwipeWithWorkingKey07 || p == kPinSwipeWithWorkingKey1D || p == kPinSwipeWithAmount1E) {
    // If the last frame received was the acknowledgement, the reader took the command and the card
    // is what failed to come, which is a plain time-out. Otherwise the command itself got no
    // confirmation and error -7 is posted.
    if (acknowledged) {
      post(SwiperCallback::onTimeout, [](auto& d) { d.onTimeout(); });
    } else {
      postError(-7, "ERROR_WORKING_KEYS_RECEIVE_FAILED");
    }
  } else if (p == kSwipeWithRandomNumber1C) {
    if (acknowledged) {
      post(SwiperCallback::onTimeout, [](auto& d) { d.onTimeout(); });
    } else {
      postError(-13, "ERROR_FAIL_TO_START_CARD_SWIPE");
    }
  } else if (p == kSetMasterKey1F) {
    postError(-10, "ERROR_FAIL_TO_SET_MASTER_KEY");
  } else if (p == kEncryptExternalData1A || p == kEncryptDataWithWK1A || p == kEncryptData22) {
    postError(-15, "ERROR_FAIL_TO_ENCRYPT_DATA");
  } else if (p == kExchangeAPDU1B || p == kBatchExchangeAPDU21) {
    postError(-14, "ERROR_FAIL_TO_RECEIVE_APDU_RESPONSE");
  } else if (p == kSetMasterKey22) {
    // This command reports its failure through its completion callback, with false, instead of
    // through onError.
    post(SwiperCallback::onSetMasterKeyCompleted, [](auto& d) { d.onSetMasterKeyCompleted(false); });
  } else {
    post(SwiperCallback::onTimeout, [](auto& d) { d.onTimeout(); });
  }
}

// ---- Stopping ----

void DOzuzuzController::ResetTimerAndResetTempData() {
  isWaitingKeyPinAck_ = false;
  cancelAllCallbackSelector();
  Timer_StopTimer();
  if (objCmdTempData_) {
    // Empties the blocking result as well, so a result has to be stored after this call, as
    // deliverBlockingResult does.
    objCmdTempData_->clearCmdTempData();
    objCmdTempData_->isBlockingCommunication.store(false);
  }
  // Wakes a blocking request on another thread. It finds the flag lowered and, if no result was
  // stored, returns an empty text.
  blocking_.broadcast();
  updateControllerState(kStateIdle);
}

void DOzuzuzController::stopDOzuzuzBySystem() {
  if (objCmdTempData_) objCmdTempData_->isBlockingCommunication.store(false);
  ResetTimerAndResetTempData();
}

void DOzuzuzController::stopDOzuzuz() {
  // Remembered first, because the stop sets state 0 and the test below could then no longer tell
  // whether a command was running.
  const int state = objDOzuzuzControllerState_;
  stopDOzuzuzBySystem();
  if (objCmdTempData_) objCmdTempData_->isBlockingCommunication.store(false);
  if (state != kStateIdle) post(SwiperCallback::onInterrupted, [](auto& d) { d.onInterrupted(); });
}

void DOzuzuzController::performSelector_stopDOzuzuz() {
  // Repeated calls leave one stop pending, counted from the last call.
  platform::cancelPreviousPerformRequests(this, "stopDOzuzuz");
  std::weak_ptr<DOzuzuzController> weak = weak_from_this();
  platform::performAfterDelay(this, "stopDOzuzuz", 0.1, [weak] {
    if (auto self = weak.lock()) self->stopDOzuzuz();
  });
}

// ---- Blocking requests ----

bool DOzuzuzController::isBlockModeInProgress() {
  if (!objCmdTempData_ || !objCmdTempData_->isRunningBlockFunction.load()) return false;
  if (objDOzuzuzControllerState_ != kStateIdle) {
    post(SwiperCallback::onIllegalStateError, [](auto& d) { d.onIllegalStateError(); });
  }
  return true;
}

bool DOzuzuzController::beginBlockingRequest(int selector) {
  if (isBlockModeInProgress()) return false;
  if (!objCmdTempData_) initAllObject();
  // The command each selector must leave pending. The order has to match the switch below and the
  // three BlockMode methods.
  static const char* const kRequests[] = {dozuzuz::kGetKsn02, dozuzuz::kGetFirmwareVersion00,
                                          dozuzuz::kGetBatteryVoltage09};
  if (selector < 0 || selector > 2) return false;
  // Raised before the request is sent, so that if the command ends during the call, the reset
  // lowers the flag for good instead of having it raised again afterwards.
  objCmdTempData_->isBlockingCommunication.store(true);
  switch (selector) {
    case 0:
      getDOzuzuzKsn();
      break;
    case 1:
      getFirmwareVersion();
      break;
    default:
      getBatteryVoltage();
      break;
  }
  // The request may run code that releases the controller's records, so the pointer is checked
  // again before use.
  if (!objCmdTempData_) return false;
  // A request the check refused is not waited for (a refusal for lack of
  // permission would leave the wait without an end).
  if (objCmdTempData_->currCmdName != kRequests[selector]) {
    objCmdTempData_->isBlockingCommunication.store(false);
    return false;
  }
  // Set last, since the request's own check would otherwise refuse it.
  objCmdTempData_->isRunningBlockFunction.store(true);
  return true;
}

// Takes the record by shared pointer, so the flag stays readable if the controller drops its
// record while the caller waits.
void DOzuzuzController::waitForBlockingResult(const std::shared_ptr<DOzuzuz_CmdTempData>& record) {
  if (!record) return;
  if (platform::RunLoop::isMainThread()) {
    auto main = platform::RunLoop::main();
    while (record->isBlockingCommunication.load()) {
      // The hub's reports, the time-out check and the stop all run as main-thread tasks, so
      // sleeping here without running them would leave nobody to lower the flag. The flag is
      // looked at again after each round of tasks.
      if (main->runReadyTasks()) continue;
      std::unique_lock lock(blocking_);
      // Tested again under the lock, so a delivery made just before isn't slept through.
      if (record->isBlockingCommunication.load()) blocking_.waitFor(kBlockingMainStep);
    }
    return;
  }
  // The wait is cut into steps because a reset lowers the flag without taking this lock. A wake-up
  // missed that way delays the caller by about one step of 0.2 s.
  std::unique_lock lock(blocking_);
  while (record->isBlockingCommunication.load()) blocking_.waitFor(kBlockingStep);
}

// Runs on the main thread once the wait is over. It empties the text, so the next request can't
// return an old answer, and lowers the running flag, which lets other commands through again.
std::string DOzuzuzController::endBlockingRequest() {
  if (!objCmdTempData_) return "";
  std::string out = objCmdTempData_->blockMode_ResultString();
  objCmdTempData_->setBlockMode_ResultString("");
  objCmdTempData_->isRunningBlockFunction.store(false);
  return out;
}

// Has three parts: begin on the main thread, wait on the calling thread, fetch the result on the
// main thread. Controller state is thus touched on the main thread alone, while the waiting thread
// uses the shared record.
std::string DOzuzuzController::getBlockModeResultString(int selector) {
  const bool onMainThread = platform::RunLoop::isMainThread();
  bool started = false;
  std::shared_ptr<DOzuzuz_CmdTempData> record;
  auto begin = [&] {
    started = beginBlockingRequest(selector);
    record = objCmdTempData_;
  };
  if (onMainThread) {
    begin();
  } else {
    // Both lambdas capture locals by reference, so the call must not return before they have run;
    // the second argument asks for that.
    platform::performOnMain(begin, true);
  }
  if (!started) return "";
  waitForBlockingResult(record);
  std::string out;
  auto end = [&] { out = endBlockingRequest(); };
  if (onMainThread) {
    end();
  } else {
    platform::performOnMain(end, true);
  }
  return out;
}

std::string DOzuzuzController::getDOzuzuzKsn_BlockMode() { return getBlockModeResultString(0); }
std::string DOzuzuzController::getFirmwareVersion_BlockMode() { return getBlockModeResultString(1); }
std::string DOzuzuzController::getBatteryVoltage_BlockMode() { return getBlockModeResultString(2); }

void DOzuzuzController::deliverBlockingResult(const std::string& text) {
  {
    // Stop and result together: a waiter that sees the flag fall sees the
    // result too.
    std::lock_guard lock(blocking_);
    // The stop clears the stored text, so the result is set after it. In the opposite order the
    // waiter would receive an empty text.
    stopDOzuzuzBySystem();
    if (objCmdTempData_) objCmdTempData_->setBlockMode_ResultString(text);
  }
  blocking_.broadcast();
}

// ---- The hub's reports ----

bool DOzuzuzController::implements(HubCallbackOfSwiper callback) const {
  // Lists the reports this controller handles. A further override of the hub's interface has to be
  // added here too, or it is declared as not implemented.
  return callback == HubCallbackOfSwiper::onEvent || callback == HubCallbackOfSwiper::onAudioStateChange ||
         callback == HubCallbackOfSwiper::onDataReceivedWithCmdDataDict ||
         callback == HubCallbackOfSwiper::onDevicePlugged || callback == HubCallbackOfSwiper::onDeviceUnplugged;
}

// Most failures follow one pattern: end the command, stop the audio where the event calls for it,
// then post the callback. The reset comes first, so the delegate finds state 0 and can send a new
// command from its callback.
void DOzuzuzController::onEvent(int eventCode) {
  onMain([eventCode](DOzuzuzController& c) {
    const auto reset = [&c] { c.ResetTimerAndResetTempData(); };
    switch (eventCode) {
      case GA_Event_NoDevice:
        reset();
        c.stopAudio();
        c.post(SwiperCallback::onNoDeviceDetected, [](auto& d) { d.onNoDeviceDetected(); });
        break;
      case GA_Event_AudioSetupFailed:
        reset();
        c.stopAudio();
        c.postError(-2, "ERROR_FAIL_TO_START: Initialization fail");
        break;
      case GA_Event_AudioActivationFailed:
        ORIN_LOG(Info, kSwiperLogTag, "DOzuzuzLog_FTS_1");
        reset();
        c.stopAudio();
        c.postError(-2, "ERROR_FAIL_TO_START: Err_FTS_1");
        break;
      case GA_Event_AudioDeactivationFailed:
        ORIN_LOG(Info, kSwiperLogTag, "DOzuzuzLog_FTS_2");
        reset();
        c.postError(-1, "ERROR_FAIL_TO_START: Err_FTS_2");
        break;
      case GA_Event_AudioInterrupted:
        ORIN_LOG(Info, kSwiperLogTag, "DOzuzuzLog_ITP_1");
        reset();
        c.stopDOzuzuzBySystem();
        c.post(SwiperCallback::onInterrupted, [](auto& d) { d.onInterrupted(); });
        break;
      case 6:
        reset();
        c.postError(-2, "ERROR_FAIL_TO_START: Err_FTS_2");
        break;
      case GA_Event_ResourcesReleased:
        reset();
        c.postError(-2, "ERROR_FAIL_TO_START: Err_FTS_3");
        break;
      case GA_Event_AudioStopped:
        // The stop caused by the return to the foreground is used up here once; any later one ends
        // the running command.
        if (c.isJustStoppedAudioBeforeEnterForeground_) {
          c.isJustStoppedAudioBeforeEnterForeground_ = false;
        } else {
          reset();
        }
        break;
      // Only logged: the running command and its time-out carry on.
      case GA_Event_AudioRouteReset:
        ORIN_LOG(Info, kSwiperLogTag, "DOzuzuzLog_RPWR_1");
        break;
      case GA_Event_AudioUnknownFailure:
        reset();
        c.stopAudio();
        c.postError(-1, "ERROR: Err_UKN_4");
        break;
      case GA_Event_OtherAudioPlaying:
        reset();
        c.stopAudio();
        c.postError(-17, "ERROR_OTHER_AUDIO_IS_PLAYING");
        break;
      case GA_Event_ChecksumError: {
        // Read before the reset, which empties the pending name that chooses between the serial
        // number error and the general decode error.
        const std::string p = c.pendingName();
        reset();
        if (p == dozuzuz::kGetKsn02 || p == dozuzuz::kGetKsn2k) {
          c.postError(-3, "ERROR_FAIL_TO_GET_KSN: CRC");
        } else {
          c.post(SwiperCallback::onDecodeError, [](auto& d) { d.onDecodeError(1); });
        }
        break;
      }
      case GA_Event_LengthError:
      case GA_Event_FormatError:
        ORIN_LOG(Info, kSwiperLogTag, "DOzuzuzLog_COM_1");
        reset();
        // Code 2 stands for a wrong length or format, while a checksum error reports 1.
        c.post(SwiperCallback::onDecodeError, [](auto& d) { d.onDecodeError(2); });
        break;
      default:
        break;
    }
  });
}

void DOzuzuzController::onAudioStateChange(int audioState) {
  // Other audio states are ignored. The end of a transmission is the moment from which a reply is
  // awaited.
  if (audioState != GA_AudioState_Sent) return;
  onMain([](DOzuzuzController& c) { c.handleWaitingForResultCmd(); });
}

void DOzuzuzController::onDataReceived(std::uint8_t cmdID, const Bytes& data, const platform::Value& cmdDataDict) {
  // The frame is captured by copy, because the work may run after the hub's call has returned.
  onMain([cmdID, data, cmdDataDict](DOzuzuzController& c) {
    // State 0 means that no reply is expected, so a frame arriving after a stop or time-out is
    // dropped and can't be mistaken for the answer to a later command.
    if (!c.delegate() || c.objDOzuzuzControllerState_ == kStateIdle) return;
    c.DecodeCommandData(cmdID, data, cmdDataDict);
  });
}

void DOzuzuzController::onDevicePlugged() {
  onMain([](DOzuzuzController& c) {
    // A newly plugged device ends whatever was running. The delegate gets the plug callback, not
    // onInterrupted, and a blocking request returns an empty text.
    c.ResetTimerAndResetTempData();
    c.post(SwiperCallback::onDevicePlugged, [](auto& d) { d.onDevicePlugged(); });
  });
}

void DOzuzuzController::onDeviceUnplugged() {
  onMain([](DOzuzuzController& c) {
    // The reader can't answer any more, so the command ends now instead of running into its
    // time-out, which would post a second, misleading error.
    c.ResetTimerAndResetTempData();
    c.post(SwiperCallback::onDeviceUnplugged, [](auto& d) { d.onDeviceUnplugged(); });
  });
}
