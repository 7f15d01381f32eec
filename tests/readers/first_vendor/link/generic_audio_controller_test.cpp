// The link-layer hub as its controllers meet it: registration, starting
// and releasing audio, transmissions over the simulated jack, the audio
// states, the data callbacks of a validated frame and the threads they
// come on.
#include "readers/first_vendor/link/generic_audio_controller.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/foundation/notification_center.h"
#include "readers/first_vendor/link/audio/ae1_decoder_controller.h"
#include "readers/first_vendor/link/generic_ble_controller.h"
#include "readers/first_vendor/link/ui_device_hardware.h"
#include "tests/readers/first_vendor/link/hub_recorder.h"
#include "tests/readers/first_vendor/link/link_test_support.h"
#include "tests/sim/first_vendor/audio_link_reader.h"
#include "tests/support/orin_test.h"

namespace {

using link_test::Bytes;
using link_test::HubRecorder;
using link_test::hx;
using CB = GA_GenericAudioControllerDelegate::Callback;

// Fixture around the shared hub and one recorder that tells which callbacks came. The hub is a
// shared object, so client code, delegate and audio set by one test have to be put back in SetUp
// before the next assertion can be trusted to concern its own steps.
class HubTest : public OrinTest {
 protected:
  // The delegate goes in before the client code, and the loop is drained before take(), so
  // whatever the setting up reports, at once or queued, is dropped. Tests can then compare the
  // recorder's whole list with what their own calls caused.
  void SetUp() override {
    // Each test has an audio session of its own, set up afresh.
    AE1_AudioController::ForceResetMagRecorderHasAudioSessionInitializedAfterKillMediaserverd();
    hub = GA_GenericAudioController::sharedController();
    hub->setDelegate(recorder);
    hub->setClientCode(0);
    env.runUntilIdle();
    recorder->take();
  }

  // A reader on the jack that hears the swiper's frames.
  std::shared_ptr<sim::AudioLinkReader> plugReader() {
    // The two directions have separate rates: 4000 for what the reader hears from the hub, 2000
    // for what it answers. A test whose client code sends at another rate has to build its own
    // reader.
    sim::AudioLinkReader::Link link;
    link.listenBitRate = 4000;
    link.replyBitRate = 2000;
    auto reader = std::make_shared<sim::AudioLinkReader>(link);
    reader->plugIn();
    return reader;
  }

  // The playing waveform's length in samples.
  int playingWaveLength() {
    // The generator holds two waveform results and a flag for the one in use. Reading a fixed one
    // could give the length of the frame before.
    auto generator = hub->objAudioCommandGenerator();
    return generator->isUseWavResult1() ? generator->wavResultLen1() : generator->wavResultLen2();
  }

