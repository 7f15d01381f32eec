// The unified console over the real EmvDeviceController: with the
// simulated EMV audio reader in the jack, and with the simulated PIN pad in
// Bluetooth LE range; chip transactions answered by the console itself or
// by the simulator server; the controller's refusals of the console's
// unchecked fields. The controller runs its own threads and the
// hub's.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/user_defaults.h"
#include "readers/first_vendor/consoles/console_platform.h"
#include "readers/first_vendor/consoles/emv_device_view_controller.h"
#include "readers/first_vendor/emv/emv_device_cmd_temp_data.h"
#include "tests/readers/first_vendor/consoles/console_end_to_end_fixture.h"
#include "tests/sim/first_vendor/online_simulator.h"

namespace {

class EmvDeviceConsoleEndToEndTest : public ConsoleEndToEndTest<EmvDevice_ViewController> {
 protected:
  // The audio reader in the jack with a chip card in it, the console open
  // with every request answered by itself and no timer lines in its log.
  void openWithAChipCardAndAutomaticAnswers() {
    openWithTheAudioReader();
    answerEveryRequest();
    console->switchEnableDebugLog->setOn(false);
    reader->cards().insert(sim::emvChipCard());
  }
  bool logStartsWith(const std::string& head) const { return log().starts_with(head); }
  // The console's online step goes to the simulator; Check Card.
  void checkAChipCardAnsweredByTheSimulator(const sim::OnlineSimulator& server) {
    openWithAChipCardAndAutomaticAnswers();
    console->simulatorServerLink()->setPort(server.port());
    console->txtSimulatorServerIpAddress->setText("127.0.0.1");
    console->switchIsConnectToSimulatorServer->setOn(true);
    driver.tap("Check Card");
  }
};

TEST_F(EmvDeviceConsoleEndToEndTest, WithTheAudioReaderPluggedTheConsoleStartsAudioAndSeesIt) {
  reader->plugIn();
  open();
  auto controller = EmvDeviceController::sharedController();
  EXPECT_EQ(controller->delegate().get(), static_cast<EmvDeviceControllerDelegate*>(console.get()));
  EXPECT_EQ(controller->communicationMode(), EmvDeviceController::kModeAudio) << "set-up started audio";
  EXPECT_EQ(console->lblApiVersionNumber->text(), "v1.0.0");
  EXPECT_EQ(console->lblBuildNumber->text(), "Build: " + controller->getApiBuildNumber());

  driver.tap("Detect Device");
  EXPECT_EQ(status(), "Device Plugged");
  driver.tap("Start Audio");
  EXPECT_EQ(status(), "Audio function has been started.");
  driver.tap("Stop Audio");
  EXPECT_EQ(status(), "Audio function has been stopped.");
  driver.tap("Detect Device");
  EXPECT_EQ(status(), "Device Unplugged") << "no link mode after stopping";

  // The console goes: the controller lets go of its audio resources and
  // stays the shared one; the next console takes it up again.
  window->setRootViewController(nullptr);
  console.reset();
  env.runUntilIdle();
  EXPECT_TRUE(EmvDevice_CmdTempData::sharedInstance()->snapshot().isReleasedAudioResource);
  EXPECT_EQ(EmvDeviceController::sharedController(), controller);
  open();
  EXPECT_FALSE(EmvDevice_CmdTempData::sharedInstance()->snapshot().isReleasedAudioResource);
  driver.tap("Detect Device");
  EXPECT_EQ(status(), "Device Plugged");
  reader->unplug();
}

// The console's set-up asks for the integrated version, whose swiper
// controller claims the audio hub: the audio the console starts takes its
// reports back, so a reader plugged in later shows.
TEST_F(EmvDeviceConsoleEndToEndTest, AReaderPluggedInAfterTheConsoleOpenedShowsPluggedAndUnplugged) {
  open();
  ASSERT_EQ(status(), consoles::localizedText("DeviceUnplugged"));
  reader->plugIn();
  EXPECT_TRUE(waitFor([&] { return status() == consoles::localizedText("DevicePlugged"); }, 3)) << status();
  reader->unplug();
  EXPECT_TRUE(waitFor([&] { return status() == consoles::localizedText("DeviceUnplugged"); }, 3)) << status();
}

TEST_F(EmvDeviceConsoleEndToEndTest, ThePinPadIsScannedListedAndConnected) {
  openWithThePadInRange();
  driver.tap("Stop Audio");
  driver.tap("Scan BTv4");
  ASSERT_TRUE(waitFor([&] { return !console->BTv4DeviceList.empty(); }, 3)) << status();
  EXPECT_EQ(console->txtScanDeviceList->text(), std::string("[1] ") + sim::EmvBlePad::kName + "\n");
  driver.tap("Connect 1");
  ASSERT_TRUE(waitFor([&] { return status() == "onBTv4Connected"; }, 6)) << status();
  EXPECT_EQ(platform::UserDefaults::standard()->stringForKey("BTDeviceUUID"),
            EmvDeviceController::sharedController()->getPeripheralUUID(console->BTv4DeviceList.front()));
  EXPECT_NE(console->txtDebugMessage->text().find("onBTv4Connected\n"), std::string::npos);

  driver.tap("Disconnect BTv4");
  ASSERT_TRUE(waitFor([&] { return status().starts_with("onBTv4Disconnected\n"); }, 3)) << status();
}

TEST_F(EmvDeviceConsoleEndToEndTest, AutomaticAnswersCarryAChipCardToApproval) {
  openWithAChipCardAndAutomaticAnswers();
  driver.tap("Check Card");
  ASSERT_TRUE(waitFor([&] { return logStartsWith("======== "); }, 60)) << status() << "\n" << log();
  EXPECT_TRUE(logStartsWith("======== EmvDeviceTransactionResult_Approved ========\n")) << log();
  EXPECT_EQ(reader->cards().lastOnlineResult(), "8A023030");
  EXPECT_EQ(reader->cards().lastPin(), "3619");
  EXPECT_EQ(reader->cards().lastAmount(), "123.450") << "currency 368 has three minor digits";
  EXPECT_EQ(console->lblTransactionCount->text(), "1");
  EXPECT_NE(log().find("------------------------ Parse TLV ------------------------\n"), std::string::npos)
      << "the online request decoded on screen";
  reader->unplug();
}

TEST_F(EmvDeviceConsoleEndToEndTest, TheSimulatorServersDeclineDeclinesTheTransaction) {
  sim::OnlineSimulator server{0};
  server.setAnswerTlv(std::string(sim::OnlineSimulator::kDecline));
  ASSERT_TRUE(server.start());
  checkAChipCardAnsweredByTheSimulator(server);
  ASSERT_TRUE(waitFor([&] { return logStartsWith("======== "); }, 60)) << status() << "\n" << log();
  EXPECT_TRUE(logStartsWith("======== EmvDeviceTransactionResult_Declined ========\n")) << log();
  EXPECT_EQ(reader->cards().lastOnlineResult(), "8A023035");
  EXPECT_FALSE(server.records().empty()) << "the request went to the simulator";
  reader->unplug();
}

// A simulator whose answer is no record: the console tells the reader at
// once that no host answer came, and the card declines, long before the
// reader's online time-out.
TEST_F(EmvDeviceConsoleEndToEndTest, AnAnswerOfTheSimulatorThatIsNoRecordEndsTheOnlineStepAtOnce) {
  sim::OnlineSimulator server{0};
  server.setRawAnswer(sim::OnlineSimulator::Bytes{'B', 'U', 'S', 'Y', '\n'});
  ASSERT_TRUE(server.start());
  checkAChipCardAnsweredByTheSimulator(server);
  ASSERT_TRUE(waitFor([&] { return !server.records().empty(); }, 30)) << status() << "\n" << log();
  ASSERT_TRUE(waitFor([&] { return log().find("======== ") != std::string::npos; }, 5)) << status() << "\n" << log();
  EXPECT_NE(log().find("======== EmvDeviceTransactionResult_Declined ========\n"), std::string::npos) << log();
  EXPECT_NE(log().find("TCP/IP Answer Is No Record (not a record): 5 bytes"), std::string::npos) << log();
  EXPECT_EQ(reader->cards().lastOnlineResult(), "") << "the online result without a host answer";
  reader->unplug();
}

TEST_F(EmvDeviceConsoleEndToEndTest, ALoopOfThreeCyclesCountsThreeResults) {
  openWithAChipCardAndAutomaticAnswers();
  driver.tap("Loop Transaction");
  ASSERT_TRUE(waitFor([&] { return console->totalLoopTransactionCount >= 3; }, 180)) << status() << "\n" << log();
  // Stopped at the third result: the cycle it started runs out alone.
  console->isLoopTransaction = false;
  EXPECT_EQ(console->totalLoopTransactionCount, 3);
  EXPECT_EQ(console->loopCounter_TransactionApproved, 3);
  EXPECT_EQ(console->loopCounter_TransactionDeclined + console->loopCounter_TransactionTerminated +
                console->loopCounter_TransactionOther,
            0);
  EXPECT_EQ(console->lblTransactionCount->text(), "3");
  ASSERT_TRUE(waitFor([&] { return console->totalLoopTransactionCount == 4; }, 60)) << log();
  EXPECT_EQ(console->lblTransactionCount->text(), "4") << "the last cycle ends";
  env.advance(5);
  env.runUntilIdle();
  EXPECT_EQ(console->totalLoopTransactionCount, 4) << "and nothing follows it";
  reader->unplug();
}

// The console checks nothing: what the controller refuses comes back
// through the generic callback as "onError" with its message in the
// general label, and through the error callback in the error label.
TEST_F(EmvDeviceConsoleEndToEndTest, TheControllersRefusalsComeBackAsOnError) {
  reader->plugIn();
  open();
  const std::string emptyTlv = "ErrorType_InvalidInput_InputValueOutOfRange: TLV is empty.";
  const std::string longTlv = "ErrorType_InvalidInput_InputValueOutOfRange: Max TLV length is 120 bytes.";
  const std::string oddHex = "ErrorType_InvalidInput_InvalidDataFormat: Invalid hex format.";
  struct Case {
    std::shared_ptr<ui::TextField> field;
    std::string text;
    const char* button;
    std::string generic;  // the message as the generic callback carries it
    std::string typed;    // as the error callback does
  } cases[] = {
      {console->txtReadTerminalSetting, "", "Read Setting", "GlobalEmvEnum_" + emptyTlv, emptyTlv},
      {console->txtTerminalSettingTLV, "", "Update Setting", "GlobalEmvEnum_" + emptyTlv, emptyTlv},
      {console->txtTerminalSettingTLV, std::string(241, 'A'), "Update Setting", "GlobalEmvEnum_" + longTlv, longTlv},
      {console->txtNfcData, "ABCDE", "NFC Exchange", oddHex, oddHex},
  };
  for (const auto& c : cases) {
    console->setGeneralText("");
    console->lblError->setText("");
    c.field->setText(c.text);
    driver.tap(c.button);
    ASSERT_TRUE(waitFor([&] { return !console->lblError->text().empty(); }, 5)) << c.button << ": " << status();
    EXPECT_EQ(status(), "onError " + c.generic) << c.button;
    EXPECT_EQ(console->lblError->text(), c.typed) << c.button;
  }
  EXPECT_EQ(reader->firmware().heardCommands(), std::vector<std::string>{}) << "nothing refused reached the reader";

  // 240 characters (120 bytes) are the most the controller sends.
  console->txtTerminalSettingTLV->setText(std::string(240, 'A'));
  console->lblError->setText("");
  driver.tap("Update Setting");
  ASSERT_TRUE(waitFor([&] { return !reader->firmware().heardCommands().empty(); }, 5)) << status();
  EXPECT_EQ(reader->firmware().heardCommands(), std::vector<std::string>{"8272"});
  EXPECT_EQ(console->lblError->text(), "") << "no refusal";
  reader->unplug();
}

}  // namespace
