/*
 * Runs the phone's audio session for a reader in the headphone jack and tells observers, by event
 * code, when the reader comes or goes or the session fails. A repeating poll compares the current
 * route with the remembered plug state and publishes the difference; the route listener only marks
 * that a change is awaiting that poll. A second poll keeps the output volume at the required
 * level. The session flag, input availability and route type are shared by all controllers in the
 * process. A controller must be owned by a shared_ptr, because its delayed calls and session
 * callbacks reach it through weak_from_this.
 */
#include "readers/first_vendor/link/audio/ae1_audio_controller.h"

#include <cmath>

#include "platform/audio/audio_session.h"
#include "platform/audio/music_player.h"
#include "platform/audio/volume_view.h"
#include "platform/foundation/application_state.h"
#include "platform/foundation/format.h"
#include "platform/foundation/log.h"
#include "platform/foundation/run_loop.h"
#include "platform/ui/application.h"
#include "platform/ui/device.h"
#include "readers/first_vendor/link/audio/ae1_cax_exception.h"

namespace {

constexpr const char* kAE1AudioLogTag = "AE1_AudioController";
constexpr const char* kAE1RoutePollSelector = "pollingDetectDevice";
constexpr const char* kAE1VolumePollSelector = "pollingUpdateAudioVolume";
constexpr double kAE1RoutePollDelay = 0.1;
constexpr double kAE1VolumePollDelay = 0.2;
// Counts calls of isDevicePresent, not polls alone: a route change or setDetectDeviceChange adds
// to it as well.
constexpr int kAE1HeadphonePollsBeforeReset = 9;

// While this is true, setupAudioSession skips initialising the session. It is cleared when the
// route is lost, so that the next setup initialises it again.
std::atomic<bool> gAE1HasAudioSessionInitialized{false};
std::atomic<bool> gAE1IsAudioInputUnavailable{false};
std::atomic<int> gAE1CurrentAudioRouteType{kAE1AudioRouteNone};

void ae1Log(const std::string& message) { ORIN_LOG(Info, kAE1AudioLogTag, message); }

AE1AudioRouteType ae1RouteTypeOf(const std::string& route) {
  // The position decides the result: "Speaker" at index 5 becomes value 6. The order must
  // therefore match the enumerators of AE1AudioRouteType. A bare "Headphone" is not listed and
  // gives kAE1AudioRouteNone.
  static const char* const kRoutes[] = {"HeadsetInOut", "Receiver", "ReceiverAndMicrophone",
                                        "SpeakerAndMicrophone", "HeadphonesAndMicrophone", "Speaker"};
  for (int k = 0; k < 6; ++k) {
    if (route == kRoutes[k]) return static_cast<AE1AudioRouteType>(k + 1);
  }
  return kAE1AudioRouteNone;
}

}  // namespace

AE1_AudioController::AE1_AudioController() : session_(audio::AudioSession::sharedInstance()) {}

// The listeners are registered with this object's address as their owner, so they have to be
// removed before the address becomes invalid.
AE1_AudioController::~AE1_AudioController() {
  stopPollingDetectDevice();
  stopPollingUpdateAudioVolume();
  removePropertyListener();
  session_->setActive(false);
}

// ---- Key-value observation ----

void AE1_AudioController::addObserver(std::weak_ptr<AE1_AudioControllerObserver> observer) {
  std::lock_guard lock(observersMutex_);
  observers_.push_back(std::move(observer));
}

// Also drops observers that no longer exist. An observer added twice is told twice, but one call
// here removes both entries.
void AE1_AudioController::removeObserver(const AE1_AudioControllerObserver* observer) {
  std::lock_guard lock(observersMutex_);
  std::erase_if(observers_, [&](const std::weak_ptr<AE1_AudioControllerObserver>& o) {
    auto held = o.lock();
    return !held || held.get() == observer;
  });
}

bool AE1_AudioController::automaticallyNotifiesObserversForKey(std::string_view /*key*/) { return true; }

