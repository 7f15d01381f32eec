// The hub's lifetime, client settings, audio control, audio transmissions
// and the receive path of audio signals and validated frames.
#include "readers/first_vendor/link/generic_audio_controller.h"

#include <cmath>

#include "platform/foundation/format.h"
#include "platform/foundation/log.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/singleton.h"
#include "readers/first_vendor/link/audio/ae1_decoder_controller.h"
#include "readers/first_vendor/link/crc.h"

namespace {

// The hub sits between a client's delegate and a set of child objects: frame builder, signal
// validator, audio session, player and tone generator. Outgoing commands are checked, built into a
// frame by the builder and handed to the generator, or queued while another client's frame still
// plays. Incoming signals arrive as notifications, hop to one run loop, are read from the player
// and validated by client code, and the validator's state change then drives the delegate
// callbacks. The children are swapped as one set under mutex_, so methods work on a snapshot of
// them. A client code must be set before sending, since it picks the decoder settings, the frame
// format and the validation.
constexpr const char* kHubLogTag = "GA_GenericAudioController";
using HubCallback = GA_GenericAudioControllerDelegate::Callback;

// The data rates of the decoders of client codes 4, 7 and 13.
constexpr double kHubDataRate1 = 7350;
constexpr double kHubDataRate2 = 4000;

bool hubUsesTwoDataRates(int clientCode) { return clientCode == 4 || clientCode == 7 || clientCode == 13; }

}  // namespace

// ---- Lifetime ----

namespace {

// The function-local static is built on the first call, and the language makes that first call
// thread-safe.
platform::Singleton<GA_GenericAudioController>& hubSingleton() {
  static platform::Singleton<GA_GenericAudioController> s;
  return s;
}

}  // namespace

std::shared_ptr<GA_GenericAudioController> GA_GenericAudioController::sharedController() {
  return hubSingleton().get([] {
    auto hub = std::make_shared<GA_GenericAudioController>();
    // init runs after make_shared and not in the constructor, because registering the observers
    // uses weak_from_this, which is empty until a shared_ptr owns the hub.
    hub->init();
    return hub;
  });
}

// Peeks at the singleton with no factory to pass, so the caller must handle a null result when no
// hub has been made.
std::shared_ptr<GA_GenericAudioController> GA_GenericAudioController::existingController() {
  return hubSingleton().peek();
}

GA_GenericAudioController::GA_GenericAudioController() = default;

// The audio release comes before the thread stop because cancelAllCallbackSelector still asks the
// worker for its run loop. The flag check skips the release when it has already been done.
GA_GenericAudioController::~GA_GenericAudioController() {
  if (!isReleasedAudioResource_.load()) releaseAudioResource();
  if (cmdValidateThread_) cmdValidateThread_->stop();
}

void GA_GenericAudioController::init() {
  initAllObject();
  isKeepThreadAlive_.store(true);
  cmdValidateThread_ = std::make_unique<platform::Thread>("GA_cmdValidateThread");
  keepThreadAlive();
}

void GA_GenericAudioController::keepThreadAlive() {
  // The platform's worker thread keeps a run loop with a source of its own:
  // it runs until forceExitThread.
  if (cmdValidateThread_ && isKeepThreadAlive_.load()) cmdValidateThread_->start();
}

// Clears the keep-alive flag before stopping the loop, so playFrame, which tests the flag,
// schedules later queued frames on the main loop and not on a loop that has ended.
void GA_GenericAudioController::forceExitThread() {
  ORIN_LOG(Info, kHubLogTag, "GA forceExitThread");
  isKeepThreadAlive_.store(false);
  if (cmdValidateThread_) cmdValidateThread_->runLoop()->stop();
}

std::shared_ptr<platform::RunLoop> GA_GenericAudioController::cmdValidateThread() const {
  return cmdValidateThread_ ? cmdValidateThread_->runLoop() : nullptr;
}

// Brings the hub back to its starting state, both at first use and when a delegate registers after
// a release. The client code returns to 2 and the children are new, so client settings and the
// command set table have to be given again. The worker thread is not touched here.
void GA_GenericAudioController::initAllObject() {
  isReleasedAudioResource_.store(false);
  isEnableCommandHistory_.store(false);
  detectDeviceChange_.store(false);
  isStartedAudioPlayerAndRecorder_.store(false);
  objClientCode_.store(2);
  TriggerCallback_AudioStateChange(GA_AudioState_Stopped);
  initAndSetupChildController();
}

// Copies the shared pointers under the lock. The caller's copy keeps each child alive even if
// another thread replaces the set meanwhile, so a method should take one snapshot and use it
// throughout.
GA_GenericAudioController::Children GA_GenericAudioController::children() const {
  std::lock_guard lock(mutex_);
  return children_;
}

void GA_GenericAudioController::setChildren(Children children) {
  // Declared outside the locked block so that the replaced children are destroyed after mutex_ is
  // released; their destructors then cannot run while the hub's lock is held.
  Children old;
  {
    std::lock_guard lock(mutex_);
    old = std::exchange(children_, std::move(children));
  }
}

void GA_GenericAudioController::resetBuffers() {
  std::lock_guard lock(mutex_);
  commandHistory_.clear();
  receivedAudioData_.clear();
  tempReceivedBTData_.clear();
  tempReceivedLevel2_BTData_.clear();
}

void GA_GenericAudioController::initAndSetupChildController() {
  // Has to come before the children are dropped: the removal finds the audio controller and
  // validator to detach from through children().
  removeObserverForKvoAndNotifCenter();
  setChildren({});
  Children c;
  c.builder = std::make_shared<GA_CommandFormatBuilder>();
  c.validator = std::make_shared<GA_ValidateSignalResult>();
  resetBuffers();
  c.audioController = std::make_shared<AE1_AudioController>();
  c.player = std::make_shared<AE1_AudioPlayerAndRecorder>();
  c.generator = std::make_shared<AE1_CommandGenerator>();
  c.player->SetCommandGenerator(c.generator);
  // The new set is published before the observers are added, since addObserverForKvoAndNotifCenter
  // reads children() and would find nothing to observe otherwise.
  setChildren(c);
  c.audioController->setupAudioSession();
  c.audioController->setupAudioVolume(c.builder->audioVolume());
  addObserverForKvoAndNotifCenter();
}

