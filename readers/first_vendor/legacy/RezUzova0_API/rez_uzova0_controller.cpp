// The core's life: creation with its two worker threads and the claim on
// the hub, the delegate, audio, state, resets and releases, versions, the
// delay table, the stop after the application went to the background, and
// what the hub reports: events, plugs, sent frames and received frames.
#include "readers/first_vendor/legacy/RezUzova0_API/rez_uzova0_controller.h"

#include "platform/foundation/application_state.h"
#include "platform/foundation/format.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/singleton.h"
#include "readers/first_vendor/emv/global/emv_wrapper.h"
#include "readers/first_vendor/legacy/RezUzova0_API/rez_uzova0_names.h"

namespace rz = rez_uzova0;

namespace {

// One slot serves both sharedController(), which fills it, and isRetired(), which compares against
// it.
platform::Singleton<RezUzova0Controller>& rezUzova0Singleton() {
  static platform::Singleton<RezUzova0Controller> s;
  return s;
}


bool rezInBackground() { return platform::applicationState() == platform::ApplicationState::Background; }

// An entry without "cCmdID" gives -1, which matches none of the IDs tested below.
int rezHistoryCmdID(const platform::Value& entry) { return platform::intOf(entry, "cCmdID", -1); }

}  // namespace

// ---- Creation ----

std::shared_ptr<RezUzova0Controller> RezUzova0Controller::sharedController() {
  // Made in two steps: init() registers observers through weak_from_this(), which yields nothing
  // until a shared pointer owns the core, so this work cannot move into the constructor.
  auto controller = rezUzova0Singleton().get([] {
    std::shared_ptr<RezUzova0Controller> made(new RezUzova0Controller());
    made->init();
    return made;
  });
  if (controller) controller->handedOut_.store(true);
  return controller;
}

bool RezUzova0Controller::isRetired() const {
  // While the core is being made the singleton holds nothing yet: only a
  // core that was handed out can be retired.
  const auto current = rezUzova0Singleton().peek();
  // Once the slot is emptied or holds another core, a core that was handed out counts as retired,
  // and performLater() and performOnThread() drop its remaining work.
  return current.get() != this && handedOut_.load();
}

// The record is the one shared by the whole process, so a newly made core finds in it whatever an
// earlier core left. The threads are only created here; init() starts them.
RezUzova0Controller::RezUzova0Controller()
    : LegacyCoreBase(kStateStopped, kStateWaitingForResponse, kStateWaitingForResponse,
                     "the EMV reader's controller waits for its reader's answer"),
      record_(RezUzova0_CmdTempData::sharedInstance()),
      timerThread_(std::make_unique<platform::Thread>("RezUzova0_timerThread")),
      sendAndDecodeThread_(std::make_unique<platform::Thread>("RezUzova0_sendAndDecodeThread")) {}

void RezUzova0Controller::init() {
  // Both threads run their loops for as long as the core lives.
  timerThread_->start();
  sendAndDecodeThread_->start();
  // Whoever asks first makes the core (the unified controller asking for
  // its state, say): it takes the hub only once it is handed a reader
  // (updateControllerDelegateSetting) or sends a command.
  setUpObjects();
  updateControllerState(kStateStopped);
}

RezUzova0Controller::~RezUzova0Controller() {
  // The hub this core used, if it is still there: the last reference may
  // be dropped on a worker thread after the process's services have gone,
  // where making a hub anew would start audio on a clock that is ending.
  std::shared_ptr<GA_GenericAudioController> h = hubInUse_.current();
  // The exchange lets the stop happen once: after releaseAudioResource() the flag is already up,
  // and the hub is left alone here.
  if (h && !isReleasedAudioResource_.exchange(true)) {
    platform::cancelPreviousPerformRequests(this);
    h->stopGA_GenericAudioController();
  }
  // The registrations are keyed by the core's address, so they must go before the object does. A
  // callback already under way finds its weak pointer empty and does nothing.
  removeObservers();
  // Work still queued may reach the core: the threads stop first.
  sendAndDecodeThread_->stop();
  timerThread_->stop();
}

