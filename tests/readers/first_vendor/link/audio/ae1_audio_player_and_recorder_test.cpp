/*
 * Runs the player and recorder on a simulated remote I/O unit, from the waveform of a command to
 * the decoded answer. On the full path the generator's frame is played to a simulated reader,
 * whose reply returns as recorded input, passes through one of two decoders with different bit
 * rates and is fetched as a packet. Other tests feed the decoders directly or make calls of the
 * unit fail. A failed start discards the unit and plays a recovery sound, while failures of a
 * running unit are logged.
 */
#include "readers/first_vendor/link/audio/ae1_audio_player_and_recorder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/audio/audio_session.h"
#include "platform/audio/media_player.h"
#include "platform/foundation/log.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/run_loop.h"
#include "readers/first_vendor/link/audio/ae1_audio_controller.h"
#include "readers/first_vendor/link/audio/ae1_recover_sound.h"
#include "readers/first_vendor/link/audio/ae1_recoverwav.h"
#include "tests/readers/first_vendor/link/audio/audio_modem_support.h"
#include "tests/sim/first_vendor/audio_link_reader.h"
#include "tests/sim/first_vendor/reader_transmitter.h"
#include "tests/support/orin_test.h"

namespace {

using audio_modem_test::Bytes;

class AE1AudioPlayerAndRecorderTest : public OrinTest {
 protected:
  // The session is initialised and active before any test starts the player. The generator is
  // shared with the player, so a test can hand it frames while the unit runs.
  void SetUp() override {
    session->initialize(nullptr);
    session->setActive(true);
    player.SetCommandGenerator(generator);
  }
  // Returns what the action writes to stderr with logging at Info, then switches logging off
  // again. Calls cannot be nested, since gtest allows one stderr capture at a time.
  std::string logOf(const std::function<void()>& action) {
    platform::setLogLevel(platform::LogLevel::Info);
    testing::internal::CaptureStderr();
    action();
    std::string log = testing::internal::GetCapturedStderr();
    platform::setLogLevel(platform::LogLevel::Off);
    return log;
  }