std::shared_ptr<GA_GenericAudioControllerDelegate> GA_GenericAudioController::delegate() const {
  std::lock_guard lock(mutex_);
  return delegate_.lock();
}

void GA_GenericAudioController::setDelegate(std::weak_ptr<GA_GenericAudioControllerDelegate> delegate) {
  // Taken before the move below, which leaves the parameter empty. Only a live delegate counts as
  // registering: clearing the delegate after a release must not build the audio objects again.
  const bool registering = !delegate.expired();
  {
    std::lock_guard lock(mutex_);
    delegate_ = std::move(delegate);
  }
  // Runs outside the lock, because initAllObject takes mutex_ itself in several of its steps.
  if (registering && isReleasedAudioResource_.load()) initAllObject();
}

void GA_GenericAudioController::releaseSharedController() {
  if (isReleasedAudioResource_.load()) return;
  releaseAudioResource();
  releaseBTv2Resource();
  releaseBTv4Resource();
}

// Asks for an existing instance so that a release does not create a controller just to clear its
// delegate. The delegate is cleared first, so the hub is detached before the shared controller is
// let go.
void GA_GenericAudioController::releaseBTv2Resource() {
  if (auto classic = GA_GenericBTv2Controller::existingInstance()) classic->setDelegate({});
  GA_GenericBTv2Controller::releaseSharedController();
}

void GA_GenericAudioController::releaseBTv4Resource() {
  if (auto le = GA_GenericBTv4Controller::existingInstance()) le->setDelegate({});
  GA_GenericBTv4Controller::releaseSharedController();
}

// The two stops run on each call, while the exchange lets just one caller go on to the teardown,
// even if two threads release at once. Afterwards the children are gone, and sending reports
// GA_Event_ResourcesReleased until a delegate registers again.
void GA_GenericAudioController::releaseAudioResource() {
  stopPowerSignal();
  stopPlayerAndRecorderAndReset();
  if (isReleasedAudioResource_.exchange(true)) return;
  cancelAllCallbackSelector();
  // Observers are removed while children() still returns the objects they were added to; after
  // setChildren({}) there would be nothing left to detach from.
  removeObserverForKvoAndNotifCenter();
  const Children c = children();
  if (c.audioController) {
    c.audioController->removePropertyListener();
    c.audioController->deactivateAudioSession();
  }
  setChildren({});
  resetBuffers();
}

// ---- Delegate ----

void GA_GenericAudioController::appendHistory(platform::Value entry) {
  // Entries are dropped, not kept for later, while the history is switched off. Once it is on, the
  // loop below discards the oldest entries beyond kCommandHistoryLimit.
  if (!isEnableCommandHistory_.load()) return;
  std::lock_guard lock(mutex_);
  commandHistory_.push_back(std::move(entry));
  while (commandHistory_.size() > kCommandHistoryLimit) commandHistory_.pop_front();
}

std::vector<platform::Value> GA_GenericAudioController::commandHistory() const {
  std::lock_guard lock(mutex_);
  return {commandHistory_.begin(), commandHistory_.end()};
}

void GA_GenericAudioController::clearCommandHistory() {
  std::lock_guard lock(mutex_);
  commandHistory_.clear();
}

// ---- Client settings ----

void GA_GenericAudioController::setClientCode(int code) {
  // Stored first because updateClientSetting at the end reads the code back from objClientCode_ to
  // choose the end detection and the data rates.
  objClientCode_.store(code);
  const Children c = children();
  if (c.builder) {
    c.builder->setClientCode(code);
    c.builder->setDefaultSettingByClientCode();
  }
  if (code == 2 && c.audioController) c.audioController->enableVolumeAdjustInBackground(true);
  updateClientSetting();
}

// Unlike the one-argument form, this takes each setting from the caller and does not load the
// builder's defaults for the code. The builder must hold all values before updateClientSetting
// copies them on to the children.
void GA_GenericAudioController::setClientCode(int code, double inputFrequency, double outputFrequency,
                                              double outputVolume, int audioCallbackCode,
                                              bool isEnableAudio, bool isEnableBTv2, bool isEnableBTv4) {
  objClientCode_.store(code);
  const Children c = children();
  if (c.builder) {
    c.builder->setClientCode(code);
    c.builder->setInputFrequency(inputFrequency);
    c.builder->setOutputFrequency(outputFrequency);
    c.builder->setAudioVolume(outputVolume);
    c.builder->setAudioCallbackCode(audioCallbackCode);
    c.builder->setIsEnableAudio(isEnableAudio);
    c.builder->setIsEnableBTv2(isEnableBTv2);
    c.builder->setIsEnableBTv4(isEnableBTv4);
  }
  if (code == 2 && c.audioController) c.audioController->enableVolumeAdjustInBackground(true);
  updateClientSetting();
}