std::shared_ptr<GA_GenericAudioController> RezUzova0Controller::hub() const {
  // A retired core's work still running is treated as the core's threads'.
  return hubInUse_.get(isRetired() || timerThread_->runLoop()->isCurrent() ||
                       sendAndDecodeThread_->runLoop()->isCurrent());
}

// The way back after a release, used by startAudio() and setDelegate(). Unlike init(), it also
// calls updateAudioSetting().
void RezUzova0Controller::initAllObject() {
  setUpObjects();
  updateAudioSetting();
}

// Undoes releaseAudioResource(): the released flag goes down, the observers return and a new
// format protocol is made. Calling it twice does not register the observers twice, since
// addObservers() checks for that.
void RezUzova0Controller::setUpObjects() {
  detectDeviceChange_.store(true);
  isReleasedAudioResource_.store(false);
  addObservers();
  setObjFormatProtocol(std::make_shared<RezUzova0_FormatProtocol>());
}

void RezUzova0Controller::addObservers() {
  // The flag is tested and set under one lock, so two threads cannot both register.
  std::lock_guard lock(fieldsMutex_);
  if (observingApplication_) return;
  observingApplication_ = true;
  // The notification centre gets weak pointers only, so a registration does not keep the core
  // alive.
  std::weak_ptr<RezUzova0Controller> weak = weak_from_this();
  auto center = platform::NotificationCenter::defaultCenter();
  center->addObserver(this, platform::kWillResignActiveNotification, [weak](const platform::Notification&) {
    if (auto self = weak.lock()) self->WillResignActiveNotification();
  });
  center->addObserver(this, platform::kWillEnterForegroundNotification, [weak](const platform::Notification&) {
    if (auto self = weak.lock()) self->WillEnterForegroundNotification();
  });
}

void RezUzova0Controller::removeObservers() {
  std::lock_guard lock(fieldsMutex_);
  if (!observingApplication_) return;
  observingApplication_ = false;
  platform::NotificationCenter::defaultCenter()->removeObserver(this);
}

void RezUzova0Controller::setDelegate(std::weak_ptr<RezUzova0ControllerDelegate> delegate) {
  // An empty or expired delegate detaches the core from the hub. With a live one, a core whose hub
  // has released its audio is set up again first. In both cases the base class then receives the
  // new value.
  if (delegate.expired()) {
    hub()->setDelegate({});
  } else if (hub()->isReleasedAudioResource()) {
    initAllObject();
  }
  LegacyCoreBase::setDelegate(std::move(delegate));
}

void RezUzova0Controller::releaseAudioResource() {
  // A second call does nothing until setUpObjects() lowers the flag again.
  if (isReleasedAudioResource_.exchange(true)) return;
  removeObservers();
  cancelAllCallbackSelector();
  hub()->stopGA_GenericAudioController();
  // From here until the next setUpObjects(), objFormatProtocol() returns null, so its callers must
  // allow for that.
  setObjFormatProtocol(nullptr);
  updateControllerState(kStateStopped);
}

void RezUzova0Controller::releaseRezUzova0Controller() {
  // Audio stops while the core is still set up, so that the reset caused by the hub's
  // audio-stopped event runs before the format protocol is dropped.
  stopAudio();
  releaseAudioResource();
}

std::shared_ptr<GA_GenericAudioControllerDelegate> RezUzova0Controller::GA_GenericAudioControllerDelegate() const {
  std::lock_guard lock(fieldsMutex_);
  // Held weakly: the result is null once the owner has let the delegate go.
  return unusedHubDelegate_.lock();
}

void RezUzova0Controller::setGA_GenericAudioControllerDelegate(
    std::weak_ptr<::GA_GenericAudioControllerDelegate> delegate) {
  std::lock_guard lock(fieldsMutex_);
  unusedHubDelegate_ = std::move(delegate);
}

