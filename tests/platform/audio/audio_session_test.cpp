/*
 * Puts the shared audio session through changes in the world around it, such as routes, volume,
 * interruptions and the death of the media server, and checks what it reports. Property changes
 * reach listeners on the session's audio run loop, while interruptions and the answer about
 * recording arrive on the main thread. Both come later than the call that caused them, so the
 * tests run the loop until idle before they look. The fixture's listen() stores what arrives
 * behind a mutex, and heard() hands out a copy.
 */
#include "platform/audio/audio_session.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/audio/music_player.h"
#include "platform/audio/volume_view.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/value.h"
#include "platform/ui/application.h"
#include "tests/support/orin_test.h"

namespace {

using audio::AudioRoute;
using audio::AudioSession;

class AudioSessionTest : public OrinTest {
 protected:
  // One change as a listener got it, with whether it came on the audio loop and off the main
  // thread.
  struct Call {
    audio::AudioSessionPropertyID property;
    platform::Value value;
    bool onAudioThread;
  };
  void listen(audio::AudioSessionPropertyID property) {
    // The loop is fetched once and captured, so the listener can check that it runs on it.
    auto loop = session->audioRunLoop();
    session->addPropertyListener(property, [this, loop](audio::AudioSessionPropertyID p,
                                                        const platform::Value& v) {
      std::lock_guard lock(mutex);
      calls.push_back({p, v, loop->isCurrent() && !platform::RunLoop::isMainThread()});
    });
  }
  std::vector<Call> heard() {
    std::lock_guard lock(mutex);
    return calls;
  }

  std::shared_ptr<AudioSession> session = AudioSession::sharedInstance();
  std::mutex mutex;
  std::vector<Call> calls;
};

TEST_F(AudioSessionTest, RouteChangesReachRouteListenersOnTheAudioThreadWithTheReason) {
  listen(audio::kAudioSessionPropertyAudioRouteChange);
  listen(audio::kAudioSessionPropertyAudioRoute);  // another property hears nothing
  EXPECT_EQ(session->currentRoute().name, "Speaker");

  session->plugIn();
  session->unplug();
  session->notifyRouteChange(audio::kRouteChangeReasonCategoryChange);
  env.runUntilIdle();

  auto got = heard();
  ASSERT_EQ(got.size(), 3u);
  // The reasons belong to plugIn(), unplug() and the category change, in that order. The old route
  // is the one in force before each step: the third is Speaker because unplug() had already
  // restored it.
  const std::int32_t reasons[] = {1, 2, 3};
  const char* oldRoutes[] = {"Speaker", "HeadsetInOut", "Speaker"};
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].property, audio::kAudioSessionPropertyAudioRouteChange);
    EXPECT_EQ(got[i].value[audio::kRouteChangeReasonKey], reasons[i]);
    EXPECT_EQ(got[i].value[audio::kRouteChangeOldRouteKey], oldRoutes[i]);
    EXPECT_TRUE(got[i].onAudioThread);
  }
  EXPECT_EQ(session->currentRoute().name, "Speaker");
}

TEST_F(AudioSessionTest, RouteSetQuietlyAndPortsOfTheKnownRoutes) {
  listen(audio::kAudioSessionPropertyAudioRouteChange);
  // Unlike plugIn(), setRoute() changes the route without telling the listeners, which lets a test
  // arrange a starting route unnoticed.
  session->setRoute(AudioRoute::headphones());
  env.runUntilIdle();
  EXPECT_TRUE(heard().empty());
  auto route = session->currentRoute();
  EXPECT_EQ(route.name, "Headphone");
  // The size is asserted first because the next line reads element 0.
  ASSERT_EQ(route.outputs.size(), 1u);
  EXPECT_EQ(route.outputs[0].portType, audio::kAudioSessionPortHeadphones);
  EXPECT_EQ(AudioRoute::headset().inputs[0].portType, audio::kAudioSessionPortHeadsetMic);
  EXPECT_EQ(audio::kAudioSessionPropertyAudioRouteChange, 0x726f6368u);  // 'roch'
}