// Pushes the builder's values to the other children; the builder is the source, so setters change
// it first and then call this. A setting that is off merely skips its branch and does not undo
// what an earlier call set up.
void GA_GenericAudioController::updateClientSetting() {
  const Children c = children();
  if (!c.builder) return;
  const int code = objClientCode_.load();
  if (c.builder->isEnableAudio()) {
    if (c.generator) {
      c.generator->setAudioCallbackCode(c.builder->audioCallbackCode());
      c.generator->setCmdOutputFrequency(c.builder->outputFrequency());
    }
    if (c.audioController) {
      c.audioController->setupAudioVolume(c.builder->audioVolume());
      if (c.builder->isHideSystemVolumePopup()) c.audioController->hideSystemVolumePopup();
    }
    if (c.player) {
      // Client codes 1 and 2 have the decoder find the end of a signal by its length, the others
      // by silence.
      if (code == 1 || code == 2) {
        c.player->setDecodeMethod_EndDetectByLength();
      } else {
        c.player->setDecodeMethod_EndDetectBySlience();
      }
      // For codes 4, 7 and 13 the two fixed rates are used and the builder's input frequency has
      // no effect on the player; for example code 4 gets 7350 and 4000 whatever setInputFrequency
      // was given.
      if (hubUsesTwoDataRates(code)) {
        c.player->SetDataRate(kHubDataRate1, kHubDataRate2);
      } else {
        c.player->SetDataRate(c.builder->inputFrequency());
      }
    }
  }
  isEnableCommandHistory_.store(c.builder->isEnableCommandHistory());
  if (c.builder->isEnableBTv2()) {
    // The Bluetooth controllers are fetched through sharedInstance only when enabled, and hold the
    // hub weakly, so they do not keep it alive.
    auto classic = GA_GenericBTv2Controller::sharedInstance();
    classic->setDelegate(weak_from_this());
    classic->setObjClientCode(code);
  }
  if (c.builder->isEnableBTv4()) {
    auto le = GA_GenericBTv4Controller::sharedInstance();
    le->setDelegate(weak_from_this());
    le->setObjClientCode(code);
  }
}

void GA_GenericAudioController::setInputFrequency(int hz) {
  if (auto builder = children().builder) builder->setInputFrequency(hz);
  updateClientSetting();
}

void GA_GenericAudioController::setOutputFrequency(int hz) {
  if (auto builder = children().builder) builder->setOutputFrequency(hz);
  updateClientSetting();
}

void GA_GenericAudioController::setOutputVolume(double volume) {
  if (auto controller = children().audioController) controller->setupAudioVolume(volume);
  updateClientSetting();
}

// Needs no updateClientSetting: validateSignalResult reads the version from the builder for each
// signal of client codes 8 and 11.
void GA_GenericAudioController::setSubProtocol(int version) {
  if (auto builder = children().builder) builder->setSubProtocolVersion(version);
}

// The table lives in the validator, and initAndSetupChildController makes a new validator, so it
// has to be set again after the hub is rebuilt. With no validator the call does nothing.
void GA_GenericAudioController::setCmdSetDictForValidation(const GA_ValidateSignalResult::CmdSetDict& dict) {
  if (auto validator = children().validator) validator->setCmdSetDict(dict);
}

void GA_GenericAudioController::setCmdSetDictForValidation(
    std::shared_ptr<const GA_ValidateSignalResult::CmdSetDict> dict) {
  if (auto validator = children().validator) validator->setCmdSetDict(std::move(dict));
}

void GA_GenericAudioController::setDetectDeviceChange(bool detect) {
  // The hub's own copy decides whether TriggerCallback_DeviceDetection reports plugging and
  // unplugging; the audio controller gets the same value for its own detection.
  detectDeviceChange_.store(detect);
  if (auto controller = children().audioController) controller->setDetectDeviceChange(detect);
}

// ---- Audio control ----

bool GA_GenericAudioController::startGA_GenericAudioController() {
  updateClientSetting();
  const Children c = children();
  if (!c.audioController || !c.audioController->activateAudioSession()) return false;
  if (isStartedAudioPlayerAndRecorder_.load()) return true;
  c.audioController->setupAudioSession();
  if (c.player) c.player->startPlayerAndRecorder();
  // Set before the Idle change on the next line: TriggerCallback_AudioStateChange records Idle
  // only when this flag is true, and Stopped otherwise.
  isStartedAudioPlayerAndRecorder_.store(true);
  TriggerCallback_AudioStateChange(GA_AudioState_Idle);
  if (c.builder) c.audioController->setupAudioVolume(c.builder->audioVolume());
  return true;
}

void GA_GenericAudioController::stopGA_GenericAudioController() {
  stopPlayerAndRecorderAndReset();
  callDelegate(HubCallback::onEvent, [](auto& d) { d.onEvent(GA_Event_AudioStopped); });
}

// The order decides whether the delegate hears of the stop. If audio was running, clearing the
// temporary data records Idle while the flag is still true, so the final Stopped is a change and
// is reported. If it was not running, the clearing records Stopped already and the final call
// stays silent.
void GA_GenericAudioController::stopPlayerAndRecorderAndReset() {
  clearChildControllerTempData();
  const Children c = children();
  if (c.generator) c.generator->GenerateTone_PlayZero();
  if (c.player) c.player->stopPlayerAndRecorderAndReset();
  if (c.audioController) {
    c.audioController->stopPollingUpdateAudioVolume();
    c.audioController->deactivateAudioSession();
  }
  isStartedAudioPlayerAndRecorder_.store(false);
  TriggerCallback_AudioStateChange(GA_AudioState_Stopped);
}

// Changes only the flag, without stopping anything or telling the delegate; the next start then
// goes through the session and player start again.
void GA_GenericAudioController::forceResetIsStartedAudioPlayerAndRecorder() {
  isStartedAudioPlayerAndRecorder_.store(false);
}

// Drops what belongs to the exchange in progress: delayed calls, frames waiting to be played and
// the validator's partial result. The closing Idle change updates the recorded state without a
// callback.
void GA_GenericAudioController::clearChildControllerTempData() {
  cancelAllCallbackSelector();
  dropQueuedFrames();
  if (auto validator = children().validator) validator->clearTempResult();
  TriggerCallback_AudioStateChange(GA_AudioState_Idle);
}

void GA_GenericAudioController::startPowerSignal() {
  if (!isPassedSignalGenerateChecking()) return;
  if (auto generator = children().generator) generator->GenerateTone_PlayNonStopPowerFreq();
}

void GA_GenericAudioController::stopPowerSignal() {
  if (auto generator = children().generator) generator->GenerateTone_PlayZero();
}

