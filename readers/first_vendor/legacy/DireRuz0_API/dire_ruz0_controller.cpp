// The controller's lifecycle: creation and release, the claim on the hub,
// the communication mode and the audio operations it gates, the controller
// state, resets, versions, the hub's device events and the hand-over of
// received frames to the send-and-decode thread; and the way callbacks
// reach the delegate.
#include "readers/first_vendor/legacy/DireRuz0_API/dire_ruz0_controller.h"

#include "platform/foundation/format.h"
#include "platform/foundation/log.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/singleton.h"
#include "readers/first_vendor/emv/global/global_emv_enum.h"
#include "readers/first_vendor/link/swiper/dozuzuz_controller.h"

namespace {

constexpr const char* kDireRuz0LogTag = "DireRuz0Controller";

platform::Singleton<DireRuz0Controller>& direRuz0ControllerSlot() {
  static platform::Singleton<DireRuz0Controller> slot;
  return slot;
}

// The command table as the hub's validator takes it. The table never
// changes: it is made once, never destroyed, and shared with the validator.
const std::shared_ptr<const GA_ValidateSignalResult::CmdSetDict>& direRuz0CmdSetForHub() {
  // The lambda runs once even if several threads get here first together, because the language
  // guards the initialisation of a local static.
  static const auto* table = [] {
    const auto& rows = DireRuz0_FormatProtocol::table();
    return new std::shared_ptr<const GA_ValidateSignalResult::CmdSetDict>(
        std::make_shared<const GA_ValidateSignalResult::CmdSetDict>(rows.begin(), rows.end()));
  }();
  return *table;
}

}  // namespace

std::shared_ptr<DireRuz0Controller> DireRuz0Controller::sharedController() {
  // The set-up cannot move into the constructor: initAllObject() hands shared_from_this() to the
  // hub, and that throws until a shared_ptr owns the object. The constructor is private, hence the
  // plain new instead of make_shared.
  return direRuz0ControllerSlot().get([] {
    std::shared_ptr<DireRuz0Controller> made(new DireRuz0Controller());
    made->initAllObject();
    return made;
  });
}

DireRuz0Controller::DireRuz0Controller()
    : LegacyCoreBase(kStateIdle, kStateWaitingForResponse, kStatePrinting,
                     "the PIN pad's controller waits for its pad's answer") {
  // The record outlives a core, so a count left by an earlier core is cleared here even though a
  // new record starts at 0.
  record()->set(&DireRuz0CmdFields::connectRetryCountBTv4, 0);
}

// The core lives as long as the process; the hub holds it weakly, so a core
// that goes (between tests) leaves nothing to release.
DireRuz0Controller::~DireRuz0Controller() = default;

// The static member of the call is shared by all callers; each call also tells it whether it comes
// from one of the record's two worker threads.
std::shared_ptr<GA_GenericAudioController> DireRuz0Controller::hub() {
  static LegacyHubInUse inUse;
  const auto r = record();
  return inUse.get(r->timerThread()->isCurrent() || r->sendAndDecodeThread()->isCurrent());
}

std::shared_ptr<DireRuz0_CmdTempData> DireRuz0Controller::record() { return DireRuz0_CmdTempData::sharedInstance(); }

// ---- Callbacks ----

void DireRuz0Controller::post(Callback callback, std::function<void(DireRuz0ControllerDelegate&)> call) {
  // The core stays alive until the callback has run.
  std::shared_ptr<DireRuz0Controller> self = shared_from_this();
  // The arguments bound in `call` date from the moment of posting, but the receiver is whoever is
  // the delegate when the main queue gets to it. After a setDelegate() in between, the new
  // delegate gets the report; with none left, it is dropped.
  platform::performOnMain([self, callback, call = std::move(call)] {
    auto d = self->delegate();
    if (d && d->implements(callback)) call(*d);
  });
}

void DireRuz0Controller::reportError(int errorType, const std::string& message) {
  post(Callback::onDireRuz0Error, [errorType, message](auto& d) { d.onDireRuz0Error(errorType, message); });
}

// Unlike post(), this holds the core weakly: work still queued when the core goes is dropped
// instead of keeping it alive. With `wait` true the caller is blocked until the work has run.
void DireRuz0Controller::onThread(const std::shared_ptr<platform::RunLoop>& loop,
                                  std::function<void(DireRuz0Controller&)> work, bool wait) {
  std::weak_ptr<DireRuz0Controller> weak = weak_from_this();
  platform::performOn(
      loop,
      [weak, work = std::move(work)] {
        if (auto self = weak.lock()) work(*self);
      },
      wait);
}

