// The audio session: category, the current route with its ports, the
// property listeners (route changes arrive on the audio thread, as the
// platform delivers them), and the application's playback volume. The test
// face plugs devices into the jack and pulls them out.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/value_fwd.h"

namespace platform {
class Thread;
class RunLoop;
}  // namespace platform

namespace device {

using AudioSessionPropertyID = std::uint32_t;

constexpr AudioSessionPropertyID fourCharCode(const char (&code)[5]) {
  return (static_cast<std::uint32_t>(static_cast<unsigned char>(code[0])) << 24) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(code[1])) << 16) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(code[2])) << 8) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(code[3]));
}

// 'roch': the route changed; its value is a dictionary with the reason.
inline constexpr AudioSessionPropertyID kAudioSessionPropertyAudioRouteChange = fourCharCode("roch");
// 'rout': the route's name.
inline constexpr AudioSessionPropertyID kAudioSessionPropertyAudioRoute = fourCharCode("rout");

// Keys of the route-change dictionary.
inline constexpr const char* kRouteChangeReasonKey = "OutputDeviceDidChange_Reason";
inline constexpr const char* kRouteChangeOldRouteKey = "OutputDeviceDidChange_OldRoute";

// Why the route changed, numbered as the platform numbers them.
enum RouteChangeReason : std::int32_t {
  kRouteChangeReasonUnknown = 0,
  kRouteChangeReasonNewDeviceAvailable = 1,
  kRouteChangeReasonOldDeviceUnavailable = 2,
  kRouteChangeReasonCategoryChange = 3,
  kRouteChangeReasonOverride = 4,
  kRouteChangeReasonWakeFromSleep = 6,
  kRouteChangeReasonNoSuitableRouteForCategory = 7,
  kRouteChangeReasonRouteConfigurationChange = 8,
};

inline constexpr const char* kAudioSessionCategoryPlayback = "AVAudioSessionCategoryPlayback";
inline constexpr const char* kAudioSessionCategorySoloAmbient = "AVAudioSessionCategorySoloAmbient";

// Port types.
inline constexpr const char* kAudioSessionPortHeadphones = "Headphones";
inline constexpr const char* kAudioSessionPortHeadsetMic = "HeadsetMicrophone";
inline constexpr const char* kAudioSessionPortBuiltInSpeaker = "Speaker";
inline constexpr const char* kAudioSessionPortBuiltInReceiver = "Receiver";
inline constexpr const char* kAudioSessionPortBuiltInMic = "MicrophoneBuiltIn";

struct AudioPortDescription {
  std::string portType;
  std::string portName;
};

struct AudioRoute {
  std::string name;  // the 'rout' name: "Speaker", "Headphone", "HeadsetInOut" ...
  std::vector<AudioPortDescription> inputs;
  std::vector<AudioPortDescription> outputs;

  // The built-in speaker (nothing in the jack).
  static AudioRoute speaker();
  // A headset with a microphone in the jack (an audio card reader looks so).
  static AudioRoute headset();
  // Headphones without a microphone.
  static AudioRoute headphones();
};

// A property listener: the property and its value.
using AudioSessionPropertyListener =
    std::function<void(AudioSessionPropertyID property, const platform::Value& value)>;

class AudioSession {
 public:
  static std::shared_ptr<AudioSession> sharedInstance();
  AudioSession();
  ~AudioSession();

  // Answers false (and keeps the category) for an unknown category.
  bool setCategory(const std::string& category);
  std::string category() const;

  AudioRoute currentRoute() const;

  // Listeners are called on the audio thread, in registration order.
  void addPropertyListener(AudioSessionPropertyID property, AudioSessionPropertyListener listener);

  // ---- Test face ----
  // The route as it is, without telling anyone (something already in the jack).
  void setRoute(AudioRoute route);
  // The route changes and every route-change listener hears why.
  void changeRoute(AudioRoute route, std::int32_t reason);
  // Something goes into the jack / comes out of it.
  void plugIn(AudioRoute route = AudioRoute::headset());
  void unplug();
  // A change that keeps the route (category change, override ...).
  void notifyRouteChange(std::int32_t reason);
  // The audio thread's run loop.
  std::shared_ptr<platform::RunLoop> audioRunLoop() const;

 private:
  struct Listener {
    AudioSessionPropertyID property;
    AudioSessionPropertyListener fn;
  };
  void deliverRouteChange(const std::string& oldRouteName, std::int32_t reason);

  mutable std::mutex mutex_;
  std::string category_ = kAudioSessionCategorySoloAmbient;
  AudioRoute route_;
  std::vector<Listener> listeners_;
  std::unique_ptr<platform::Thread> thread_;
};

// The application's music player; its volume is the playback volume.
class MusicPlayer {
 public:
  static std::shared_ptr<MusicPlayer> applicationMusicPlayer();

  float volume() const;
  void setVolume(float volume);  // kept within 0 ... 1

 private:
  mutable std::mutex mutex_;
  float volume_ = 0.5f;
};

}  // namespace device
