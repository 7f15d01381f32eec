/*
 * Drives an audio controller against the shared simulated audio session and checks what it
 * publishes, remembers and does to the volume. A test changes the session, such as its route,
 * volume or an armed failure, then lets time or queued work run through env, and then drains the
 * event codes collected by an observer. Draining empties the collection, so a check covers just
 * the codes since the previous one and the order of checks matters. The flag saying that the
 * session is initialised is static: it outlives a controller and has to be cleared before a set-up
 * that should start from nothing.
 */
#include "readers/first_vendor/link/audio/ae1_audio_controller.h"

#include <gtest/gtest.h>
#include <sys/utsname.h>

#include <mutex>

#include "platform/audio/audio_session.h"
#include "platform/audio/music_player.h"
#include "platform/foundation/application_state.h"
#include "platform/foundation/log.h"
#include "platform/ui/application.h"
#include "platform/ui/device.h"
#include "readers/first_vendor/link/audio/ae1_ui_device_hardware.h"
#include "tests/support/orin_test.h"

namespace {

using audio::AudioSessionCall;

// Stands where the hub stands: keeps the codes published.
class CodeRecorder : public AE1_AudioControllerObserver {
 public:
  // The notification carries no code, so the code is read back from the controller during the
  // callback. Other key paths are ignored, and an event published twice is kept twice.
  void observeValueForKeyPath(std::string_view keyPath, AE1_AudioController& object) override {
    std::lock_guard lock(mutex_);
    if (keyPath == kKvoKeyPath_AudioSessionAndRouteChange_AE) codes_.push_back(object.objAudioEventCode());
  }
  // The codes since the last call.
  std::vector<int> take() {
    std::lock_guard lock(mutex_);
    std::vector<int> out;
    // Swapping under the lock reads and empties the list in one step, so a code arriving meanwhile
    // is neither lost nor returned twice.
    out.swap(codes_);
    return out;
  }

 private:
  // Guards codes_, so that a callback on one thread and take() on another cannot collide.
  std::mutex mutex_;
  std::vector<int> codes_;
};

class AE1AudioControllerTest : public OrinTest {
 protected:
  void SetUp() override {
    // The flag may still be set by an earlier test in this process, and setupAudioSession() would
    // then skip the initialisation.
    AE1_AudioController::ForceResetMagRecorderHasAudioSessionInitializedAfterKillMediaserverd();
    ui::Device::current().systemVersion = "8.0";
    controller->addObserver(recorder);
  }
  std::vector<int> published() { return recorder->take(); }