// The selector is the key under which work is replaced: a second call with the same one drops the
// first, so two different steps must not share a selector. An empty `heldAs` leaves the words
// already in `delay`.
void DireRuz0Controller::performLater(std::string_view selector, platform::Delay delay,
                                      std::function<void(DireRuz0Controller&)> work,
                                      std::string heldAs) {
  platform::cancelPreviousPerformRequests(this, selector);
  std::weak_ptr<DireRuz0Controller> weak = weak_from_this();
  if (!heldAs.empty()) delay.words = std::move(heldAs);
  platform::performAfterDelay(this, selector, std::move(delay), [weak, work = std::move(work)] {
    if (auto self = weak.lock()) work(*self);
  });
}

// ---- Creation, the hub and the delegate ----

void DireRuz0Controller::initAllObject() {
  // Putting isReleasedAudioResource back to false also lets a later releaseAudioResource() act
  // again; while it is true, that call returns at once.
  record()->update([](DireRuz0CmdFields& f) {
    f.isReleasedAudioResource = false;
    f.isConnectingBTDevice = false;
    f.isRetryingConnectionBTv4 = false;
    f.communicationMode = kModeNone;
  });
  setAmountErrorType_.store(GlobalEmvEnum_ErrorType_InvalidInput);
  updateClientSetting();
  updateControllerState(kStateIdle);
  // The core therefore starts out in a mode that startAudio() refuses: audio needs the mode
  // changed to 0 or 1 first.
  setCommMode(kModeBTv4);
}

void DireRuz0Controller::updateClientSetting() {
  auto h = hub();
  h->setDelegate(std::weak_ptr<GA_GenericAudioControllerDelegate>(shared_from_this()));
  h->setClientCode(kClientCode);
  h->setCmdSetDictForValidation(direRuz0CmdSetForHub());
  h->setDetectDeviceChange(true);
}

void DireRuz0Controller::updateControllerDelegateSetting(int communicationMode) {
  auto h = hub();
  h->setDelegate(std::weak_ptr<GA_GenericAudioControllerDelegate>(shared_from_this()));
  h->setClientCode(kClientCode);
  h->setCmdSetDictForValidation(direRuz0CmdSetForHub());
  // A mode outside 0 to 3, such as -1 or 4, keeps the stored mode; the rest of the set-up still
  // happens.
  if (communicationMode >= kModeNone && communicationMode <= kModeBTv4) setCommMode(communicationMode);
  updateControllerState(kStateIdle);
  // This must follow the change to state 28, since the wait puts the core in state 29 and would
  // otherwise be overwritten. The test looks at the argument, not at the stored mode, so an
  // out-of-range argument starts no wait even if mode 3 is stored.
  if (communicationMode == kModeBTv4 && h->isBTv4DeviceConnected()) awaitFirmwareAnswer();
}

void DireRuz0Controller::setDelegate(std::weak_ptr<DireRuz0ControllerDelegate> delegate) {
  // expired() is true both for an empty pointer and for a delegate already destroyed, so either
  // one detaches the core from the hub.
  if (delegate.expired()) {
    hub()->setDelegate(std::weak_ptr<GA_GenericAudioControllerDelegate>());
  } else if (hub()->isReleasedAudioResource()) {
    initAllObject();
  }
  LegacyCoreBase::setDelegate(std::move(delegate));
}

// Only the version is reset; "commandFormat" and "productName" keep their last values.
void DireRuz0Controller::clearDeviceProductDict() {
  record()->update([](DireRuz0CmdFields& f) { f.unifiedDeviceInfoDict["firmwareVersion"] = "0"; });
}

platform::Value DireRuz0Controller::unifiedDeviceInfoDict() const {
  return record()->get(&DireRuz0CmdFields::unifiedDeviceInfoDict);
}