// The code is stored and the live observers are collected under one lock, then called without it,
// so an observer may add or remove observers from its callback. The shared pointers keep each one
// alive until the round ends. Observers receive this object, not the code.
void AE1_AudioController::publish(int code) {
  std::vector<std::shared_ptr<AE1_AudioControllerObserver>> targets;
  {
    std::lock_guard lock(observersMutex_);
    objAudioEventCode_.store(code);
    for (const auto& o : observers_) {
      if (auto held = o.lock()) targets.push_back(std::move(held));
    }
  }
  for (const auto& observer : targets) observer->observeValueForKeyPath(kKvoKeyPath_AudioSessionAndRouteChange_AE, *this);
}

// Announces the last published code again.
void AE1_AudioController::TriggerKvo_AudioEvent() { publish(objAudioEventCode_.load()); }

// The two announce codes update the plug state and restart the poll before observers are told;
// other codes are only published.
void AE1_AudioController::TriggerKvo_AudioEventWithEventCode(int code) {
  if (code == kAE1EventPlugAnnounced) announcePluggedByRouteChange();
  if (code == kAE1EventUnplugAnnounced) announceUnpluggedByRouteChange();
  publish(code);
}

// ---- Session ----

void AE1_AudioController::setupAudioSession() {
  if (!gAE1HasAudioSessionInitialized.load()) {
    std::weak_ptr<AE1_AudioController> weak = weak_from_this();
    // The session may call back after this controller is gone. The listener then gets a null
    // context and has to cope with it.
    const audio::OSStatus status = session_->initialize([weak](std::uint32_t state) {
      auto self = weak.lock();
      AE1_interruptionListenerMr(self.get(), state);
    });
    // An already initialised session counts as success, which matters after the flag was cleared
    // while the session itself stayed up.
    if (status == audio::kAudioSessionNoError || status == audio::kAudioSessionAlreadyInitialized) {
      gAE1HasAudioSessionInitialized.store(true);
    } else {
      ae1Log("AELog_Audio_ASI");
      ae1Log(platform::format("ERROR INITIALIZING AUDIO SESSION! %d\n", static_cast<int>(status)));
      publish(kAE1EventSetupFailed);
      return;
    }
  }
  std::weak_ptr<AE1_AudioController> weak = weak_from_this();
  // Every failure below publishes the same event and leaves at once. Listeners added up to then
  // stay registered, and their flags let removePropertyListener find them.
  const auto failed = [this] { publish(kAE1EventSetupFailed); };

  if (!session_->setCategory(audio::kAudioSessionCategoryPlayAndRecord)) {
    ae1Log("couldn't set audio category!");
    return failed();
  }
  audio::OSStatus status = session_->addPropertyListener(
      audio::kAudioSessionPropertyServerDied,
      [weak](audio::AudioSessionPropertyID, const platform::Value&) {
        auto self = weak.lock();
        AE1_propListenerServerDied(self.get());
      },
      this);
  isAddedListener_ServerDied_.store(status == audio::kAudioSessionNoError);
  if (status != audio::kAudioSessionNoError) {
    ae1Log(platform::format("ERROR ADDING AUDIO SERVER DIED TO LISTENER! %d\n", static_cast<int>(status)));
    return failed();
  }
  // Used for both route changes and input availability, as either can mean that a reader was
  // plugged or pulled.
  const auto routeOrInput = [weak](audio::AudioSessionPropertyID, const platform::Value&) {
    auto self = weak.lock();
    if (self) self->noteRouteChanged();
    AE1_propListenerMr(self.get());
  };
  status = session_->addPropertyListener(audio::kAudioSessionPropertyAudioRouteChange, routeOrInput, this);
  isAddedListener_AudioRouteChange_.store(status == audio::kAudioSessionNoError);
  if (status != audio::kAudioSessionNoError) {
    ae1Log(platform::format("ERROR ADDING AUDIO SESSION PROP LISTENER! %d\n", static_cast<int>(status)));
    return failed();
  }

  CheckAudioRouteType();
  bool available = false;
  status = session_->inputAvailable(available);
  if (status != audio::kAudioSessionNoError) {
    gAE1IsAudioInputUnavailable.store(true);
    ae1Log(platform::format("ERROR GETTING INPUT AVAILABILITY! %d\n", static_cast<int>(status)));
    return failed();
  }
  // Having no input is not a failure: setup goes on, and the listener added next reports when the
  // input changes. Only a failed query ends the setup.
  gAE1IsAudioInputUnavailable.store(!available);
  if (!available) ae1Log("MagRecorder - init - No Input Available");

  status = session_->addPropertyListener(audio::kAudioSessionPropertyAudioInputAvailable, routeOrInput, this);
  isAddedListener_AudioInputAvailable_.store(status == audio::kAudioSessionNoError);
  if (status != audio::kAudioSessionNoError) {
    ae1Log(platform::format("ERROR ADDING AUDIO SESSION PROP LISTENER! %d\n", static_cast<int>(status)));
    return failed();
  }

  bool gainSettable = false;
  // The order of the tests matters: the session is asked about input gain only from system version
  // 5.0 on, and the gain is set only if that query succeeds and allows it.
  if (ui::Device::current().systemVersionNumber() >= 5.0 &&
      session_->inputGainSettable(gainSettable) == audio::kAudioSessionNoError && gainSettable) {
    session_->setInputGain(1.0f);
  }
  // Remembers a reader that is already plugged in, without an event. A missing reader leaves the
  // remembered state as it was.
  if (isDevicePresent()) isDevicePlugged_.store(true);
}