std::shared_ptr<RezUzova0_FormatProtocol> RezUzova0Controller::objFormatProtocol() const {
  std::lock_guard lock(fieldsMutex_);
  // Returned as a shared pointer copied under the lock, so a caller in the middle of using the
  // protocol keeps it alive even if a release sets the field to null meanwhile.
  return objFormatProtocol_;
}

void RezUzova0Controller::setObjFormatProtocol(std::shared_ptr<RezUzova0_FormatProtocol> protocol) {
  std::lock_guard lock(fieldsMutex_);
  objFormatProtocol_ = std::move(protocol);
}

// ---- Audio ----

bool RezUzova0Controller::startGA_GenericAudioController() { return hub()->startGA_GenericAudioController(); }

void RezUzova0Controller::stopGA_GenericAudioController() { hub()->stopGA_GenericAudioController(); }

bool RezUzova0Controller::startAudio() {
  if (isReleasedAudioResource_.load()) initAllObject();
  if (!hub()->startGA_GenericAudioController()) {
    updateControllerState(kStateStopped);
    return false;
  }
  // A start while a command awaits its answer must not make the core look free, so that state
  // stays; from Stopped the core goes to Idle.
  if (getControllerState() != kStateWaitingForResponse) updateControllerState(kStateIdle);
  return true;
}

void RezUzova0Controller::stopAudio() {
  // The hub reports the audio-stopped event before it returns; its
  // handling resets the record.
  hub()->stopGA_GenericAudioController();
  // Must come after the hub's stop: the reset that runs during it ends in Idle, which would
  // otherwise remain as the state.
  updateControllerState(kStateStopped);
}

bool RezUzova0Controller::isDevicePresent() const { return hub()->isDevicePresent(); }

bool RezUzova0Controller::isAllowMicrophoneUsage() const { return hub()->isAllowMicrophoneUsage(); }

// ---- State ----

std::string RezUzova0Controller::getControllerStateString(int state) {
  switch (state) {
    case kStateStopped:
      return "AudioStopped";
    case kStateIdle:
      return "Idle";
    case kStateWaitingForResponse:
      return "WaitingForResponse";
    default:
      return "Uncatched State";
  }
}

void RezUzova0Controller::ResetTimerAndResetTempData() {
  // Delayed work goes first, so that nothing queued earlier acts on the cleared record. Callers
  // whose own delayed work has to survive use the variant below.
  cancelAllCallbackSelector();
  ResetTimerAndResetTempData_WithoutCancelPerformSelector();
}

void RezUzova0Controller::holdNextFrame() {
  std::lock_guard lock(nextFrameMutex_);
  // Holding again while already held changes nothing, so one endNextFrame() is enough however
  // often this was called.
  if (!nextFrame_.isHeld()) nextFrame_ = platform::Work::underWay("the EMV reader's controller waits for its reader's next frame");
}

void RezUzova0Controller::endNextFrame() {
  std::lock_guard lock(nextFrameMutex_);
  nextFrame_.end();
}

// Clears the hub's command history as well, so a caller that still needs it must copy it
// beforehand. The state ends as Idle even if audio is off; code that also stops audio therefore
// does so afterwards.
void RezUzova0Controller::ResetTimerAndResetTempData_WithoutCancelPerformSelector() {
  endNextFrame();
  stopTimerInAllThread();
  record_->clearCmdTempData();
  hub()->clearCommandHistory();
  updateControllerState(kStateIdle);
}

// Goes further than ResetTimerAndResetTempData(): the amount given in advance is forgotten, and
// the reset is passed on through LegacyCoreHooks.
void RezUzova0Controller::resetRezUzova0Controller() {
  cancelAllCallbackSelector();
  ResetTimerAndResetTempData();
  record_->clearPresetAmountData();
  LegacyCoreHooks::resetUnifiedController();
}

// ---- Versions ----

