#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/audio/audio_session.h"
#include "platform/ble/simulated_radio.h"
#include "readers/first_vendor/emv/emv_device_format_protocol.h"
#include "readers/first_vendor/link/audio/ae1_audio_controller.h"
#include "readers/first_vendor/link/command_format_builder.h"
#include "tests/readers/first_vendor/emv/emv_controller_fixture.h"
#include "readers/first_vendor/link/hex_text.h"
#include "tests/sim/first_vendor/audio_link_reader.h"

namespace {

using Calls = std::vector<std::string>;

// The controller on the audio jack with a reader that never answers.
class EmvSendEngineTest : public EmvControllerTest {
 protected:
  void SetUp() override {
    AE1_AudioController::ForceResetMagRecorderHasAudioSessionInitializedAfterKillMediaserverd();
    EmvControllerTest::SetUp();
    sim::AudioLinkReader::Link link;
    link.listenBitRate = 11025;
    reader = std::make_shared<sim::AudioLinkReader>(link);
    sim::AudioLinkReader::Faults silent;
    silent.silent = true;
    reader->setFaults(silent);
    reader->plugIn();
    ASSERT_TRUE(controller->startAudio());
    env.runUntilIdle();
    delegate->calls.clear();
  }

  // Prepares and sends a command as an operation of the TLV core does.
  bool submit(const std::string& name, const platform::bytes::Bytes& data = {}) {
    if (!controller->isAllowToSendCommand(name, "submit:", platform::Value::object())) return false;
    controller->resetAllCommandDataDict();
    const std::string id = EmvDevice_FormatProtocol::sharedInstance()->GetCmdSetDict().at(name);
    record->update([&](EmvDeviceCmdFields& f) {
      f.allCommandDataDict["apiCommandID"] = id;
      f.allCommandDataDict["apiCommandName"] = name;
      f.allCommandDataDict["apiCommandData"] = platform::makeData(data);
    });
    controller->GenerateNewCommandAndStartNewTimer();
    env.runUntilIdle();
    return true;
  }
  // Moves the clock to `t` seconds after the test's start.
  void at(double t) { env.advance(t - (env.now() - start)); }
  std::size_t sentCount() { return record->commandHistoryArray_Sent().size(); }
  // A frame handed to the send-and-decode thread may still be on its way
  // when the loops first look idle: wait until `n` are out.
  void settleSent(std::size_t n) {
    env.runUntil([&] { return sentCount() >= n; }, 2);
  }
  double outputHz() { return GA_GenericAudioController::sharedController()->objCommandFormatBuilder()->outputFrequency(); }