bool AE1_AudioController::activateAudioSession() {
  if (session_->setActive(true) == audio::kAudioSessionNoError) return true;
  publish(IsOtherAudioIsPlaying() ? kAE1EventOtherAudioPlaying : kAE1EventActivationFailed);
  return false;
}

bool AE1_AudioController::deactivateAudioSession() {
  const audio::OSStatus status = session_->setActive(false);
  // These statuses count as success, so deactivating a session that is inactive or was never
  // initialised publishes no failure.
  if (status == audio::kAudioSessionNoError || status == audio::kAudioSessionNotActiveError ||
      status == audio::kAudioSessionNotInitialized || status == audio::kAudioSessionAlreadyInitialized) {
    return true;
  }
  publish(kAE1EventDeactivationFailed);
  return false;
}

// Each exchange tests and clears its flag in one step, so a repeated call, such as the
// destructor's after an explicit one, removes nothing twice.
void AE1_AudioController::removePropertyListener() {
  if (isAddedListener_AudioRouteChange_.exchange(false)) {
    session_->removePropertyListener(audio::kAudioSessionPropertyAudioRouteChange, this);
  }
  if (isAddedListener_AudioInputAvailable_.exchange(false)) {
    session_->removePropertyListener(audio::kAudioSessionPropertyAudioInputAvailable, this);
  }
  if (isAddedListener_ServerDied_.exchange(false)) {
    session_->removePropertyListener(audio::kAudioSessionPropertyServerDied, this);
  }
}

bool AE1_AudioController::readRoute(std::string& name, audio::OSStatus& status) {
  status = session_->routeName(name);
  if (status == audio::kAudioSessionNoError) return true;
  ae1Log(AE1_CAXException("couldn't get new audio route", status).describe());
  return false;
}

