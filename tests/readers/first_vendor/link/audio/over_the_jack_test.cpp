// A frame of the link layer over the simulated jack, in virtual time: built
// by the frame builder for a client code, played by the audio modem, heard
// and answered by the simulated reader, decoded from the microphone and
// validated. The test stands where the link-layer hub stands.
#include <gtest/gtest.h>

#include <mutex>

#include "platform/audio/audio_session.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/value.h"
#include "readers/first_vendor/link/audio/ae1_audio_controller.h"
#include "readers/first_vendor/link/audio/ae1_audio_player_and_recorder.h"
#include "readers/first_vendor/link/command_format_builder.h"
#include "readers/first_vendor/link/validate_signal_result.h"
#include "tests/sim/first_vendor/audio_link_reader.h"
#include "tests/sim/first_vendor/link_checks.h"
#include "tests/support/orin_test.h"

namespace {

using platform::bytes::Bytes;

// The reader's side of each client code: the answer to a heard frame (its
// bytes after the marker), in the format the client's validator reads.
Bytes withCrc(Bytes bytes) {
  bytes.push_back(sim::linkCrc8(bytes));
  return bytes;
}

std::optional<Bytes> answerAsSwiper(const Bytes& heard) {  // C04: command, length, payload, CRC
  if (heard.size() < 3) return std::nullopt;
  return withCrc({heard[0], 0x03, 0x01, 0x00, 0x5A});
}

std::optional<Bytes> answerAsLegacyCore(const Bytes& heard) {  // C05: command, flag, length, payload, CRC
  if (heard.size() < 5) return std::nullopt;
  return withCrc({heard[0], 0x00, 0x00, 0x04, 0x90, 0x00, 0x12, 0x34});
}

std::optional<Bytes> answerAsEmvController(const Bytes& heard) {  // C11 from the flags byte on
  if (heard.size() < 5 || heard[0] != 0x10) return std::nullopt;
  const Bytes command = withCrc({heard[5], heard[6], 0x00, 0x00, 0x02, 0xDF, 0x3A});
  Bytes frame = {0x00, 0x00, 0x00, static_cast<std::uint8_t>(command.size())};
  frame.insert(frame.end(), command.begin(), command.end());
  return withCrc(frame);
}

struct Family {
  int clientCode;
  double replyBitRate;
  std::optional<Bytes> (*answer)(const Bytes&);
  int validState;  // what a valid answer publishes (the channel format publishes 5)
  const char* name;
};

const Family kFamilies[] = {
    {0, 2000, answerAsSwiper, 1, "swiper"},
    {4, 4000, answerAsLegacyCore, 1, "legacy EMV core"},
    {13, 7350, answerAsEmvController, 5, "EMV controller"},
};

// Keeps what the validator and the session controller publish.
class Published : public GA_ValidateSignalResultObserver, public AE1_AudioControllerObserver {
 public:
  struct Validation {
    int state;
    Bytes data;
    platform::Value dict;
  };
  void observeValueForKeyPath(std::string_view, GA_ValidateSignalResult& validator) override {
    std::lock_guard lock(mutex_);
    validations_.push_back(
        {validator.getCmdOrAckValidationState(), validator.commandDataResult(), validator.commandDataResultDict()});
    validator.SetCmdOrAckValidationState(0);
  }
  void observeValueForKeyPath(std::string_view, AE1_AudioController& controller) override {
    std::lock_guard lock(mutex_);
    audioEvents_.push_back(controller.objAudioEventCode());
  }
  std::vector<Validation> validations() {
    std::lock_guard lock(mutex_);
    return std::exchange(validations_, {});
  }
  std::vector<int> audioEvents() {
    std::lock_guard lock(mutex_);
    return std::exchange(audioEvents_, {});
  }

 private:
  std::mutex mutex_;
  std::vector<Validation> validations_;
  std::vector<int> audioEvents_;
};

class OverTheJackTest : public OrinTest, public testing::WithParamInterface<Family> {
 protected:
  void SetUp() override {
    const Family& family = GetParam();
    builder.setClientCode(family.clientCode);
    builder.setDefaultSettingByClientCode();

    sim::AudioLinkReader::Link link;
    link.listenBitRate = builder.outputFrequency();
    link.replyBitRate = family.replyBitRate;
    reader = std::make_shared<sim::AudioLinkReader>(link);
    reader->setHandler(family.answer);
    reader->plugIn();

    validator->addObserver(published);
    AE1_AudioController::ForceResetMagRecorderHasAudioSessionInitializedAfterKillMediaserverd();
    audioController->addObserver(published);
    audioController->setupAudioSession();
    audioController->setupAudioVolume(builder.audioVolume());
    audioController->setDetectDeviceChange(true);

    generator->setAudioCallbackCode(builder.audioCallbackCode());
    generator->setCmdOutputFrequency(builder.outputFrequency());
    player.SetCommandGenerator(generator);
    player.setDecodeMethod_EndDetectBySlience();
    if (family.clientCode == 0) {
      player.SetDataRate(builder.inputFrequency());
    } else {
      player.SetDataRate(7350, 4000);
    }
    ASSERT_TRUE(audioController->activateAudioSession());
    player.startPlayerAndRecorder();
    ASSERT_NE(player.audioUnit(), nullptr);

    // The end of a signal reaches the main thread, where the packet is
    // fetched and validated in the client's format.
    platform::NotificationCenter::defaultCenter()->addObserver(
        this, kNotif_SignalEnd_AE, [this](const platform::Notification&) {
          platform::performOnMain([this] { validateReceived(); });
        });
  }
  void TearDown() override { platform::NotificationCenter::defaultCenter()->removeObserver(this); }