std::string RezUzova0Controller::getApiBuildNumber() const {
  auto h = hub();
  // The last three parts follow without dots, as ".T1" brings its own and the final one is empty.
  // Engine 1.0, decoder 2.0 and hub 3.0 would give "1.0.2.0.3.0.1114.T1".
  return platform::format("%@.%@.%@.%@%@%@", h->getAudioEngineVersion(), h->getAudioDecoderVersion(),
                          GA_GenericAudioController::getGA_GenericAudioControllerVersion(), "1114", ".T1", "");
}

platform::Value RezUzova0Controller::getIntegratedApiVersion() const { return LegacyCoreHooks::integratedApiVersion(); }

platform::Value RezUzova0Controller::getIntegratedApiBuildNumber() const {
  return LegacyCoreHooks::integratedApiBuildNumber();
}

// ---- Delays ----

double RezUzova0Controller::getDelayByReceivedFrequency(int receivedFrequency, int delayCode) {
  // Only exactly 7350 counts as high; any other value gets the low-frequency delays. Code 1004
  // gives 0 at 7350 and 0.25 otherwise, code 1006 gives 0.15 and 0.18, while 1001, 1002 and 1005
  // do not depend on the frequency. An unknown code gives 0.
  const bool high = receivedFrequency == 7350;
  switch (delayCode) {
    case 1000:
      return high ? 0 : 0.03;
    case 1001:
    case 1002:
      return 0.12;
    case 1003:
      return high ? 0 : 0.18;
    case 1004:
      return high ? 0 : 0.25;
    case 1005:
      return 0.03;
    case 1006:
      return high ? 0.15 : 0.18;
    case 1007:
      return high ? 0.1 : 0.2;
    default:
      return 0;
  }
}

double RezUzova0Controller::delayFor(int delayCode) const {
  // The frequency is asked for at each call, so a change affects delays computed from then on, not
  // those already queued.
  return getDelayByReceivedFrequency(static_cast<int>(hub()->receivedFrequency()), delayCode);
}

// ---- Delayed work and delegate calls ----

void RezUzova0Controller::performLater(std::string_view selector, platform::Delay delay,
                                       std::function<void(RezUzova0Controller&)> work,
                                       std::string heldAs) {
  // A weak pointer, so that queued work does not prolong the core's life.
  std::weak_ptr<RezUzova0Controller> weak = weak_from_this();
  if (!heldAs.empty()) delay.words = std::move(heldAs);
  // Registered under the core and the selector, which is what lets a later cancel find it, either
  // by selector or for the whole core.
  platform::performAfterDelay(this, selector, std::move(delay), [weak, work = std::move(work)] {
    auto self = weak.lock();
    // Checked when the delay is over, not when it was queued: the core may have been destroyed or
    // retired in between, and its work is then dropped.
    if (self && !self->isRetired()) work(*self);
  });
}

void RezUzova0Controller::performOnThread(const std::shared_ptr<platform::RunLoop>& loop,
                                          std::function<void(RezUzova0Controller&)> work, bool wait) {
  std::weak_ptr<RezUzova0Controller> weak = weak_from_this();
  // No target or selector is given here, so cancelAllCallbackSelector() does not reach this work.
  // A frame queued before a reset can still be decoded after it; only the check at run time drops
  // work, and only for a core gone or retired.
  platform::performOn(
      loop,
      [weak, work = std::move(work)] {
        auto self = weak.lock();
        if (self && !self->isRetired()) work(*self);
      },
      wait);
}

void RezUzova0Controller::notifyDelegate(Callback callback, std::function<void(RezUzova0ControllerDelegate&)> call) {
  std::weak_ptr<RezUzova0Controller> weak = weak_from_this();
  // The delegate is looked up on the main thread at delivery, so a report queued before a change
  // of delegate goes to the new one, or to nobody if it was cleared. There is no test for a
  // retired core: a report already queued is still delivered while the core exists.
  platform::performOnMain([weak, callback, call = std::move(call)] {
    auto self = weak.lock();
    if (!self) return;
    auto d = self->delegate();
    if (d && d->implements(callback)) call(*d);
  });
}