// The gate before each transmission. A released hub or a missing headset is reported to the
// delegate as an event, while a failed session activation just gives false here. If audio has not
// been started yet, it is started on the way, so a caller may send without an explicit start.
bool GA_GenericAudioController::isPassedSignalGenerateChecking() {
  if (isReleasedAudioResource_.load()) {
    callDelegate(HubCallback::onEvent, [](auto& d) { d.onEvent(GA_Event_ResourcesReleased); });
    return false;
  }
  const Children c = children();
  if (!c.audioController || !c.audioController->IsHeadSetPluggedIn()) {
    // Code 2 is the no-device case; it also clears the queued frames and always reaches the
    // delegate, whatever detectDeviceChange_ says.
    TriggerCallback_DeviceDetection(2);
    return false;
  }
  if (!c.audioController->activateAudioSession()) return false;
  if (isStartedAudioPlayerAndRecorder_.load()) return true;
  return startGA_GenericAudioController();
}

bool GA_GenericAudioController::isDevicePresent() const {
  auto controller = children().audioController;
  return controller && controller->isDevicePresent();
}

bool GA_GenericAudioController::isAllowMicrophoneUsage() const {
  auto controller = children().audioController;
  return controller && controller->isAllowMicrophoneUsage();
}

bool GA_GenericAudioController::IsOtherAudioIsPlaying() const {
  auto controller = children().audioController;
  return controller && controller->IsOtherAudioIsPlaying();
}

void GA_GenericAudioController::cancelAllCallbackSelector() {
  platform::cancelPreviousPerformRequests(this);
  // The delayed looks of the Bluetooth analysis live on the worker thread.
  if (cmdValidateThread_ && cmdValidateThread_->runLoop()->isCurrent()) {
    // From any other thread the flag is left as it is, since looks scheduled on the worker may
    // still be due there.
    std::lock_guard lock(mutex_);
    stuffedCheckPending_ = false;
  }
}

// ---- Audio transmission ----

void GA_GenericAudioController::resetDebugTexts() {
  const Children c = children();
  if (c.validator) c.validator->setDebug_ReceivedHexString("");
  if (c.builder) c.builder->setDebug_SendHexString("");
}

// The samples per bit times 8 bits times the frame's bytes, cut to a whole number and then
// doubled, so the result is always even. At a sample rate of 44100 and 3000 bit/s, 600 bytes give
// 14.7 * 8 * 600 = 70560, doubled to 141120. Without a generator or a positive rate the length is
// 0.
int GA_GenericAudioController::waveLength(const Children& c, std::size_t frameBytes) const {
  const double rate = c.builder ? c.builder->outputFrequency() : 0;
  if (!c.generator || rate <= 0) return 0;
  return 2 * static_cast<int>(c.generator->getSampleRate() / rate * 8 * static_cast<double>(frameBytes));
}

// Without useFormat the command format is ignored and the builder's shorter overload decides the
// layout. An empty result means there is no builder or the builder could not make the frame, and
// callers must then send nothing.
std::optional<GA_GenericAudioController::Bytes> GA_GenericAudioController::audioFrame(
    std::uint8_t cmdID, bool isResend, const Bytes& dataOut, int commandFormat, bool useFormat) {
  auto builder = children().builder;
  if (!builder) return std::nullopt;
  if (useFormat) return builder->getWholeCommandData(cmdID, isResend, dataOut, 1, 1, commandFormat);
  return builder->getWholeCommandData(cmdID, isResend, dataOut);
}

namespace {
// How often a queued frame looks whether the generator is free, and how
// long it waits at most (a frame of 600 bytes at 3000 bit/s plays 1.6 s).
constexpr double kQueuedFrameLook = 0.005;
// 1000 looks of 0.005 s make about 5 s, roughly three times the 1.6 s of the long frame above.
// After that the frame goes out even if the generator still reports a command playing.
constexpr int kQueuedFrameMaxWaits = 1000;
constexpr std::string_view kQueuedFrameSelector = "playQueuedFrames";
}  // namespace

// Plays the frame at once or queues it. It starts at once only if nothing is queued and no other
// client's frame is playing, so a new frame cannot overtake waiting ones, even those of its own
// client. The check and the start share one lock, which keeps two senders from both finding the
// generator free.
void GA_GenericAudioController::playFrame(const Children& c, const Bytes& frame,
                                          std::optional<double> prefixFrequency, double prefixSeconds, int client) {
  if (!c.generator) return;
  {
    std::lock_guard lock(mutex_);
    // A client's frame takes the place of its own frame before; another
    // client's frame still playing is left to end first.
    const bool othersPlaying = isStartedAudioPlayerAndRecorder_.load() && playingFrameClient_ != client &&
                               c.generator->isPlayingCommand();
    if (queuedFrames_.empty() && !othersPlaying) {
      playingFrameClient_ = client;
      startFrame(c, frame, prefixFrequency, prefixSeconds);
      return;
    }
    queuedFrames_.push_back({frame, prefixFrequency, prefixSeconds, client});
    // The first queued frame has already scheduled a look, and playQueuedFrames schedules the
    // following ones itself, so a second chain of looks must not be started.
    if (queuedFrames_.size() > 1) return;
    queuedFrameWaits_ = 0;
  }
  auto loop = cmdValidateThread();
  // The worker's loop does not serve once it has been told to exit, so the main loop takes over
  // the looks.
  if (!loop || !isKeepThreadAlive_.load()) loop = platform::RunLoop::main();
  scheduleQueuedFrames(loop);
}

// The closure holds the hub weakly, so a pending look does not keep it alive. The hub's address
// and the selector name are passed along to identify the request as the hub's.
void GA_GenericAudioController::scheduleQueuedFrames(const std::shared_ptr<platform::RunLoop>& loop) {
  std::weak_ptr<GA_GenericAudioController> weak = weak_from_this();
  loop->performAfter(kQueuedFrameLook, [weak] {
    if (auto self = weak.lock()) self->playQueuedFrames();
  }, this, kQueuedFrameSelector);
}