  std::shared_ptr<audio::AudioSession> session = audio::AudioSession::sharedInstance();
  // Built before SetUp() runs, because member initialisers come first; the system version set
  // there does not yet apply during this construction.
  std::shared_ptr<AE1_AudioController> controller = std::make_shared<AE1_AudioController>();
  std::shared_ptr<CodeRecorder> recorder = std::make_shared<CodeRecorder>();
};

// The headset is in place before the set-up, so the set-up itself has to find it. Success is
// silent: no code is published, and the result is read from the getters.
TEST_F(AE1AudioControllerTest, SetUpPreparesPlayAndRecordAndFindsTheReader) {
  session->setRoute(audio::AudioRoute::headset());
  controller->setupAudioSession();
  EXPECT_TRUE(published().empty());
  EXPECT_TRUE(AE1_AudioController::hasAudioSessionInitialized());
  EXPECT_EQ(session->category(), audio::kAudioSessionCategoryPlayAndRecord);
  EXPECT_TRUE(controller->isAddedListener_ServerDied());
  EXPECT_TRUE(controller->isAddedListener_AudioRouteChange());
  EXPECT_TRUE(controller->isAddedListener_AudioInputAvailable());
  EXPECT_FLOAT_EQ(session->inputGain(), 1.0f);
  EXPECT_TRUE(controller->isDevicePlugged());
  EXPECT_EQ(AE1_AudioController::currentAudioRouteType(), kAE1AudioRouteHeadsetInOut);
  EXPECT_EQ(controller->getAudioEngineVersion(), "1162");

  // Again in the same process: no second initialisation, the listeners
  // are there once.
  session->failCall(AudioSessionCall::Initialize, audio::kAudioSessionInitializationError);
  controller->setupAudioSession();
  // Initialize is armed to fail by now, so an empty list shows that the second set-up did not call
  // it; a failing call would have published the set-up failure.
  EXPECT_TRUE(published().empty());
  platform::setLogLevel(platform::LogLevel::Info);
  testing::internal::CaptureStderr();
  session->killMediaServer();
  // The server's death is handled by queued work, so the queue must run before the capture ends or
  // the log line would be missed.
  env.runUntilIdle();
  const std::string log = testing::internal::GetCapturedStderr();
  platform::setLogLevel(platform::LogLevel::Off);
  // The first and the last occurrence coincide when the text appears once, but also when it is
  // absent, as both are then npos. The next check rules out the absent case. A listener registered
  // twice would log two lines at different positions.
  EXPECT_EQ(log.find("Audi Server Died"), log.rfind("Audi Server Died"));
  EXPECT_NE(log.find("Audi Server Died"), std::string::npos);

  controller->removePropertyListener();
  EXPECT_FALSE(controller->isAddedListener_ServerDied());
  EXPECT_FALSE(controller->isAddedListener_AudioRouteChange());
  EXPECT_FALSE(controller->isAddedListener_AudioInputAvailable());
}

TEST_F(AE1AudioControllerTest, AFailingSetUpPublishes6AndKeepsOnlyTheListenersAdded) {
  // Each row names the call that fails and the listeners still registered afterwards. The set-up
  // stops at the failing call, so InputAvailable, which comes last, leaves the first two listeners
  // in place.
  const struct {
    AudioSessionCall call;
    bool serverDied, routeChange, inputAvailable;
  } cases[] = {
      {AudioSessionCall::Initialize, false, false, false},
      {AudioSessionCall::SetCategory, false, false, false},
      {AudioSessionCall::AddPropertyListener, false, false, false},
      {AudioSessionCall::InputAvailable, true, true, false},
  };
  for (const auto& c : cases) {
    // Needed for each row, since a row can leave the static flag set: after SetCategory fails the
    // session still counts as initialised, and the next row would skip Initialize.
    AE1_AudioController::ForceResetMagRecorderHasAudioSessionInitializedAfterKillMediaserverd();
    // The listener flags belong to the instance, so a new controller and recorder keep one row's
    // results out of the next.
    auto fresh = std::make_shared<AE1_AudioController>();
    auto seen = std::make_shared<CodeRecorder>();
    fresh->addObserver(seen);
    session->failCall(c.call, -1);
    session->killMediaServer();  // not initialised any more
    fresh->setupAudioSession();
    session->failCall(c.call, audio::kNoErr);
    EXPECT_EQ(seen->take(), std::vector<int>{kAE1EventSetupFailed}) << static_cast<int>(c.call);
    EXPECT_EQ(fresh->isAddedListener_ServerDied(), c.serverDied);
    EXPECT_EQ(fresh->isAddedListener_AudioRouteChange(), c.routeChange);
    EXPECT_EQ(fresh->isAddedListener_AudioInputAvailable(), c.inputAvailable);
    // The flag follows Initialize alone: a later failure, for example in SetCategory, leaves it
    // true.
    EXPECT_EQ(AE1_AudioController::hasAudioSessionInitialized(), c.call != AudioSessionCall::Initialize);
  }
  // Static as well: the controller of the last row is gone, yet its failed question about the
  // input still counts as unavailable.
  EXPECT_TRUE(AE1_AudioController::isAudioInputUnavailable());
}

// The route is polled every 0.1 s, so the time advanced gives the number of polls: 0.5 s is five
// and 0.8 s is eight. A change of the reader's state is published at the next poll.
TEST_F(AE1AudioControllerTest, PollingFollowsTheReaderAndResetsAfterNineHeadphonePolls) {
  controller->setupAudioSession();
  controller->setDetectDeviceChange(true);
  session->plugIn(audio::AudioRoute::headset());
  env.advance(0.1);
  EXPECT_EQ(published(), std::vector<int>{kAE1EventPolledPlugged});
  session->unplug();
  env.advance(0.1);
  EXPECT_EQ(published(), std::vector<int>{kAE1EventPolledUnplugged});

  // "Headphone" eight polls in a row publishes nothing; another route or
  // an empty one in between do not count.
  session->setRoute(audio::AudioRoute::headphones());
  env.advance(0.5);
  EXPECT_EQ(controller->PollingDetect_wrongRouteCount_Headphone(), 5);
  session->setRoute({"", {}, {}});
  env.advance(0.1);
  // An empty route name leaves the count as it was, while the speaker below sets it back to 0. The
  // sequence is 5, 5, 0.
  EXPECT_EQ(controller->PollingDetect_wrongRouteCount_Headphone(), 5);
  session->setRoute(audio::AudioRoute::speaker());
  env.advance(0.1);
  EXPECT_EQ(controller->PollingDetect_wrongRouteCount_Headphone(), 0);
  session->setRoute(audio::AudioRoute::headphones());
  // Counting starts again from 0, so these eight polls end one short of the limit.
  env.advance(0.8);
  EXPECT_EQ(controller->PollingDetect_wrongRouteCount_Headphone(), 8);
  EXPECT_TRUE(published().empty());
  // The ninth: the route is lost, the session will be set up afresh.
  env.advance(0.1);
  EXPECT_EQ(published(), std::vector<int>{kAE1EventRouteLost});
  // The count restarts together with the published code, so the next loss again needs nine polls.
  // Clearing the static flag makes the next setupAudioSession() initialise again.
  EXPECT_EQ(controller->PollingDetect_wrongRouteCount_Headphone(), 0);
  EXPECT_FALSE(AE1_AudioController::hasAudioSessionInitialized());

  // A route that cannot be read is lost too; polling goes on.
  session->failCall(AudioSessionCall::RouteName, -1);
  // A failing read is not counted up to nine: the first poll that meets it publishes the loss.
  env.advance(0.1);
  EXPECT_EQ(published(), std::vector<int>{kAE1EventRouteLost});
  session->failCall(AudioSessionCall::RouteName, audio::kNoErr);
  session->plugIn(audio::AudioRoute::headset());
  env.advance(0.1);
  EXPECT_EQ(published(), std::vector<int>{kAE1EventPolledPlugged});

  controller->setDetectDeviceChange(false);
  session->unplug();
  // Ten poll intervals pass with the reader pulled out, so a poll still running would have
  // published the unplugging.
  env.advance(1);
  EXPECT_TRUE(published().empty());
}

TEST_F(AE1AudioControllerTest, ActivationStatusesAndTheReaderCheck) {
  controller->setupAudioSession();
  EXPECT_TRUE(controller->deactivateAudioSession());  // inactive already: YES, nothing said
  EXPECT_TRUE(controller->activateAudioSession());
  session->failCall(AudioSessionCall::SetActive, -1);
  EXPECT_FALSE(controller->activateAudioSession());
  // The same failing activation gets a different code once other audio is playing, so the cause
  // can be told apart.
  session->setOtherAudioPlaying(true);
  EXPECT_FALSE(controller->activateAudioSession());
  EXPECT_TRUE(controller->IsOtherAudioIsPlaying());
  EXPECT_FALSE(controller->deactivateAudioSession());
  // Five activation calls give three codes, because the two successful ones at the start publish
  // nothing.
  EXPECT_EQ(published(), (std::vector<int>{kAE1EventActivationFailed, kAE1EventOtherAudioPlaying,
                                           kAE1EventDeactivationFailed}));
  session->failCall(AudioSessionCall::SetActive, audio::kNoErr);

  // A reader counts as plugged when the route is the headset, input is available and the route can
  // be read. The first row meets all three conditions, and each later row breaks one.
  const struct {
    audio::AudioRoute route;
    bool input;
    bool routeFails;
    bool plugged;
  } cases[] = {
      {audio::AudioRoute::headset(), true, false, true},
      {audio::AudioRoute::headset(), false, false, false},
      {audio::AudioRoute::headphones(), true, false, false},
      {audio::AudioRoute::headset(), true, true, false},
  };
  for (const auto& c : cases) {
    session->setRoute(c.route);
    session->setInputAvailable(c.input);
    session->failCall(AudioSessionCall::RouteName, c.routeFails ? -1 : 0);
    EXPECT_EQ(controller->IsHeadSetPluggedIn(), c.plugged);
    // The result is a status and not a truth value: 0 means that input is available and 1 that it
    // is not.
    EXPECT_EQ(controller->CheckAudioInputAvailable(), c.input ? 0 : 1);
  }
  session->failCall(AudioSessionCall::RouteName, audio::kNoErr);
  // Names are matched whole. "Headphone" is not taken for "HeadphonesAndMicrophone" and gives the
  // none type, as does an empty name.
  const std::pair<const char*, AE1AudioRouteType> routes[] = {
      {"HeadsetInOut", kAE1AudioRouteHeadsetInOut},
      {"Receiver", kAE1AudioRouteReceiver},
      {"ReceiverAndMicrophone", kAE1AudioRouteReceiverAndMicrophone},
      {"SpeakerAndMicrophone", kAE1AudioRouteSpeakerAndMicrophone},
      {"HeadphonesAndMicrophone", kAE1AudioRouteHeadphonesAndMicrophone},
      {"Speaker", kAE1AudioRouteSpeaker},
      {"Headphone", kAE1AudioRouteNone},
      {"", kAE1AudioRouteNone},
  };
  for (const auto& [text, type] : routes) {
    session->setRoute({text, {}, {}});
    EXPECT_EQ(controller->CheckAudioRouteType(), type) << text;
  }
}

// Both kinds of polling, for the reader and for the volume, are running when the interruption
// comes, so the test can see what stops and what resumes.
TEST_F(AE1AudioControllerTest, AnInterruptionStopsTheReaderAndItsEndRestartsPolling) {
  controller->setupAudioSession();
  controller->activateAudioSession();
  controller->setDetectDeviceChange(true);
  controller->setupAudioVolume(0.85);
  controller->startPollingUpdateAudioVolume();
  session->beginInterruption();
  env.runUntilIdle();
  // The order is part of the check: the interruption is announced first, then the deactivation of
  // the session that it causes.
  EXPECT_EQ(published(), (std::vector<int>{kAE1EventInterruptionBegan, kAE1EventInterruptedSessionDeactivated}));
  EXPECT_TRUE(controller->isAudioBeingInterrupted());
  EXPECT_FALSE(session->isActive());
  session->setOutputVolume(0.3f);
  // One second would hold five rounds of volume forcing; any of them would have put 0.85 back.
  env.advance(1);
  EXPECT_FLOAT_EQ(audio::MusicPlayer::applicationMusicPlayer()->volume(), 0.3f);  // no forcing now

  session->endInterruption();
  env.runUntilIdle();
  EXPECT_EQ(published(), std::vector<int>{kAE1EventInterruptionEnded});
  EXPECT_FALSE(controller->isAudioBeingInterrupted());
  // The test does not call activateAudioSession() again, so the end of the interruption has
  // reactivated the session.
  EXPECT_TRUE(session->isActive());
  session->plugIn(audio::AudioRoute::headset());
  // Detection was not switched on again either; the code below shows that polling resumed by
  // itself.
  env.advance(0.1);
  EXPECT_EQ(published(), std::vector<int>{kAE1EventPolledPlugged});
}

TEST_F(AE1AudioControllerTest, TheVolumeIsHeldAtTheReadersLevel) {
  auto player = audio::MusicPlayer::applicationMusicPlayer();
  // The session is shared, so later counts are compared with this starting value and not with 0.
  const int overlays = session->volumeOverlayShowings();
  // 0.55 against 0.58: both read 5, nothing changes.
  session->setOutputVolume(0.58f);
  controller->setupAudioVolume(0.55);
  controller->startPollingUpdateAudioVolume();
  // The levels are compared in whole tenths, cut and not rounded: 5.5 and 5.8 both become 5, so
  // the player keeps 0.58.
  EXPECT_FLOAT_EQ(player->volume(), 0.58f);
  EXPECT_EQ(session->volumeOverlayShowings(), overlays);

  // The reader's level is forced again every 0.2 s, behind a hidden
  // volume view so that the system shows no overlay.
  auto window = std::make_shared<ui::Window>();
  window->makeKeyAndVisible();
  controller->hideSystemVolumePopup();
  env.runUntilIdle();
  EXPECT_TRUE(controller->isAlreadyHidenSystemVolumeView());
  // An ASSERT and not an EXPECT, because the next lines index the first subview and must not run
  // without it.
  ASSERT_EQ(window->subviews().size(), 1u);
  EXPECT_EQ(window->subviews()[0]->kind(), "volume-view");
  // Hidden means nearly transparent: the view stays in the window with an alpha of 0.1.
  EXPECT_DOUBLE_EQ(window->subviews()[0]->alpha(), 0.1);
  controller->setupAudioVolume(static_cast<double>(0.85f));
  session->setOutputVolume(0.3f);
  env.advance(0.2);
  EXPECT_FLOAT_EQ(player->volume(), 0.85f);
  EXPECT_EQ(session->volumeOverlayShowings(), overlays);

  // In the background nothing is forced, but forcing goes on; allowed in
  // the background, it forces again. A level of 0 is never forced.
  platform::setApplicationState(platform::ApplicationState::Background);
  session->setOutputVolume(0.3f);
  env.advance(1);
  EXPECT_FLOAT_EQ(player->volume(), 0.3f);
  controller->enableVolumeAdjustInBackground(true);
  // Forcing resumes within one round without being started again, so the background had only
  // suspended its effect.
  env.advance(0.2);
  EXPECT_FLOAT_EQ(player->volume(), 0.85f);
  controller->setupAudioVolume(0);
  session->setOutputVolume(0.3f);
  env.advance(1);
  EXPECT_FLOAT_EQ(player->volume(), 0.3f);
  controller->stopPollingUpdateAudioVolume();

  // The levels as found go to the log, unchanged.
  platform::setLogLevel(platform::LogLevel::Info);
  testing::internal::CaptureStderr();
  controller->recordOriginalAudioVolumeLevel();
  const std::string log = testing::internal::GetCapturedStderr();
  platform::setLogLevel(platform::LogLevel::Off);
  // The level is logged with two decimals, so 0.3 appears as "0.30".
  EXPECT_NE(log.find("0.30"), std::string::npos) << log;
  EXPECT_FLOAT_EQ(player->volume(), 0.3f);
}

TEST_F(AE1AudioControllerTest, TheMicrophoneAnswerThatComesLateCountsNextTime) {
  session->setRecordPermission(audio::RecordPermission::Undetermined);
  // The user has not answered yet, and the call does not wait: it reports the microphone as
  // allowed.
  EXPECT_TRUE(controller->isAllowMicrophoneUsage());
  session->answerRecordPermission(false);
  EXPECT_TRUE(controller->isAllowMicrophoneUsage());  // the answer is still on its way
  // The refusal reaches the controller as queued work, so it takes effect only once the queue has
  // run.
  env.runUntilIdle();
  EXPECT_FALSE(controller->isAllowMicrophoneUsage());

  // A system without the question: allowed.
  ui::Device::current().systemVersion = "6.1";
  // Made after the version changed, so that neither its construction nor its call sees 8.0.
  auto older = std::make_shared<AE1_AudioController>();
  EXPECT_TRUE(older->isAllowMicrophoneUsage());
}

// Each trigger publishes one code, so repeating the same announcement publishes it again. The plug
// codes also update the plugged state.
TEST_F(AE1AudioControllerTest, APlugAnnouncedIsPublishedOnce) {
  controller->TriggerKvo_AudioEventWithEventCode(kAE1EventPlugAnnounced);
  EXPECT_EQ(published(), std::vector<int>{kAE1EventPlugAnnounced});
  EXPECT_TRUE(controller->isDevicePlugged());
  controller->TriggerKvo_AudioEventWithEventCode(kAE1EventPlugAnnounced);
  EXPECT_EQ(published(), std::vector<int>{kAE1EventPlugAnnounced});
  controller->TriggerKvo_AudioEventWithEventCode(kAE1EventUnplugAnnounced);
  EXPECT_EQ(published(), std::vector<int>{kAE1EventUnplugAnnounced});
  EXPECT_FALSE(controller->isDevicePlugged());
  // Without a code of its own, this publishes the last one again.
  controller->TriggerKvo_AudioEvent();
  EXPECT_EQ(published(), std::vector<int>{kAE1EventUnplugAnnounced});
  // Removal goes by raw pointer; the fixture still owns the recorder, so it can be asked
  // afterwards whether anything arrived.
  controller->removeObserver(recorder.get());
  controller->TriggerKvo_AudioEvent();
  EXPECT_TRUE(published().empty());
  EXPECT_TRUE(AE1_AudioController::automaticallyNotifiesObserversForKey("anything"));
}

TEST_F(AE1AudioControllerTest, TheHardwareModelAndItsName) {
  AE1_UIDeviceHardware hardware;
  struct utsname system {};
  ASSERT_EQ(uname(&system), 0);
  // The expected model is whatever uname() reports on the machine running the test, so no
  // particular hardware is assumed.
  EXPECT_EQ(hardware.platform(), system.machine);
  EXPECT_EQ(AE1_UIDeviceHardware::nameOfPlatform("i386"), "Simulator");
  // A model without a known name comes back unchanged, so the caller still has something to show.
  EXPECT_EQ(AE1_UIDeviceHardware::nameOfPlatform("Phone9,9"), "Phone9,9");
  EXPECT_EQ(hardware.platformString(), AE1_UIDeviceHardware::nameOfPlatform(system.machine));
}

}  // namespace