void RezUzova0Controller::reportError(int errorType, std::string message) {
  notifyDelegate(Callback::onRezUzova0Error, [errorType, message = std::move(message)](RezUzova0ControllerDelegate& d) {
    d.onRezUzova0Error(errorType, message);
  });
}

void RezUzova0Controller::cancelAllCallbackSelector() { platform::cancelPreviousPerformRequests(this); }

// ---- Application background ----

void RezUzova0Controller::WillResignActiveNotification() {
  if (!delegate()) return;
  // The history decides how long audio stays on: with no command in it the stop follows after 0.1,
  // otherwise after 10.0, which leaves a running exchange time to finish.
  const std::vector<platform::Value> history = hub()->commandHistory();
  if (history.empty()) {
    emvSystemLog("RezUzovaLog_HomeBtn_0");
    performSelector_stopAudioAfterPressedHome(0.1);
    return;
  }
  bool longRunning = false;
  for (const auto& entry : history) longRunning = longRunning || isTriggerBackgroundTimeoutError(rezHistoryCmdID(entry));
  // The three branches differ only in the log line. The test for two entries must come first,
  // because n is unsigned and n - 2 would wrap for a single entry. A history ending in 0x7A, 0xF1
  // logs "_2", unless a long-running command such as 0x86 is anywhere in it, which logs "_1".
  const std::size_t n = history.size();
  if (longRunning) {
    emvSystemLog("RezUzovaLog_HomeBtn_1");
  } else if (n >= 2 && rezHistoryCmdID(history[n - 2]) == 0x7A && rezHistoryCmdID(history[n - 1]) == 0xF1) {
    emvSystemLog("RezUzovaLog_HomeBtn_2");
  } else {
    emvSystemLog("RezUzovaLog_HomeBtn_3");
  }
  performSelector_stopAudioAfterPressedHome(10.0);
}

void RezUzova0Controller::WillEnterForegroundNotification() {
  // Cancels on the main thread, where the stop is also scheduled. Only the request under this
  // selector is withdrawn; the core's other delayed work goes on.
  std::weak_ptr<RezUzova0Controller> weak = weak_from_this();
  platform::performOnMain([weak] {
    if (auto self = weak.lock()) platform::cancelPreviousPerformRequests(self.get(), rz::kSelStopAfterHome);
  });
}

void RezUzova0Controller::performSelector_stopAudioAfterPressedHome(double delay) {
  std::weak_ptr<RezUzova0Controller> weak = weak_from_this();
  platform::performOnMain([weak, delay] {
    auto self = weak.lock();
    if (!self) return;
    // The earlier request is withdrawn first, so leaving the foreground twice gives one stop,
    // timed from the later call. A negative delay only cancels.
    platform::cancelPreviousPerformRequests(self.get(), rz::kSelStopAfterHome);
    if (delay >= 0) {
      self->performLater(rz::kSelStopAfterHome, platform::timeOut(delay), [](RezUzova0Controller& c) { c.stopAudioAfterPressedHome(); });
    }
  });
}

// Decides whether an exchange cut off by the background stop is reported as an error. It is asked
// about each history entry both when the application resigns and when the stop runs.
bool RezUzova0Controller::isTriggerBackgroundTimeoutError(int cmdID) {
  switch (cmdID) {
    case 0x2C:
    case 0x2D:
    case 0x3A:
    case 0x3B:
    case 0x78:
    case 0x79:
    case 0x86:
    case 0x87:
      return true;
    default:
      return false;
  }
}