// One look at the queue, sending at most one frame. It ends the chain when the queue was emptied
// in the meantime or the generator is gone.
void GA_GenericAudioController::playQueuedFrames() {
  const Children c = children();
  std::lock_guard lock(mutex_);
  if (queuedFrames_.empty() || !c.generator) return;
  const bool busy = isStartedAudioPlayerAndRecorder_.load() && c.generator->isPlayingCommand();
  // The order of the test matters: a wait is counted only while the generator is busy. The 1000th
  // busy look fails the comparison and lets the frame through.
  if (busy && ++queuedFrameWaits_ < kQueuedFrameMaxWaits) {
    scheduleQueuedFrames(platform::RunLoop::current());
    return;
  }
  // The generator is free: the queued frames go out in order, each
  // client's last frame taking the place of its frames before it.
  QueuedFrame next = std::move(queuedFrames_.front());
  queuedFrames_.pop_front();
  queuedFrameWaits_ = 0;
  playingFrameClient_ = next.client;
  startFrame(c, next.frame, next.prefixFrequency, next.prefixSeconds);
  // The frame just started keeps the generator busy, so the next one gets its own look and its own
  // count of waits from 0.
  if (!queuedFrames_.empty()) scheduleQueuedFrames(platform::RunLoop::current());
}

void GA_GenericAudioController::dropQueuedFrames() {
  std::lock_guard lock(mutex_);
  queuedFrames_.clear();
  queuedFrameWaits_ = 0;
}

// Called with mutex_ held, so it works on the snapshot passed in and does not fetch the children
// again. The caller has checked that the generator exists.
void GA_GenericAudioController::startFrame(const Children& c, const Bytes& frame,
                                           std::optional<double> prefixFrequency, double prefixSeconds) {
  const int length = waveLength(c, frame.size());
  if (prefixFrequency) {
    c.generator->GenerateTone_FreqAndCommand(*prefixFrequency, prefixSeconds, frame, length);
  } else {
    c.generator->GenerateTone_Command(frame, length);
  }
}

void GA_GenericAudioController::GenerateCommand(std::uint8_t cmdID, bool isResend, const Bytes& dataOut) {
  GenerateCommand(cmdID, isResend, dataOut, 0);
}

// The shared path of the plain commands: check, build, play or queue, record. The frame is built
// only after the check has passed, and one that cannot be built leaves no history entry and no
// state change. A queued frame is recorded and reported as Sent straight away, before it is heard.
void GA_GenericAudioController::sendFrame(const std::function<std::optional<Bytes>(const Children&)>& build,
                                          int client, platform::Value historyEntry, const char* noFrameLog) {
  resetDebugTexts();
  if (!isPassedSignalGenerateChecking()) return;
  const Children c = children();
  if (c.audioController) c.audioController->startPollingUpdateAudioVolume();
  auto frame = build(c);
  if (!frame) {
    ORIN_LOG(Warning, kHubLogTag, noFrameLog);
    return;
  }
  playFrame(c, *frame, std::nullopt, 0, client);
  appendHistory(std::move(historyEntry));
  // A frame made for another client is not the current client's: its
  // delegate is not told it went out.
  if (client == objClientCode_.load()) TriggerCallback_AudioStateChange(GA_AudioState_Sent);
}

void GA_GenericAudioController::GenerateCommand(std::uint8_t cmdID, bool isResend, const Bytes& dataOut,
                                                int commandFormat) {
  // Read once, so that the format choice and the client the frame is booked under agree even if
  // the code changes during the call.
  const int code = objClientCode_.load();
  sendFrame(
      [&](const Children&) {
        // Only client code 4, and code 13 for command 0x50, pass commandFormat on to the builder.
        // Code 13 with command 0x51, for instance, uses the shorter overload and its commandFormat
        // is ignored.
        const bool withPreamble = code == 4 || (code == 13 && cmdID == 0x50);
        return audioFrame(cmdID, isResend, dataOut, commandFormat, withPreamble);
      },
      code, {{"cCmdID", cmdID}, {"isReceived", false}, {"isResend", isResend}},
      "GALog_NoFrame: the frame cannot be written");
}

// Sends in another client's format without switching the hub to that client: objClientCode_, the
// decoder settings and the validation stay as they are. The foreign code also marks the frame in
// playFrame, which makes it wait for the current client's frame to end.
void GA_GenericAudioController::GenerateCommandForClient(int clientCode, std::uint8_t cmdID, bool isResend,
                                                         const Bytes& dataOut) {
  if (clientCode == objClientCode_.load()) {
    GenerateCommand(cmdID, isResend, dataOut);
    return;
  }
  sendFrame(
      [&](const Children& c) {
        return c.builder ? c.builder->getWholeCommandDataForClient(clientCode, cmdID, isResend, dataOut, 0)
                         : std::nullopt;
      },
      clientCode, {{"cCmdID", cmdID}, {"isReceived", false}, {"isResend", isResend}},
      "GALog_NoFrame: the frame cannot be written");
}

void GA_GenericAudioController::GenerateAudioCommand(const platform::Value& command) {
  // Other client codes are turned away silently, before the debug texts are reset or the audio is
  // started.
  if (objClientCode_.load() != 13) return;
  sendFrame([&](const Children& c) { return c.builder ? c.builder->getWholeCommandData_C11(command) : std::nullopt; },
            13,
            {{"cCmdID", platform::stringOf(command, "apiCommandID")},
             {"isReceived", false},
             {"isResend", platform::boolOf(command, "isResend")}},
            "GALog_NoFrame: the channel frame cannot be written");
}

// Sends a tone of the given frequency and duration followed by the command. The prefix travels
// with the frame through the queue, so a delayed frame still gets its tone. These sends add no
// history entry.
void GA_GenericAudioController::GenerateTone_FreqAndCommand(double frequency, double freqPlayTimeInSecond,
                                                            std::uint8_t cCmdId, bool isResend,
                                                            const Bytes& dataOut) {
  resetDebugTexts();
  if (!isPassedSignalGenerateChecking()) return;
  const Children c = children();
  if (c.audioController) c.audioController->startPollingUpdateAudioVolume();
  auto frame = audioFrame(cCmdId, isResend, dataOut, 0, false);
  if (!frame) {
    ORIN_LOG(Warning, kHubLogTag, "GALog_NoFrame: the frame cannot be written");
    return;
  }
  playFrame(c, *frame, frequency, freqPlayTimeInSecond, objClientCode_.load());
  TriggerCallback_AudioStateChange(GA_AudioState_Sent);
}

