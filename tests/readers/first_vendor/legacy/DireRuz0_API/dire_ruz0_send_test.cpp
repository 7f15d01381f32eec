// The send engine against the simulated pad in virtual time: resends within
// each command's budget, the final reports, the waits after an
// acknowledgement, and the repeat check over the hub's history.
#include <gtest/gtest.h>

#include "tests/readers/first_vendor/legacy/DireRuz0_API/dire_ruz0_fixture.h"
#include "tests/readers/first_vendor/link/hub_recorder.h"
#include "tests/sim/first_vendor/link_checks.h"

namespace {

using F = DireRuz0CmdFields;
using Firmware = sim::OldPadFirmware;

// Adds a pad that hears but never answers, and measurements in virtual time, to the common
// fixture. Sends are counted from the pad's own log of frames heard, so a resend shows up there
// whatever the core reports about itself.
class DireRuz0SendTest : public DireRuz0Test {
 protected:
  // Called after connectPad(), because a start-up command left without reply makes the core drop
  // the link.
  void silence() {
    Firmware::Faults faults;
    faults.silent = true;
    pad->firmware().setFaults(faults);
  }
  // When each frame of the command was heard.
  std::vector<double> heardAt(std::uint8_t cmd) const {
    // Acknowledgements are skipped, since an acknowledgement carrying the same command byte would
    // otherwise count as one more send.
    std::vector<double> at;
    for (const auto& h : pad->firmware().heard()) {
      if (!h.isAck && h.cmd == cmd) at.push_back(h.at);
    }
    return at;
  }
  // Runs until the delegate has a call, answering when it came.
  double timeOfFirstCall(double seconds) {
    // The result of waitFor() is dropped, so a wait that runs out looks like a late call. Pass a
    // limit well above the expected time, and start with no calls recorded, or the result is close
    // to zero.
    const double start = env.now();
    waitFor([&] { return !delegate->calls().empty(); }, seconds);
    return env.now() - start;
  }
};

TEST_F(DireRuz0SendTest, AnUnansweredCheckCardGoesOutNineTimesASecondApartThenNoRespond) {
  connectPad();
  silence();
  const double start = env.now();
  core->checkCard();
  // The sends go out at 0, 1, up to 8 seconds, and the ninth still gets its full second, which
  // puts the error at 9.0.
  EXPECT_NEAR(timeOfFirstCall(12), 9.0, 0.1);
  EXPECT_EQ(settle(), (Calls{"error 54 GlobalEmvEnum_ErrorType_CommError - DeviceNoRespond: Check Card fails: the pad did not answer"}));
  const std::vector<double> at = heardAt(0x7A);
  ASSERT_EQ(at.size(), 9u);
  EXPECT_NEAR(at.front(), start, 0.01);
  for (std::size_t i = 1; i < at.size(); ++i) EXPECT_NEAR(at[i] - at[i - 1], 1.0, 0.06) << i;
  EXPECT_EQ(core->getDireRuzControllerState(), DireRuz0Controller::kStateIdle);
  // The command's name is cleared when its budget is used up, so no command counts as in flight
  // afterwards.
  EXPECT_EQ(record->get(&F::currCmdName), "");
}

TEST_F(DireRuz0SendTest, AnUnansweredPowerOffGoesOutFourTimesIdleAndReportsNothing) {
  connectPad();
  silence();
  core->BTv4PowerOff();
  settle(0.1);
  // Unlike the other commands here, power off leaves the core idle while its resends are still to
  // come; the ten seconds that follow give them time to go out.
  EXPECT_EQ(core->getDireRuzControllerState(), DireRuz0Controller::kStateIdle);
  settle(10);
  EXPECT_EQ(heardAt(0x34).size(), 4u);
  // The link is dropped; the disconnection is the only report.
  EXPECT_EQ(settle(), (Calls{"disconnected"}));
}

TEST_F(DireRuz0SendTest, AnUnansweredReceiptChunkGoesOutThreeTimesWhilePrintingThenPrinterNoRespond) {
  connectPad();
  silence();
  core->sendPrinterData(Bytes(10, 0x41));
  settle(0.1);
  EXPECT_EQ(core->getDireRuzControllerState(), DireRuz0Controller::kStatePrinting);
  // Sends at 0, 3.55 and 7.05 seconds plus a last wait of about 3.5 give some 10.55, inside the
  // tolerance around 10.5.
  EXPECT_NEAR(timeOfFirstCall(12), 10.5, 0.1);
  EXPECT_EQ(settle(), (Calls{"error 54 GlobalEmvEnum_ErrorType_CommError - PrinterNoRespond"}));
  const std::vector<double> at = heardAt(0x5E);
  ASSERT_EQ(at.size(), 3u);
  EXPECT_NEAR(at[1] - at[0], 3.55, 0.01);
  EXPECT_NEAR(at[2] - at[1], 3.5, 0.01);
}

TEST_F(DireRuz0SendTest, AnAcknowledgedCheckCardWithoutACardEndsAfterTheCardTimeOutWithoutResend) {
  connectPad();
  core->checkCard();
  // The acknowledgement ends the resends: without it the error would come at 9 seconds, as in the
  // unanswered case. With it the core waits for a card instead, and the pad hears a single 7A.
  EXPECT_NEAR(timeOfFirstCall(140), 130.2, 0.1);
  EXPECT_EQ(settle(), (Calls{"error 54 GlobalEmvEnum_ErrorType_CommError - DeviceNoRespond: Check Card fails: the pad did not answer"}));
  EXPECT_EQ(heardAt(0x7A).size(), 1u);
}

TEST_F(DireRuz0SendTest, AStartUpWithoutReplyIsNotResentTheLinkDropsAndBothAreReported) {
  // The fault has to be in place before the link comes up, so the steps of connecting are written
  // out here instead of calling connectPad().
  Firmware::Faults faults;
  faults.silentStartUp = true;
  pad->firmware().setFaults(faults);
  pad->appear();
  core->scanBTv4({"DireRuz"}, 0);
  ASSERT_TRUE(waitFor([&] { return !delegate->found.empty(); }));
  // Drops the calls made during the scan, which timeOfFirstCall() would take for the first report.
  // The list of found pads must outlive clear(), as the next line reads it.
  delegate->clear();
  core->connectBTv4(delegate->found.front());
  // Measuring starts once the pad has heard the start-up frame, so the 1.5 seconds leave out the
  // time taken to connect.
  ASSERT_TRUE(waitFor([&] { return !pad->firmware().heardCommands().empty(); }));
  EXPECT_EQ(core->getDireRuzControllerState(), DireRuz0Controller::kStateWaitingForResponse);
  EXPECT_NEAR(timeOfFirstCall(5), 1.5, 0.1);
  EXPECT_EQ(settle(), (Calls{"error 61 GlobalEmvEnum_ErrorType_BTv4FailToStart: Startup command no response",
                             "disconnected"}));
  EXPECT_EQ(pad->firmware().heardCommands(), (std::vector<std::uint8_t>{0x55}));
  EXPECT_EQ(core->communicationMode(), DireRuz0Controller::kModeNone);
  EXPECT_EQ(core->getDireRuzControllerState(), DireRuz0Controller::kStateCommLinkUninitialized);
  EXPECT_FALSE(pad->isConnected());
}

TEST_F(DireRuz0SendTest, AnAcknowledgementSentStartsNoTimer) {
  connectPad();
  // A display request of the pad is acknowledged; no command is in flight
  // and nothing is resent.
  pad->firmware().raise(0x21, {0x02});
  // Ten seconds outlast the nine-second budget of a check card, so a resend timer started by
  // mistake would show as a command or an error.
  EXPECT_EQ(settle(10), (Calls{"display 98"}));
  // The start-up reply was acknowledged too.
  EXPECT_EQ(pad->firmware().heardAcks(), (std::vector<std::string>{"66 00", "21 00"}));
  EXPECT_TRUE(padCommandsAfterStartUp().empty());
}

TEST_F(DireRuz0SendTest, ARepeatIsTheSameFrameAfterItsAcknowledgementWithTheResendByteSet) {
  // The hub's history X, F1, X, X, as received frames.
  auto hub = GA_GenericAudioController::sharedController();
  auto recorder = std::make_shared<link_test::HubRecorder>();
  hub->setDelegate(recorder);
  hub->clearCommandHistory();
  const auto receive = [&](const Bytes& body) {
    hub->validateSignalResult(static_cast<int>(body.size()), body, false);
  };
  const Bytes display = {0x09, 0x00, 0x00, 0x01, 0x00, 0x00};
  Bytes displayFrame = display;
  // The checksum covers the bytes before it, so the last byte is a placeholder until the rest of
  // the frame is fixed.
  displayFrame.back() = sim::linkCrc8(platform::bytes::ByteView(display).first(5));
  Bytes ack = {0xF1, 0x09, 0x00, 0x00};
  ack.back() = sim::linkCrc8(platform::bytes::ByteView(ack).first(3));
  for (const Bytes& body : {displayFrame, ack, displayFrame, displayFrame}) receive(body);
  env.runUntilIdle();
  ASSERT_EQ(hub->commandHistory().size(), 4u);
  // The second argument is the reply's resend byte. The history is the same for both calls, so an
  // identical earlier frame is not enough: with 0 the reply counts as new.
  EXPECT_TRUE(core->isReceivedDuplicatedCmd("kCmdSet_GetDeviceInfo_0x09", 1));
  EXPECT_FALSE(core->isReceivedDuplicatedCmd("kCmdSet_GetDeviceInfo_0x09", 0));
  // Split replies and display messages are never repeats.
  EXPECT_FALSE(core->isReceivedDuplicatedCmd("kCmdSet_CheckCardStatus_0x7B", 1));
  EXPECT_FALSE(core->isReceivedDuplicatedCmd("kCmdSet_DisplayMessage_0x21", 1));

  // A card check acknowledged: 7A followed by F1 somewhere in the history.
  EXPECT_FALSE(core->isAlreadyCheckCard());
  EXPECT_TRUE(core->isReceivedIncorrectCmd("kCmdSet_CheckCardStatus_0x7B"));
  Bytes check = {0x7A, 0x00, 0x00, 0x00, 0x00};
  check.back() = sim::linkCrc8(platform::bytes::ByteView(check).first(4));
  receive(check);
  receive(ack);
  env.runUntilIdle();
  EXPECT_TRUE(core->isAlreadyCheckCard());
  EXPECT_FALSE(core->isReceivedIncorrectCmd("kCmdSet_CheckCardStatus_0x7B"));
  EXPECT_FALSE(core->isReceivedIncorrectCmd("kCmdSet_GetDeviceInfo_0x09"));
}

}  // namespace