// More than a query: it counts "Headphone" readings, and on a lost route it publishes an event and
// restarts the poll. Only "HeadsetInOut" counts as a reader. Other named routes reset the count,
// while an empty name leaves it: four "Headphone" readings, an empty one and another "Headphone"
// make five.
bool AE1_AudioController::isDevicePresent() {
  std::string route;
  audio::OSStatus status = audio::kAudioSessionNoError;
  if (!readRoute(route, status)) {
    ae1Log(platform::format("Err_AR1: %ld", static_cast<long>(status)));
    wrongRouteCount_.store(0);
    publish(kAE1EventRouteLost);
    gAE1HasAudioSessionInitialized.store(false);
    restartRoutePolling();
    return false;
  }
  if (route.empty()) return false;
  if (route == "HeadsetInOut") {
    wrongRouteCount_.store(0);
    return true;
  }
  if (route != "Headphone") {
    wrongRouteCount_.store(0);
    return false;
  }
  // fetch_add returns the old count, so the first eight readings in a row give 1 to 8 and stop
  // here; the ninth gives 9 and goes on to the reset.
  if (wrongRouteCount_.fetch_add(1) + 1 < kAE1HeadphonePollsBeforeReset) return false;
  // A reader that stays "Headphone" is a lost microphone: set the session
  // up afresh.
  stopPollingDetectDevice();
  wrongRouteCount_.store(0);
  publish(kAE1EventRouteLost);
  gAE1HasAudioSessionInitialized.store(false);
  restartRoutePolling();
  return false;
}

void AE1_AudioController::setDetectDeviceChange(bool detect) {
  detectDeviceChange_.store(detect);
  // Takes the present state as the starting point, so a reader already in the jack causes no
  // plugged event at the first poll.
  isDevicePlugged_.store(isDevicePresent());
  pollingDetectEnabled_.store(detect);
  if (detect) {
    startPollingDetectDevice();
  } else {
    stopPollingDetectDevice();
    // With polling off no further poll comes to end a pending notice, so it is ended here.
    endRouteNotice();
  }
}

bool AE1_AudioController::IsHeadSetPluggedIn() {
  CheckAudioInputAvailable();
  CheckAudioRouteType();
  return gAE1CurrentAudioRouteType.load() == kAE1AudioRouteHeadsetInOut && !gAE1IsAudioInputUnavailable.load();
}

// Returns 0 when input is available and 1 when it is not or the query fails, the reverse of a
// bool. The process-wide flag is updated either way.
int AE1_AudioController::CheckAudioInputAvailable() {
  bool available = false;
  const audio::OSStatus status = session_->inputAvailable(available);
  if (status != audio::kAudioSessionNoError) {
    ae1Log(AE1_CAXException("couldn't get audio input availability", status).describe());
  }
  if (status == audio::kAudioSessionNoError && available) {
    gAE1IsAudioInputUnavailable.store(false);
    return 0;
  }
  gAE1IsAudioInputUnavailable.store(true);
  return 1;
}

AE1AudioRouteType AE1_AudioController::CheckAudioRouteType() {
  std::string route;
  audio::OSStatus status = audio::kAudioSessionNoError;
  const AE1AudioRouteType type = readRoute(route, status) ? ae1RouteTypeOf(route) : kAE1AudioRouteNone;
  gAE1CurrentAudioRouteType.store(type);
  return type;
}

bool AE1_AudioController::IsOtherAudioIsPlaying() {
  bool playing = false;
  return session_->otherAudioIsPlaying(playing) == audio::kAudioSessionNoError &&
         playing;
}

// Returns the answer known so far, which may be older than the request just made; only a stored 0,
// a refusal, gives false. The callback holds the answer weakly, so a reply after the controller is
// gone is dropped.
bool AE1_AudioController::isAllowMicrophoneUsage() {
  // The question exists from system 7 on; its answer may come after this
  // call returns and is kept for the next one.
  if (ui::Device::current().systemVersionNumber() >= 7.0) {
    std::weak_ptr<std::atomic<int>> answer = microphoneAnswer_;
    session_->requestRecordPermission([answer](bool granted) {
      if (auto a = answer.lock()) a->store(granted ? 1 : 0);
    });
  }
  return microphoneAnswer_->load() != 0;
}

// ---- Volume ----

void AE1_AudioController::setupAudioVolume(double volume) { requiredAudioVolume_.store(volume); }

void AE1_AudioController::updateAudioVolume(double volume) {
  if (!flagEnableVolAdjustInBackground_.load() &&
      platform::applicationState() != platform::ApplicationState::Active) {
    return;
  }
  float current = 0;
  session_->outputVolume(current);
  // Only a change in the first decimal counts: 0.55 against 0.58 is no change.
  if (static_cast<int>(current * 10) != static_cast<int>(volume * 10) && volume > 0) {
    audio::MusicPlayer::applicationMusicPlayer()->setVolume(static_cast<float>(volume));
  }
}

