#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/application_state.h"
#include "platform/foundation/singleton.h"
#include "tests/readers/first_vendor/emv/emv_controller_fixture.h"

namespace {

using Calls = std::vector<std::string>;
using EmvLifecycleTest = EmvControllerTest;

TEST_F(EmvLifecycleTest, CreationClaimsTheHubForTheTlvCore) {
  auto hub = GA_GenericAudioController::sharedController();
  EXPECT_EQ(hub->objClientCode(), 13);
  EXPECT_EQ(hub->delegate().get(), static_cast<GA_GenericAudioControllerDelegate*>(controller.get()));
  EXPECT_EQ(EmvDevice_CmdTempData::sharedInstance()->currApiCore(), "EmvDevice");
  EXPECT_EQ(controller->getEmvDeviceControllerState(), EmvDeviceController::kStateCommLinkUninitialized);
  EXPECT_EQ(controller->communicationMode(), EmvDeviceController::kModeNone);
  EXPECT_TRUE(controller->detectDeviceChange());
  EXPECT_FALSE(controller->isDevicePresent());
  EXPECT_EQ(controller->getApiCoreFormat(), EmvDeviceController::kApiCoreEmvDevice);
}

TEST_F(EmvLifecycleTest, StateTexts) {
  const std::pair<int, const char*> cases[] = {{0, "CommLinkUninitialized"}, {1, "Idle"}, {2, "WaitingForResponse"},
                                               {3, "Printing"}, {4, "Uncatched State"}, {-1, "Uncatched State"}};
  for (const auto& [state, text] : cases) EXPECT_EQ(EmvDeviceController::getControllerStateString(state), text);
}

TEST_F(EmvLifecycleTest, SettingNoDelegateClearsTheHubsAndSelectsTypedCallbacks) {
  controller->setCallbackType("Generic");
  controller->setDelegate({});
  EXPECT_EQ(GA_GenericAudioController::sharedController()->delegate(), nullptr);
  EXPECT_EQ(EmvDevice_CmdTempData::sharedInstance()->callbackType(), 1);
}

TEST_F(EmvLifecycleTest, AudioIsRefusedInTheBluetoothModes) {
  const struct {
    int mode;
    const char* typed;
  } cases[] = {
      {EmvDeviceController::kModeBTv4, "error 18 EmvDeviceErrorType_InvalidFunctionInBTv4Mode"},
      {EmvDeviceController::kModeBTv2, "error 17 EmvDeviceErrorType_InvalidFunctionInBTv2Mode"},
  };
  for (const auto& c : cases) {
    delegate->calls.clear();
    controller->setCommMode(c.mode);
    EXPECT_FALSE(controller->startAudio());
    EXPECT_EQ(controller->communicationMode(), c.mode);
    EXPECT_EQ(controller->getEmvDeviceControllerState(), EmvDeviceController::kStateCommLinkUninitialized);
    EXPECT_EQ(deliveredCalls(), (Calls{"generic PS_onError:", c.typed}));
  }
}

TEST_F(EmvLifecycleTest, StartAndStopAudio) {
  controller->updateControllerState(EmvDeviceController::kStateWaitingForResponse);
  ASSERT_TRUE(controller->startAudio());
  // A command awaiting its answer keeps its state.
  EXPECT_EQ(controller->getEmvDeviceControllerState(), EmvDeviceController::kStateWaitingForResponse);
  EXPECT_EQ(controller->communicationMode(), EmvDeviceController::kModeAudio);

  controller->stopAudio();
  EXPECT_EQ(controller->getEmvDeviceControllerState(), EmvDeviceController::kStateCommLinkUninitialized);
  EXPECT_EQ(controller->communicationMode(), EmvDeviceController::kModeNone);

  controller->updateControllerState(EmvDeviceController::kStateIdle);
  ASSERT_TRUE(controller->startAudio());
  EXPECT_EQ(controller->getEmvDeviceControllerState(), EmvDeviceController::kStateIdle);

  // Without a mode, stopping does nothing at all.
  controller->setCommMode(EmvDeviceController::kModeNone);
  controller->updateControllerState(EmvDeviceController::kStateWaitingForResponse);
  controller->stopAudio();
  EXPECT_EQ(controller->getEmvDeviceControllerState(), EmvDeviceController::kStateWaitingForResponse);
  EXPECT_TRUE(deliveredCalls().empty());
}

TEST_F(EmvLifecycleTest, ResetForgetsProductAmountHistoryAndTimers) {
  auto record = EmvDevice_CmdTempData::sharedInstance();
  knowProduct();
  record->update([](EmvDeviceCmdFields& f) {
    f.amountDataDict[kKey_AmountDataDict_PresetAmountDict] = {{"amount", "1.00"}};
    f.commandHistoryArray_Sent.push_back("HostCmd_GetKsn_0x8238");
    f.receivedInvalidCommandCounter = 3;
    f.sendTryLeft = 2;
    f.currApiCore = "RezUzova0";
  });
  controller->updateControllerState(EmvDeviceController::kStateWaitingForResponse);
  controller->resetEmvDeviceController();
  const EmvDeviceCmdFields f = record->snapshot();
  EXPECT_TRUE(controller->isUnknownProduct());
  EXPECT_FALSE(f.amountDataDict.contains(kKey_AmountDataDict_PresetAmountDict));
  EXPECT_TRUE(f.commandHistoryArray_Sent.empty());
  EXPECT_EQ(f.receivedInvalidCommandCounter, 0);
  EXPECT_EQ(f.sendTryLeft, 0);
  EXPECT_EQ(f.currApiCore, "EmvDevice");
  EXPECT_EQ(controller->getEmvDeviceControllerState(), EmvDeviceController::kStateIdle);
}

TEST_F(EmvLifecycleTest, ApiCoreFormatFollowsTheProduct) {
  const std::pair<const char*, int> cases[] = {
      {"ProductID_OldFW_DireRuz", 3}, {"ProductID_OldFW_RezUzova", 1}, {"0301", 10}, {"0401", 10}};
  for (const auto& [id, format] : cases) {
    knowProduct(id);
    EXPECT_EQ(controller->getApiCoreFormat(), format) << id;
    EXPECT_FALSE(controller->isUnknownProduct());
  }
}

class EmvHomeButtonTest : public EmvControllerTest {
 protected:
  void SetUp() override {
    EmvControllerTest::SetUp();
    ASSERT_TRUE(controller->startAudio());
  }
  void pressHome() { platform::setApplicationState(platform::ApplicationState::Background); }
  void comeBack() { platform::setApplicationState(platform::ApplicationState::Active); }
  void sent(const std::string& name) {
    EmvDevice_CmdTempData::sharedInstance()->update(
        [&](EmvDeviceCmdFields& f) { f.commandHistoryArray_Sent.push_back(name); });
  }
};

TEST_F(EmvHomeButtonTest, TransactionInTheBackgroundEndsWithTheTimeoutError) {
  sent("HostCmd_Init_0x50");
  sent("HostCmd_CheckCardMode_0x8100");
  pressHome();
  env.advance(9.9);
  EXPECT_TRUE(deliveredCalls().empty());
  env.advance(0.2);
  EXPECT_EQ(deliveredCalls(), (Calls{"generic PS_onError:", "error 21 ErrorType_AudioBackgroundTimeout"}));
  EXPECT_EQ(controller->getEmvDeviceControllerState(), EmvDeviceController::kStateIdle);
  EXPECT_EQ(controller->communicationMode(), EmvDeviceController::kModeAudio);
}

TEST_F(EmvHomeButtonTest, ComingBackInTimeCancelsTheStop) {
  sent("HostCmd_StartEmv_0x8200");
  knowProduct();
  pressHome();
  env.advance(5);
  comeBack();
  env.advance(20);
  EXPECT_TRUE(deliveredCalls().empty());
  EXPECT_FALSE(controller->isUnknownProduct());
}

TEST_F(EmvHomeButtonTest, WithoutTransactionTheLinkStopsSilently) {
  knowProduct();
  controller->updateControllerState(EmvDeviceController::kStateWaitingForResponse);
  pressHome();
  env.advance(2.9);
  EXPECT_FALSE(controller->isUnknownProduct());
  env.advance(0.2);
  EXPECT_TRUE(deliveredCalls().empty());
  EXPECT_TRUE(controller->isUnknownProduct());
  EXPECT_EQ(controller->getEmvDeviceControllerState(), EmvDeviceController::kStateIdle);
  EXPECT_EQ(controller->communicationMode(), EmvDeviceController::kModeAudio);
}

TEST_F(EmvLifecycleTest, AudioResourcesAreReleasedOnce) {
  auto hub = GA_GenericAudioController::sharedController();
  controller->releaseAudioResource();
  EXPECT_TRUE(hub->isReleasedAudioResource());
  EXPECT_EQ(hub->delegate(), nullptr);
  // The hub sets its audio up again for a new delegate; a second release
  // of the controller leaves it so.
  hub->setDelegate(std::weak_ptr<GA_GenericAudioControllerDelegate>(controller));
  ASSERT_FALSE(hub->isReleasedAudioResource());
  controller->releaseAudioResource();
  EXPECT_FALSE(hub->isReleasedAudioResource());
}

// The host's quit drops every shared object before its screens go: the
// console closed then makes no hub (whose worker thread would outlive the
// process's statics).
TEST_F(EmvLifecycleTest, AConsoleClosedAfterTheHubWentMakesNoHub) {
  platform::resetSingletons();
  ASSERT_EQ(GA_GenericAudioController::existingController(), nullptr);
  controller->teardownAfterConsole();
  EXPECT_EQ(GA_GenericAudioController::existingController(), nullptr);
}

TEST_F(EmvLifecycleTest, BluetoothOperationsInTheWrongMode) {
  controller->setCommMode(EmvDeviceController::kModeAudio);
  controller->stopScanBTv4();
  controller->disconnectBTv4AndResetState();
  EXPECT_EQ(deliveredCalls(), (Calls{"generic PS_onError:", "error 16 EmvDeviceErrorType_InvalidFunctionInAudioMode"}));
  EXPECT_EQ(controller->communicationMode(), EmvDeviceController::kModeAudio);

  controller->setCommMode(EmvDeviceController::kModeBTv4);
  controller->updateControllerState(EmvDeviceController::kStateIdle);
  controller->disconnectBTv4AndResetState();
  EXPECT_EQ(controller->communicationMode(), EmvDeviceController::kModeNone);
  EXPECT_EQ(controller->getEmvDeviceControllerState(), EmvDeviceController::kStateCommLinkUninitialized);
}

}  // namespace