void DireRuz0Controller::releaseAudioResource() {
  // The flag is read and set under one lock, so of two threads releasing at the same time just one
  // sees false and goes on to the hub.
  const bool released = record()->update([](DireRuz0CmdFields& f) {
    const bool was = f.isReleasedAudioResource;
    f.isReleasedAudioResource = true;
    return was;
  });
  if (released) return;
  cancelAllCallbackSelector();
  auto h = hub();
  // The hub is stopped while this core is still its delegate, so that event 8, reported during the
  // stop, still reaches onEvent() and its reset. Clearing the delegate first would lose it.
  h->stopGA_GenericAudioController();
  h->setDelegate(std::weak_ptr<GA_GenericAudioControllerDelegate>());
  h->releaseSharedController();
}

void DireRuz0Controller::releaseDireRuz0Controller() {
  stopScanBTv4();
  disconnectBTv4();
  // This resets and stops the hub in every mode. The stopAudio() after it returns early in modes
  // 0, 2 and 3; in audio mode it adds state 27 and mode 0.
  stopDireRuz0();
  stopAudio();
}

// ---- Mode, audio, state ----

void DireRuz0Controller::setCommMode(int mode) { record()->set(&DireRuz0CmdFields::communicationMode, mode); }

int DireRuz0Controller::communicationMode() const { return record()->get(&DireRuz0CmdFields::communicationMode); }

bool DireRuz0Controller::startAudio() {
  const int mode = communicationMode();
  if (mode == kModeBTv2) {
    triggerInvalidModeError_BTv2();
    return false;
  }
  if (mode == kModeBTv4) {
    triggerInvalidModeError_BTv4();
    return false;
  }
  // The mode is stored before the hub starts, so whatever the hub reports during the start already
  // finds the core in audio mode.
  setCommMode(kModeAudio);
  if (!hub()->startGA_GenericAudioController()) {
    updateControllerState(kStateCommLinkUninitialized);
    setCommMode(kModeNone);
    return false;
  }
  const int state = getControllerState();
  // After an earlier failed start the state is 27 and moves to 28 here. States 29 and 30 belong to
  // an exchange under way, and setting 28 would end its wait too early.
  if (state != kStateWaitingForResponse && state != kStatePrinting) updateControllerState(kStateIdle);
  // Stored again because an event 1 or 2 handled during the start puts the mode back to 0.
  setCommMode(kModeAudio);
  return true;
}

void DireRuz0Controller::stopAudio() {
  const int mode = communicationMode();
  if (mode == kModeNone || mode == kModeBTv2 || mode == kModeBTv4) return;
  ResetTimerAndResetTempData();
  // Stopping reports event 8 at once, whose reset leaves state 28.
  hub()->stopGA_GenericAudioController();
  updateControllerState(kStateCommLinkUninitialized);
  setCommMode(kModeNone);
}

// Unlike stopAudio(), this keeps the communication mode and does not move to state 27, so the core
// stays usable on the same link.
void DireRuz0Controller::stopDireRuz0() {
  ResetTimerAndResetTempData();
  hub()->stopGA_GenericAudioController();
}

bool DireRuz0Controller::isDevicePresent() const { return isReaderPresentOn(*hub(), communicationMode()); }

bool DireRuz0Controller::isAllowMicrophoneUsage() const { return hub()->isAllowMicrophoneUsage(); }

void DireRuz0Controller::triggerInvalidModeError_Unknown() {
  reportError(GlobalEmvEnum_ErrorType_CommLinkUninitialized, "GlobalEmvEnum_ErrorType_CommLinkUninitialized");
}

void DireRuz0Controller::triggerInvalidModeError_Audio() {
  reportError(GlobalEmvEnum_ErrorType_InvalidFunctionInAudioMode, "GlobalEmvEnum_ErrorType_InvalidFunctionInAudioMode");
}

void DireRuz0Controller::triggerInvalidModeError_BTv2() {
  reportError(GlobalEmvEnum_ErrorType_InvalidFunctionInBTv2Mode, "GlobalEmvEnum_ErrorType_InvalidFunctionInBTv2Mode");
}

void DireRuz0Controller::triggerInvalidModeError_BTv4() {
  reportError(GlobalEmvEnum_ErrorType_InvalidFunctionInBTv4Mode, "GlobalEmvEnum_ErrorType_InvalidFunctionInBTv4Mode");
}

// mayBeFree() runs even when the state number does not change: a reset in state 28 can still have
// ended something that others wait for.
void DireRuz0Controller::updateControllerState(int state) {
  if (getControllerState() != state) setControllerState(state);
  mayBeFree();
}