// The object and selector together identify the request for later cancelling. The weak pointer
// keeps a waiting poll from prolonging the controller's life.
void AE1_AudioController::performLater(const char* selector, double delay, void (AE1_AudioController::*poll)()) {
  std::weak_ptr<AE1_AudioController> weak = weak_from_this();
  platform::performAfterDelay(this, selector, platform::personsWait(delay), [weak, poll] {
    if (auto self = weak.lock()) ((*self).*poll)();
  });
}

void AE1_AudioController::startPollingUpdateAudioVolume() {
  updateAudioVolume(requiredAudioVolume_.load());
  performLater(kAE1VolumePollSelector, kAE1VolumePollDelay, &AE1_AudioController::pollingUpdateAudioVolume);
}

void AE1_AudioController::stopPollingUpdateAudioVolume() {
  platform::cancelPreviousPerformRequests(this, kAE1VolumePollSelector);
}

// Cancels before scheduling, so that several starts shrink back to a single repeating chain at the
// next poll.
void AE1_AudioController::pollingUpdateAudioVolume() {
  stopPollingUpdateAudioVolume();
  startPollingUpdateAudioVolume();
}

void AE1_AudioController::enableVolumeAdjustInBackground(bool enable) {
  flagEnableVolAdjustInBackground_.store(enable);
}

// Writes the volumes to the log only; nothing is kept from which they could be restored.
void AE1_AudioController::recordOriginalAudioVolumeLevel() {
  float hardware = 0;
  session_->outputVolume(hardware);
  ae1Log(platform::format("Original output volume %.2f, application player %.2f, music player %.2f",
                          static_cast<double>(hardware),
                          static_cast<double>(audio::MusicPlayer::applicationMusicPlayer()->volume()),
                          static_cast<double>(audio::MusicPlayer::systemMusicPlayer()->volume())));
}

void AE1_AudioController::hideSystemVolumePopup() {
  std::weak_ptr<AE1_AudioController> weak = weak_from_this();
  platform::performOnMain([weak] {
    if (auto self = weak.lock()) self->hideSystemVolumePopupOnMainThread();
  });
}

void AE1_AudioController::hideSystemVolumePopupOnMainThread() {
  // The exchange lets only the first call add a view, however often hiding is requested.
  if (isAlreadyHidenSystemVolumeView_.exchange(true)) return;
  // iOS does not show its own volume popup while an app's volume view is in the window, so the
  // view is placed far off screen instead of being left out.
  auto view = std::make_shared<audio::VolumeView>(ui::Rect{-2000, -2000, 0, 0});
  view->setAlpha(0.1);
  view->setUserInteractionEnabled(false);
  auto windows = ui::Application::shared()->windows();
  if (!windows.empty()) windows.front()->addSubview(view);
}

// ---- Route polling ----

void AE1_AudioController::startPollingDetectDevice() {
  // This test lets other methods restart the poll freely: while detection is off, a restart only
  // cancels.
  if (!pollingDetectEnabled_.load()) return;
  performLater(kAE1RoutePollSelector, kAE1RoutePollDelay, &AE1_AudioController::pollingDetectDevice);
}

void AE1_AudioController::stopPollingDetectDevice() {
  platform::cancelPreviousPerformRequests(this, kAE1RoutePollSelector);
}

void AE1_AudioController::restartRoutePolling() {
  stopPollingDetectDevice();
  startPollingDetectDevice();
}

// Publishes nothing itself. If the route now disagrees with the remembered plug state, it holds
// one piece of work open until the next poll has dealt with the change; further route changes
// meanwhile do not open a second.
void AE1_AudioController::noteRouteChanged() {
  if (!pollingDetectEnabled_.load() || isDevicePresent() == isDevicePlugged_.load()) return;
  std::lock_guard lock(routeNoticeMutex_);
  if (!routeNotice_.isHeld()) routeNotice_ = platform::Work::underWay("the phone notices a reader plugged or pulled");
}