  std::shared_ptr<audio::AudioSession> session = audio::AudioSession::sharedInstance();
  std::shared_ptr<AE1_CommandGenerator> generator = std::make_shared<AE1_CommandGenerator>();
  AE1_AudioPlayerAndRecorder player;
};

TEST_F(AE1AudioPlayerAndRecorderTest, AFramePlayedReachesTheReaderAndItsAnswerIsDecoded) {
  sim::AudioLinkReader::Link link;
  // Both ends must agree on the rates: 3000 is the generator's output frequency below, and 4000 is
  // the second rate given to SetDataRate().
  link.listenBitRate = 3000;
  link.replyBitRate = 4000;
  auto reader = std::make_shared<sim::AudioLinkReader>(link);
  reader->setHandler([](const Bytes& frame) -> std::optional<Bytes> {
    // No value means that the reader stays silent, so just a frame starting with 0x50 gets an
    // answer.
    if (frame.empty() || frame[0] != 0x50) return std::nullopt;
    return Bytes{0x66, 0x01, 0x02, 0x03};
  });
  reader->plugIn();
  // Atomic because the notifications arrive on another thread while the test reads the values on
  // this one.
  std::atomic<int> starts{0};
  std::atomic<int> ends{0};
  std::atomic<bool> offMain{true};
  auto center = platform::NotificationCenter::defaultCenter();
  center->addObserver(this, kNotif_SignalStart_AE, [&](const platform::Notification&) { ++starts; });
  center->addObserver(this, kNotif_SignalEnd_AE, [&](const platform::Notification&) {
    ++ends;
    // Starts true and is combined with each end notification, so a single one on the main thread
    // turns it false for good.
    offMain = offMain && !platform::RunLoop::isMainThread();
  });

  generator->setAudioCallbackCode(3);
  generator->setCmdOutputFrequency(3000);
  player.SetDataRate(7350, 4000);
  player.setDecodeMethod_EndDetectBySlience();
  player.startPlayerAndRecorder();
  ASSERT_NE(player.audioUnit(), nullptr);
  EXPECT_TRUE(player.audioUnit()->isRunning());
  EXPECT_TRUE(player.audioUnit()->isInputEnabled());

  const Bytes frame = audio_modem_test::audioFrame({0x50, 0x00, 0x00, 0x01, 0x99, 0x00});
  // Handed over after the start: the running unit picks up the new waveform while time advances.
  generator->GenerateTone_Command(frame, audio_modem_test::waveLength(3000, frame.size()));
  env.advance(0.5);
  ASSERT_EQ(reader->heardFrames().size(), 1u);
  EXPECT_EQ(reader->heardFrames()[0][0], 0x50);
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(ends, 1);
  EXPECT_TRUE(offMain);
  EXPECT_EQ(player.getSignalResult(), (Bytes{0x66, 0x01, 0x02, 0x03}));
  // The rate belongs to the packet just fetched. 4000 shows that the second decoder read the
  // reply, as the first one is set to 7350.
  EXPECT_EQ(player.getSignalFrequency(), 4000);
  EXPECT_EQ(player.getAudioDecoderVersion(), "133");

  player.stopPlayerAndRecorderAndReset();
  EXPECT_EQ(player.audioUnit(), nullptr);
  player.stopPlayerAndRecorderAndReset();  // stopped already: nothing
  EXPECT_EQ(player.audioUnit(), nullptr);
  // The callbacks capture local variables by reference, so they must be gone before this test
  // returns.
  center->removeObserver(this);
}

TEST_F(AE1AudioPlayerAndRecorderTest, PacketsComeFromDecoderOneFirstWithTheirRate) {
  player.SetDataRate(7350, 4000);
  player.setDecodeMethod_EndDetectBySlience();
  const auto send = [](AE1_DecoderController& decoder, const Bytes& bytes, double rate) {
    sim::TransmitOptions options;
    options.bitRate = rate;
    auto samples = sim::transmitManchester(bytes, options).samples;
    // Silence after the frame gives the silence-based end detection something to find, which
    // closes the packet.
    samples.resize(samples.size() + 1000, 0);
    audio_modem_test::decode(decoder, samples);
  };
  send(player.decoderController1(), {0x01}, 7350);
  send(player.decoderController1(), {0x02}, 7350);
  send(player.decoderController2(), {0x03}, 4000);
  // Both packets of the first decoder come out before that of the second, oldest first.
  const std::pair<Bytes, double> expected[] = {{{0x01}, 7350}, {{0x02}, 7350}, {{0x03}, 4000}};
  for (const auto& [bytes, rate] : expected) {
    EXPECT_EQ(player.getSignalResult(), bytes);
    // Has to be read after getSignalResult(), which moves on to the next packet: the rates run
    // 7350, 7350, 4000.
    EXPECT_EQ(player.getSignalFrequency(), rate);
  }

  // With one rate only, decoder 2 is out and the rate is decoder 1's.
  player.SetDataRate(2000);
  // A rate of -1 marks a decoder that is switched off.
  EXPECT_EQ(player.decoderController2().inputDataRate(), -1.0);
  send(player.decoderController1(), {0x04}, 2000);
  EXPECT_EQ(player.getSignalResult(), Bytes{0x04});
  EXPECT_EQ(player.getSignalFrequency(), 2000);
}

TEST_F(AE1AudioPlayerAndRecorderTest, AUnitThatCannotBeSetUpLeavesThePlayerStoppedAndPlaysTheRecoverySound) {
  // One row for each step of bringing the unit up, with the log text that tells which step failed.
  const struct {
    audio::RemoteIOCall call;
    const char* log;
  } cases[] = {
      {audio::RemoteIOCall::New, "AudioLog - Error 8"},
      {audio::RemoteIOCall::EnableIO, "couldn't enable input on the remote I/O unit"},
      {audio::RemoteIOCall::SetPlaybackFormat, "AudioLog - Error 3"},
      {audio::RemoteIOCall::SetRecordingFormat, "AudioLog - Error 4"},
      {audio::RemoteIOCall::SetRenderCallback, "AudioLog - Error 6"},
      {audio::RemoteIOCall::Initialize, "AudioLog - Error 9"},
      {audio::RemoteIOCall::Start, "AudioLog - Error 7"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.log);
    session->initialize(nullptr);
    AE1_AudioController::ForceResetMagRecorderHasAudioSessionInitializedAfterKillMediaserverd();
    ASSERT_EQ(AE1_Recoverwav::kFileName, std::string("recoversound.mp3"));
    audio::RemoteIOUnit::failCall(c.call, -10);
    const std::string log = logOf([&] { player.startPlayerAndRecorder(); });
    // Cleared at once, because an armed failure stays in force and would also hit the next row.
    audio::RemoteIOUnit::failCall(c.call, audio::kNoErr);
    EXPECT_NE(log.find(c.log), std::string::npos) << log;
    EXPECT_EQ(player.audioUnit(), nullptr);
    EXPECT_TRUE(session->isActive());
    // The recovery file is temporary: it is deleted again, although the playback record below
    // still holds its path.
    EXPECT_FALSE(platform::fileExists(AE1_Recoverwav::path()));
    const auto played = audio::MediaPlayer::playbacks().back();
    EXPECT_EQ(played.path, AE1_Recoverwav::path());
    EXPECT_TRUE(played.played);
    EXPECT_EQ(played.sound.frames, 117);
  }
  // One playback per row, seven in all, so no failure plays the sound twice.
  EXPECT_EQ(audio::MediaPlayer::playbacks().size(), std::size(cases));
  // The failed starts leave nothing behind that blocks the same player from starting later.
  player.startPlayerAndRecorder();
  EXPECT_NE(player.audioUnit(), nullptr);
}

TEST_F(AE1AudioPlayerAndRecorderTest, FailuresOfARunningUnit) {
  auto reader = std::make_shared<sim::AudioLinkReader>();
  reader->plugIn();
  generator->setAudioCallbackCode(4);
  generator->setCmdOutputFrequency(4000);
  player.startPlayerAndRecorder();
  const Bytes frame = audio_modem_test::audioFrame({0x10, 0x00});
  generator->GenerateTone_Command(frame, audio_modem_test::waveLength(4000, frame.size()));

  // No microphone samples: nothing is decoded and nothing played.
  audio::RemoteIOUnit::failCall(audio::RemoteIOCall::Render, -20);
  // The render failure is logged with its status, and the frame waiting in the generator is not
  // played.
  std::string log = logOf([&] { env.advance(0.5); });
  EXPECT_NE(log.find("AELog_Audio_AUR: -20"), std::string::npos);
  EXPECT_TRUE(reader->heardFrames().empty());
  audio::RemoteIOUnit::failCall(audio::RemoteIOCall::Render, audio::kNoErr);

  audio::RemoteIOUnit::failCall(audio::RemoteIOCall::Stop, -30);
  // The unit is already running, so starting it stops it first; the armed Stop failure therefore
  // shows up here as error 11 and in the reset below as error 10.
  log = logOf([&] { player.startAudioUnit(); });
  EXPECT_NE(log.find("AudioLog - Error 11"), std::string::npos);
  log = logOf([&] { player.stopPlayerAndRecorderAndReset(); });
  EXPECT_NE(log.find("AudioLog - Error 10"), std::string::npos);
  EXPECT_EQ(player.audioUnit(), nullptr);  // disposed of all the same
  audio::RemoteIOUnit::failCall(audio::RemoteIOCall::Stop, audio::kNoErr);
}

TEST_F(AE1AudioPlayerAndRecorderTest, TheRecoverySoundIsWholeAndLeavesNoFile) {
  const auto sound = audio::readSoundFile(ae1_recover_sound::kBytes);
  EXPECT_EQ(sound.frames, 117);
  EXPECT_EQ(sound.announcedFrames, 117);
  EXPECT_EQ(sound.sampleRate, 44100);
  EXPECT_EQ(sound.channels, 1);
  // The offset of index 118 equals the size, so no bytes are missing or left over after the last
  // frame.
  EXPECT_EQ(ae1_recover_sound::kSize, ae1_recover_sound::frameOffset(118));

  AE1_Recoverwav::CreateRecoverWavInTemp();
  EXPECT_EQ(platform::readFile(AE1_Recoverwav::path())->size(), ae1_recover_sound::kSize);
  AE1_Recoverwav::TryRecover();
  EXPECT_FALSE(platform::fileExists(AE1_Recoverwav::path()));
  // Recovery also clears the static flag, so the next set-up of the controller initialises the
  // session anew.
  EXPECT_FALSE(AE1_AudioController::hasAudioSessionInitialized());
  AE1_Recoverwav::DeleteRecoverWavInTemp();  // nothing there: no error

  AE1_WavBuffer buffer;
  // Slots 0 and 3 are filled with empty ones between them, so a Clear() that stopped at the first
  // empty slot would leave the 10 samples in slot 3.
  buffer.buffers[0].assign(441, 7);
  buffer.buffers[3].assign(10, 7);
  buffer.lengths = {441, 0, 0, 10, 0};
  buffer.Clear();
  for (int k = 0; k < AE1_WavBuffer::kBuffers; ++k) {
    EXPECT_TRUE(buffer.buffers[k].empty());
    EXPECT_EQ(buffer.lengths[k], 0);
  }
  // The player was never started in this test, so these are its values straight after
  // construction.
  EXPECT_EQ(player.wavBuffer(), nullptr);
  EXPECT_EQ(player.mRecordPacket(), 0);
  EXPECT_TRUE(player.mRecordFile().empty());
}

}  // namespace