std::string DireRuz0Controller::getControllerStateString(int state) {
  switch (state) {
    case kStateCommLinkUninitialized:
      return "CommLinkUninitialized";
    case kStateIdle:
      return "Idle";
    case kStateWaitingForResponse:
      return "WaitingForResponse";
    case kStatePrinting:
      return "Printing";
    default:
      return "Uncatched State";
  }
}

void DireRuz0Controller::ResetTimerAndResetTempData() {
  {
    // What was taken ends here: a frame of it still on its way starts no
    // timer and no wait.
    std::lock_guard lock(requestMutex_);
    // The count moves on before the timers are stopped. In the other order, a frame reported as
    // sent between the two steps could start a timer that nothing stops.
    ++requestCount_;
  }
  awaitingFirmwareAnswer_.store(false);
  printOperation_.store(false);
  cancelAllCallbackSelector();
  stopTimerInAllThread();
  // This puts currCmdRequest back to 0, while the count was just raised to at least 1, so the
  // cleared record matches no current request.
  record()->clearCmdTempData();
  hub()->clearCommandHistory();
  // The state comes last because setting it calls mayBeFree(): whoever is told then finds the
  // timers stopped and the old command gone.
  updateControllerState(kStateIdle);
}

void DireRuz0Controller::resetDireRuz0Controller() {
  ResetTimerAndResetTempData();
  record()->clearPresetAmountData();
}

std::string DireRuz0Controller::getApiBuildNumber() const {
  // The last three parts have no dots between them; the one before T1 comes from ".T1" itself. A
  // hub version of 1.2 would give 000.000.1.2.1061.T1.
  return platform::format("%@.%@.%@.%@%@%@", "000", "000", GA_GenericAudioController::getGA_GenericAudioControllerVersion(),
                          "1061", ".T1", "");
}

platform::Value DireRuz0Controller::getIntegratedApiVersion() const {
  return DOzuzuzController::sharedController()->getIntegratedApiVersion();
}

platform::Value DireRuz0Controller::getIntegratedApiBuildNumber() const {
  return DOzuzuzController::sharedController()->getIntegratedApiBuildNumber();
}

// ---- The hub's reports ----

bool DireRuz0Controller::implements(GA_GenericAudioControllerDelegate::Callback callback) const {
  using CB = GA_GenericAudioControllerDelegate::Callback;
  // An override of a hub callback needs its case here as well; without one the answer is false,
  // which tells the hub that this core does not take the callback.
  switch (callback) {
    case CB::onEvent:
    case CB::onAudioStateChange:
    case CB::onDataReceivedWithResendByte:
    case CB::onDevicePlugged:
    case CB::onDeviceUnplugged:
    case CB::onBTv2ScanTimeout:
    case CB::onBTv2DeviceConnected:
    case CB::onBTv2DeviceDisconnected:
    case CB::onBTv2Error:
    case CB::onBTv2DeviceListRefresh:
    case CB::onBTv4ScanTimeout:
    case CB::onBTv4DeviceConnected:
    case CB::onBTv4DeviceDisconnectedWithDict:
    case CB::onBTv4Error:
    case CB::onBTv4DeviceListRefreshWithDict:
    case CB::onBTv4ReceivedRSSI:
    case CB::onBTv4DidUpdateState:
    case CB::onBTv4WillRestoreState:
    case CB::onBTv4PeripheralRetrievedByUUID:
      return true;
    default:
      return false;
  }
}

