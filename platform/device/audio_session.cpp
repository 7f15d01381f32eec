/*
 * Holds the current audio category, route and listener list behind one mutex, with the playback
 * volume in a separate player under its own lock. A route change replaces the route, then copies
 * out the matching listeners and hands them, with a dictionary of the reason and the old route's
 * name, to the audio thread, which calls them. That thread starts with the session and is stopped
 * in its destructor.
 */
#include "platform/device/audio_session.h"

#include <algorithm>

#include "platform/foundation/singleton.h"
#include "platform/foundation/thread.h"
#include "platform/foundation/value.h"

namespace device {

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

bool AudioSession::setCategory(const std::string& category) {
  static const char* const known[] = {
      "AVAudioSessionCategoryAmbient", kAudioSessionCategorySoloAmbient,
      kAudioSessionCategoryPlayback,   "AVAudioSessionCategoryRecord",
      "AVAudioSessionCategoryPlayAndRecord", "AVAudioSessionCategoryMultiRoute"};
  // The elements are C strings but category is a std::string, so this compares characters, not
  // addresses; the match is exact, including case.
  if (std::find(std::begin(known), std::end(known), category) == std::end(known)) return false;
  std::lock_guard lock(mutex_);
  category_ = category;
  return true;
}

std::string AudioSession::category() const {
  std::lock_guard lock(mutex_);
  return category_;
}

AudioRoute AudioSession::currentRoute() const {
  std::lock_guard lock(mutex_);
  return route_;
}

void AudioSession::addPropertyListener(AudioSessionPropertyID property,
                                       AudioSessionPropertyListener listener) {
  // Calling an empty std::function throws, so one is refused here rather than failing later on the
  // audio thread.
  if (!listener) return;
  std::lock_guard lock(mutex_);
  listeners_.push_back({property, std::move(listener)});
}

void AudioSession::setRoute(AudioRoute route) {
  std::lock_guard lock(mutex_);
  route_ = std::move(route);
}

void AudioSession::changeRoute(AudioRoute route, std::int32_t reason) {
  std::string oldName;
  {
    std::lock_guard lock(mutex_);
    // The name has to be copied before route_ is overwritten, since listeners are told which route
    // was left.
    oldName = route_.name;
    route_ = std::move(route);
  }
  // Runs after the block has released mutex_: deliverRouteChange() locks it again, and one thread
  // must not lock a std::mutex twice.
  deliverRouteChange(oldName, reason);
}

void AudioSession::plugIn(AudioRoute route) {
  changeRoute(std::move(route), kRouteChangeReasonNewDeviceAvailable);
}

// After plugIn() with its default headset, listeners hear the old route "HeadsetInOut" and reason
// 2.
void AudioSession::unplug() { changeRoute(AudioRoute::speaker(), kRouteChangeReasonOldDeviceUnavailable); }

void AudioSession::notifyRouteChange(std::int32_t reason) {
  deliverRouteChange(currentRoute().name, reason);
}

std::shared_ptr<platform::RunLoop> AudioSession::audioRunLoop() const { return thread_->runLoop(); }

void AudioSession::deliverRouteChange(const std::string& oldRouteName, std::int32_t reason) {
  std::vector<AudioSessionPropertyListener> targets;
  {
    // Callbacks are copied under the lock and run without it, so a listener may call back into the
    // session; one registered after this point misses this change.
    std::lock_guard lock(mutex_);
    for (const auto& l : listeners_) {
      if (l.property == kAudioSessionPropertyAudioRouteChange) targets.push_back(l.fn);
    }
  }
  if (targets.empty()) return;
  platform::Value value = platform::Value::object();
  value[kRouteChangeReasonKey] = reason;
  value[kRouteChangeOldRouteKey] = oldRouteName;
  thread_->perform([targets = std::move(targets), value = std::move(value)] {
    for (const auto& fn : targets) fn(kAudioSessionPropertyAudioRouteChange, value);
  });
}

std::shared_ptr<MusicPlayer> MusicPlayer::applicationMusicPlayer() {
  static platform::Singleton<MusicPlayer> s;
  return s.get([] { return std::make_shared<MusicPlayer>(); });
}

float MusicPlayer::volume() const {
  std::lock_guard lock(mutex_);
  return volume_;
}

void MusicPlayer::setVolume(float volume) {
  std::lock_guard lock(mutex_);
  volume_ = std::clamp(volume, 0.0f, 1.0f);
}

}  // namespace device
