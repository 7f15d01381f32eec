/*
 * Turns the audio session's route changes into a music player volume and a call to one delegate.
 * Creating the shared instance registers the callback, which then runs on the session's audio
 * thread and reads the delegate and volumes under the mutex their setters take. The two headset
 * queries stand apart: they read the session's current route when asked and store nothing.
 */
#include "platform/audio/headset_listener.h"

#include <string>

#include "platform/audio/audio_session.h"
#include "platform/audio/music_player.h"
#include "platform/foundation/singleton.h"
#include "platform/foundation/value.h"
#include "platform/ui/device.h"

namespace audio {

std::shared_ptr<HeadsetListener> HeadsetListener::sharedHeadsetListener() {
  static platform::Singleton<HeadsetListener> s;
  return s.get([] {
    auto listener = std::make_shared<HeadsetListener>();
    // Must follow make_shared: weak_from_this is empty until a shared_ptr owns the object, and the
    // callback could then never lock it.
    listener->registerWithAudioSession();
    return listener;
  });
}

void HeadsetListener::registerWithAudioSession() {
  auto session = AudioSession::sharedInstance();
  session->setCategory(kAudioSessionCategoryPlayback);  // a refusal changes nothing here
  // The callback holds the listener weakly, so the registration does not keep it alive; a
  // successful lock does, for one call.
  std::weak_ptr<HeadsetListener> weak = weak_from_this();
  session->addPropertyListener(
      kAudioSessionPropertyAudioRouteChange,
      [weak](AudioSessionPropertyID property, const platform::Value& value) {
        if (auto self = weak.lock()) audioRouteChangeListenerCallback(*self, property, value);
      });
}

std::shared_ptr<HeadsetListenerDelegate> HeadsetListener::delegate() const {
  // Null when no delegate was set or it has since been destroyed.
  std::lock_guard lock(mutex_);
  return delegate_.lock();
}

void HeadsetListener::setDelegate(std::weak_ptr<HeadsetListenerDelegate> delegate) {
  std::lock_guard lock(mutex_);
  delegate_ = std::move(delegate);
}

float HeadsetListener::defaultMaxVolume() const {
  std::lock_guard lock(mutex_);
  return defaultMaxVolume_;
}

void HeadsetListener::setDefaultMaxVolume(float volume) {
  std::lock_guard lock(mutex_);
  defaultMaxVolume_ = volume;
}

float HeadsetListener::defaultMinVolume() const {
  std::lock_guard lock(mutex_);
  return defaultMinVolume_;
}

void HeadsetListener::setDefaultMinVolume(float volume) {
  std::lock_guard lock(mutex_);
  defaultMinVolume_ = volume;
}

bool HeadsetListener::hasHeadphone() const {
  if (ui::Device::current().systemVersionNumber() >= 7.0) return isHeadsetPluggedIn();
  const std::string name = AudioSession::sharedInstance()->currentRoute().name;
  return name == "Headphone" || name == "Headset" || name == "HeadsetInOut" ||
         name == "HeadphonesAndMicrophone";
}

bool HeadsetListener::isHeadsetPluggedIn() const {
  // The loop's reference to outputs keeps the whole returned route alive until the loop ends.
  for (const auto& port : AudioSession::sharedInstance()->currentRoute().outputs) {
    if (port.portType == kAudioSessionPortHeadphones ||
        port.portType == kAudioSessionPortHeadsetMic) {
      return true;
    }
  }
  return false;
}

void HeadsetListener::audioRouteChangeListenerCallback(HeadsetListener& listener,
                                                       std::uint32_t property,
                                                       const platform::Value& value) {
  if (property != kAudioSessionPropertyAudioRouteChange) return;
  // Stays 0 when the value is no dictionary or holds no numeric reason, so the callback returns
  // without effect.
  std::int32_t reason = 0;
  if (value.is_object()) {
    auto it = value.find(kRouteChangeReasonKey);
    if (it != value.end() && it->is_number()) reason = it->get<std::int32_t>();
  }
  bool pluggedIn;
  float volume;
  // With the default volumes, reason 1 gives true and 1.0, reason 2 gives false and 0.3; a
  // category change, 3, leaves volume and delegate alone.
  if (reason == kRouteChangeReasonNewDeviceAvailable) {
    pluggedIn = true;
    volume = listener.defaultMaxVolume();
  } else if (reason == kRouteChangeReasonOldDeviceUnavailable) {
    pluggedIn = false;
    volume = listener.defaultMinVolume();
  } else {
    return;
  }
  // Set before the delegate hears of the change, and even when there is no delegate.
  MusicPlayer::applicationMusicPlayer()->setVolume(volume);
  // Told here, on the audio thread: the delegate only starts or cancels
  // reader work.
  if (auto d = listener.delegate()) d->headsetListenerPlugIn(pluggedIn);
}

}  // namespace audio
