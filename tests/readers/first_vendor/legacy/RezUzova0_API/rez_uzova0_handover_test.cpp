// The unified controller on the jack with the simulated old-firmware EMV
// audio reader: it tells the reader apart by its answer to the Init and
// hands it to this core, amounts included.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/audio_session.h"
#include "readers/first_vendor/emv/emv_device_controller.h"
#include "readers/first_vendor/link/audio/ae1_audio_controller.h"
#include "tests/readers/first_vendor/emv/emv_recording_delegate.h"
#include "tests/sim/first_vendor/emv_reader/old_audio_reader.h"
#include "tests/support/orin_test.h"

namespace {

class RezHandOverTest : public OrinTest {
 protected:
  void SetUp() override {
    AE1_AudioController::ForceResetMagRecorderHasAudioSessionInitializedAfterKillMediaserverd();
    controller = EmvDeviceController::sharedController();
    controller->setDelegate(delegate);
    reader->cards();
    reader->plugIn();
    ASSERT_TRUE(controller->startAudio());
    env.runUntilIdle();
  }
  void TearDown() override {
    controller->stopAudio();
    env.runUntilIdle();
  }

  // Runs the clocks until `done` holds or `seconds` of virtual time pass.
  bool waitFor(const std::function<bool()>& done, double seconds = 10) {
    for (double t = 0; t < seconds; t += 0.05) {
      env.runUntilIdle();
      if (done()) return true;
      env.advance(0.05);
    }
    env.runUntilIdle();
    return done();
  }
  // The errors reported so far: global value and text.
  std::vector<std::string> errors() {
    env.runUntilIdle();
    std::vector<std::string> out;
    for (const auto& d : delegate->generic) {
      const platform::Value* name = d.find(kKey_Wrapper_CallbackName);
      if (!name || name->get<std::string>() != "PS_onError:") continue;
      out.push_back(std::to_string(getDictData_GlobalEmvEnum(d, kKey_Wrapper_EnumValue1)) + " " +
                    getDictData_StringData(d, kKey_Wrapper_StringData1));
    }
    return out;
  }

  std::shared_ptr<EmvDeviceController> controller;
  std::shared_ptr<EmvRecordingDelegate> delegate = std::make_shared<EmvRecordingDelegate>();
  std::shared_ptr<sim::OldAudioReader> reader = std::make_shared<sim::OldAudioReader>(4000);
};

// Goods (transaction type 0) is 04 on the reader, in the amount block that
// the start of EMV with the terminal time carries.
TEST_F(RezHandOverTest, AnAmountGivenBeforeTheReaderIsToldApartReachesItWithItsTransactionType) {
  sim::OldAudioTestCard card;
  card.chip = true;
  reader->cards().insert(card);
  const platform::Value goods{{"amount", "12.00"}, {"currencyCode", "156"}, {"transactionType", 0}};
  EXPECT_TRUE(controller->setAmount(goods)) << "kept until the reader is known";
  controller->startEmv(platform::Value{{"emvOption", 0},
                                       {"terminalTime", "240315093000"},
                                       {"checkCardTimeout", 60},
                                       {"setAmountTimeout", 60},
                                       {"selectApplicationTimeout", 60},
                                       {"onlineProcessTimeout", 60},
                                       {"finalConfirmTimeout", 60}});
  ASSERT_TRUE(waitFor([&] { return !reader->cards().lastAmountBlock().empty(); }));
  EXPECT_EQ(controller->getApiCoreFormat(), EmvDeviceController::kApiCoreRezUzova0);
  // Amount, cashback, currency code, transaction type.
  EXPECT_EQ(reader->cards().lastAmountBlock(), "000000001200" "000000000000" "0156" "04");
  EXPECT_EQ(reader->firmware().timesHeard(0x87), 1);
  EXPECT_TRUE(errors().empty());
}

TEST_F(RezHandOverTest, AnAmountForTheOldReaderIsAcceptedOnlyWhenItsCoreAcceptsIt) {
  controller->getKsn();
  ASSERT_TRUE(waitFor([&] { return controller->getApiCoreFormat() == EmvDeviceController::kApiCoreRezUzova0; }));
  ASSERT_TRUE(waitFor([&] { return reader->firmware().timesHeard(0x2A) > 0; }));
  env.advance(1);
  env.runUntilIdle();
  const platform::Value amount{{"amount", "8.80"}, {"currencyCode", "156"}, {"transactionType", 0}};
  EXPECT_TRUE(controller->setAmount(amount));

  // Without the microphone the core sends nothing and takes nothing.
  audio::AudioSession::sharedInstance()->setRecordPermission(audio::RecordPermission::Denied);
  GA_GenericAudioController::sharedController()->isAllowMicrophoneUsage();  // the question is asked
  env.runUntilIdle();
  EXPECT_FALSE(controller->setAmount(amount));
  EXPECT_EQ(errors(), (std::vector<std::string>{"69 GlobalEmvEnum_ErrorType_AudioRecordingPermissionDenied"}));
}

}  // namespace
