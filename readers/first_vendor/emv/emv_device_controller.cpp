// The unified controller's life: creation and the claim on the hub, the
// delegate, state and mode, audio, resets and releases, the mode errors,
// the stop after the Home button, the timers' stop and the end of a
// Bluetooth LE scan or link.
#include "readers/first_vendor/emv/emv_device_controller.h"

#include <algorithm>
#include <cctype>

#include "platform/foundation/application_state.h"
#include "platform/foundation/log.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/singleton.h"
#include "readers/first_vendor/emv/emv_device_format_protocol.h"
#include "readers/first_vendor/emv/emv_device_versions.h"
#include "readers/first_vendor/emv/integrated_api_configuration.h"

namespace {

// One holder serves creation and lookup: sharedController() makes the controller through it, while
// existingController() and the old cores' reset hook only peek.
platform::Singleton<EmvDeviceController>& emvControllerSingleton() {
  static platform::Singleton<EmvDeviceController> s;
  return s;
}

// Selectors of the delayed work the controller schedules.
constexpr std::string_view kSelTimerCheck = "Timer_CheckAndNotifyTimeout";
// Cancelling goes by these names together with the controller's address, so scheduling and
// cancelling must use the same constant.
constexpr std::string_view kSelGenerateWithDelay = "GenerateCommandInSubThreadWithDelay";
constexpr std::string_view kSelStopAfterHome = "stopAudioAfterPressedHome";
constexpr std::string_view kSelStopAfterHomeQuiet = "stopAudioAfterPressedHome_WithoutBackgroundError";

// The hub's command table takes IDs as numbers. The table never changes:
// it is made once, never destroyed, and shared with the hub's validator.
const std::shared_ptr<const GA_ValidateSignalResult::CmdSetDict>& emvCmdSetForHub() {
  static const auto* table = [] {
    auto out = std::make_shared<GA_ValidateSignalResult::CmdSetDict>();
    // IDs are read as hexadecimal text: "50" becomes 80, and an empty ID becomes 0. Text that does
    // not begin with a hex number would make std::stoul throw, and the table would then be tried
    // again on the next call.
    for (const auto& [name, id] : EmvDevice_FormatProtocol::sharedInstance()->GetCmdSetDict()) {
      (*out)[name] = id.empty() ? 0 : static_cast<int>(std::stoul(id, nullptr, 16));
    }
    return new std::shared_ptr<const GA_ValidateSignalResult::CmdSetDict>(std::move(out));
  }();
  return *table;
}

std::string emvLowerCase(std::string text) {
  // The lambda takes an unsigned char because std::tolower is undefined for negative values, which
  // a plain char can hold for bytes above 127.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

}  // namespace

// ---- Creation ----

std::shared_ptr<EmvDeviceController> EmvDeviceController::sharedController() {
  return emvControllerSingleton().get([] {
    // Construction and init() are two steps because init() hands out weak_from_this(), which stays
    // empty until a shared_ptr owns the object. Moving that work into the constructor would leave
    // the observers and the hub with dead references.
    std::shared_ptr<EmvDeviceController> controller(new EmvDeviceController());
    controller->init();
    return controller;
  });
}

std::shared_ptr<EmvDeviceController> EmvDeviceController::existingController() {
  // May be null, and never creates a controller, so callers have to check the result.
  return emvControllerSingleton().peek();
}

void EmvDeviceController::init() {
  // Has to come first: the steps below, initAllObject() among them, read and change the record.
  record_ = EmvDevice_CmdTempData::sharedInstance();
  // The record is shared and can outlive a controller, so a retry count left by an earlier one is
  // cleared here.
  record_->update([](EmvDeviceCmdFields& f) { f.connectRetryCountBTv4 = 0; });
  initAllObject();
  registerOperations();
  IntegratedAPI_Configuration::answerSwiperQueries();
  // The old readers' cores ask for a reset through this hook. It reaches
  // whichever controller is current when they ask (the test environment
  // makes a new one per test) and makes none: a core has been handed its
  // reader by a controller that exists.
  LegacyCoreHooks::setResetUnifiedController([] {
    if (auto current = emvControllerSingleton().peek()) current->resetEmvDeviceController();
  });
  // The observers hold the controller weakly. A strong reference in the notification center would
  // keep it alive for good, and its destructor would never run.
  std::weak_ptr<EmvDeviceController> weak = weak_from_this();
  auto center = platform::NotificationCenter::defaultCenter();
  center->addObserver(this, platform::kWillResignActiveNotification, [weak](const platform::Notification&) {
    if (auto self = weak.lock()) self->WillResignActiveNotification();
  });
  addObserver_WillEnterForegroundNotification();
  // Tells the destructor and teardownAfterConsole() that there are observers to remove.
  observingApplication_ = true;
}

EmvDeviceController::~EmvDeviceController() {
  if (observingApplication_) platform::NotificationCenter::defaultCenter()->removeObserver(this);
  // The hub this controller used, if it is still there: the last reference
  // may be dropped on a thread of the hub after the process's services
  // have gone, where making a hub anew would start an audio session on a
  // clock that is ending.
  std::shared_ptr<GA_GenericAudioController> h;
  {
    std::lock_guard lock(hubMutex_);
    h = hubInUse_.lock();
  }
  // record_ is still null if init() never ran. The released flag keeps a controller that already
  // let go of its audio from stopping the hub a second time.
  if (h && record_ && !record_->snapshot().isReleasedAudioResource) releaseAudioResource(h);
}

std::shared_ptr<GA_GenericAudioController> EmvDeviceController::hub() const {
  auto h = GA_GenericAudioController::sharedController();
  // Locked only once the hub is in hand, so hubMutex_ is not held while a hub is being made. The
  // weak copy lets the destructor find this hub without creating one or keeping it alive.
  std::lock_guard lock(hubMutex_);
  hubInUse_ = h;
  return h;
}

void EmvDeviceController::onMain(std::function<void(EmvDeviceController&)> work) {
  // Only a weak reference is queued: work whose controller has gone by the time it runs is
  // dropped, and while it does run, the locked reference keeps the controller alive.
  std::weak_ptr<EmvDeviceController> weak = weak_from_this();
  platform::performOnMain([weak, work = std::move(work)] {
    if (auto self = weak.lock()) work(*self);
  });
}

// Puts the controller back to having no link. It runs at creation, and again from setDelegate()
// when the hub's audio has been released. Clearing isReleasedAudioResource is what lets a later
// releaseAudioResource() do its work again, since that function acts once per setting of the flag.
void EmvDeviceController::initAllObject() {
  detectDeviceChange_.store(true);
  record_->update([](EmvDeviceCmdFields& f) {
    f.isReleasedAudioResource = false;
    f.isConnectingBTDevice = false;
    f.isRetryingConnectionBTv4 = false;
    f.communicationMode = kModeNone;
  });
  setAmountErrorType_.store(0);
  updateClientSetting();
  updateControllerState(kStateCommLinkUninitialized);
  setCommMode(kModeNone);
}

// Claims the hub for this controller: reports, client code and command table all become its own,
// replacing whatever another controller had set. Calling it again is harmless, and startAudio()
// relies on that to take the hub back.
void EmvDeviceController::updateClientSetting() {
  record_->update([](EmvDeviceCmdFields& f) { f.currApiCore = "EmvDevice"; });
  auto h = hub();
  h->setDelegate(std::weak_ptr<GA_GenericAudioControllerDelegate>(weak_from_this()));
  h->setClientCode(13);
  h->setCmdSetDictForValidation(emvCmdSetForHub());
  h->setDetectDeviceChange(true);
}

void EmvDeviceController::switchToEmvDevice() {
  record_->update([](EmvDeviceCmdFields& f) { f.currApiCore = "EmvDevice"; });
  updateClientSetting();
}

// Worked out from the product dictionary on each call and not stored. Only the two old-firmware
// IDs select an old core; an unknown product, or one just cleared by a reset, counts as the
// EmvDevice core.
int EmvDeviceController::getApiCoreFormat() const {
  const platform::Value product = record_->deviceProductDict();
  const std::string id = platform::stringOf(product, kKey_deviceProductDict_deviceProductID);
  if (id == "ProductID_OldFW_RezUzova") return kApiCoreRezUzova0;
  if (id == "ProductID_OldFW_DireRuz") return kApiCoreDireRuz0;
  return kApiCoreEmvDevice;
}

bool EmvDeviceController::isUnknownProduct() const {
  // Judged by the key being there, not by its value. It becomes true again after
  // clearDeviceProductDict().
  return !record_->deviceProductDict().contains(kKey_deviceProductDict_deviceProductID);
}

// ---- Delegate and callback type ----

void EmvDeviceController::setDelegate(std::weak_ptr<EmvDeviceControllerDelegate> delegate) {
  // An empty weak pointer counts as expired too, so passing {} is the way to detach.
  if (delegate.expired()) {
    // Nobody is left to take the answer of a command in flight: it ends
    // here, so its resends do not claim the hub from the reader that
    // follows.
    const bool inFlight = getEmvDeviceControllerState() == kStateWaitingForResponse ||
                          !platform::stringOf(record_->allCommandDataDict(), "apiCommandName").empty();
    if (inFlight) ResetTimerAndResetTempData();
    hub()->setDelegate({});
  } else if (hub()->isReleasedAudioResource()) {
    // A new listener on a released hub starts from scratch: the released flag, link mode and state
    // are reset and the hub is claimed again. If the hub was not released, the current link and
    // any command under way are left alone.
    initAllObject();
  }
  setCallbackType("EmvDevice");
  // Taken last, so none of the resets above run under delegateMutex_, which delegate() also needs.
  std::lock_guard lock(delegateMutex_);
  delegate_ = std::move(delegate);
}

std::shared_ptr<EmvDeviceControllerDelegate> EmvDeviceController::delegate() const {
  std::lock_guard lock(delegateMutex_);
  return delegate_.lock();
}

void EmvDeviceController::setCallbackType(std::string_view callbackType) {
  int type;
  if (callbackType == "Generic" || callbackType == "RezUzova" || callbackType == "DireRuz") {
    type = 0;
  } else if (callbackType == "EmvDevice") {
    type = 1;
  } else {
    // An unknown name leaves the earlier type in force.
    return;
  }
  record_->update([type](EmvDeviceCmdFields& f) { f.callbackType = type; });
}

int EmvDeviceController::getApiCallbackFormat() const {
  const int type = record_->callbackType();
  // The unset value -1 counts as typed callbacks: -1 and 1 give 1, while 0 gives 0.
  return type == -1 || type == 1 ? 1 : 0;
}

// ---- State and mode ----

void EmvDeviceController::updateControllerState(int state) {
  // Stored before the waits change, so whatever the calls below set off already sees the new
  // state.
  state_.store(state);
  if (state == kStateWaitingForResponse || state == kStatePrinting) {
    holdAnswerWait();
    return;
  }
  // Idle once the answer came (or the command ended without one); without
  // a link nothing is asked and the reader waits for nobody.
  endAnswerWait();
  if (state == kStateCommLinkUninitialized) {
    endNextFrame();
    endPersonWait();
  }
  // Comes after the waits have ended, since a wait still held would count as the reader being in
  // use.
  mayBeFree();
}

// ---- The register's entries ----

std::string EmvDeviceController::readerWords() const {
  return communicationMode() == kModeBTv4 ? "the PIN pad" : "the EMV reader";
}

void EmvDeviceController::holdAnswerWait() {
  std::lock_guard lock(workMutex_);
  // A wait already held is kept, so going from waiting to printing, or setting the same state
  // twice, does not start a second one.
  if (answerWait_.isHeld()) return;
  answerWait_ =
      platform::Work::underWay(readerWords() + "'s controller waits for its reader's answer");
}

void EmvDeviceController::endAnswerWait() {
  std::lock_guard lock(workMutex_);
  answerWait_.end();
  // The name moves on only when there is one. A second call, such as a reset after the answer
  // came, therefore does not wipe the last answered name that holdNextFrame() falls back on.
  if (!waitingRequest_.empty()) lastAnswered_ = std::move(waitingRequest_);
  // Needed even after the move, because a moved-from string has no guaranteed content.
  waitingRequest_.clear();
  unsent_.sent();
}

void EmvDeviceController::holdNextFrame() {
  std::lock_guard lock(workMutex_);
  if (nextFrame_.isHeld()) return;
  // Says which request the coming frame belongs to. While a request is waiting, it is that one;
  // once its answer has come and waitingRequest_ is empty, it is the one last answered.
  nextFrameRequest_ = waitingRequest_.empty() ? lastAnswered_ : waitingRequest_;
  nextFrame_ = platform::Work::underWay(readerWords() + "'s controller waits for its reader's next frame");
}

// The inner block releases workMutex_ before mayBeFree() is called, so that call does not run
// under the lock.
void EmvDeviceController::endNextFrame() {
  {
    std::lock_guard lock(workMutex_);
    nextFrame_.end();
  }
  mayBeFree();
}

bool EmvDeviceController::awaitsOwnAnswer() {
  std::lock_guard lock(workMutex_);
  return answerWait_.isHeld();
}

bool EmvDeviceController::holdsReader() {
  // Two things hold the reader: work that waitsFor() names, and a person still expected to act.
  // The first is asked before the lock is taken.
  if (!waitsFor().empty()) return true;
  std::lock_guard lock(workMutex_);
  return personWait_.isHeld();
}

// Returns a handle that raises the count until its last copy is dropped. Two calls take a count
// from 0 to 2, while copying a handle adds nothing. The handle owns a null pointer, yet its
// deleter still runs; it tests as false, so do not use it as a condition. The count is itself
// shared, so it may outlive the controller.
std::shared_ptr<void> EmvDeviceController::countedWhileHeld(const std::shared_ptr<std::atomic<int>>& count) {
  count->fetch_add(1);
  std::weak_ptr<EmvDeviceController> weak = weak_from_this();
  return std::shared_ptr<void>(nullptr, [count, weak](void*) {
    count->fetch_sub(1);
    if (auto self = weak.lock()) self->mayBeFree();
  });
}

void EmvDeviceController::holdPersonWait(PersonWait wait) {
  const std::string what = wait == PersonWait::Card ? "a card" : "the PIN on the phone";
  std::lock_guard lock(workMutex_);
  // Asking again for the same kind keeps the wait under way. A different kind replaces it, as when
  // a wait for a card turns into one for the PIN.
  if (personWait_.isHeld() && personWaitKind_ == wait) return;
  personWaitKind_ = wait;
  personWait_ = platform::Work::forPerson(readerWords() + " waits for " + what);
}

void EmvDeviceController::endPersonWait(PersonWait only) {
  std::lock_guard lock(workMutex_);
  // None ends whichever wait is held. A named kind ends only its own: asking to end the card wait
  // leaves a PIN wait in place.
  if (only != PersonWait::None && only != personWaitKind_) return;
  personWaitKind_ = PersonWait::None;
  personWait_.end();
}

void EmvDeviceController::notePersonWait(Callback callback) {
  // There is no default branch, so a compiler that warns about unhandled enumerators will point
  // here when a callback is added. Decide then whether it begins, ends or leaves the wait.
  switch (callback) {
    case Callback::onEmvDeviceWaitingForCard:
      holdPersonWait(PersonWait::Card);
      return;
    case Callback::onEmvDeviceRequestPinEntry:
      holdPersonWait(PersonWait::PinOnThePhone);
      return;
    // What the reader reports of the read, the transaction or its link ends
    // the wait.
    case Callback::onEmvDeviceError:
    case Callback::onEmvDeviceReturnCheckCardResult:
    case Callback::onEmvDeviceReturnCancelCheckCardResult:
    case Callback::onEmvDeviceReturnMagStripeCardNumber:
    case Callback::onEmvDeviceRequestDisplayText:
    case Callback::onEmvDeviceRequestSetAmount:
    case Callback::onEmvDeviceRequestConfirmAmount:
    case Callback::onEmvDeviceRequestSelectApplication:
    case Callback::onEmvDeviceReturnStartPinEntryResult:
    case Callback::onEmvDeviceReturnPinEntryResult:
    case Callback::onEmvDeviceRequestFinalConfirm:
    case Callback::onEmvDeviceRequestVerifyID:
    case Callback::onEmvDeviceRequestCheckServerConnectivity:
    case Callback::onEmvDeviceRequestOnlineProcess:
    case Callback::onEmvDeviceReturnTransactionResult:
    case Callback::onEmvDeviceNoDeviceDetected:
    case Callback::onEmvDeviceDeviceUnplugged:
    case Callback::onEmvDeviceBTv4Disconnected:
      endPersonWait();
      return;
    // The answers of device functions asked meanwhile, and what the reader
    // or its link tells besides, leave it.
    case Callback::onEmvDeviceBatteryLow:
    case Callback::onEmvDeviceReturnBatchData:
    case Callback::onEmvDeviceReturnDeviceInfo:
    case Callback::onEmvDeviceReturnReversalData:
    case Callback::onEmvDeviceReturnKsn:
    case Callback::onEmvDeviceRequestTerminalTime:
    case Callback::onEmvDeviceRequestClearDisplay:
    case Callback::onEmvDeviceAudioInterrupted:
    case Callback::onEmvDeviceDevicePlugged:
    case Callback::onEmvDeviceReturnPowerOnIccResult:
    case Callback::onEmvDeviceReturnPowerOffIccResult:
    case Callback::onEmvDeviceReturnApduResult:
    case Callback::onEmvDeviceReturnVovodExchangeApduResult:
    case Callback::onEmvDeviceReturnVovodBatchExchangeApduResult:
    case Callback::onEmvDeviceReturnEncryptPinResult:
    case Callback::onEmvDeviceReturnEncryptDataResult:
    case Callback::onEmvDeviceReturnPowerOnNfcResult:
    case Callback::onEmvDeviceReturnPowerOffNfcResult:
    case Callback::onEmvDeviceReturnNfcDataResult:
    case Callback::onEmvDeviceReturnFelicaCardDataResult:
    case Callback::onEmvDeviceReturnEmvCardDataResult:
    case Callback::onEmvDeviceReturnEmvCardNumber:
    case Callback::onEmvDeviceDeviceHere:
    case Callback::onEmvDeviceReturnReadTerminalSettingResult:
    case Callback::onEmvDeviceReturnUpdateTerminalSettingResult:
    case Callback::onEmvDeviceReturnDebugMessage:
    case Callback::onEmvDeviceGenericCallback:
    case Callback::onEmvDeviceReturnOtaResult:
    case Callback::onEmvDeviceRequestPrinterData:
    case Callback::onEmvDeviceReturnPrinterResult:
    case Callback::onEmvDevicePrinterOperationEnd:
    case Callback::onEmvDeviceReturnPhoneNumber:
    case Callback::onEmvDeviceReturnAmountConfirmResult:
    case Callback::onEmvDeviceReturnAmountWithCurrencyCode:
    case Callback::onEmvDeviceReturnAmountDict:
    case Callback::onEmvDeviceReturnEnableInputAmountResult:
    case Callback::onEmvDeviceReturnDisableInputAmountResult:
    case Callback::onEmvDeviceReturnInjectSessionKeyResult:
    case Callback::onEmvDeviceBTv4DeviceListRefresh:
    case Callback::onEmvDeviceBTv4Connected:
    case Callback::onEmvDeviceBTv4ConnectedWithPeripheral:
    case Callback::onEmvDeviceBTv4ScanTimeout:
    case Callback::onEmvDeviceBTv4ConnectTimeout:
    case Callback::onEmvDeviceRequestEnableBluetoothInSettings:
      return;
  }
}

std::string EmvDeviceController::getControllerStateString(int state) {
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

void EmvDeviceController::setCommMode(int mode) {
  // Changes the mode alone. The controller state is separate, so code that brings a link up or
  // down has to set both.
  record_->update([mode](EmvDeviceCmdFields& f) { f.communicationMode = mode; });
}

int EmvDeviceController::communicationMode() const { return record_->communicationMode(); }

bool EmvDeviceController::isDevicePresent() const { return isReaderPresentOn(*hub(), communicationMode()); }

bool EmvDeviceController::isAllowMicrophoneUsage() const { return hub()->isAllowMicrophoneUsage(); }

// ---- Audio ----

bool EmvDeviceController::startAudio() {
  // Either Bluetooth mode is refused with an error callback and false, before the hub is touched.
  // With no link, or with audio already chosen, the start goes ahead.
  const int mode = communicationMode();
  if (mode == kModeBTv2) {
    triggerInvalidModeError_BTv2();
    return false;
  }
  if (mode == kModeBTv4) {
    triggerInvalidModeError_BTv4();
    return false;
  }
  // The controller that starts the audio owns the hub's reports while its
  // audio runs: whoever claimed the hub since (the swiper controller that
  // the integrated version makes, say) lets go of the plug, no-device and
  // interruption reports. An old reader's core keeps them for itself.
  if (getApiCoreFormat() == kApiCoreRezUzova0) {
    RezUzova0Controller::sharedController()->updateControllerDelegateSetting();
  } else {
    updateClientSetting();
  }
  // Set before the hub starts, so anything reported during the start already finds audio mode. A
  // failed start takes it back below.
  setCommMode(kModeAudio);
  if (!hub()->startGA_GenericAudioController()) {
    updateControllerState(kStateCommLinkUninitialized);
    setCommMode(kModeNone);
    return false;
  }
  // The link is up: a command asked before keeps its wait for the answer.
  const int state = state_.load();
  // Stored directly because updateControllerState(kStateIdle) would also end the answer wait. A
  // state of waiting or printing stays as it is.
  if (state != kStateWaitingForResponse && state != kStatePrinting) state_.store(kStateIdle);
  setCommMode(kModeAudio);
  return true;
}

void EmvDeviceController::stopAudio() {
  // Outside audio mode this does nothing, so a Bluetooth link and its command survive the call.
  if (communicationMode() != kModeAudio) return;
  ResetTimerAndResetTempData();
  hub()->stopGA_GenericAudioController();
  // Has to follow ResetTimerAndResetTempData(), which leaves the state Idle; in the other order
  // the controller would look ready without a link.
  updateControllerState(kStateCommLinkUninitialized);
  setCommMode(kModeNone);
}

bool EmvDeviceController::startGA_GenericAudioController() { return hub()->startGA_GenericAudioController(); }

// ---- Resets and releases ----

void EmvDeviceController::cancelAllCallbackSelector() { platform::cancelPreviousPerformRequests(this); }

void EmvDeviceController::ResetTimerAndResetTempData() {
  endNextFrame();
  // Drops all delayed requests made in this controller's name, the stop after the Home button
  // included. The variant below leaves those in place.
  cancelAllCallbackSelector();
  stopTimerInAllThread();
  record_->update([](EmvDeviceCmdFields& f) { f.receivedInvalidCommandCounter = 0; });
  record_->clearCmdTempData();
  // With its timer stopped, a start-up handshake under way would hold back
  // every later request for good.
  endBluetoothHandshake();
  // Also ends the wait for an answer, so a command cut off here does not keep the reader marked as
  // busy.
  updateControllerState(kStateIdle);
  endPersonWait();
  record_->clearCommandHistory();
}

// Differs from the full reset in two ways: delayed requests other than the two timer ones stay
// scheduled, and the count of invalid replies received while the product is unknown carries on.
void EmvDeviceController::ResetTimerAndResetTempData_WithoutCancelPerformSelector() {
  endNextFrame();
  stopTimerInAllThread();
  record_->clearCmdTempData();
  endBluetoothHandshake();
  updateControllerState(kStateIdle);
  endPersonWait();
  record_->clearCommandHistory();
}

void EmvDeviceController::resetEmvDeviceController() {
  // Brings the hub back from an old reader's core before the product is forgotten. After this
  // function the product is unknown and the next reader has to be identified again. The link mode
  // is not changed.
  switchToEmvDevice();
  record_->clearDeviceProductDict();
  ResetTimerAndResetTempData();
  record_->clearPresetAmountData();
  record_->clearCommandHistory();
  // A swipe read for the card number that ended in an error is over.
  record_->update(
      [](EmvDeviceCmdFields& f) { f.allCommandDataDict[kKey_AllCommandData_IsGetMagStripeCardNumber] = false; });
}

void EmvDeviceController::resetAfterAudioPluggedAndUnplugged() {
  // Plug events say nothing about a Bluetooth link, so in the other modes the product and the
  // command under way are kept.
  if (communicationMode() == kModeAudio) resetEmvDeviceController();
}

void EmvDeviceController::stopEmvDevice() {
  ResetTimerAndResetTempData();
  hub()->stopGA_GenericAudioController();
}

void EmvDeviceController::releaseEmvDeviceController() {
  stopScanBTv4();
  disconnectBTv4AndResetState();
  // Returns at once when the mode is not audio, which is why stopEmvDevice() follows: it resets
  // the command data and stops the hub whatever the mode.
  stopAudio();
  stopEmvDevice();
}

void EmvDeviceController::releaseAudioResource() { releaseAudioResource(hub()); }

void EmvDeviceController::teardownAfterConsole() {
  if (observingApplication_) platform::NotificationCenter::defaultCenter()->removeObserver(this);
  // Cleared so the destructor does not remove the observers a second time. init() is the only
  // place here that sets it, so the controller no longer reacts to the Home button after this.
  observingApplication_ = false;
  // A console closed after the hub went (the host's quit drops it first)
  // has nothing of the hub to release: making a hub here would leave its
  // worker thread running as the process exits.
  releaseAudioResource(GA_GenericAudioController::existingController());
}

void EmvDeviceController::releaseAudioResource(const std::shared_ptr<GA_GenericAudioController>& h) {
  // Reads and sets the flag under one lock. If two threads release at the same moment, only the
  // one that saw false goes on; separate steps could let both stop the hub.
  const bool alreadyReleased = record_->update([](EmvDeviceCmdFields& f) {
    const bool was = f.isReleasedAudioResource;
    f.isReleasedAudioResource = true;
    return was;
  });
  if (alreadyReleased) return;
  cancelAllCallbackSelector();
  // Without a hub the flag is still set and the delayed work cancelled, so a later call does
  // nothing until initAllObject() clears the flag.
  if (!h) return;
  h->stopGA_GenericAudioController();
  // Detached after the stop and before the hub is released, so the hub no longer points at this
  // controller once it is let go.
  h->setDelegate({});
  h->releaseSharedController();
}

// ---- Mode errors ----

void EmvDeviceController::reportError(GlobalEmvEnum errorType, const std::string& message) {
  // The code and its text travel in one wrapper through PS_onError(), so mode errors leave by a
  // single path.
  EmvWrapper d;
  d.set(kKey_Wrapper_EnumValue1, errorType).set(kKey_Wrapper_StringData1, message);
  PS_onError(std::move(d));
}

void EmvDeviceController::triggerInvalidModeError_Unknown() {
  reportError(GlobalEmvEnum_ErrorType_CommLinkUninitialized, "EmvDeviceErrorType_CommLinkUninitialized");
}

void EmvDeviceController::triggerInvalidModeError_Audio() {
  reportError(GlobalEmvEnum_ErrorType_InvalidFunctionInAudioMode, "EmvDeviceErrorType_InvalidFunctionInAudioMode");
}

void EmvDeviceController::triggerInvalidModeError_BTv2() {
  reportError(GlobalEmvEnum_ErrorType_InvalidFunctionInBTv2Mode, "EmvDeviceErrorType_InvalidFunctionInBTv2Mode");
}

void EmvDeviceController::triggerInvalidModeError_BTv4() {
  reportError(GlobalEmvEnum_ErrorType_InvalidFunctionInBTv4Mode, "EmvDeviceErrorType_InvalidFunctionInBTv4Mode");
}

// ---- Background ----

void EmvDeviceController::WillResignActiveNotification() {
  // With nobody listening there is nothing to stop for, and while an old core is chosen this
  // controller leaves the audio alone.
  if (delegate() && getApiCoreFormat() == kApiCoreEmvDevice) performSelector_stopAudioAfterPressedHome();
}

void EmvDeviceController::WillEnterForegroundNotification() {
  // Runs on the main queue because the delayed stops were scheduled there. Coming back before they
  // fire leaves the audio running.
  onMain([](EmvDeviceController& c) {
    platform::cancelPreviousPerformRequests(&c, kSelStopAfterHome);
    platform::cancelPreviousPerformRequests(&c, kSelStopAfterHomeQuiet);
  });
}

void EmvDeviceController::performSelector_stopAudioAfterPressedHome() {
  onMain([](EmvDeviceController& c) {
    // Both kinds are cancelled first, so leaving the application several times keeps one stop
    // pending, timed from the latest departure.
    platform::cancelPreviousPerformRequests(&c, kSelStopAfterHome);
    platform::cancelPreviousPerformRequests(&c, kSelStopAfterHomeQuiet);
    const platform::Value sent = c.record_->commandHistoryArray_Sent();
    bool inTransaction = false;
    // Looks for a transaction or card check among the commands sent since the last reset, ignoring
    // case: a name such as "StartEmv" matches "startemv". A match selects the delay of
    // timeOut(10.0) and the stop that reports an error; otherwise it is timeOut(3.0) and the quiet
    // stop.
    for (const auto& name : sent) {
      const std::string lower = emvLowerCase(platform::asString(name));
      if (lower.find("startemv") != std::string::npos || lower.find("checkcard") != std::string::npos) {
        inTransaction = true;
      }
    }
    std::weak_ptr<EmvDeviceController> weak = c.weak_from_this();
    if (inTransaction) {
      platform::performAfterDelay(&c, kSelStopAfterHome, platform::timeOut(10.0), [weak] {
        if (auto self = weak.lock()) self->stopAudioAfterPressedHome();
      });
    } else {
      platform::performAfterDelay(&c, kSelStopAfterHomeQuiet, platform::timeOut(3.0), [weak] {
        if (auto self = weak.lock()) self->stopAudioAfterPressedHome_WithoutBackgroundError();
      });
    }
  });
}

void EmvDeviceController::stopAudioAfterPressedHome() {
  // Checked again because time has passed since scheduling: the application may be in front again,
  // or the link may have changed.
  if (platform::applicationState() != platform::ApplicationState::Background) return;
  if (communicationMode() != kModeAudio) return;
  resetEmvDeviceController();
  stopAudio();
  // stopAudio() has just left the state uninitialized and the mode none. These two calls set Idle
  // and audio again, so the controller still counts as being in audio mode although its hub is
  // stopped.
  updateControllerState(kStateIdle);
  setCommMode(kModeAudio);
  emvSystemLog("EmvDeviceLog_HomeBtn_ST_0");
  // Sent last, so the listener receives the error when the reset and the final state are already
  // in place.
  reportError(GlobalEmvEnum_ErrorType_AudioBackgroundTimeout, "ErrorType_AudioBackgroundTimeout");
}

void EmvDeviceController::stopAudioAfterPressedHome_WithoutBackgroundError() {
  // Same checks and steps as the stop above, but no error is reported, since no transaction or
  // card check was found when it was scheduled.
  if (platform::applicationState() != platform::ApplicationState::Background) return;
  if (communicationMode() != kModeAudio) return;
  emvSystemLog("EmvDeviceLog_HomeBtn_ST_1");
  resetEmvDeviceController();
  stopAudio();
  updateControllerState(kStateIdle);
  setCommMode(kModeAudio);
}

void EmvDeviceController::stopAudioAutomaticallyInBackground() {
  // Unlike the two stops above, this one also resets the controller in Bluetooth modes, where
  // stopAudio() then does nothing. In audio mode it leaves the state uninitialized and the mode
  // none.
  if (platform::applicationState() != platform::ApplicationState::Background) return;
  resetEmvDeviceController();
  stopAudio();
}

void EmvDeviceController::addObserver_WillEnterForegroundNotification() {
  std::weak_ptr<EmvDeviceController> weak = weak_from_this();
  platform::NotificationCenter::defaultCenter()->addObserver(
      this, platform::kWillEnterForegroundNotification, [weak](const platform::Notification&) {
        if (auto self = weak.lock()) self->WillEnterForegroundNotification();
      });
}

void EmvDeviceController::removeObserver_WillEnterForegroundNotification() {
  // Names the notification, so the observer for leaving the foreground stays registered.
  platform::NotificationCenter::defaultCenter()->removeObserver(this, platform::kWillEnterForegroundNotification);
}

// ---- Timers ----

void EmvDeviceController::Timer_StopTimer() {
  // Covers the time-out check and the delayed command generation; the Home button's delayed stops
  // are not touched.
  platform::cancelPreviousPerformRequests(this, kSelTimerCheck);
  platform::cancelPreviousPerformRequests(this, kSelGenerateWithDelay);
}

void EmvDeviceController::stopTimerInAllThread() {
  Timer_StopTimer();
  // The timer thread's requests are cancelled there, once it has finished
  // what it is doing; when it has nothing to do, they are cancelled from
  // here at once (every frame and command stops the timers).
  auto timerLoop = record_->timerThread();
  // True means the timer loop was idle and both requests are already gone. Otherwise the cancel is
  // handed to that thread, holding the controller weakly so that a queued cancel does not prolong
  // its life.
  if (timerLoop->cancelPreviousIfIdle(this, {kSelTimerCheck, kSelGenerateWithDelay})) return;
  std::weak_ptr<EmvDeviceController> weak = weak_from_this();
  platform::performOn(
      timerLoop,
      [weak] {
        if (auto self = weak.lock()) self->Timer_StopTimer();
      },
      true);
}

// ---- Command table and versions ----

std::string EmvDeviceController::getCommandNameByCommandID(std::string_view commandID) const {
  return EmvDevice_FormatProtocol::sharedInstance()->getCommandNameByCommandID(commandID);
}

std::string EmvDeviceController::getApiVersion() const { return emvDeviceApiVersion(); }

std::string EmvDeviceController::getApiBuildNumber() const { return emvDeviceApiBuildNumber(); }

platform::Value EmvDeviceController::getIntegratedApiVersion() const {
  return IntegratedAPI_Configuration::getIntegratedApiVersion();
}

platform::Value EmvDeviceController::getIntegratedApiBuildNumber() const {
  return IntegratedAPI_Configuration::getIntegratedApiBuildNumber();
}

// ---- The dictionary entry point ----

platform::Value EmvDeviceController::genericEmvDeviceFunction(const EmvWrapper& input) {
  // A missing name, or one that is not a string, becomes an empty string, matches no branch and
  // gives an empty value.
  const platform::Value* name = input.find(kKey_Wrapper_FunctionName);
  const std::string function = name && name->is_string() ? name->get<std::string>() : std::string();
  if (function == "sendApdu") {
    // The whole dictionary is passed on, function name included. The empty value returned says
    // nothing about the outcome.
    sendApdu(input.values());
    return {};
  }
  if (function == "getRezUzovaControllerState") {
    return RezUzova0Controller::sharedController()->getRezUzova0ControllerState();
  }
  // The PIN pad's public controller asks for its core's state the same way.
  if (function == "getDireRuzControllerState") return DireRuz0Controller::sharedController()->getDireRuzControllerState();
  // An unknown name gives the same empty value as a sendApdu call, so the caller cannot tell the
  // two apart by the result.
  return {};
}
