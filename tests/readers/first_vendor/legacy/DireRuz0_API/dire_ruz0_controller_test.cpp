// The core's lifecycle: creation, the claim on the hub, modes and audio,
// the hub's events, the checks before a command.
#include <gtest/gtest.h>

#include "tests/readers/first_vendor/legacy/DireRuz0_API/dire_ruz0_fixture.h"

namespace {

using F = DireRuz0CmdFields;

// The fixture has already set a delegate on the core, so this shows the state that every other
// test here starts from: idle, in the BTv4 mode, and registered as the hub's delegate.
TEST_F(DireRuz0Test, NewCoreIsIdleInBluetoothLeModeAndHasClaimedTheHub) {
  EXPECT_EQ(core->getDireRuzControllerState(), DireRuz0Controller::kStateIdle);
  EXPECT_EQ(core->communicationMode(), DireRuz0Controller::kModeBTv4);
  // 45 is the type the amount checks report as plain InvalidInput; it stands here although no
  // amount has been checked yet.
  EXPECT_EQ(core->setAmountErrorType(), 45);
  auto hub = GA_GenericAudioController::sharedController();
  EXPECT_EQ(hub->objClientCode(), 7);
  EXPECT_EQ(hub->delegate(), core);
  EXPECT_FALSE(core->isDevicePresent()) << "no Bluetooth LE reader connected";
  // 29 is a named state; 31 has no name and gets the fallback text instead of an empty string.
  EXPECT_EQ(DireRuz0Controller::getControllerStateString(29), "WaitingForResponse");
  EXPECT_EQ(DireRuz0Controller::getControllerStateString(31), "Uncatched State");
  EXPECT_EQ(core->getApiBuildNumber(), "000.000." + GA_GenericAudioController::getGA_GenericAudioControllerVersion() + ".1061.T1");
  EXPECT_EQ(core->getApiVersion(), "");
}

// Each refusal has its own error number, 64 in the BTv4 mode and 63 in the BTv2 mode, and leaves
// the mode as it was.
TEST_F(DireRuz0Test, AudioIsRefusedInTheBluetoothModes) {
  EXPECT_FALSE(core->startAudio());
  core->setCommMode(DireRuz0Controller::kModeBTv2);
  EXPECT_FALSE(core->startAudio());
  EXPECT_EQ(settle(), (Calls{"error 64 GlobalEmvEnum_ErrorType_InvalidFunctionInBTv4Mode",
                             "error 63 GlobalEmvEnum_ErrorType_InvalidFunctionInBTv2Mode"}));
  EXPECT_EQ(core->communicationMode(), DireRuz0Controller::kModeBTv2);
  EXPECT_TRUE(delegate->allOnMain());
  // Stopping audio outside audio mode does nothing.
  record->set(&F::currCmdName, std::string("kCmdSet_GetDeviceInfo_0x08"));
  core->stopAudio();
  EXPECT_EQ(record->get(&F::currCmdName), "kCmdSet_GetDeviceInfo_0x08");
  core->updateControllerDelegateSetting(7);
  EXPECT_EQ(core->communicationMode(), DireRuz0Controller::kModeBTv2) << "an unknown mode is not stored";
  EXPECT_EQ(core->getDireRuzControllerState(), DireRuz0Controller::kStateIdle);
}

// An event can report, reset, do both or do neither. A reset empties the current command name and
// takes the core from waiting back to idle; event 8 does that silently, and event 11 changes and
// reports nothing.
TEST_F(DireRuz0Test, HubEventsReportAndResetByTheirTable) {
  const struct {
    int event;
    bool resets;
    const char* report;
  } cases[] = {
      {13, false, "error 54 GlobalEmvEnum_ErrorType_CommError: Command format error 1."},
      {14, false, "error 54 GlobalEmvEnum_ErrorType_CommError: Command format error 2."},
      {12, true, "error 54 GlobalEmvEnum_ErrorType_CommError: CRC"},
      {10, true, "error 56 GlobalEmvEnum_ErrorType_Unknown: Err_UKN_4"},
      {5, true, "interrupted"},
      {8, true, nullptr},
      {11, false, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.event);
    delegate->clear();
    // A resetting row empties the name and ends the wait, so both are set again for each row;
    // otherwise a later row could not show whether its event resets.
    record->set(&F::currCmdName, std::string("kCmdSet_GetDeviceInfo_0x08"));
    core->updateControllerState(DireRuz0Controller::kStateWaitingForResponse);
    core->onEvent(c.event);
    // A null report expects an empty list, so a stray callback fails the row as much as a missing
    // one.
    EXPECT_EQ(settle(), c.report ? Calls{c.report} : Calls{});
    EXPECT_EQ(record->get(&F::currCmdName), c.resets ? "" : "kCmdSet_GetDeviceInfo_0x08");
    EXPECT_EQ(core->getDireRuzControllerState(),
              c.resets ? DireRuz0Controller::kStateIdle : DireRuz0Controller::kStateWaitingForResponse);
  }
}

// The command name and the one-byte amount are markers: a reset on plugging or unplugging would
// empty them.
TEST_F(DireRuz0Test, PlugEventsOutsideAudioModeKeepTheRecordButAreReported) {
  record->update([](F& f) {
    f.currCmdName = "kCmdSet_CheckCardStatus_0x7A";
    f.presetAmountCmdData = {0x01};
  });
  core->onDevicePlugged();
  core->onDeviceUnplugged();
  EXPECT_EQ(settle(), (Calls{"plugged", "unplugged"}));
  EXPECT_EQ(record->get(&F::currCmdName), "kCmdSet_CheckCardStatus_0x7A");
  EXPECT_EQ(record->get(&F::presetAmountCmdData).size(), 1u);
}

// There are two separate refusals. A name missing from the command table is reported as an error,
// while a switched-off Bluetooth makes the core ask for it to be enabled and report no error. Both
// leave the current command name empty, so no later step takes the refused command for a running
// one.
TEST_F(DireRuz0Test, CommandsOutsideTheTableOrWithBluetoothOffAreRefusedBeforeSending) {
  record->set(&F::currCmdName, std::string("kCmdSet_GetDeviceInfo_0x08"));
  EXPECT_FALSE(core->isPassedCheckingBeforeSendCommand("kCmdSet_GetNewDeviceInfo_0x50"));
  EXPECT_EQ(record->get(&F::currCmdName), "");
  EXPECT_EQ(settle(), (Calls{"error 54 GlobalEmvEnum_ErrorType_CommError: Err_URCID_1"}));

  delegate->clear();
  sim::BleLinkReader::setBluetoothPowered(false);
  // The power change has to be worked off before the command is given, since the check looks at
  // the Bluetooth state at that moment.
  env.runUntilIdle();
  core->getDeviceInfo();
  EXPECT_EQ(settle(), (Calls{"enableBluetooth"}));
  EXPECT_EQ(record->get(&F::currCmdName), "");
}

TEST_F(DireRuz0Test, AudioModeStartsAndStopsTheHubsAudio) {
  // Audio is refused in the Bluetooth modes, so the mode is cleared before starting.
  core->setCommMode(DireRuz0Controller::kModeNone);
  ASSERT_TRUE(core->startAudio());
  EXPECT_EQ(core->communicationMode(), DireRuz0Controller::kModeAudio);
  EXPECT_EQ(core->getDireRuzControllerState(), DireRuz0Controller::kStateIdle);
  record->set(&F::currCmdName, std::string("kCmdSet_GetDeviceInfo_0x08"));
  core->stopAudio();
  EXPECT_EQ(core->communicationMode(), DireRuz0Controller::kModeNone);
  // Stopping does not go back to idle: the link counts as uninitialized until something sets it up
  // again.
  EXPECT_EQ(core->getDireRuzControllerState(), DireRuz0Controller::kStateCommLinkUninitialized);
  EXPECT_EQ(record->get(&F::currCmdName), "");
  EXPECT_TRUE(settle().empty());
}

// Releasing gives up the hub, and the core stays without it until setDelegate claims it again and
// puts the mode back to BTv4.
TEST_F(DireRuz0Test, AReleasedCoreIsSetUpAgainByItsNextDelegate) {
  auto hub = GA_GenericAudioController::sharedController();
  core->setCommMode(DireRuz0Controller::kModeNone);
  core->releaseAudioResource();
  EXPECT_TRUE(hub->isReleasedAudioResource());
  EXPECT_EQ(hub->delegate(), nullptr);
  // A second release must be harmless, although the hub's delegate is already gone.
  core->releaseAudioResource();
  core->setDelegate(delegate);
  EXPECT_EQ(hub->delegate(), core);
  EXPECT_EQ(core->communicationMode(), DireRuz0Controller::kModeBTv4);
  EXPECT_TRUE(core->getIntegratedApiVersion().contains("DOzuzuz"));
}

// The bare base class takes the recording delegate's place. Event 13 reports an error to a
// delegate that implements the callback; here it must reach neither the silent delegate nor the
// replaced one.
TEST_F(DireRuz0Test, ADelegateThatImplementsNothingHearsNothing) {
  auto silent = std::make_shared<DireRuz0ControllerDelegate>();
  core->setDelegate(silent);
  core->onEvent(13);
  core->triggerInvalidModeError_Audio();
  settle();
  EXPECT_TRUE(delegate->calls().empty());
}

TEST_F(DireRuz0Test, WithoutADelegateFramesAreNotDecodedAndTheHubIsLetGo) {
  // An empty weak pointer stands for having no delegate, and it also ends the core's claim on the
  // hub.
  core->setDelegate(std::weak_ptr<DireRuz0ControllerDelegate>());
  EXPECT_EQ(GA_GenericAudioController::sharedController()->delegate(), nullptr);
  core->onDataReceived(0x09, hex("00"), 0);
  settle();
  // The received name is still empty, which shows that the frame was dropped before decoding and
  // not merely left unreported.
  EXPECT_EQ(record->get(&F::currReceivedCmdName), "");
}

}  // namespace
