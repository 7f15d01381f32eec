// The one audio session of the process: initialisation with an interruption
// listener, category, activation, the current route with its ports, the
// property listeners (they run on the session's audio thread, as the
// platform delivers them; interruptions reach the main thread), input,
// other audio, input gain, the system output volume and the record
// permission.
//
// The test face plays the world: what sits in the headset jack (a
// JackDevice hears the phone's output and speaks into its microphone),
// interruptions, a dying media server, other audio, missing input, a late
// permission answer, and any session call failing with a status.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "platform/audio/audio_types.h"
#include "platform/audio/call_failures.h"
#include "platform/foundation/value_fwd.h"

namespace platform {
class Thread;
class RunLoop;
}  // namespace platform

namespace audio {

using AudioSessionPropertyID = std::uint32_t;

// 'roch': the route changed; its value is a dictionary with the reason.
inline constexpr AudioSessionPropertyID kAudioSessionPropertyAudioRouteChange = fourCharCode("roch");
// 'rout': the route's name.
inline constexpr AudioSessionPropertyID kAudioSessionPropertyAudioRoute = fourCharCode("rout");
// 'aiav': whether input is available; its value is that bool.
inline constexpr AudioSessionPropertyID kAudioSessionPropertyAudioInputAvailable = fourCharCode("aiav");
// 'died': the media server died; the session must be initialised again.
inline constexpr AudioSessionPropertyID kAudioSessionPropertyServerDied = fourCharCode("died");

// Statuses of the session calls.
inline constexpr OSStatus kAudioSessionNoError = 0;
inline constexpr OSStatus kAudioSessionNotInitialized = statusCode("!ini");
inline constexpr OSStatus kAudioSessionAlreadyInitialized = statusCode("init");
inline constexpr OSStatus kAudioSessionInitializationError = statusCode("ini?");
inline constexpr OSStatus kAudioSessionUnsupportedPropertyError = statusCode("pty?");
inline constexpr OSStatus kAudioSessionNotActiveError = statusCode("!act");
inline constexpr OSStatus kAudioSessionIncompatibleCategory = statusCode("!cat");
inline constexpr OSStatus kAudioServicesNoHardwareError = statusCode("nohw");
inline constexpr OSStatus kAudioSessionUnspecifiedError = statusCode("what");

// The interruption listener's argument.
inline constexpr std::uint32_t kAudioSessionEndInterruption = 0;
inline constexpr std::uint32_t kAudioSessionBeginInterruption = 1;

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
inline constexpr const char* kAudioSessionCategoryPlayAndRecord = "AVAudioSessionCategoryPlayAndRecord";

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
  std::string name;  // the 'rout' name: "Speaker", "Headphone", "HeadsetInOut" ...; empty: none
  std::vector<AudioPortDescription> inputs;
  std::vector<AudioPortDescription> outputs;

  // The built-in speaker (nothing in the jack).
  static AudioRoute speaker();
  // A headset with a microphone in the jack (an audio card reader looks so).
  static AudioRoute headset();
  // Headphones without a microphone.
  static AudioRoute headphones();
};

// What sits in the headset jack, seen from the jack's side. Both calls come
// on the thread of the running unit or queue, one cycle at a time.
class JackDevice {
 public:
  virtual ~JackDevice() = default;
  // The phone's output of one cycle: frames of `channels` interleaved
  // samples at `sampleRate`, as the converter drives the jack.
  virtual void hear(double sampleRate, int channels, std::span<const std::int16_t> samples) = 0;
  // The device's microphone line for one cycle: mono samples at `sampleRate`.
  virtual void speak(double sampleRate, std::span<std::int16_t> samples) = 0;
  // The same, told the instant of the clock at which the cycle's first
  // sample sounds (the audio queues tell it: their buffers follow each
  // other on the clock however late their threads run). By default they
  // are hear and speak.
  virtual void hearAt(double /*start*/, double sampleRate, int channels, std::span<const std::int16_t> samples) {
    hear(sampleRate, channels, samples);
  }
  virtual void speakAt(double /*start*/, double sampleRate, std::span<std::int16_t> samples) {
    speak(sampleRate, samples);
  }
};

// A property listener: the property and its value.
using AudioSessionPropertyListener =
    std::function<void(AudioSessionPropertyID property, const platform::Value& value)>;
// The interruption listener: kAudioSessionBeginInterruption or ...End...
using AudioSessionInterruptionListener = std::function<void(std::uint32_t state)>;

enum class RecordPermission { Undetermined, Denied, Granted };

// The session calls a test can make fail.
enum class AudioSessionCall {
  Initialize,
  SetCategory,
  SetActive,
  AddPropertyListener,
  RouteName,
  InputAvailable,
  OtherAudioIsPlaying,
  InputGain,
  OutputVolume,
};

class AudioSession {
 public:
  static std::shared_ptr<AudioSession> sharedInstance();
  AudioSession();
  ~AudioSession();