TEST_F(AudioSessionTest, CategoryAndTheSystemVolumeWithItsOverlay) {
  EXPECT_TRUE(session->setCategory(audio::kAudioSessionCategoryPlayback));
  EXPECT_FALSE(session->setCategory("NoSuchCategory"));
  // The refused name must leave the earlier category in place.
  EXPECT_EQ(session->category(), audio::kAudioSessionCategoryPlayback);

  // Both music players show the one system volume; the application setting
  // it brings up the system's overlay, the volume buttons do not.
  auto player = audio::MusicPlayer::applicationMusicPlayer();
  player->setVolume(0.3f);
  EXPECT_FLOAT_EQ(audio::MusicPlayer::systemMusicPlayer()->volume(), 0.3f);
  // A volume above the range is not refused but cut to 1.0.
  player->setVolume(2.0f);
  EXPECT_FLOAT_EQ(player->volume(), 1.0f);
  session->setOutputVolume(0.6f);
  float hardware = 0;
  EXPECT_EQ(session->outputVolume(hardware), audio::kAudioSessionNoError);
  EXPECT_FLOAT_EQ(hardware, 0.6f);
  // The two showings come from setting 0.3 and 2.0 through the player; the 0.6 set on the session
  // counts as the volume buttons and adds none.
  EXPECT_EQ(session->volumeOverlayShowings(), 2);

  // A volume view in a window, even off screen, keeps the overlay away.
  auto window = std::make_shared<ui::Window>();
  auto view = std::make_shared<audio::VolumeView>(ui::Rect{-2000, -2000, 0, 0});
  window->addSubview(view);
  player->setVolume(0.2f);
  EXPECT_EQ(session->volumeOverlayShowings(), 2);
  view->removeFromSuperview();
  // With the view out of the window the overlay is back, so this setting makes the third showing.
  player->setVolume(0.4f);
  EXPECT_EQ(session->volumeOverlayShowings(), 3);
}

TEST_F(AudioSessionTest, InitialisationActivationAndStatuses) {
  // The order of these calls is the point: activation fails before initialize(), a second
  // initialize() is refused, and deactivating a session that is not active is an error as well.
  EXPECT_EQ(session->setActive(true), audio::kAudioSessionNotInitialized);
  EXPECT_EQ(session->initialize(nullptr), audio::kAudioSessionNoError);
  EXPECT_EQ(session->initialize(nullptr), audio::kAudioSessionAlreadyInitialized);
  EXPECT_EQ(session->setActive(false), audio::kAudioSessionNotActiveError);
  EXPECT_EQ(session->setActive(true), audio::kAudioSessionNoError);
  EXPECT_TRUE(session->isActive());

  // Each call fails with the status a test gives it, until cleared.
  const audio::OSStatus broken = audio::statusCode("what");
  bool flag = false;
  float level = 0;
  std::string name;
  // Pairs a call's name for failCall() with a way to make that call, so that one loop can force
  // and clear them all.
  struct Case {
    audio::AudioSessionCall call;
    std::function<audio::OSStatus()> make;
  };
  const Case cases[] = {
      {audio::AudioSessionCall::Initialize, [&] { return session->initialize(nullptr); }},
      {audio::AudioSessionCall::SetActive, [&] { return session->setActive(true); }},
      {audio::AudioSessionCall::AddPropertyListener,
       [&] { return session->addPropertyListener(audio::kAudioSessionPropertyServerDied, [](auto, auto&) {}); }},
      {audio::AudioSessionCall::RouteName, [&] { return session->routeName(name); }},
      {audio::AudioSessionCall::InputAvailable, [&] { return session->inputAvailable(flag); }},
      {audio::AudioSessionCall::OtherAudioIsPlaying, [&] { return session->otherAudioIsPlaying(flag); }},
      {audio::AudioSessionCall::InputGain, [&] { return session->setInputGain(1.0f); }},
      {audio::AudioSessionCall::OutputVolume, [&] { return session->outputVolume(level); }},
  };
  for (const auto& c : cases) {
    session->failCall(c.call, broken);
    EXPECT_EQ(c.make(), broken);
    session->failCall(c.call, audio::kAudioSessionNoError);
    // This asks only for some other status than the forced one, since a cleared call may still
    // fail for its own reason: initialize() has already been called above.
    EXPECT_NE(c.make(), broken);
  }
  session->failCall(audio::AudioSessionCall::SetCategory, broken);
  // setCategory() answers with a bool and not a status, so it is checked apart from the table.
  EXPECT_FALSE(session->setCategory(audio::kAudioSessionCategoryPlayAndRecord));
}

