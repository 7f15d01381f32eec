/*
 * Keeps the state of a simulated audio session (route, category, activation, gain, volume, record
 * permission, jack device) and tells the application when it changes. State is changed under
 * mutex_, and listeners are copied out and called without it. Property listeners run on the
 * session's own thread; interruption listeners and permission answers run on the main thread.
 * Calls such as initialize and setActive first ask failures_ for a planted status, and initialize
 * has to succeed before setActive can.
 */
#include "platform/audio/audio_session.h"

#include <algorithm>

#include "platform/foundation/run_loop.h"
#include "platform/foundation/singleton.h"
#include "platform/foundation/thread.h"
#include "platform/foundation/value.h"

namespace audio {

AudioRoute AudioRoute::speaker() {
  return {"Speaker",
          {{kAudioSessionPortBuiltInMic, "内置麦克风"}},
          {{kAudioSessionPortBuiltInSpeaker, "扬声器"}}};
}

AudioRoute AudioRoute::headset() {
  return {"HeadsetInOut",
          {{kAudioSessionPortHeadsetMic, "耳机麦克风"}},
          {{kAudioSessionPortHeadphones, "耳机"}}};
}

// Unlike headset(), only the output moves to the plug; the input stays with the built-in
// microphone.
AudioRoute AudioRoute::headphones() {
  return {"Headphone", {{kAudioSessionPortBuiltInMic, "内置麦克风"}},
          {{kAudioSessionPortHeadphones, "耳机"}}};
}

std::shared_ptr<AudioSession> AudioSession::sharedInstance() {
  static platform::Singleton<AudioSession> s;
  return s.get([] { return std::make_shared<AudioSession>(); });
}

AudioSession::AudioSession()
    : route_(AudioRoute::speaker()), thread_(std::make_unique<platform::Thread>("audio")) {
  thread_->start();
}

AudioSession::~AudioSession() { thread_->stop(); }

OSStatus AudioSession::initialize(AudioSessionInterruptionListener listener) {
  std::lock_guard lock(mutex_);
  if (OSStatus status = failures_.of(AudioSessionCall::Initialize)) return status;
  // A second call is refused and the first listener stays. Only killMediaServer clears the flag
  // and makes another initialize possible.
  if (initialized_) return kAudioSessionAlreadyInitialized;
  initialized_ = true;
  interruptionListener_ = std::move(listener);
  return kAudioSessionNoError;
}

bool AudioSession::isInitialized() const {
  std::lock_guard lock(mutex_);
  return initialized_;
}

bool AudioSession::setCategory(const std::string& category) {
  static const char* const known[] = {
      "AVAudioSessionCategoryAmbient", kAudioSessionCategorySoloAmbient,
      kAudioSessionCategoryPlayback,   "AVAudioSessionCategoryRecord",
      kAudioSessionCategoryPlayAndRecord, "AVAudioSessionCategoryMultiRoute"};
  // An unknown name is refused before anything changes, so category_ keeps its last accepted
  // value.
  if (std::find(std::begin(known), std::end(known), category) == std::end(known)) return false;
  std::lock_guard lock(mutex_);
  if (failures_.of(AudioSessionCall::SetCategory)) return false;
  category_ = category;
  return true;
}

std::string AudioSession::category() const {
  std::lock_guard lock(mutex_);
  return category_;
}

OSStatus AudioSession::setActive(bool active) {
  std::lock_guard lock(mutex_);
  if (OSStatus status = failures_.of(AudioSessionCall::SetActive)) return status;
  if (!initialized_) return kAudioSessionNotInitialized;
  // Only deactivating twice is an error; activating a session that is already active succeeds.
  if (!active && !active_) return kAudioSessionNotActiveError;
  active_ = active;
  return kAudioSessionNoError;
}

bool AudioSession::isActive() const {
  std::lock_guard lock(mutex_);
  return active_;
}

AudioRoute AudioSession::currentRoute() const {
  std::lock_guard lock(mutex_);
  return route_;
}

OSStatus AudioSession::routeName(std::string& name) const {
  std::lock_guard lock(mutex_);
  if (OSStatus status = failures_.of(AudioSessionCall::RouteName)) return status;
  name = route_.name;
  return kAudioSessionNoError;
}

OSStatus AudioSession::inputAvailable(bool& available) const {
  std::lock_guard lock(mutex_);
  if (OSStatus status = failures_.of(AudioSessionCall::InputAvailable)) return status;
  available = inputAvailable_;
  return kAudioSessionNoError;
}

OSStatus AudioSession::otherAudioIsPlaying(bool& playing) const {
  std::lock_guard lock(mutex_);
  if (OSStatus status = failures_.of(AudioSessionCall::OtherAudioIsPlaying)) return status;
  playing = otherAudioPlaying_;
  return kAudioSessionNoError;
}

OSStatus AudioSession::inputGainSettable(bool& settable) const {
  std::lock_guard lock(mutex_);
  if (OSStatus status = failures_.of(AudioSessionCall::InputGain)) return status;
  settable = inputGainSettable_;
  return kAudioSessionNoError;
}

OSStatus AudioSession::setInputGain(float gain) {
  std::lock_guard lock(mutex_);
  // The same planted status governs inputGainSettable, so a test that fails one fails both.
  if (OSStatus status = failures_.of(AudioSessionCall::InputGain)) return status;
  if (!inputGainSettable_) return kAudioSessionUnsupportedPropertyError;
  // Values out of range are clamped without an error: 1.5 is stored as 1.0 and still reports
  // success.
  inputGain_ = std::clamp(gain, 0.0f, 1.0f);
  return kAudioSessionNoError;
}

float AudioSession::inputGain() const {
  std::lock_guard lock(mutex_);
  return inputGain_;
}

OSStatus AudioSession::outputVolume(float& volume) const {
  std::lock_guard lock(mutex_);
  if (OSStatus status = failures_.of(AudioSessionCall::OutputVolume)) return status;
  volume = outputVolume_;
  return kAudioSessionNoError;
}

OSStatus AudioSession::addPropertyListener(AudioSessionPropertyID property,
                                           AudioSessionPropertyListener listener,
                                           const void* owner) {
  if (!listener) return kParamErr;
  std::lock_guard lock(mutex_);
  if (OSStatus status = failures_.of(AudioSessionCall::AddPropertyListener)) return status;
  // Property and owner together identify a listener, so registering again replaces the function
  // instead of adding a second call. Without an owner there is nothing to match, and each
  // registration is added and called separately.
  if (owner) {
    for (auto& l : listeners_) {
      if (l.property == property && l.owner == owner) {
        l.fn = std::move(listener);
        return kAudioSessionNoError;
      }
    }
  }
  listeners_.push_back({property, owner, std::move(listener)});
  return kAudioSessionNoError;
}

OSStatus AudioSession::removePropertyListener(AudioSessionPropertyID property, const void* owner) {
  std::lock_guard lock(mutex_);
  // A null owner removes every ownerless listener of the property, and finding no match still
  // counts as success. A delivery already posted has its own copies and may call the listener
  // after this returns.
  std::erase_if(listeners_,
                [&](const Listener& l) { return l.property == property && l.owner == owner; });
  return kAudioSessionNoError;
}

RecordPermission AudioSession::recordPermission() const {
  std::lock_guard lock(mutex_);
  return recordPermission_;
}

void AudioSession::requestRecordPermission(std::function<void(bool granted)> response) {
  if (!response) return;
  std::lock_guard lock(mutex_);
  // While the user has not decided, the response is kept for answerRecordPermission. Otherwise it
  // gets the standing decision, posted to the main thread.
  if (recordPermission_ == RecordPermission::Undetermined) {
    pendingPermissionAnswers_.push_back(std::move(response));
    return;
  }
  const bool granted = recordPermission_ == RecordPermission::Granted;
  platform::performOnMain([response = std::move(response), granted] { response(granted); });
}

std::shared_ptr<JackDevice> AudioSession::jackDevice() const {
  std::lock_guard lock(mutex_);
  return device_;
}

void AudioSession::failCall(AudioSessionCall call, OSStatus status) { failures_.set(call, status); }

// Changes the route silently; changeRoute is the variant that tells the listeners.
void AudioSession::setRoute(AudioRoute route) {
  std::lock_guard lock(mutex_);
  route_ = std::move(route);
}

void AudioSession::changeRoute(AudioRoute route, std::int32_t reason) {
  std::string oldName;
  {
    std::lock_guard lock(mutex_);
    // The old name has to be read before the route is overwritten, as listeners receive it with
    // the reason. The block then ends the lock, because deliver takes mutex_ itself.
    oldName = route_.name;
    route_ = std::move(route);
  }
  deliverRouteChange(oldName, reason);
}

void AudioSession::plugIn(AudioRoute route) {
  {
    std::lock_guard lock(mutex_);
    // A route given by name has no device behind it. Dropping the former one means jackDevice
    // returns null, so output queues reach nothing and input queues capture silence.
    device_.reset();
  }
  changeRoute(std::move(route), kRouteChangeReasonNewDeviceAvailable);
}

void AudioSession::plugIn(std::shared_ptr<JackDevice> device) {
  {
    std::lock_guard lock(mutex_);
    // Set before the route change is announced, so a listener that asks for jackDevice in response
    // already finds it.
    device_ = std::move(device);
  }
  changeRoute(AudioRoute::headset(), kRouteChangeReasonNewDeviceAvailable);
}

void AudioSession::unplug() {
  std::shared_ptr<JackDevice> removed;  // released outside the lock
  {
    std::lock_guard lock(mutex_);
    removed.swap(device_);
  }
  changeRoute(AudioRoute::speaker(), kRouteChangeReasonOldDeviceUnavailable);
}

void AudioSession::notifyRouteChange(std::int32_t reason) {
  // Nothing has changed, so the old route reported is the current one and only the reason carries
  // news.
  deliverRouteChange(currentRoute().name, reason);
}

void AudioSession::beginInterruption() {
  {
    std::lock_guard lock(mutex_);
    // Cleared before the listener hears of it. endInterruption does not set it again: the
    // application has to call setActive(true) itself.
    active_ = false;
  }
  deliverInterruption(kAudioSessionBeginInterruption);
}

void AudioSession::endInterruption() { deliverInterruption(kAudioSessionEndInterruption); }

void AudioSession::deliverInterruption(std::uint32_t state) {
  AudioSessionInterruptionListener listener;
  {
    std::lock_guard lock(mutex_);
    listener = interruptionListener_;
  }
  // With no listener, as before initialize or after killMediaServer, the interruption passes
  // unannounced.
  if (listener) platform::performOnMain([listener, state] { listener(state); });
}

void AudioSession::killMediaServer() {
  {
    std::lock_guard lock(mutex_);
    initialized_ = false;
    active_ = false;
    // The session must be initialized again, with a new interruption listener. Property listeners
    // stay registered, which is how the news below still reaches the application.
    interruptionListener_ = nullptr;
  }
  deliver(kAudioSessionPropertyServerDied, true);
}

void AudioSession::setOtherAudioPlaying(bool playing) {
  std::lock_guard lock(mutex_);
  otherAudioPlaying_ = playing;
}

void AudioSession::setInputAvailable(bool available) {
  {
    std::lock_guard lock(mutex_);
    // Setting the same value again notifies nobody; listeners hear only of real changes.
    if (inputAvailable_ == available) return;
    inputAvailable_ = available;
  }
  deliver(kAudioSessionPropertyAudioInputAvailable, available);
}

void AudioSession::setInputGainSettable(bool settable) {
  std::lock_guard lock(mutex_);
  inputGainSettable_ = settable;
}

void AudioSession::setOutputVolume(float volume) {
  std::lock_guard lock(mutex_);
  // Leaves the overlay count alone, unlike applicationSetOutputVolume.
  outputVolume_ = std::clamp(volume, 0.0f, 1.0f);
}

void AudioSession::setRecordPermission(RecordPermission permission) {
  std::lock_guard lock(mutex_);
  recordPermission_ = permission;
}

void AudioSession::answerRecordPermission(bool granted) {
  std::vector<std::function<void(bool)>> answers;
  {
    std::lock_guard lock(mutex_);
    recordPermission_ = granted ? RecordPermission::Granted : RecordPermission::Denied;
    // The swap empties the list under the lock, so each waiting response is answered once.
    // Requests made from now on see the stored decision and are answered directly.
    answers.swap(pendingPermissionAnswers_);
  }
  for (auto& answer : answers) {
    platform::performOnMain([answer = std::move(answer), granted] { answer(granted); });
  }
}

std::shared_ptr<platform::RunLoop> AudioSession::audioRunLoop() const { return thread_->runLoop(); }

void AudioSession::applicationSetOutputVolume(float volume) {
  std::lock_guard lock(mutex_);
  const float clamped = std::clamp(volume, 0.0f, 1.0f);
  // Counts an overlay only if the clamped value really changes and no volume view is in a window.
  // At volume 1.0, a request for 1.5 clamps to 1.0 and counts nothing; a request for 0.5 counts
  // one.
  if (clamped != outputVolume_ && volumeViewsInWindows_ == 0) ++overlayShowings_;
  outputVolume_ = clamped;
}

void AudioSession::countVolumeViewsInWindows(int delta) {
  std::lock_guard lock(mutex_);
  // Increments and decrements must balance, since overlays are counted only while the total is
  // exactly zero.
  volumeViewsInWindows_ += delta;
}

int AudioSession::volumeOverlayShowings() const {
  std::lock_guard lock(mutex_);
  return overlayShowings_;
}

void AudioSession::deliverRouteChange(const std::string& oldRouteName, std::int32_t reason) {
  platform::Value value = platform::Value::object();
  value[kRouteChangeReasonKey] = reason;
  value[kRouteChangeOldRouteKey] = oldRouteName;
  deliver(kAudioSessionPropertyAudioRouteChange, std::move(value));
}

void AudioSession::deliver(AudioSessionPropertyID property, platform::Value value) {
  std::vector<AudioSessionPropertyListener> targets;
  {
    std::lock_guard lock(mutex_);
    for (const auto& l : listeners_) {
      // Copies the functions so that they run without the lock; a listener can then call back into
      // the session, or remove itself, without deadlock.
      if (l.property == property) targets.push_back(l.fn);
    }
  }
  if (targets.empty()) return;
  // One task calls all the targets in the order they were registered, each with the same value.
  thread_->perform([property, targets = std::move(targets), value = std::move(value)] {
    for (const auto& fn : targets) fn(property, value);
  });
}

}  // namespace audio