  // Once per process (and again after the media server died): keeps the
  // interruption listener. kAudioSessionAlreadyInitialized when done before.
  OSStatus initialize(AudioSessionInterruptionListener listener);
  bool isInitialized() const;

  // Answers false (and keeps the category) for an unknown category.
  bool setCategory(const std::string& category);
  std::string category() const;

  // Activation needs an initialised session; deactivating an inactive one
  // answers kAudioSessionNotActiveError.
  OSStatus setActive(bool active);
  bool isActive() const;

  AudioRoute currentRoute() const;
  // The route's name ("" when there is none).
  OSStatus routeName(std::string& name) const;
  OSStatus inputAvailable(bool& available) const;
  OSStatus otherAudioIsPlaying(bool& playing) const;
  OSStatus inputGainSettable(bool& settable) const;
  OSStatus setInputGain(float gain);
  float inputGain() const;
  // The system output volume, 0 ... 1.
  OSStatus outputVolume(float& volume) const;

  // Listeners are called on the audio thread, in registration order. A
  // listener added again for the same property and owner replaces the
  // earlier one; `owner` also identifies it for removal.
  OSStatus addPropertyListener(AudioSessionPropertyID property, AudioSessionPropertyListener listener,
                               const void* owner = nullptr);
  OSStatus removePropertyListener(AudioSessionPropertyID property, const void* owner);

  RecordPermission recordPermission() const;
  // The answer comes later, on the main thread; while the user has not
  // answered it waits for answerRecordPermission.
  void requestRecordPermission(std::function<void(bool granted)> response);

  // What sits in the jack now, if it is a device that carries samples.
  std::shared_ptr<JackDevice> jackDevice() const;

  // ---- Test face ----
  // The call fails with `status` until it is set to 0 again.
  void failCall(AudioSessionCall call, OSStatus status);
  // The route as it is, without telling anyone (something already in the jack).
  void setRoute(AudioRoute route);
  // The route changes and every route-change listener hears why.
  void changeRoute(AudioRoute route, std::int32_t reason);
  // Something goes into the jack / comes out of it.
  void plugIn(AudioRoute route = AudioRoute::headset());
  // A device that hears and speaks goes into the jack: route "HeadsetInOut".
  void plugIn(std::shared_ptr<JackDevice> device);
  // Whatever is in the jack comes out: route "Speaker".
  void unplug();
  // A change that keeps the route (category change, override ...).
  void notifyRouteChange(std::int32_t reason);
  // A call or an alarm takes the audio (the session is deactivated), and
  // gives it back.
  void beginInterruption();
  void endInterruption();
  // The media server dies: the session is no longer initialised or active,
  // and the 'died' listeners hear it.
  void killMediaServer();
  // Another application's audio plays.
  void setOtherAudioPlaying(bool playing);
  // The input goes away or comes back ('aiav' listeners hear it).
  void setInputAvailable(bool available);
  void setInputGainSettable(bool settable);
  // The user presses the volume buttons.
  void setOutputVolume(float volume);
  // The permission as decided; Undetermined makes requests wait.
  void setRecordPermission(RecordPermission permission);
  // The user answers the pending permission requests.
  void answerRecordPermission(bool granted);
  // The audio thread's run loop.
  std::shared_ptr<platform::RunLoop> audioRunLoop() const;

  // ---- Between the platform's own audio objects ----
  // The application changed the volume (its music player): the system shows
  // its volume overlay unless a volume view is in a window.
  void applicationSetOutputVolume(float volume);
  // A volume view entered (+1) or left (-1) a window.
  void countVolumeViewsInWindows(int delta);
  // How often the system's volume overlay appeared.
  int volumeOverlayShowings() const;

 private:
  struct Listener {
    AudioSessionPropertyID property;
    const void* owner;
    AudioSessionPropertyListener fn;
  };
  void deliverRouteChange(const std::string& oldRouteName, std::int32_t reason);
  void deliverInterruption(std::uint32_t state);  // on the main thread
  void deliver(AudioSessionPropertyID property, platform::Value value);

  mutable std::mutex mutex_;
  std::string category_ = kAudioSessionCategorySoloAmbient;
  AudioRoute route_;
  std::shared_ptr<JackDevice> device_;
  std::vector<Listener> listeners_;
  AudioSessionInterruptionListener interruptionListener_;
  bool initialized_ = false;
  bool active_ = false;
  bool otherAudioPlaying_ = false;
  bool inputAvailable_ = true;
  bool inputGainSettable_ = true;
  float inputGain_ = 0.5f;
  float outputVolume_ = 0.5f;
  int volumeViewsInWindows_ = 0;
  int overlayShowings_ = 0;
  RecordPermission recordPermission_ = RecordPermission::Granted;
  std::vector<std::function<void(bool)>> pendingPermissionAnswers_;
  CallFailures<AudioSessionCall> failures_;
  std::unique_ptr<platform::Thread> thread_;
};

}  // namespace audio