void GA_GenericAudioController::GenerateTone_FreqAndCommand(double frequency, double freqPlayTimeInSecond,
                                                            std::uint8_t cCmdId, bool isResend,
                                                            const Bytes& dataOut, int commandFormat) {
  resetDebugTexts();
  if (!isPassedSignalGenerateChecking()) return;
  const Children c = children();
  if (c.audioController) c.audioController->startPollingUpdateAudioVolume();
  Bytes payload = dataOut;
  if (objClientCode_.load() == 0 && commandFormat == 2) {
    // Padded to whole blocks (FF, the pad count, zeros, CRC-8) and
    // enciphered under the fixed key.
    const std::size_t used = payload.size() + 3;
    // The bytes used in the last block, counting the payload, FF, the pad count and the CRC. Two
    // payload bytes give f = 5: FF, 04, three zeros and the CRC make 8 bytes. Five payload bytes
    // give f = 0: FF, 09, eight zeros and the CRC make 16, a whole block more. The pad count is
    // thus the number of zeros plus one.
    const std::size_t f = used < 8 ? used : used % 8;
    payload.push_back(0xFF);
    payload.push_back(static_cast<std::uint8_t>(9 - f));
    payload.insert(payload.end(), 8 - f, 0x00);
    // The CRC covers the payload together with its padding, so it has to be computed after the
    // zeros are in place and before the enciphering.
    payload.push_back(GA_crc8(payload));
    payload = getTempData3(payload);
  }
  auto frame = audioFrame(cCmdId, isResend, payload, commandFormat, true);
  if (!frame) {
    ORIN_LOG(Warning, kHubLogTag, "GALog_NoFrame: the frame cannot be written");
    return;
  }
  playFrame(c, *frame, frequency, freqPlayTimeInSecond, objClientCode_.load());
  TriggerCallback_AudioStateChange(GA_AudioState_Sent);
}

// A bare tone has no frame, so it goes straight to the generator and does not pass through the
// queue. The debug text shows the rounded frequency in place of hex bytes, 1000.4 as "1000".
void GA_GenericAudioController::GenerateTone_Frequency(double frequency, double playTimeInSecond) {
  resetDebugTexts();
  if (!isPassedSignalGenerateChecking()) return;
  const Children c = children();
  if (c.audioController) c.audioController->startPollingUpdateAudioVolume();
  if (c.builder) c.builder->setDebug_SendHexString(platform::format("%.0f", frequency));
  if (c.generator) c.generator->GenerateTone_Frequency(frequency, playTimeInSecond);
  TriggerCallback_AudioStateChange(GA_AudioState_Sent);
}

void GA_GenericAudioController::GenerateTone_Frequency(double frequency, double playTimeInSecond1,
                                                       double frequency2, double playTimeInSecond2) {
  resetDebugTexts();
  if (!isPassedSignalGenerateChecking()) return;
  const Children c = children();
  if (c.audioController) c.audioController->startPollingUpdateAudioVolume();
  if (c.builder) c.builder->setDebug_SendHexString(platform::format("%.0f + %.0f", frequency, frequency2));
  if (c.generator) {
    c.generator->GenerateTone_Frequency(frequency, playTimeInSecond1, frequency2, playTimeInSecond2);
  }
  TriggerCallback_AudioStateChange(GA_AudioState_Sent);
}

double GA_GenericAudioController::getSignalPlayingTime() const {
  auto builder = children().builder;
  return builder ? builder->signalPlayingTime() : 0;
}

// ---- Information ----

std::string GA_GenericAudioController::getGA_GenericAudioControllerVersion() {
  // With these arguments the text is "242.A1B0B1".
  return platform::format("%@.A%dB%dB%d", "242", 1, 0, 1);
}

std::string GA_GenericAudioController::getAudioEngineVersion() const {
  auto controller = children().audioController;
  return controller ? controller->getAudioEngineVersion() : std::string();
}

std::string GA_GenericAudioController::getAudioDecoderVersion() const {
  auto player = children().player;
  return player ? player->getAudioDecoderVersion() : std::string();
}

std::string GA_GenericAudioController::getDebugHexString_SendByte() const {
  auto builder = children().builder;
  return builder ? builder->Debug_SendHexString() : std::string();
}

std::string GA_GenericAudioController::getDebugHexString_ReceivedByte() const {
  auto validator = children().validator;
  return validator ? validator->Debug_ReceivedHexString() : std::string();
}

GA_GenericAudioController::Bytes GA_GenericAudioController::receivedAudioData() const {
  // Returns a copy made under the lock, as the receive path may replace the data from another
  // thread.
  std::lock_guard lock(mutex_);
  return receivedAudioData_;
}

std::optional<GA_GenericAudioController::Bytes> GA_GenericAudioController::getChannelData_C11(
    const platform::Value& command) {
  auto builder = children().builder;
  return builder ? builder->getChannelData_C11(command) : std::nullopt;
}

// This accessor and the four after it hand out shared ownership of the current child. The result
// is null after a release, and an object kept by the caller is no longer the hub's own once the
// children are rebuilt.
std::shared_ptr<GA_CommandFormatBuilder> GA_GenericAudioController::objCommandFormatBuilder() const {
  return children().builder;
}
std::shared_ptr<GA_ValidateSignalResult> GA_GenericAudioController::objValidateSignalResult() const {
  return children().validator;
}
std::shared_ptr<AE1_AudioController> GA_GenericAudioController::objAudioController() const {
  return children().audioController;
}
std::shared_ptr<AE1_AudioPlayerAndRecorder> GA_GenericAudioController::objAudioPlayerAndRecorder() const {
  return children().player;
}
std::shared_ptr<AE1_CommandGenerator> GA_GenericAudioController::objAudioCommandGenerator() const {
  return children().generator;
}

// ---- Observation ----