void RezUzova0Controller::stopAudioAfterPressedHome() {
  // Tested again when the delay is over, as the application may be in front once more or the
  // delegate gone.
  if (!rezInBackground() || !delegate()) return;
  // Copied before the reset, which empties the hub's history; the loop below would otherwise have
  // nothing to check.
  const std::vector<platform::Value> history = hub()->commandHistory();
  resetRezUzova0Controller();
  stopAudio();
  hub()->clearCommandHistory();
  // One report at most, at the first match: a history of 0x86, 0x87 gives a single error, and one
  // of 0x08 alone stops without any.
  for (const auto& entry : history) {
    if (isTriggerBackgroundTimeoutError(rezHistoryCmdID(entry))) {
      reportError(GlobalEmvEnum_ErrorType_AudioBackgroundTimeout, "GlobalEmvEnum_ErrorType_AudioBackgroundTimeout");
      return;
    }
  }
}

void RezUzova0Controller::stopAudioAfterPressedHome_WithoutBackgroundError() {
  // Without the delegate test and the report of stopAudioAfterPressedHome(). Returning to the
  // foreground before silentBackgroundStopLater()'s delay is over makes this do nothing.
  if (!rezInBackground()) return;
  resetRezUzova0Controller();
  stopAudio();
}

void RezUzova0Controller::silentBackgroundStopLater() {
  performLater(rz::kSelStopAfterHomeQuiet, platform::timeOut(1.0),
               [](RezUzova0Controller& c) { c.stopAudioAfterPressedHome_WithoutBackgroundError(); });
}

// ---- The hub's delegate ----

bool RezUzova0Controller::implements(::GA_GenericAudioControllerDelegate::Callback callback) const {
  using Hub = ::GA_GenericAudioControllerDelegate::Callback;
  // Adds three callbacks to those the base class answers for. onEvent() and onAudioStateChange()
  // are not among them and depend on the base's answer.
  return ::GA_GenericAudioControllerDelegate::implements(callback) || callback == Hub::onDataReceivedWithResendByte ||
         callback == Hub::onDevicePlugged || callback == Hub::onDeviceUnplugged;
}

void RezUzova0Controller::onEvent(int eventCode) {
  // The reset comes first and leaves Idle; stopAudio() then sets Stopped, which is the state the
  // delegate finds when the error queued afterwards arrives.
  const auto resetAndStop = [this] {
    ResetTimerAndResetTempData();
    stopAudio();
  };
  // Codes 1, 2, 10 and 11 stop audio, while 0, 3 and 5 to 8 only reset and leave the core Idle. A
  // code without a case, such as 4, is ignored.
  switch (eventCode) {
    case 0:
      ResetTimerAndResetTempData();
      notifyDelegate(Callback::onRezUzova0NoDeviceDetected, [](auto& d) { d.onRezUzova0NoDeviceDetected(); });
      break;
    case 1:
      resetAndStop();
      reportError(GlobalEmvEnum_ErrorType_AudioFailToStart, "GlobalEmvEnum_ErrorType_AudioFailToStart: Initialization fail");
      break;
    case 2:
      // In the background this event causes neither a reset nor a report; the same holds for code
      // 3.
      if (rezInBackground()) break;
      resetAndStop();
      reportError(GlobalEmvEnum_ErrorType_AudioFailToStart, "GlobalEmvEnum_ErrorType_AudioFailToStart: Err_FTS_1");
      break;
    case 3:
      if (rezInBackground()) break;
      ResetTimerAndResetTempData();
      reportError(GlobalEmvEnum_ErrorType_Unknown, "ERROR: Failed to stop audio session.");
      break;
    case 5:
      ResetTimerAndResetTempData();
      notifyDelegate(Callback::onRezUzova0Interrupted, [](auto& d) { d.onRezUzova0Interrupted(); });
      break;
    case 6:
      ResetTimerAndResetTempData();
      reportError(GlobalEmvEnum_ErrorType_AudioNotYetStarted, "GlobalEmvEnum_ErrorType_AudioNotYetStarted: Err_FTS_2");
      break;
    case 7:
      ResetTimerAndResetTempData();
      reportError(GlobalEmvEnum_ErrorType_AudioNotYetStarted, "GlobalEmvEnum_ErrorType_AudioNotYetStarted: Err_FTS_3");
      break;
    case 8:
      // A reset with no report to the delegate.
      ResetTimerAndResetTempData();
      break;
    case 9:
      emvSystemLog("RezUzovaLog_RPWR_1");
      break;
    case 10:
      resetAndStop();
      reportError(GlobalEmvEnum_ErrorType_Unknown, "GlobalEmvEnum_ErrorType_Unknown: Err_UKN_4");
      break;
    case 11:
      resetAndStop();
      reportError(GlobalEmvEnum_ErrorType_AudioFailToStart_OtherAudioIsPlaying,
                  "GlobalEmvEnum_ErrorType_AudioFailToStart_OtherAudioIsPlaying");
      break;
    case 12:
    case 13:
    case 14:
      // A damaged frame is dropped: neither decoded nor acknowledged.
      printDebugMessage("RezUzova0 Received <<<: " + hub()->getDebugHexString_ReceivedByte());
      // Codes 12 and 14 get a system log entry of their own; 13 leaves only the debug line.
      if (eventCode == 12) emvSystemLog("RezUzovaLog_CRC");
      if (eventCode == 14) emvSystemLog("RezUzovaLog_IVF");
      break;
    default:
      break;
  }
}