void AE1_AudioController::endRouteNotice() {
  std::lock_guard lock(routeNoticeMutex_);
  routeNotice_.end();
}

void AE1_AudioController::pollingDetectDevice() {
  // Whatever the poll finds is handed on before the notice it held ends.
  struct EndNotice {
    AE1_AudioController* self;
    ~EndNotice() { self->endRouteNotice(); }
  } endNotice{this};
  // More than one request may be waiting, for example after isDevicePresent restarted the poll
  // inside an earlier run. Cancelling them here keeps a single chain.
  stopPollingDetectDevice();
  const bool present = isDevicePresent();
  // Only a difference from the remembered state is published. If the route turns from
  // "HeadsetInOut" to "Speaker", this poll stores false and publishes once; the next finds both
  // false and stays silent. The state is stored first, so it is already current when observers are
  // called.
  if (present && !isDevicePlugged_.load()) {
    isDevicePlugged_.store(true);
    publish(kAE1EventPolledPlugged);
  } else if (!present && isDevicePlugged_.load()) {
    isDevicePlugged_.store(false);
    publish(kAE1EventPolledUnplugged);
  }
  // Runs after the observers, so one that switched detection off in its callback ends the polling
  // here.
  startPollingDetectDevice();
}

// Setting the state here means the next poll finds the reader already known and does not publish
// the same plug a second time.
void AE1_AudioController::announcePluggedByRouteChange() {
  stopPollingDetectDevice();
  isDevicePlugged_.store(true);
  startPollingDetectDevice();
}

void AE1_AudioController::announceUnpluggedByRouteChange() {
  stopPollingDetectDevice();
  // Pulling the reader also ends the volume poll; announcing a plug does not start it again.
  stopPollingUpdateAudioVolume();
  isDevicePlugged_.store(false);
  startPollingDetectDevice();
}

// ---- Process-wide values ----

void AE1_AudioController::ForceResetMagRecorderHasAudioSessionInitializedAfterKillMediaserverd() {
  gAE1HasAudioSessionInitialized.store(false);
}

bool AE1_AudioController::hasAudioSessionInitialized() { return gAE1HasAudioSessionInitialized.load(); }

bool AE1_AudioController::isAudioInputUnavailable() { return gAE1IsAudioInputUnavailable.load(); }

// The route type last recorded, without asking the session; CheckAudioRouteType refreshes it.
AE1AudioRouteType AE1_AudioController::currentAudioRouteType() {
  return static_cast<AE1AudioRouteType>(gAE1CurrentAudioRouteType.load());
}

// ---- Session callbacks ----

void AE1_interruptionListenerMr(AE1_AudioController* context, std::uint32_t interruptionState) {
  auto session = context ? context->session() : audio::AudioSession::sharedInstance();
  if (interruptionState == audio::kAudioSessionBeginInterruption) {
    if (!context) {
      session->setActive(false);
      return;
    }
    context->setIsAudioBeingInterrupted(true);
    context->TriggerKvo_AudioEventWithEventCode(kAE1EventInterruptionBegan);
    context->stopPollingUpdateAudioVolume();
    session->setActive(false);
    context->TriggerKvo_AudioEventWithEventCode(kAE1EventInterruptedSessionDeactivated);
  } else if (interruptionState == audio::kAudioSessionEndInterruption) {
    // The session is active again before observers hear that the interruption ended, so they can
    // use audio from the callback if activation succeeded.
    session->setActive(true);
    if (!context) return;
    context->setIsAudioBeingInterrupted(false);
    context->TriggerKvo_AudioEventWithEventCode(kAE1EventInterruptionEnded);
    // Only the route poll is started again; the volume poll stopped at the beginning stays off
    // until someone starts it.
    context->startPollingDetectDevice();
  }
}

void AE1_propListenerServerDied(AE1_AudioController* /*context*/) { ae1Log("Audi Server Died"); }

void AE1_propListenerMr(AE1_AudioController* /*context*/) {}