void GA_GenericAudioController::addObserverForKvoAndNotifCenter() {
  const Children c = children();
  {
    std::lock_guard lock(mutex_);
    // Tested and set under one lock, so a second call cannot register the observers twice and have
    // each signal handled twice. The registration itself runs after the lock is released.
    if (observing_) return;
    observing_ = true;
  }
  std::weak_ptr<GA_GenericAudioController> weak = weak_from_this();
  auto center = platform::NotificationCenter::defaultCenter();
  // The callback holds the hub weakly and does nothing once it is gone; the hub's address serves
  // only as the key for removeObserver.
  center->addObserver(this, kNotif_SignalStart_AE, [weak](const platform::Notification&) {
    if (auto self = weak.lock()) self->decoderStateChangeHandler_SignalStart();
  });
  center->addObserver(this, kNotif_SignalEnd_AE, [weak](const platform::Notification&) {
    if (auto self = weak.lock()) self->decoderStateChangeHandler_SignalEnd();
  });
  if (c.audioController) c.audioController->addObserver(std::weak_ptr<AE1_AudioControllerObserver>(weak));
  if (c.validator) c.validator->addObserver(std::weak_ptr<GA_ValidateSignalResultObserver>(weak));
}

void GA_GenericAudioController::removeObserverForKvoAndNotifCenter() {
  const Children c = children();
  {
    std::lock_guard lock(mutex_);
    if (!observing_) return;
    observing_ = false;
  }
  platform::NotificationCenter::defaultCenter()->removeObserver(this);
  if (c.audioController) c.audioController->removeObserver(this);
  if (c.validator) c.validator->removeObserver(this);
}

void GA_GenericAudioController::observeValueForKeyPath(std::string_view keyPath, AE1_AudioController&) {
  if (keyPath == kKvoKeyPath_AudioSessionAndRouteChange_AE) KvoResultHandler_AudioController();
}

void GA_GenericAudioController::observeValueForKeyPath(std::string_view keyPath, GA_ValidateSignalResult&) {
  if (keyPath == kKvoKeyPath_ValidateSignalResult_GA) KvoResultHandler_ValidateSignalResult();
}

// ---- Audio receive path ----

void GA_GenericAudioController::decoderStateChangeHandler_SignalStart() {
  std::weak_ptr<GA_GenericAudioController> weak = weak_from_this();
  auto hop = [weak] {
    if (auto self = weak.lock()) self->performInMainThread_SignalStart();
  };
  if (objClientCode_.load() == 4 && cmdValidateThread_) {
    cmdValidateThread_->perform(hop);
  } else {
    platform::performOnMain(hop);
  }
}

void GA_GenericAudioController::decoderStateChangeHandler_SignalEnd() {
  std::weak_ptr<GA_GenericAudioController> weak = weak_from_this();
  auto hop = [weak] {
    if (auto self = weak.lock()) self->performInMainThread_SignalEnd();
  };
  if (objClientCode_.load() == 4 && cmdValidateThread_) {
    cmdValidateThread_->perform(hop);
  } else {
    platform::performOnMain(hop);
  }
}

void GA_GenericAudioController::performInMainThread_SignalStart() {
  TriggerCallback_AudioStateChange(GA_AudioState_SignalStart);
}

void GA_GenericAudioController::performInMainThread_SignalEnd() {
  // The delegate hears that the signal ended before the result is read and validated, so the state
  // change comes ahead of any data callback for that signal.
  TriggerCallback_AudioStateChange(GA_AudioState_SignalEnd);
  auto player = children().player;
  if (!player) return;
  const Bytes result = player->getSignalResult();
  // Stored before the validation, whose outcome may reach the delegate, so that a callback already
  // finds the frequency of this signal.
  receivedFrequency_.store(player->getSignalFrequency());
  validateSignalResult(static_cast<int>(result.size()), result, false);
}

// Keeps the raw bytes and passes them to the validator method for the current client code. The
// outcome is not returned: the validator announces it through its key path, which leads to
// KvoResultHandler_ValidateSignalResult. The bytes are kept even when no validator takes them.
void GA_GenericAudioController::validateSignalResult(int length, const Bytes& byteResult, bool isBTv2Data) {
  {
    std::lock_guard lock(mutex_);
    receivedAudioData_ = byteResult;
  }
  auto validator = children().validator;
  if (!validator) return;
  switch (objClientCode_.load()) {
    case 0:
      validator->validateSignalResult_C04(length, byteResult);
      break;
    case 1:
      validator->validateSignalResult_C03(length, byteResult);
      break;
    case 3:
      validator->validateSignalResult_C01(length, byteResult);
      break;
    case 4:
    case 7:
      validator->validateSignalResult_C05(length, byteResult);
      break;
    case 5:
      // Only client code 5 cares whether the bytes came over classic Bluetooth; the other cases
      // ignore isBTv2Data.
      validator->validateSignalResult_C06(length, byteResult, isBTv2Data, false);
      break;
    case 6:
    case 9:
      validator->validateSignalResult_C07(length, byteResult);
      break;
    case 8:
    case 11: {
      auto builder = children().builder;
      validator->validateSignalResult_C08(length, byteResult, builder ? builder->subProtocolVersion() : 0);
      break;
    }
    case 10:
      validator->validateSignalResult_C09(length, byteResult);
      break;
    case 12:
      validator->validateSignalResult_C10(length, byteResult);
      break;
    case 13:
      validator->validateSignalResult_C11(length, byteResult);
      break;
    default:
      break;  // client code 2 and unknown codes validate nothing
  }
}