// Works in two passes: the first switch resets the core, the second reports. The delegate thus
// hears of an event that resets only after the old command has been cleared, and may start a new
// one from its callback.
void DireRuz0Controller::onEvent(int eventCode) {
  const auto debugReceived = [this] {
    printDebugMessage(platform::format("DireRuz0 Received <<<: %@", hub()->getDebugHexString_ReceivedByte()));
  };
  const bool badFrame =
      eventCode == GA_Event_ChecksumError || eventCode == GA_Event_LengthError || eventCode == GA_Event_FormatError;
  // The return must come before both switches: a reset would clear awaitingFirmwareAnswer_ and
  // stop the timer that makes the wait ask again.
  if (badFrame && awaitingFirmwareAnswer_.load()) {
    // The handed-over pad's firmware answer, damaged on the way: the wait
    // for it goes on and asks again.
    ORIN_LOG(Info, kDireRuz0LogTag, "DireRuz0Log_FWA_BadFrame");
    debugReceived();
    return;
  }
  switch (eventCode) {
    case 0:
    case 3:
    case 5:
    case 6:
    case 7:
    case 8:
    case 10:
    case 12:
      ResetTimerAndResetTempData();
      break;
    case 1:
    case 2:
      ResetTimerAndResetTempData();
      // Events 1 and 2 also drop the link mode. From mode 0, startAudio() is accepted again and
      // stopAudio() has nothing to do.
      setCommMode(kModeNone);
      break;
    default:
      break;
  }
  switch (eventCode) {
    case 5:
      post(Callback::onDireRuz0Interrupted, [](auto& d) { d.onDireRuz0Interrupted(); });
      break;
    case 9:
      ORIN_LOG(Info, kDireRuz0LogTag, "DireRuz0Log_RPWR_1");
      break;
    case 10:
      reportError(GlobalEmvEnum_ErrorType_Unknown, "GlobalEmvEnum_ErrorType_Unknown: Err_UKN_4");
      break;
    case 12:
      debugReceived();
      reportError(GlobalEmvEnum_ErrorType_CommError, "GlobalEmvEnum_ErrorType_CommError: CRC");
      break;
    // Events 13 and 14 are absent from the first switch: the error is reported, but the command in
    // flight and its reply timer stay, so a resend can still bring the answer.
    case 13:
      ORIN_LOG(Info, kDireRuz0LogTag, "DireRuz0Log_DLNM_Cmd");
      debugReceived();
      reportError(GlobalEmvEnum_ErrorType_CommError, "GlobalEmvEnum_ErrorType_CommError: Command format error 1.");
      break;
    case 14:
      ORIN_LOG(Info, kDireRuz0LogTag, "DireRuz0Log_INV_Cmd");
      debugReceived();
      reportError(GlobalEmvEnum_ErrorType_CommError, "GlobalEmvEnum_ErrorType_CommError: Command format error 2.");
      break;
    default:
      break;
  }
}

void DireRuz0Controller::onAudioStateChange(int audioState) {
  // Other audio states are ignored. Starting the wait at this point keeps the time spent sending
  // the frame out of the time the pad has to reply.
  if (audioState == GA_AudioState_Sent) handleWaitingForResultCmd();
}

void DireRuz0Controller::onDataReceived(std::uint8_t cmdID, const Bytes& data, std::uint8_t cResendByte) {
  // Without a delegate the frame is dropped before anything is recorded, so it is neither decoded
  // nor acknowledged.
  if (!delegate()) return;
  printDebugMessage(platform::format("DireRuz0 Received <<<: %@", hub()->getDebugHexString_ReceivedByte()));
  // The decoder is handed the data alone, so the command ID and resend byte must be in the record
  // before it runs. One update() keeps the two from the same frame. Because the hub's thread then
  // waits, its next frame cannot overwrite them during decoding; for the same reason, decoding
  // must never wait for that thread.
  record()->update([&](DireRuz0CmdFields& f) {
    f.currReceivedCmdID = cmdID;
    f.currCmdResendByte = cResendByte;
  });
  // Frames are decoded one at a time, in order: the hub's thread waits.
  onThread(record()->sendAndDecodeThread(), [copy = data](DireRuz0Controller& c) { c.DireRuz0DecodeCommandData(copy); },
           true);
}

void DireRuz0Controller::onDevicePlugged() {
  // Only in audio mode does the plug concern the link. In a Bluetooth mode the exchange under way
  // and the preset amount are left alone, though the delegate is still told.
  if (communicationMode() == kModeAudio) {
    ResetTimerAndResetTempData();
    record()->clearPresetAmountData();
    hub()->clearCommandHistory();
  }
  post(Callback::onDireRuz0DevicePlugged, [](auto& d) { d.onDireRuz0DevicePlugged(); });
}

void DireRuz0Controller::onDeviceUnplugged() {
  // The mode stays audio after the reset, so plugging the reader in again takes the same branch in
  // onDevicePlugged().
  if (communicationMode() == kModeAudio) {
    ResetTimerAndResetTempData();
    record()->clearPresetAmountData();
    hub()->clearCommandHistory();
  }
  post(Callback::onDireRuz0DeviceUnplugged, [](auto& d) { d.onDireRuz0DeviceUnplugged(); });
}