void RezUzova0Controller::onAudioStateChange(int audioState) {
  if (audioState == 2) handleWaitingForResultCmd();
}

void RezUzova0Controller::onDataReceived(std::uint8_t cmdID, const Bytes& data, std::uint8_t cResendByte) {
  // With no delegate the frame is dropped before decoding. Otherwise the bytes are copied into the
  // work, since `data` is only a reference, and the caller does not wait for the decoding.
  if (!delegate()) return;
  // The frame's own command and flag bytes travel with its data: the next
  // frame may arrive before this one is decoded.
  performOnThread(
      sendAndDecodeThread(),
      [data, cmdID, cResendByte](RezUzova0Controller& c) { c.RezUzova0DecodeCommandData(data, cmdID, cResendByte); },
      false);
}

void RezUzova0Controller::onDevicePlugged() {
  handleResetUnifiedDeviceInfoDict_Audio();
  ResetTimerAndResetTempData();
  record_->clearPresetAmountData();
  hub()->clearCommandHistory();
  // The flag silences the report alone; the resets above happen either way, so no state from
  // before the plug event carries over into a new exchange.
  if (detectDeviceChange_.load()) {
    notifyDelegate(Callback::onRezUzova0DevicePlugged, [](auto& d) { d.onRezUzova0DevicePlugged(); });
  }
}

void RezUzova0Controller::onDeviceUnplugged() {
  handleResetUnifiedDeviceInfoDict_Audio();
  ResetTimerAndResetTempData();
  record_->clearPresetAmountData();
  hub()->clearCommandHistory();
  // As with plugging in, the command in flight and the preset amount are gone even when the report
  // is switched off.
  if (detectDeviceChange_.load()) {
    notifyDelegate(Callback::onRezUzova0DeviceUnplugged, [](auto& d) { d.onRezUzova0DeviceUnplugged(); });
  }
}

void RezUzova0Controller::handleResetUnifiedDeviceInfoDict_Audio() {
  const platform::Value info = record_->get(&RezUzova0CmdFields::unifiedDeviceInfoDict);
  // The device information is cleared only when it names this product. An entry with another
  // product name, or with none, stays as it is.
  if (platform::stringOf(info, "productName") == "RezUzova") record_->clearunifiedDeviceInfoDict();
}

platform::Value RezUzova0Controller::presetAmount() const {
  const platform::Value amounts = record_->get(&RezUzova0CmdFields::amountDataDict);
  // The pointer refers to data inside `amounts`, so that copy has to live in a variable until the
  // value is returned. With no amount preset the caller gets an empty object, not null.
  const platform::Value* preset = platform::member(amounts, RezUzova0_CmdTempData::kPresetAmountDict);
  return preset ? *preset : platform::Value::object();
}