// Turns the validator's state into delegate callbacks: 1 is a complete command, 2 to 4 are errors,
// 5 brings a dictionary only, and any other state just clears the temporary data. Each branch sets
// the state back to 0.
void GA_GenericAudioController::KvoResultHandler_ValidateSignalResult() {
  auto validator = children().validator;
  if (!validator) return;
  const int state = validator->getCmdOrAckValidationState();
  appendHistory({{"cCmdID", validator->cCmdID()}, {"isReceived", true}});
  switch (state) {
    case 1: {
      // The results are copied before the first callback, so that all four forms receive the same
      // data even if a delegate starts a new exchange that changes the validator.
      const std::uint8_t cmdID = validator->cCmdID();
      const Bytes data = validator->commandDataResult();
      const std::uint8_t resend = validator->cResendByte();
      const platform::Value dict = validator->commandDataResultDict();
      callDelegate(HubCallback::onDataReceived, [&](auto& d) { d.onDataReceived(cmdID, data); });
      callDelegate(HubCallback::onDataReceivedWithResendByte,
                   [&](auto& d) { d.onDataReceived(cmdID, data, resend); });
      callDelegate(HubCallback::onDataReceivedWithCmdDataDict,
                   [&](auto& d) { d.onDataReceived(cmdID, data, dict); });
      callDelegate(HubCallback::onDataReceivedDict, [&](auto& d) { d.onDataReceived(dict); });
      validator->SetCmdOrAckValidationState(0);
      break;
    }
    case 2:
    case 3:
    case 4: {
      // State 2 becomes the checksum event, 3 the length event and 4 the format event. The
      // delegate is told first, then the queued frames and the partial result are dropped.
      const int event = state == 2 ? GA_Event_ChecksumError
                                   : (state == 3 ? GA_Event_LengthError : GA_Event_FormatError);
      callDelegate(HubCallback::onEvent, [&](auto& d) { d.onEvent(event); });
      clearChildControllerTempData();
      validator->SetCmdOrAckValidationState(0);
      break;
    }
    case 5: {
      // The state is reset before the delegate runs here, so the callback already sees the
      // validator with its state cleared.
      validator->SetCmdOrAckValidationState(0);
      const platform::Value dict = validator->commandDataResultDict();
      callDelegate(HubCallback::onDataReceivedDict, [&](auto& d) { d.onDataReceived(dict); });
      break;
    }
    default:
      clearChildControllerTempData();
      validator->SetCmdOrAckValidationState(0);
      break;
  }
}

// Translates the audio controller's event codes into delegate events and the clean-up each one
// needs. Codes without a case are ignored.
void GA_GenericAudioController::KvoResultHandler_AudioController() {
  auto controller = children().audioController;
  if (!controller) return;
  switch (controller->objAudioEventCode()) {
    case 5:
    case kAE1EventSetupFailed:
      TriggerCallback_AudioError(GA_Event_AudioSetupFailed);
      break;
    case kAE1EventActivationFailed:
      TriggerCallback_AudioError(GA_Event_AudioActivationFailed);
      break;
    case kAE1EventDeactivationFailed:
      TriggerCallback_AudioError(GA_Event_AudioDeactivationFailed);
      break;
    case 10:
      TriggerCallback_AudioError(GA_Event_AudioUnknownFailure);
      break;
    case kAE1EventInterruptionEnded:
      // The end of an interruption stops the audio and does not resume it; the next start or
      // transmission starts it again.
      stopPlayerAndRecorderAndReset();
      break;
    case kAE1EventInterruptionBegan:
      // The delegate gets the interruption event before the stop, so the reason arrives ahead of
      // the change to Stopped.
      TriggerCallback_AudioError(GA_Event_AudioInterrupted);
      stopPlayerAndRecorderAndReset();
      break;
    case kAE1EventRouteLost:
      TriggerCallback_AudioError(GA_Event_AudioRouteReset);
      // The session is set up again after the report, while the player and the started flag are
      // left as they are.
      controller->setupAudioSession();
      break;
    case kAE1EventPlugAnnounced:
    case kAE1EventPolledPlugged:
      TriggerCallback_DeviceDetection(0);
      break;
    case kAE1EventUnplugAnnounced:
    case kAE1EventPolledUnplugged:
      // The tone is silenced before the unplugging is reported, whether or not the delegate wants
      // device changes.
      if (auto generator = children().generator) generator->GenerateTone_PlayZero();
      TriggerCallback_DeviceDetection(1);
      break;
    case kAE1EventOtherAudioPlaying:
      TriggerCallback_AudioError(GA_Event_OtherAudioPlaying);
      break;
    default:
      break;  // 9, 101 and the others: nothing
  }
}

void GA_GenericAudioController::TriggerCallback_AudioError(int eventCode) {
  // Clears first, so a command sent from within onEvent is not dropped by this clean-up.
  clearChildControllerTempData();
  callDelegate(HubCallback::onEvent, [&](auto& d) { d.onEvent(eventCode); });
}

// The codes are 0 for plugged, 1 for unplugged and 2 for no device when a transmission was tried.
// The first two are reported only if device changes are wanted. Unplugging clears the temporary
// data even when it is not reported.
void GA_GenericAudioController::TriggerCallback_DeviceDetection(int detection) {
  cancelAllCallbackSelector();
  const bool report = detectDeviceChange_.load();
  switch (detection) {
    case 2:
      clearChildControllerTempData();
      callDelegate(HubCallback::onEvent, [](auto& d) { d.onEvent(GA_Event_NoDevice); });
      break;
    case 1:
      clearChildControllerTempData();
      if (report) callDelegate(HubCallback::onDeviceUnplugged, [](auto& d) { d.onDeviceUnplugged(); });
      break;
    case 0:
      if (report) callDelegate(HubCallback::onDevicePlugged, [](auto& d) { d.onDevicePlugged(); });
      break;
    default:
      break;
  }
}

// Idle is only recorded, and recorded as Stopped when audio is not running. Sent is reported each
// time, so two commands in a row give two callbacks. Any other state is reported only when it
// differs from the recorded one: a second SignalStart right after the first stays silent.
void GA_GenericAudioController::TriggerCallback_AudioStateChange(int state) {
  {
    std::lock_guard lock(mutex_);
    if (state == GA_AudioState_Idle) {
      audioState_.store(isStartedAudioPlayerAndRecorder_.load() ? GA_AudioState_Idle : GA_AudioState_Stopped);
      return;
    }
    if (state != GA_AudioState_Sent && state == audioState_.load()) return;
    audioState_.store(state);
  }
  // Called after the lock is released, so the delegate may call back into methods of the hub that
  // take mutex_.
  callDelegate(HubCallback::onAudioStateChange, [&](auto& d) { d.onAudioStateChange(state); });
}