  void validateReceived() {
    const Bytes bytes = player.getSignalResult();
    const int count = static_cast<int>(bytes.size());
    switch (GetParam().clientCode) {
      case 0:
        validator->validateSignalResult_C04(count, bytes);
        break;
      case 4:
        validator->validateSignalResult_C05(count, bytes);
        break;
      default:
        validator->validateSignalResult_C11(count, bytes);
        break;
    }
  }

  // Builds the client's frame and plays it, as the hub does before a
  // transmission: the reader must be there.
  void send() {
    ASSERT_TRUE(audioController->IsHeadSetPluggedIn());
    audioController->startPollingUpdateAudioVolume();
    std::optional<Bytes> frame;
    if (GetParam().clientCode == 13) {
      platform::Value command = platform::Value::object();
      command["apiCommandID"] = "8250";
      command["isAudioCommand"] = true;
      frame = builder.getWholeCommandData_C11(command);
    } else {
      frame = builder.getWholeCommandData(0x10, false, Bytes{0x01, 0x02});
    }
    ASSERT_TRUE(frame.has_value());
    const int length = 2 * static_cast<int>(generator->getSampleRate() / builder.outputFrequency() * 8 *
                                            static_cast<double>(frame->size()));
    generator->GenerateTone_Command(*frame, length);
  }

  bool isValid(const Published::Validation& v) const {
    if (v.state != GetParam().validState) return false;
    return v.state == 1 || !v.dict.contains("ChannelValidationError");
  }

  GA_CommandFormatBuilder builder;
  std::shared_ptr<GA_ValidateSignalResult> validator = std::make_shared<GA_ValidateSignalResult>();
  std::shared_ptr<AE1_AudioController> audioController = std::make_shared<AE1_AudioController>();
  std::shared_ptr<AE1_CommandGenerator> generator = std::make_shared<AE1_CommandGenerator>();
  AE1_AudioPlayerAndRecorder player;
  std::shared_ptr<sim::AudioLinkReader> reader;
  std::shared_ptr<Published> published = std::make_shared<Published>();
};

TEST_P(OverTheJackTest, AFrameIsAnsweredAndValidatedAFlippedBitFailsItsCheckAndUnpluggingValidatesNothing) {
  const Family& family = GetParam();
  env.advance(0.2);
  EXPECT_TRUE(published->audioEvents().empty());

  send();
  env.advance(1.0);
  ASSERT_EQ(reader->heardFrames().size(), 1u);
  auto validations = published->validations();
  ASSERT_EQ(validations.size(), 1u);
  EXPECT_TRUE(isValid(validations[0])) << validations[0].state << " " << validations[0].dict.dump();
  if (family.clientCode == 13) {
    EXPECT_EQ(validations[0].dict["channelDataLength"], 8);
  } else {
    const Bytes payload = family.clientCode == 0 ? Bytes{0x01, 0x00, 0x5A} : Bytes{0x90, 0x00, 0x12, 0x34};
    EXPECT_EQ(validations[0].data, payload);
  }
  EXPECT_EQ(player.getSignalFrequency(), family.replyBitRate);

  // One bit of the answer's payload flipped: the checksum says so.
  sim::AudioLinkReader::Faults faults;
  faults.flipBit = 8 * 5 + 3;
  reader->setFaults(faults);
  send();
  env.advance(1.0);
  validations = published->validations();
  ASSERT_EQ(validations.size(), 1u);
  if (family.clientCode == 13) {
    EXPECT_EQ(validations[0].state, 5);
    EXPECT_EQ(validations[0].dict["ChannelValidationError"], "ChannelValidationError_Crc");
  } else {
    EXPECT_EQ(validations[0].state, 2);
  }

  // Pulled out after two bytes of its answer: the reader is gone, and
  // nothing valid arrives.
  faults = {};
  faults.unplugAfterBytes = 2;
  reader->setFaults(faults);
  send();
  env.advance(1.0);
  EXPECT_EQ(published->audioEvents(), std::vector<int>{kAE1EventPolledUnplugged});
  for (const auto& v : published->validations()) EXPECT_FALSE(isValid(v)) << v.state;
  EXPECT_EQ(audio::AudioSession::sharedInstance()->currentRoute().name, "Speaker");
  EXPECT_FALSE(audioController->IsHeadSetPluggedIn());
}

INSTANTIATE_TEST_SUITE_P(Families, OverTheJackTest, testing::ValuesIn(kFamilies),
                         [](const testing::TestParamInfo<Family>& info) {
                           return "ClientCode" + std::to_string(info.param.clientCode);
                         });

}  // namespace
