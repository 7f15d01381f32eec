#include "platform/audio/audio_session.h"
#include "platform/audio/music_player.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "platform/foundation/run_loop.h"
#include "platform/foundation/value.h"
#include "tests/support/orin_test.h"

namespace {

using audio::AudioRoute;
using audio::AudioSession;

class AudioSessionTest : public OrinTest {
 protected:
  struct Call {
    audio::AudioSessionPropertyID property;
    platform::Value value;
    bool onAudioThread;
  };
  void listen(audio::AudioSessionPropertyID property) {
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
  session->setRoute(AudioRoute::headphones());
  env.runUntilIdle();
  EXPECT_TRUE(heard().empty());
  auto route = session->currentRoute();
  EXPECT_EQ(route.name, "Headphone");
  ASSERT_EQ(route.outputs.size(), 1u);
  EXPECT_EQ(route.outputs[0].portType, audio::kAudioSessionPortHeadphones);
  EXPECT_EQ(AudioRoute::headset().inputs[0].portType, audio::kAudioSessionPortHeadsetMic);
  EXPECT_EQ(audio::kAudioSessionPropertyAudioRouteChange, 0x726f6368u);  // 'roch'
}

TEST_F(AudioSessionTest, CategoryAndVolume) {
  EXPECT_TRUE(session->setCategory(audio::kAudioSessionCategoryPlayback));
  EXPECT_FALSE(session->setCategory("NoSuchCategory"));
  EXPECT_EQ(session->category(), audio::kAudioSessionCategoryPlayback);
  auto player = audio::MusicPlayer::applicationMusicPlayer();
  player->setVolume(0.3f);
  EXPECT_FLOAT_EQ(player->volume(), 0.3f);
  player->setVolume(2.0f);
  EXPECT_FLOAT_EQ(player->volume(), 1.0f);
}

}  // namespace
