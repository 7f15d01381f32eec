/*
 * Drives the shared headset listener with simulated route changes and checks the player's volume
 * and what the delegate hears. The path starts at the session: a plug, unplug or route change
 * there takes effect once the environment has run until idle, and the listener then sets the
 * volume and reports. Two tests step off that path, one asking hasHeadphone directly and one
 * calling the static callback by hand.
 */
#include "platform/audio/headset_listener.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "platform/audio/audio_session.h"
#include "platform/audio/music_player.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/value.h"
#include "platform/ui/device.h"
#include "tests/support/orin_test.h"

namespace {

using audio::AudioRoute;
using audio::HeadsetListener;
using audio::HeadsetListenerDelegate;
using audio::AudioSession;
using audio::MusicPlayer;

// Stands where the card-reader facade stands.
class ReaderFacade : public HeadsetListenerDelegate {
 public:
  // Reports come on a thread other than the main one while the test body reads, hence the lock.
  // Both vectors grow in the same step, so entry k of onMainThread belongs to report k.
  void headsetListenerPlugIn(bool pluggedIn) override {
    std::lock_guard lock(mutex);
    reports.push_back(pluggedIn);
    onMainThread.push_back(platform::RunLoop::isMainThread());
  }
  std::vector<bool> heard() {
    std::lock_guard lock(mutex);
    return reports;
  }
  std::mutex mutex;
  std::vector<bool> reports;
  std::vector<bool> onMainThread;
};

class HeadsetListenerTest : public OrinTest {
 protected:
  void SetUp() override {
    listener->setDelegate(facade);
    // 0.5 lies between the default minimum 0.3 and maximum 1.0, so a raise, a lowering and no
    // change each leave a different volume.
    player->setVolume(0.5f);
  }
  std::shared_ptr<HeadsetListener> listener = HeadsetListener::sharedHeadsetListener();
  std::shared_ptr<AudioSession> session = AudioSession::sharedInstance();
  std::shared_ptr<MusicPlayer> player = MusicPlayer::applicationMusicPlayer();
  std::shared_ptr<ReaderFacade> facade = std::make_shared<ReaderFacade>();
};

TEST_F(HeadsetListenerTest, CreationAsksForPlaybackWithTheDefaultVolumes) {
  EXPECT_EQ(session->category(), audio::kAudioSessionCategoryPlayback);
  EXPECT_FLOAT_EQ(listener->defaultMaxVolume(), 1.0f);
  EXPECT_FLOAT_EQ(listener->defaultMinVolume(), 0.3f);
  EXPECT_EQ(listener, HeadsetListener::sharedHeadsetListener());
}

TEST_F(HeadsetListenerTest, PlugInRaisesTheVolumeRemovalLowersItAndTheFacadeHearsOnTheAudioThread) {
  session->plugIn();
  env.runUntilIdle();
  EXPECT_FLOAT_EQ(player->volume(), 1.0f);
  EXPECT_EQ(facade->heard(), std::vector<bool>{true});

  session->unplug();
  env.runUntilIdle();
  EXPECT_FLOAT_EQ(player->volume(), 0.3f);
  EXPECT_EQ(facade->heard(), (std::vector<bool>{true, false}));
  EXPECT_EQ(facade->onMainThread, (std::vector<bool>{false, false}));
}

TEST_F(HeadsetListenerTest, OtherReasonsChangeNothingAndReportNothing) {
  for (std::int32_t reason :
       {audio::kRouteChangeReasonUnknown, audio::kRouteChangeReasonCategoryChange,
        audio::kRouteChangeReasonOverride, audio::kRouteChangeReasonWakeFromSleep,
        audio::kRouteChangeReasonNoSuitableRouteForCategory,
        audio::kRouteChangeReasonRouteConfigurationChange}) {
    // The route is the headset every time and just the reason differs, so a listener that went by
    // the route alone would raise the volume and fail here.
    session->changeRoute(AudioRoute::headset(), reason);
    env.runUntilIdle();
    EXPECT_FLOAT_EQ(player->volume(), 0.5f) << reason;
  }
  EXPECT_TRUE(facade->heard().empty());
}

TEST_F(HeadsetListenerTest, WithoutADelegateTheVolumeStillChangesAndChangedVolumesApply) {
  listener->setDelegate({});
  listener->setDefaultMaxVolume(0.8f);
  session->plugIn();
  env.runUntilIdle();
  EXPECT_FLOAT_EQ(player->volume(), 0.8f);

  listener->setDelegate(facade);
  facade.reset();  // the delegate went away: nobody is told, nothing breaks
  // Set while the headset is still plugged in, so the removal has to use the value in force when
  // it happens.
  listener->setDefaultMinVolume(0.1f);
  session->unplug();
  env.runUntilIdle();
  EXPECT_FLOAT_EQ(player->volume(), 0.1f);
}

TEST_F(HeadsetListenerTest, HasHeadphoneLooksAtOutputPortsFromSevenAndAtTheRouteNameBefore) {
  // The rows set name and port against each other. On 7.0 "Anything" with a headset port counts
  // and "HeadsetInOut" with the speaker port does not; on 6.1 the name "Speaker" wins over a
  // headphones port, and lower-case "headset" does not match.
  struct Case {
    const char* version;
    AudioRoute route;
    bool headphone;
  } cases[] = {
      {"8.0", AudioRoute::headset(), true},
      {"8.0", AudioRoute::headphones(), true},
      {"8.0", AudioRoute::speaker(), false},
      {"7.0", AudioRoute{"Anything", {}, {{audio::kAudioSessionPortHeadsetMic, "mic"}}}, true},
      {"7.0", AudioRoute{"HeadsetInOut", {}, {{audio::kAudioSessionPortBuiltInSpeaker, ""}}}, false},
      {"6.1", AudioRoute{"HeadsetInOut", {}, {}}, true},
      {"6.1", AudioRoute{"Headphone", {}, {}}, true},
      {"6.1", AudioRoute{"Headset", {}, {}}, true},
      {"6.1", AudioRoute{"HeadphonesAndMicrophone", {}, {}}, true},
      {"6.1", AudioRoute{"Speaker", {}, {{audio::kAudioSessionPortHeadphones, ""}}}, false},
      {"6.1", AudioRoute{"headset", {}, {}}, false},
  };
  for (const auto& c : cases) {
    ui::Device::current().systemVersion = c.version;
    session->setRoute(c.route);
    EXPECT_EQ(listener->hasHeadphone(), c.headphone) << c.version << " " << c.route.name;
  }
}

TEST_F(HeadsetListenerTest, ListenerIgnoresOtherPropertiesAndMissingReasons) {
  // Each call lacks one thing: the first has a reason but the wrong property, the second the right
  // property but an empty object.
  HeadsetListener::audioRouteChangeListenerCallback(
      *listener, audio::kAudioSessionPropertyAudioRoute,
      platform::Value{{audio::kRouteChangeReasonKey, 1}});
  HeadsetListener::audioRouteChangeListenerCallback(
      *listener, audio::kAudioSessionPropertyAudioRouteChange, platform::Value::object());
  EXPECT_FLOAT_EQ(player->volume(), 0.5f);
  EXPECT_TRUE(facade->heard().empty());
}

}  // namespace