  std::shared_ptr<EmvDevice_CmdTempData> record = EmvDevice_CmdTempData::sharedInstance();
  std::shared_ptr<sim::AudioLinkReader> reader;
  double start = env.now();
};

TEST_F(EmvSendEngineTest, UnansweredCommandIsSentFourTimesThenReported) {
  knowProduct();
  controller->updateControllerState(EmvDeviceController::kStateIdle);
  start = env.now();
  ASSERT_TRUE(submit("HostCmd_GetKsn_0x8238"));
  settleSent(1);
  EXPECT_EQ(sentCount(), 1u);
  EXPECT_EQ(controller->getEmvDeviceControllerState(), EmvDeviceController::kStateWaitingForResponse);
  // W = 2 s plus the playing time of the frame before the first (none).
  const struct {
    double t;
    std::size_t sent;
  } timeline[] = {{1.95, 1}, {2.05, 2}, {3.95, 2}, {4.05, 3}, {6.05, 4}, {8.05, 4}, {9.95, 4}};
  for (const auto& step : timeline) {
    at(step.t);
    settleSent(step.sent);
    EXPECT_EQ(sentCount(), step.sent) << step.t;
  }
  EXPECT_TRUE(deliveredCalls().empty());
  at(10.05);
  EXPECT_EQ(deliveredCalls(), (Calls{"generic PS_onError:", "error 8 EmvDeviceErrorType_CommError - DeviceNoRespond"}));
  EXPECT_EQ(reader->heardFrames().size(), 4u);
  EXPECT_TRUE(controller->isUnknownProduct());
  EXPECT_EQ(controller->getEmvDeviceControllerState(), EmvDeviceController::kStateIdle);

  // The next operation first identifies the reader again: Init goes out at
  // 3000 Hz and the operation waits behind it.
  EXPECT_FALSE(submit("HostCmd_GetKsn_0x8238"));
  settleSent(1);
  EXPECT_EQ(record->commandHistoryArray_Sent(), (platform::Value{"HostCmd_Init_0x50"}));
  EXPECT_EQ(outputHz(), 3000);
  const platform::Value product = record->deviceProductDict();
  EXPECT_EQ(product[kKey_CmdNameAfterInitCmd], "HostCmd_GetKsn_0x8238");
  EXPECT_EQ(product[kKey_Wrapper_FunctionName], "submit:");
  EXPECT_EQ(deliveredCalls().size(), 2u) << "nothing more is reported";
}

TEST_F(EmvSendEngineTest, StartEmvIsSentThreeTimesThreeSecondsApart) {
  knowProduct();
  controller->updateControllerState(EmvDeviceController::kStateIdle);
  start = env.now();
  ASSERT_TRUE(submit("HostCmd_StartEmv_0x8200"));
  EXPECT_EQ(outputHz(), 11025);
  const struct {
    double t;
    std::size_t sent;
  } timeline[] = {{0.1, 1}, {2.95, 1}, {3.05, 2}, {6.05, 3}, {9.05, 3}, {11.9, 3}};
  for (const auto& step : timeline) {
    at(step.t);
    settleSent(step.sent);
    EXPECT_EQ(sentCount(), step.sent) << step.t;
  }
  EXPECT_TRUE(deliveredCalls().empty());
  at(12.1);
  EXPECT_EQ(deliveredCalls(), (Calls{"generic PS_onError:", "error 8 EmvDeviceErrorType_CommError - DeviceNoRespond"}));
}

TEST_F(EmvSendEngineTest, ACommandWhoseDelegateGoesEndsAndLeavesTheHubToTheNextClient) {
  knowProduct();
  controller->updateControllerState(EmvDeviceController::kStateIdle);
  start = env.now();
  ASSERT_TRUE(submit("HostCmd_GetKsn_0x8238"));
  settleSent(1);
  controller->setDelegate({});
  // Another client of the hub takes it.
  auto hub = GA_GenericAudioController::sharedController();
  hub->setClientCode(7);
  at(12);
  EXPECT_EQ(reader->heardFrames().size(), 1u) << "not sent again";
  EXPECT_EQ(hub->objClientCode(), 7) << "the hub stays the other client's";
  EXPECT_EQ(controller->getEmvDeviceControllerState(), EmvDeviceController::kStateIdle);
  EXPECT_TRUE(delegate->calls.empty());
}

TEST_F(EmvSendEngineTest, UnansweredCheckCardGivesNoCard) {
  knowProduct();
  controller->updateControllerState(EmvDeviceController::kStateIdle);
  ASSERT_TRUE(submit("HostCmd_CheckCardMode_0x8100"));
  env.advance(10.1);
  EXPECT_EQ(deliveredCalls(), (Calls{"generic PS_onReturnCheckCardResult:", "checkCard 0 {}"}));
  EXPECT_EQ(getDictData_DictData(delegate->generic[0]), platform::Value::object());
}

TEST_F(EmvSendEngineTest, OutputFrequencyByCommandAndCore) {
  controller->updateControllerState(EmvDeviceController::kStateIdle);
  controller->init0x50();
  settleSent(1);
  EXPECT_EQ(outputHz(), 3000) << "Init";

  knowProduct("ProductID_OldFW_RezUzova");
  record->clearCommandHistory();
  GA_GenericAudioController::sharedController()->setReceivedFrequency(7350);
  ASSERT_TRUE(submit("HostCmd_GetDeviceInfo_0x8000"));
  settleSent(1);
  EXPECT_EQ(outputHz(), 11025) << "first send after a 7350 Hz answer";
  // The wait also covers the Init frame's playing time.
  env.advance(2.5);
  settleSent(2);
  EXPECT_EQ(sentCount(), 2u);
  EXPECT_EQ(outputHz(), 3000) << "a resend falls back to the low frequency";

  controller->resetEmvDeviceController();
  knowProduct("0301");
  ASSERT_TRUE(submit("HostCmd_GetDeviceInfo_0x8000"));
  settleSent(1);
  EXPECT_EQ(outputHz(), 11025) << "the TLV core";
}

TEST_F(EmvSendEngineTest, RefusedRequestsSendNothing) {
  knowProduct();
  struct Refusal {
    const char* what;
    std::function<void()> arrange;
    std::string command;
    Calls calls;
  };
  auto radio = ble::SimulatedRadio::shared();
  const Refusal refusals[] = {
      {"no mode", [&] { controller->setCommMode(0); }, "HostCmd_GetKsn_0x8238",
       {"generic PS_onError:", "error 7 submit fails: no reader is connected"}},
      {"microphone refused",
       [&] {
         audio::AudioSession::sharedInstance()->setRecordPermission(audio::RecordPermission::Denied);
         GA_GenericAudioController::sharedController()->isAllowMicrophoneUsage();
         env.runUntilIdle();
       },
       "HostCmd_GetKsn_0x8238", {"generic PS_onError:", "error 23 ErrorType_AudioRecordingPermissionDenied"}},
      {"Bluetooth off",
       [&] {
         controller->setCommMode(3);
         radio->setPowerState(ble::ManagerState::PoweredOff);
         env.runUntilIdle();
       },
       "HostCmd_GetKsn_0x8238", {"generic PS_onRequestEnableBluetoothInSettings:", "enableBluetooth"}},
      {"start-up in flight",
       [&] {
         record->update([](EmvDeviceCmdFields& f) {
           f.allCommandDataDict["apiCommandName"] = "kCmdSet_BluetoothStartUp_0x55";
         });
       },
       "kCmdSet_BluetoothStartUp_0x55",
       {"generic PS_onError:", "error 7 ErrorType_CommLinkUninitialized: BTv4 connection process is not yet completed."}},
      {"Init after the start-up in flight",
       [&] {
         record->update([](EmvDeviceCmdFields& f) {
           f.allCommandDataDict[kKey_AllCommandData_IsCalledInit0x50AfterBT0x55] = true;
         });
       },
       "HostCmd_GetKsn_0x8238",
       {"generic PS_onError:", "error 7 ErrorType_CommLinkUninitialized: BTv4 connection process is not yet completed."}},
      {"state 0", [&] { controller->updateControllerState(0); }, "HostCmd_GetKsn_0x8238",
       {"generic PS_onError:", "error 7 EmvDeviceErrorType_CommLinkUninitialized: submit is refused: no reader is linked"}},
      {"state 2", [&] { controller->updateControllerState(2); }, "HostCmd_GetKsn_0x8238",
       {"generic PS_onError:", "error 6 submit is refused: the request before waits for the reader's answer"}},
      {"unknown name", [] {}, "HostCmd_Unknown_0x8999",
       {"generic PS_onError:", "error 8 EmvDeviceErrorType_CommError: Err_URCID_1"}},
  };
  for (const auto& r : refusals) {
    controller->setCommMode(1);
    controller->updateControllerState(1);
    controller->resetAllCommandDataDict();
    record->update([](EmvDeviceCmdFields& f) {
      f.allCommandDataDict.erase(kKey_AllCommandData_IsCalledInit0x50AfterBT0x55);
    });
    audio::AudioSession::sharedInstance()->setRecordPermission(audio::RecordPermission::Granted);
    GA_GenericAudioController::sharedController()->isAllowMicrophoneUsage();
    radio->setPowerState(ble::ManagerState::PoweredOn);
    env.runUntilIdle();
    delegate->calls.clear();
    const std::size_t heard = reader->heardFrames().size();

    r.arrange();
    EXPECT_FALSE(controller->isAllowToSendCommand(r.command, "submit:", platform::Value::object())) << r.what;
    env.advance(3);
    EXPECT_EQ(deliveredCalls(), r.calls) << r.what;
    EXPECT_EQ(reader->heardFrames().size(), heard) << r.what;
  }
}

TEST_F(EmvSendEngineTest, StartUpTimeoutDropsTheLinkAndLetsANewStartUpGo) {
  controller->setCommMode(3);
  controller->updateControllerState(2);
  ASSERT_TRUE(submit("kCmdSet_BluetoothStartUp_0x55"));
  // Meanwhile every request is refused.
  EXPECT_FALSE(controller->isAllowToSendCommand("HostCmd_GetKsn_0x8238", "getKsn", platform::Value::object()));
  env.advance(10.5);
  EXPECT_EQ(deliveredCalls(),
            (Calls{"generic PS_onError:",
                   "error 7 ErrorType_CommLinkUninitialized: BTv4 connection process is not yet completed.",
                   "generic PS_onError:", "error 15 EmvDeviceErrorType_BTv4FailToStart: Startup command no response"}));
  EXPECT_EQ(controller->communicationMode(), 0) << "the link is dropped";
  controller->setCommMode(3);
  EXPECT_TRUE(controller->isAllowToSendCommand("kCmdSet_BluetoothStartUp_0x55", "sendStartUpCommand",
                                               platform::Value::object()));
}

TEST_F(EmvSendEngineTest, LargeCommandInBlocks) {
  knowProduct();
  record->update(
      [](EmvDeviceCmdFields& f) { f.deviceProductDict[kKey_deviceProductDict_FirmwareMaxReceiveBlockSize] = "0200"; });
  controller->updateControllerState(EmvDeviceController::kStateIdle);
  controller->resetAllCommandDataDict();
  platform::bytes::Bytes command(400);
  for (std::size_t i = 0; i < command.size(); ++i) command[i] = static_cast<std::uint8_t>(i);
  ASSERT_TRUE(controller->setLargeCommandBlocks(command));
  EXPECT_EQ(record->allCommandDataDict()["maxBlockIndex"], 2);

  const struct {
    int block;
    std::size_t first;
    std::size_t length;
  } blocks[] = {{0, 0, 190}, {1, 190, 190}, {2, 380, 20}};
  for (const auto& b : blocks) {
    controller->genericSendBlockCommand(b.block);
    env.runUntilIdle();
    const platform::Value sent = record->allCommandDataDict()["apiCommandData"];
    ASSERT_TRUE(platform::isData(sent)) << b.block;
    const auto& bytes = sent.get_binary();
    EXPECT_EQ(bytes.size(), b.length) << b.block;
    EXPECT_EQ(bytes.front(), command[b.first]) << b.block;
  }
  // Nothing is left for a fourth block.
  const std::size_t sent = sentCount();
  controller->genericSendBlockCommand(3);
  env.runUntilIdle();
  EXPECT_EQ(sentCount(), sent);
  EXPECT_TRUE(deliveredCalls().empty());
}

TEST_F(EmvSendEngineTest, LargeCommandThatBlocksCannotCarryIsRefused) {
  knowProduct();
  const struct {
    const char* blockSize;
    std::size_t length;
  } cases[] = {{"0010", 5}, {"0200", 16 * 190 + 1}, {"0011", 17}};
  for (const auto& c : cases) {
    delegate->calls.clear();
    record->update([&](EmvDeviceCmdFields& f) {
      f.deviceProductDict[kKey_deviceProductDict_FirmwareMaxReceiveBlockSize] = c.blockSize;
      f.allBlockData.clear();
    });
    EXPECT_FALSE(controller->setLargeCommandBlocks(platform::bytes::Bytes(c.length, 0xAB))) << c.blockSize;
    EXPECT_TRUE(record->snapshot().allBlockData.empty());
    EXPECT_EQ(deliveredCalls(),
              (Calls{"generic PS_onError:", "error 2 EmvDeviceErrorType_InvalidInput_InputValueOutOfRange"}))
        << c.blockSize;
  }
  // Sixteen blocks of one byte each still go.
  EXPECT_TRUE(controller->setLargeCommandBlocks(platform::bytes::Bytes(16, 0xAB)));
  EXPECT_EQ(record->allCommandDataDict()["maxBlockIndex"], 15);
}

TEST_F(EmvSendEngineTest, ResponseAcknowledgementStartsNoTimer) {
  knowProduct();
  controller->updateControllerState(EmvDeviceController::kStateIdle);
  controller->generateResponseAck("HostAck_ReturnCheckCardResult_0x8103");
  env.advance(12);
  EXPECT_EQ(record->commandHistoryArray_Sent(), (platform::Value{"HostAck_ReturnCheckCardResult_0x8103"}));
  EXPECT_EQ(record->allCommandDataDict()["apiCommandName"], "HostAck_ReturnCheckCardResult_0x8103");
  EXPECT_EQ(controller->getEmvDeviceControllerState(), EmvDeviceController::kStateIdle);
  EXPECT_TRUE(deliveredCalls().empty());
  EXPECT_EQ(controller->getSessionToken(), "04E7193C5B");
}

}  // namespace

namespace {

TEST_F(EmvSendEngineTest, GenericCancelReachesTheReader) {
  knowProduct();
  controller->updateControllerState(EmvDeviceController::kStateIdle);
  controller->genericCancel("HostCmd_CheckCardMode_0x8100");
  settleSent(1);
  // The frame plays for a few hundredths of a second.
  env.advance(0.3);
  ASSERT_EQ(reader->heardFrames().size(), 1u);
  const std::string heard = first_vendor_link::bytesToHexText(reader->heardFrames()[0]);
  // ID 8010, status 0, length 5, DF59 02 8100, then the CRC.
  EXPECT_NE(heard.find("80100000" "05" "DF59028100"), std::string::npos) << heard;
  EXPECT_EQ(record->commandHistoryArray_Sent(), (platform::Value{"HostCmd_GenericCancel_0x8010"}));
}

}  // namespace
