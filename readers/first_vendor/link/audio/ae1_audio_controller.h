// The audio session as the audio-jack readers need it: simultaneous
// playback and recording, activation, interruptions, whether a reader sits
// in the headset jack (by polling the route), the output volume held at the
// reader's level, the hidden volume overlay and the microphone permission.
// Everything that happens is published as an audio event code through the
// key path "KvoKeyPath_AudioSessionAndRouteChange_AE"; observers run
// synchronously on the publishing thread and read objAudioEventCode.
//
// Create controllers with std::make_shared: the session's callbacks and the
// delayed polls hold the controller weakly.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/audio/audio_types.h"
#include "platform/foundation/work_in_progress.h"

namespace audio {
class AudioSession;
}

inline constexpr std::string_view kKvoKeyPath_AudioSessionAndRouteChange_AE =
    "KvoKeyPath_AudioSessionAndRouteChange_AE";

// The route classification.
enum AE1AudioRouteType : std::int32_t {
  kAE1AudioRouteNone = 0,
  kAE1AudioRouteHeadsetInOut = 1,
  kAE1AudioRouteReceiver = 2,
  kAE1AudioRouteReceiverAndMicrophone = 3,
  kAE1AudioRouteSpeakerAndMicrophone = 4,
  kAE1AudioRouteHeadphonesAndMicrophone = 5,
  kAE1AudioRouteSpeaker = 6,
};

// Audio event codes.
enum AE1AudioEventCode : std::int32_t {
  kAE1EventSetupFailed = 6,
  kAE1EventActivationFailed = 7,
  kAE1EventDeactivationFailed = 8,
  kAE1EventInterruptedSessionDeactivated = 101,
  kAE1EventInterruptionEnded = 102,
  kAE1EventInterruptionBegan = 103,
  kAE1EventRouteLost = 202,
  kAE1EventPlugAnnounced = 300,
  kAE1EventUnplugAnnounced = 301,
  kAE1EventPolledPlugged = 401,
  kAE1EventPolledUnplugged = 402,
  kAE1EventOtherAudioPlaying = 501,
};

class AE1_AudioController;

class AE1_AudioControllerObserver {
 public:
  virtual ~AE1_AudioControllerObserver() = default;
  // A code was published (`object.objAudioEventCode()`).
  virtual void observeValueForKeyPath(std::string_view keyPath, AE1_AudioController& object) = 0;
};

class AE1_AudioController : public std::enable_shared_from_this<AE1_AudioController> {
 public:
  AE1_AudioController();
  ~AE1_AudioController();
  AE1_AudioController(const AE1_AudioController&) = delete;
  AE1_AudioController& operator=(const AE1_AudioController&) = delete;

  // ---- Key-value observation ----
  void addObserver(std::weak_ptr<AE1_AudioControllerObserver> observer);
  void removeObserver(const AE1_AudioControllerObserver* observer);
  static bool automaticallyNotifiesObserversForKey(std::string_view key);

  // ---- Session ----
  // Prepares the session; a failure is published as 6.
  void setupAudioSession();
  bool activateAudioSession();
  bool deactivateAudioSession();
  void removePropertyListener();
  // Whether a reader (route "HeadsetInOut") is in the jack.
  bool isDevicePresent();
  void setDetectDeviceChange(bool detect);
  // Route "HeadsetInOut" and input available.
  bool IsHeadSetPluggedIn();
  // 0 with input available, 1 without (or when the question failed).
  int CheckAudioInputAvailable();
  AE1AudioRouteType CheckAudioRouteType();
  bool IsOtherAudioIsPlaying();
  // Asks for the microphone where the system offers the question; answers
  // what is known now (YES until a refusal arrives).
  bool isAllowMicrophoneUsage();

  // ---- Volume ----
  void setupAudioVolume(double volume);
  void updateAudioVolume(double volume);
  void startPollingUpdateAudioVolume();
  void stopPollingUpdateAudioVolume();
  void pollingUpdateAudioVolume();
  void enableVolumeAdjustInBackground(bool enable);
  void recordOriginalAudioVolumeLevel();
  void hideSystemVolumePopup();
  void hideSystemVolumePopupOnMainThread();

