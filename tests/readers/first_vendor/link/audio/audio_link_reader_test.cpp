// The simulated reader's faults as the phone meets them on the jack.
#include "tests/sim/first_vendor/audio_link_reader.h"

#include <gtest/gtest.h>

#include <mutex>

#include "platform/foundation/clock.h"
#include "platform/foundation/notification_center.h"
#include "readers/first_vendor/link/audio/ae1_audio_player_and_recorder.h"
#include "tests/readers/first_vendor/link/audio/audio_modem_support.h"
#include "tests/support/orin_test.h"

namespace {

using audio_modem_test::Bytes;

// Runs the whole loop in simulated time: the generator plays a frame at 4000 bit/s, the simulated
// reader replies with a fixed answer, and the player decodes that at 2000 bit/s. Each end of
// signal is stamped with the time, so a test can compare when an answer ended as well as what it
// held.
class AudioLinkReaderTest : public OrinTest {
 protected:
  void SetUp() override {
    reader->setHandler([](const Bytes&) -> std::optional<Bytes> { return kAnswer; });
    reader->plugIn();
    generator->setAudioCallbackCode(4);
    generator->setCmdOutputFrequency(4000);
    player.SetCommandGenerator(generator);
    player.SetDataRate(2000);
    player.setDecodeMethod_EndDetectBySlience();
    player.startPlayerAndRecorder();
    platform::NotificationCenter::defaultCenter()->addObserver(this, kNotif_SignalEnd_AE,
                                                               [this](const platform::Notification&) {
                                                                 std::lock_guard lock(mutex);
                                                                 endTimes.push_back(platform::now());
                                                               });
  }
  void TearDown() override { platform::NotificationCenter::defaultCenter()->removeObserver(this); }

  // Plays a frame; answers how long after it the answer ended, and what
  // was decoded (nothing: -1 and empty bytes).
  std::pair<double, Bytes> exchange() {
    const Bytes frame = audio_modem_test::audioFrame({0x10, 0x00});
    const double start = env.now();
    generator->GenerateTone_Command(frame, audio_modem_test::waveLength(4000, frame.size()));
    // The frame is 20 bytes, 160 bits or 40 ms, so two seconds leave room even for an answer that
    // is half a second late. The lock is taken only afterwards, because the notification callback
    // needs the same mutex.
    env.advance(2.0);
    std::lock_guard lock(mutex);
    const double ended = endTimes.empty() ? -1 : endTimes.front() - start;
    // Cleared so that the next exchange cannot pick up an end from this one.
    endTimes.clear();
    return {ended, player.getSignalResult()};
  }

  static inline const Bytes kAnswer = {0x10, 0x05, 0x01, 0x02, 0x03, 0x04, 0x05, 0x77};
  std::shared_ptr<sim::AudioLinkReader> reader = std::make_shared<sim::AudioLinkReader>();
  std::shared_ptr<AE1_CommandGenerator> generator = std::make_shared<AE1_CommandGenerator>();
  AE1_AudioPlayerAndRecorder player;
  std::mutex mutex;
  std::vector<double> endTimes;
};

TEST_F(AudioLinkReaderTest, NoLateTruncatedOrInterruptedAnswers) {
  // Has to come before any fault is set: its time is the yardstick for the cases below.
  const auto [onTime, answered] = exchange();
  ASSERT_GT(onTime, 0);
  EXPECT_EQ(answered, kAnswer);

  // Both shortened cases leave these bytes: one stops after three, the other breaks off at bit 27,
  // three bits into the fourth.
  const Bytes firstThree(kAnswer.begin(), kAnswer.begin() + 3);
  enum class End { Never, Later, Sooner };
  const struct {
    const char* name;
    sim::AudioLinkReader::Faults faults;
    End end;  // than an answer on time
    Bytes decoded;
  } cases[] = {
      {"silent", {.silent = true}, End::Never, {}},
      {"late by 0.5 s", {.extraDelay = 0.5}, End::Later, kAnswer},
      {"truncated", {.truncateAfterBytes = 3}, End::Sooner, firstThree},
      {"gap over 6T", {.gapAfterBit = 8 * 3 + 3, .gapBits = 8}, End::Sooner, firstThree},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case is a full set of faults with the unnamed ones at their defaults.
    reader->setFaults(c.faults);
    const auto [ended, decoded] = exchange();
    switch (c.end) {
      case End::Never:
        EXPECT_EQ(ended, -1);
        break;
      case End::Later:
        EXPECT_NEAR(ended - onTime, 0.5, 0.02);
        break;
      case End::Sooner:
        // Checked as well because -1, no end at all, would also pass as sooner. Five bytes fewer
        // are 40 bits, so a truncated answer ends about 20 ms early at 2000 bit/s.
        EXPECT_GT(ended, 0);
        EXPECT_LT(ended, onTime);
        break;
    }
    EXPECT_EQ(decoded, c.decoded);
  }
  // One exchange on time and four with faults.
  EXPECT_EQ(reader->answers().size(), 5u);  // the silent one was meant too
  EXPECT_EQ(reader->heardFrames().size(), 5u);
  EXPECT_FALSE(reader->isAnswering());
}

}  // namespace
