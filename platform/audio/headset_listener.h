// Watches the audio route and reports what goes into or comes out of the
// headset jack, where audio card readers sit. On a plug-in the playback
// volume goes to its maximum, on a removal to its minimum.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/foundation/value_fwd.h"

namespace audio {

// The one who hears of plug-ins (the card-reader facade). Called on the
// session's audio thread, not the main thread.
class HeadsetListenerDelegate {
 public:
  virtual ~HeadsetListenerDelegate() = default;
  // true: something was plugged in; false: it was pulled out.
  virtual void headsetListenerPlugIn(bool pluggedIn) = 0;
};

class HeadsetListener : public std::enable_shared_from_this<HeadsetListener> {
 public:
  // The one listener, created on first use: playback category, and the
  // route-change listener registered with the audio session.
  static std::shared_ptr<HeadsetListener> sharedHeadsetListener();

  std::shared_ptr<HeadsetListenerDelegate> delegate() const;
  void setDelegate(std::weak_ptr<HeadsetListenerDelegate> delegate);
  float defaultMaxVolume() const;
  void setDefaultMaxVolume(float volume);
  float defaultMinVolume() const;
  void setDefaultMinVolume(float volume);

  // Whether a headset-type device is in the jack now: from system 7.0 by
  // the route's output ports, before by the route's name.
  bool hasHeadphone() const;
  // Whether an output port of the current route is headphones or a
  // headset microphone.
  bool isHeadsetPluggedIn() const;

  // The route-change listener, as the audio session calls it.
  static void audioRouteChangeListenerCallback(HeadsetListener& listener, std::uint32_t property,
                                               const platform::Value& value);

 private:
  void registerWithAudioSession();

  mutable std::mutex mutex_;  // the audio thread reads what the main thread sets
  std::weak_ptr<HeadsetListenerDelegate> delegate_;
  float defaultMaxVolume_ = 1.0f;
  float defaultMinVolume_ = 0.3f;
};

}  // namespace audio