  std::shared_ptr<GA_GenericAudioController> hub;
  // No optional callbacks are asked for here, so data and plug tests install a recorder of their
  // own. Events and audio states are written down by any recorder.
  std::shared_ptr<HubRecorder> recorder = std::make_shared<HubRecorder>();
};

TEST_F(HubTest, TwoStartsSetTheAudioUpOnceUntilTheStartIsForcedAgain) {
  plugReader();
  ASSERT_TRUE(hub->startGA_GenericAudioController());
  auto player = hub->objAudioPlayerAndRecorder();
  // The audio unit serves as the mark of a set-up: the same unit after a start means nothing was
  // built, a different one means the audio was set up anew.
  const auto unit = player->audioUnit();
  ASSERT_TRUE(unit);
  EXPECT_TRUE(hub->isStartedAudioPlayerAndRecorder());
  EXPECT_EQ(hub->audioState(), 1);

  EXPECT_TRUE(hub->startGA_GenericAudioController());
  EXPECT_EQ(player->audioUnit(), unit) << "the second start sets nothing up";

  hub->forceResetIsStartedAudioPlayerAndRecorder();
  EXPECT_TRUE(hub->startGA_GenericAudioController());
  EXPECT_NE(player->audioUnit(), unit) << "a forced start sets the audio up again";
  // Queued reports are let through first; otherwise the empty list could merely mean that they had
  // not come yet.
  env.runUntilIdle();
  EXPECT_TRUE(recorder->take().empty()) << "entering state 1 is never reported";
}

TEST_F(HubTest, AReleasedHubRefusesTransmissionsAndANewDelegateRebuildsIt) {
  auto reader = plugReader();
  hub->setClientCode(4);
  hub->releaseSharedController();
  EXPECT_TRUE(hub->isReleasedAudioResource());
  EXPECT_FALSE(hub->objCommandFormatBuilder());
  EXPECT_FALSE(hub->objAudioController());
  // Drops what the release itself reported, so that the event 7 below can come only from the
  // refused transmission.
  recorder->take();

  hub->GenerateCommand(0x02, false, Bytes{0x00, 0x00});
  env.advance(1.0);
  EXPECT_EQ(recorder->take(), std::vector<std::string>{"event 7"});
  EXPECT_TRUE(reader->heardFrames().empty());

  auto next = std::make_shared<HubRecorder>();
  hub->setDelegate(next);
  EXPECT_FALSE(hub->isReleasedAudioResource());
  // The client code does not survive the release: 4 was set before it, and the rebuilt hub stands
  // at 2. The test therefore sets code 0 again before it transmits to a reader listening at 4000.
  EXPECT_EQ(hub->objClientCode(), 2);
  ASSERT_TRUE(hub->objCommandFormatBuilder());
  EXPECT_TRUE(hub->objAudioPlayerAndRecorder());
  hub->setClientCode(0);
  hub->GenerateCommand(0x02, false, Bytes{0x00, 0x00});
  env.advance(1.0);
  EXPECT_EQ(reader->heardFrames().size(), 1u) << "the rebuilt hub plays again";
  EXPECT_TRUE(recorder->take().empty()) << "the earlier delegate hears nothing more";
}

// A client's frame takes the place of its own frame still playing, but a
// frame of another client still playing is left to end first. A frame made
// for another client code keeps that code's framing and is not reported to
// the current client as its own.
TEST_F(HubTest, AFrameReplacesItsClientsLastButFollowsAnotherClientsFrame) {
  sim::AudioLinkReader::Link link;
  // Client code 4 is heard at 3000 here, not at the 4000 of plugReader.
  link.listenBitRate = 3000;
  auto reader = std::make_shared<sim::AudioLinkReader>(link);
  reader->plugIn();
  hub->setClientCode(4);
  ASSERT_TRUE(hub->startGA_GenericAudioController());
  env.runUntilIdle();
  recorder->take();

  hub->GenerateCommand(0x2A, false, Bytes{0x10});
  // A hundredth of a second leaves the first frame still playing, which is the condition for
  // replacing it. Both commands report state 2, yet the reader hears one whole frame.
  env.advance(0.01);
  hub->GenerateCommand(0x2C, false, Bytes{0x10});
  env.advance(1.0);
  ASSERT_EQ(reader->heardFrames().size(), 1u);
  EXPECT_EQ(reader->heardFrames()[0][0], 0x2C) << "the newer command superseded the older";
  EXPECT_EQ(recorder->take(), (std::vector<std::string>{"state 2", "state 2"}));

  hub->GenerateCommand(0x2A, false, Bytes{0x10});
  env.advance(0.01);
  hub->GenerateCommandForClient(7, 0xF1, false, Bytes{0x2B, 0x00});
  hub->GenerateCommand(0x2C, false, Bytes{0x10});
  env.advance(2.0);
  const auto heard = reader->heardFrames();
  // The reader's list is never emptied: index 0 is the 2C from the first half, and 2A, F1 and the
  // second 2C follow as 1 to 3. The 2A survives this time because the frame queued next belongs to
  // client 7.
  ASSERT_EQ(heard.size(), 4u);
  EXPECT_EQ(heard[1][0], 0x2A);
  EXPECT_EQ(link_test::hexOf(Bytes(heard[2].begin(), heard[2].begin() + 3)), link_test::hexOf(hx("F12B00")))
      << "another client's frame";
  EXPECT_EQ(heard[3][0], 0x2C) << "queued behind it";
  EXPECT_EQ(recorder->take(), (std::vector<std::string>{"state 2", "state 2"}))
      << "client 7's frame is not reported to client 4";
  EXPECT_EQ(hub->objClientCode(), 4);

  // Client 13 has no frame of its own for an acknowledgement.
  hub->setClientCode(13);
  recorder->take();
  hub->GenerateCommandForClient(4, 0xF1, false, Bytes{0x2D, 0x00});
  // The builder's debug text shows how the frame was made although the current code is 13, and the
  // waveform length below shows that it was also turned into sound.
  EXPECT_NE(hub->objCommandFormatBuilder()->Debug_SendHexString().find("01 F1 (2D00)"), std::string::npos)
      << hub->objCommandFormatBuilder()->Debug_SendHexString();
  EXPECT_GT(playingWaveLength(), 0);
  env.advance(1.0);
  EXPECT_TRUE(recorder->take().empty());
}

TEST_F(HubTest, NoReaderInTheJackIsEvent0WhetherOrNotPlugsAreReported) {
  for (bool detect : {false, true}) {
    SCOPED_TRACE(detect);
    hub->setDetectDeviceChange(detect);
    hub->GenerateTone_Frequency(1000, 0.2);
    hub->GenerateCommand(0x02, false, Bytes{0x00, 0x00});
    env.runUntilIdle();
    // The tone and the command are refused separately, hence two events for each setting of the
    // plug detection.
    EXPECT_EQ(recorder->take(), (std::vector<std::string>{"event 0", "event 0"}));
  }
}

TEST_F(HubTest, AudioStatesSentEveryTimeSignalStartsOnChangeIdleNeverReported) {
  plugReader();
  hub->GenerateCommand(0x02, false, Bytes{0x00, 0x00});
  hub->GenerateCommand(0x02, false, Bytes{0x00, 0x00});
  // Taken without running the loop, so both reports have to be made inside GenerateCommand. The
  // signal starts below are posted as notifications and need the loop to run first.
  EXPECT_EQ(recorder->take(), (std::vector<std::string>{"state 2", "state 2"}));

  auto center = platform::NotificationCenter::defaultCenter();
  center->post(kNotif_SignalStart_AE);
  center->post(kNotif_SignalStart_AE);
  env.runUntilIdle();
  EXPECT_EQ(recorder->take(), std::vector<std::string>{"state 3"});

  hub->stopGA_GenericAudioController();
  EXPECT_EQ(recorder->take(), (std::vector<std::string>{"state 0", "event 8"}));
  // Clearing the temporary data would bring the hub to idle, but with the audio stopped the state
  // has to stay 0. Only the start that follows moves it to 1, again without a report.
  hub->clearChildControllerTempData();
  EXPECT_EQ(hub->audioState(), 0) << "idle while stopped is stored as 0";
  ASSERT_TRUE(hub->startGA_GenericAudioController());
  EXPECT_EQ(hub->audioState(), 1);
  EXPECT_TRUE(recorder->take().empty());
}

TEST_F(HubTest, SwiperFormat2PayloadsArePaddedToWholeBlocksAndEnciphered) {
  auto reader = plugReader();
  const struct {
    Bytes payload;
    Bytes plain;  // padded: FF, the pad count, zeros, CRC-8
  } cases[] = {
      {hx("0102030405"), link_test::withCrc8(hx("0102030405 FF 09 0000000000000000"))},
      {hx("01020304"), link_test::withCrc8(hx("01020304 FF 02 00"))},
  };
  const Bytes key = hx("5E07C2A48D1F936B72E05AD8C419F63B");
  for (const auto& c : cases) {
    SCOPED_TRACE(link_test::hexOf(c.payload));
    ASSERT_EQ(c.plain.size() % 8, 0u);
    hub->GenerateTone_FreqAndCommand(1000, 0.2, 0x22, false, c.payload, 2);
    env.advance(1.0);
    ASSERT_FALSE(reader->heardFrames().empty());
    const Bytes heard = reader->heardFrames().back();
    // Generic command 22 FF 00 00 L, command set 00 02, the cipher text.
    ASSERT_GE(heard.size(), 8 + c.plain.size());
    EXPECT_EQ(Bytes(heard.begin() + 6, heard.begin() + 8), hx("0002"));
    // The cipher text is as long as the padded plain text, so that length marks where it ends;
    // bytes may follow it in the frame.
    const Bytes cipher(heard.begin() + 8, heard.begin() + 8 + static_cast<std::ptrdiff_t>(c.plain.size()));
    EXPECT_EQ(link_test::desIndependent(key, cipher, false, false, true), c.plain);
  }
  const auto tones = reader->heardTones();
  ASSERT_FALSE(tones.empty());
  EXPECT_NEAR(tones.front().frequency, 1000, 20) << "the prefix tone comes first";
}

TEST_F(HubTest, OneValidFrameReachesTheDataCallbacksTheDelegateImplementsInOrder) {
  auto both = std::make_shared<HubRecorder>(std::set<CB>{CB::onDataReceivedWithResendByte, CB::onDataReceivedDict});
  hub->setDelegate(both);
  hub->setClientCode(4);  // C05, with the command history
  hub->clearCommandHistory();
  // Command 10, flag 01, length 0002, payload 9000, then the CRC. The flag comes back as the last
  // part of the "resend" text.
  const Bytes frame = link_test::withCrc8(hx("10 01 0002 9000"));
  hub->validateSignalResult(static_cast<int>(frame.size()), frame, false);
  EXPECT_EQ(both->take(), (std::vector<std::string>{"resend 10 9000 01", "dict {}"}));
  EXPECT_EQ(hub->receivedAudioData(), frame);

  Bytes bad = frame;
  // Inverting the last byte spoils only the CRC, so the command can still be read and entered in
  // the history.
  bad.back() ^= 0xFF;
  hub->validateSignalResult(static_cast<int>(bad.size()), bad, false);
  EXPECT_EQ(both->take(), std::vector<std::string>{"event 12"});
  const auto history = hub->commandHistory();
  ASSERT_EQ(history.size(), 2u);
  EXPECT_EQ(history[1], (platform::Value{{"cCmdID", 0x10}, {"isReceived", true}}))
      << "a frame that fails its check is in the history too";
}

TEST_F(HubTest, SignalsAreHandledOnTheWorkerThreadForClientCode4OnTheMainThreadOtherwise) {
  recorder->setWorker(hub->cmdValidateThread());
  for (int code : {0, 4, 13}) {
    SCOPED_TRACE(code);
    hub->setClientCode(code);
    // The round before ended in state 3, and a repeated signal start is not reported. Going back
    // to idle makes the next one a change again.
    hub->clearChildControllerTempData();
    recorder->take();
    // The decoder announces a signal on the audio thread.
    std::thread audio([] { platform::NotificationCenter::defaultCenter()->post(kNotif_SignalStart_AE); });
    audio.join();
    env.runUntilIdle();
    // Both thread lists are copied before take(), which clears them along with the events.
    const auto onMain = recorder->onMain();
    const auto onWorker = recorder->onWorker();
    EXPECT_EQ(recorder->take(), std::vector<std::string>{"state 3"});
    ASSERT_EQ(onMain.size(), 1u);
    EXPECT_EQ(onWorker[0], code == 4);
    EXPECT_EQ(onMain[0], code != 4);
  }
}

TEST_F(HubTest, AudioSessionEventsBecomeHubEvents) {
  recorder = std::make_shared<HubRecorder>(std::set<CB>{CB::onDevicePlugged, CB::onDeviceUnplugged});
  hub->setDelegate(recorder);
  hub->setDetectDeviceChange(true);
  const struct {
    int audioEvent;
    std::vector<std::string> heard;
  } cases[] = {
      {kAE1EventSetupFailed, {"event 1"}},
      {kAE1EventActivationFailed, {"event 2"}},
      {kAE1EventDeactivationFailed, {"event 3"}},
      {10, {"event 10"}},
      {kAE1EventInterruptionBegan, {"event 5"}},
      {kAE1EventRouteLost, {"event 9"}},
      {kAE1EventOtherAudioPlaying, {"event 11"}},
      {kAE1EventPlugAnnounced, {"plugged"}},
      {kAE1EventUnplugAnnounced, {"unplugged"}},
      {kAE1EventInterruptedSessionDeactivated, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.audioEvent);
    // The recorder is read straight after the trigger, so the translation has to happen within the
    // call. The numbers are not passed through unchanged in general, and the last case has to stay
    // silent.
    hub->objAudioController()->TriggerKvo_AudioEventWithEventCode(c.audioEvent);
    EXPECT_EQ(recorder->take(), c.heard);
  }
}

TEST_F(HubTest, WaveformLengthsVersionsAndTheHardwareModel) {
  EXPECT_EQ(GA_GenericAudioController::getGA_GenericAudioControllerVersion(), "242.A1B0B1");
  EXPECT_EQ(hub->getAudioEngineVersion(), "1162");
  EXPECT_EQ(hub->getAudioDecoderVersion(), "133");
  plugReader();
  // Client code 10 sends its payload as the frame: a 10-byte frame.
  for (const auto& [rate, samples] : {std::pair{3000, 2352}, std::pair{11025, 640}}) {
    SCOPED_TRACE(rate);
    hub->setClientCode(10, 2000, rate, 0.85, 3, true, false, false);
    hub->GenerateCommand(0x10, false, Bytes(10, 0x5A));
    env.advance(0.1);  // after the frame before it
    EXPECT_EQ(playingWaveLength(), samples);
  }

  GA_UIDeviceHardware hardware;
  EXPECT_FALSE(hardware.platform().empty());
  EXPECT_EQ(hardware.platformString(), hardware.platform()) << "a machine the table does not list";
}

TEST_F(HubTest, TheBluetoothOnlyHubIsApartAndHasNoAudio) {
  auto ble = GA_GenericBleController::sharedController();
  ASSERT_TRUE(ble);
  // Both pointers are brought to the common base type, so the comparison is of the objects
  // themselves.
  EXPECT_NE(static_cast<GA_GenericAudioController*>(ble.get()), hub.get());
  EXPECT_TRUE(ble->objCommandFormatBuilder());
  EXPECT_TRUE(ble->objValidateSignalResult());
  EXPECT_FALSE(ble->objAudioController());
  EXPECT_FALSE(ble->objAudioPlayerAndRecorder());
  EXPECT_FALSE(ble->isDevicePresent());

  for (int code : {0, 4, 7}) {
    hub->setClientCode(code);
    ble->setClientCode(code);
    // The audio hub serves as the reference: for the same client code both must build identical
    // bytes, whatever they are sent over.
    EXPECT_EQ(ble->objCommandFormatBuilder()->getWholeCommandData(0x10, false, hx("0102")),
              hub->objCommandFormatBuilder()->getWholeCommandData(0x10, false, hx("0102")));
  }
  auto bleRecorder = std::make_shared<HubRecorder>();
  ble->setDelegate(bleRecorder);
  ble->GenerateCommand(0x10, false, hx("0102"));
  ble->stopGA_GenericAudioController();
  // Stopping reports event 8 alone, whereas the hub with running audio also reports state 0 before
  // it.
  EXPECT_EQ(bleRecorder->take(), (std::vector<std::string>{"event 0", "event 8"}))
      << "without audio a transmission finds no reader";
}

}  // namespace