  // ---- Route polling ----
  void startPollingDetectDevice();
  void stopPollingDetectDevice();
  void pollingDetectDevice();
  void announcePluggedByRouteChange();
  void announceUnpluggedByRouteChange();

  // ---- Publishing ----
  void TriggerKvo_AudioEvent();
  void TriggerKvo_AudioEventWithEventCode(int code);
  std::string getAudioEngineVersion() const { return "1162"; }

  // ---- Properties ----
  int objAudioEventCode() const { return objAudioEventCode_.load(); }
  bool isAudioBeingInterrupted() const { return isAudioBeingInterrupted_.load(); }
  void setIsAudioBeingInterrupted(bool value) { isAudioBeingInterrupted_.store(value); }
  int PollingDetect_wrongRouteCount_Headphone() const { return wrongRouteCount_.load(); }
  void setPollingDetect_wrongRouteCount_Headphone(int count) { wrongRouteCount_.store(count); }
  double requiredAudioVolume() const { return requiredAudioVolume_.load(); }
  void setRequiredAudioVolume(double volume) { requiredAudioVolume_.store(volume); }
  bool isDevicePlugged() const { return isDevicePlugged_.load(); }
  // A route change that plugged or pulled a reader is noticed at the next
  // poll of the jack: held in the register as work under way until that
  // poll has run (or polling stops).
  void noteRouteChanged();
  bool isAlreadyHidenSystemVolumeView() const { return isAlreadyHidenSystemVolumeView_.load(); }
  bool isAddedListener_AudioRouteChange() const { return isAddedListener_AudioRouteChange_.load(); }
  bool isAddedListener_AudioInputAvailable() const { return isAddedListener_AudioInputAvailable_.load(); }
  bool isAddedListener_ServerDied() const { return isAddedListener_ServerDied_.load(); }

  // ---- Process-wide values ----
  static void ForceResetMagRecorderHasAudioSessionInitializedAfterKillMediaserverd();
  static bool hasAudioSessionInitialized();
  static bool isAudioInputUnavailable();
  static AE1AudioRouteType currentAudioRouteType();

  // The session this controller prepares.
  const std::shared_ptr<audio::AudioSession>& session() const { return session_; }

 private:
  void publish(int code);
  void restartRoutePolling();
  // Runs `poll` after `delay` on the calling thread's run loop, cancellable
  // by `selector`, while the controller lives.
  void performLater(const char* selector, double delay, void (AE1_AudioController::*poll)());
  // The session's route name; false (after logging) when it cannot be read.
  bool readRoute(std::string& name, audio::OSStatus& status);

  std::shared_ptr<audio::AudioSession> session_;
  std::atomic<int> objAudioEventCode_{0};
  std::atomic<bool> isAddedListener_AudioRouteChange_{false};
  std::atomic<bool> isAddedListener_AudioInputAvailable_{false};
  std::atomic<bool> isAddedListener_ServerDied_{false};
  std::atomic<bool> isAudioBeingInterrupted_{false};
  std::atomic<bool> detectDeviceChange_{false};
  std::atomic<bool> pollingDetectEnabled_{false};
  std::atomic<bool> isDevicePlugged_{false};
  std::atomic<bool> isAlreadyHidenSystemVolumeView_{false};
  std::atomic<int> wrongRouteCount_{0};
  std::atomic<double> requiredAudioVolume_{0};
  std::atomic<bool> flagEnableVolAdjustInBackground_{false};
  // The microphone permission as last answered: -1 unknown, 0 no, 1 yes.
  std::shared_ptr<std::atomic<int>> microphoneAnswer_ = std::make_shared<std::atomic<int>>(-1);

  std::mutex observersMutex_;
  std::vector<std::weak_ptr<AE1_AudioControllerObserver>> observers_;

  void endRouteNotice();
  std::mutex routeNoticeMutex_;
  platform::Work routeNotice_;
};

// The session's callbacks; `context` is the controller, or nothing once it
// is gone.
void AE1_interruptionListenerMr(AE1_AudioController* context, std::uint32_t interruptionState);
void AE1_propListenerServerDied(AE1_AudioController* context);
void AE1_propListenerMr(AE1_AudioController* context);