TEST_F(AudioSessionTest, TheWorldAroundTheSession) {
  std::vector<std::uint32_t> interruptions;
  bool onMain = true;
  ASSERT_EQ(session->initialize([&](std::uint32_t state) {
    interruptions.push_back(state);
    // Once false the flag stays false, so one interruption off the main thread is enough to fail
    // the check below.
    onMain = onMain && platform::RunLoop::isMainThread();
  }), audio::kAudioSessionNoError);
  session->setActive(true);
  listen(audio::kAudioSessionPropertyAudioInputAvailable);
  listen(audio::kAudioSessionPropertyServerDied);

  session->beginInterruption();
  // The session is inactive at once, before the loop has run and the callback has been told.
  EXPECT_FALSE(session->isActive());
  session->endInterruption();
  env.runUntilIdle();
  EXPECT_EQ(interruptions, (std::vector<std::uint32_t>{audio::kAudioSessionBeginInterruption,
                                                       audio::kAudioSessionEndInterruption}));
  EXPECT_TRUE(onMain);

  // Starts as the opposite of the expected answer, so a getter that wrote nothing would be caught.
  bool flag = true;
  session->setInputAvailable(false);
  session->inputAvailable(flag);
  EXPECT_FALSE(flag);
  session->setOtherAudioPlaying(true);
  session->otherAudioIsPlaying(flag);
  EXPECT_TRUE(flag);
  session->setInputGainSettable(false);
  EXPECT_EQ(session->setInputGain(1.0f), audio::kAudioSessionUnsupportedPropertyError);

  session->killMediaServer();
  env.runUntilIdle();
  // The server's death takes both states away, so the session must be initialised anew; the last
  // line shows that this is accepted and not answered as already initialised.
  EXPECT_FALSE(session->isInitialized());
  EXPECT_FALSE(session->isActive());
  auto got = heard();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].property, audio::kAudioSessionPropertyAudioInputAvailable);
  EXPECT_EQ(got[0].value, false);
  EXPECT_EQ(got[1].property, audio::kAudioSessionPropertyServerDied);
  EXPECT_EQ(session->initialize(nullptr), audio::kAudioSessionNoError);
}

TEST_F(AudioSessionTest, ListenersOfAnOwnerAreReplacedAndRemovedTogether) {
  int first = 0;
  int second = 0;
  // Only the address matters: it is the key under which the session files this owner's listeners,
  // and the value is not used.
  const int owner = 0;
  session->addPropertyListener(audio::kAudioSessionPropertyAudioRouteChange, [&](auto, auto&) { ++first; }, &owner);
  // The same property with the same owner replaces the first listener, so after plugIn() only the
  // second has counted.
  session->addPropertyListener(audio::kAudioSessionPropertyAudioRouteChange, [&](auto, auto&) { ++second; }, &owner);
  session->plugIn();
  env.runUntilIdle();
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
  session->removePropertyListener(audio::kAudioSessionPropertyAudioRouteChange, &owner);
  session->unplug();
  env.runUntilIdle();
  // Still 1: the unplugging came after the removal and reached nobody.
  EXPECT_EQ(second, 1);
}

TEST_F(AudioSessionTest, TheRecordPermissionIsAnsweredLaterOnTheMainThread) {
  std::vector<bool> answers;
  session->requestRecordPermission([&](bool granted) { answers.push_back(granted); });
  // Even a permission already granted is not answered inside the call, so callers must not count
  // on having it when the request returns.
  EXPECT_TRUE(answers.empty());
  env.runUntilIdle();
  EXPECT_EQ(answers, std::vector<bool>{true});

  // Not decided yet: the question waits for the user.
  session->setRecordPermission(audio::RecordPermission::Undetermined);
  session->requestRecordPermission([&](bool granted) { answers.push_back(granted); });
  // No length of waiting answers for the user; a minute passes and the list still holds only the
  // first answer.
  env.advance(60);
  EXPECT_EQ(answers.size(), 1u);
  // The answer goes to the waiting request and is also kept, so the permission reads Denied
  // afterwards.
  session->answerRecordPermission(false);
  env.runUntilIdle();
  EXPECT_EQ(answers, (std::vector<bool>{true, false}));
  EXPECT_EQ(session->recordPermission(), audio::RecordPermission::Denied);
}

}  // namespace
