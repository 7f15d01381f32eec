// The PIN pad's test console over the real controllers and the simulated
// pad on the Bluetooth LE radio: scan, list, connect; a chip transaction
// with the console's automatic answers and the PIN typed on the pad, after
// which an amount typed on the pad starts the next card check; a swiped
// card whose service code asks for a PIN starts PIN entry on the pad;
// the controller's refusal of a terminal setting reaches the console.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "platform/foundation/user_defaults.h"
#include "readers/first_vendor/consoles/console_platform.h"
#include "readers/first_vendor/consoles/dire_ruz_console.h"
#include "tests/readers/first_vendor/consoles/console_end_to_end_fixture.h"

namespace {

// The console open with the pad in range, not yet connected.
class DireRuzConsoleWithPadTest : public ConsoleEndToEndTest<DireRuz_ViewController> {
 protected:
  void SetUp() override {
    ConsoleEndToEndTest::SetUp();
    openWithThePadInRange();
  }
  bool padHeard(const std::string& command) const {
    const auto heard = pad->firmware().heardCommands();
    return std::find(heard.begin(), heard.end(), command) != heard.end();
  }
};

TEST_F(DireRuzConsoleWithPadTest, ScansListsAndConnectsThePad) {
  driver.tap("Scan BTv4");
  const std::string listed = std::string("[1] ") + sim::EmvBlePad::kName + "\n";
  ASSERT_TRUE(waitFor([&] { return console->txtScanDeviceList->text() == listed; }, 5))
      << console->txtScanDeviceList->text() << "\n" << status();
  driver.tap("Connect 1");
  EXPECT_EQ(status(), "Connecting [1]");
  ASSERT_TRUE(waitFor([&] { return status() == "onBTv4Connected"; }, 6)) << status();
  EXPECT_EQ(platform::UserDefaults::standard()->stringForKey("BTDeviceUUID"), sim::EmvBlePad::kIdentifier);
  EXPECT_NE(console->txtDebugMessage->text().find("onBTv4Connected\n"), std::string::npos);

  driver.tap("Disconnect BTv4");
  ASSERT_TRUE(waitFor([&] { return status().rfind("onBTv4Disconnected\n", 0) == 0; }, 3)) << status();
}

// After "Start Audio" the console hears the jack: a reader plugged in and
// pulled out again shows, though the console's set-up let the swiper
// controller claim the audio hub.
TEST_F(DireRuzConsoleWithPadTest, AfterStartAudioAReaderPluggedInShowsPluggedAndUnplugged) {
  driver.tap("Start Audio");
  ASSERT_EQ(status(), "Audio functio has been started.");
  reader->plugIn();
  EXPECT_TRUE(waitFor([&] { return status() == consoles::localizedText("DevicePlugged"); }, 3)) << status();
  reader->unplug();
  EXPECT_TRUE(waitFor([&] { return status() == consoles::localizedText("DeviceUnplugged"); }, 3)) << status();
  driver.tap("Stop Audio");
}

TEST_F(DireRuzConsoleWithPadTest, AfterAnApprovalAnAmountTypedOnThePadStartsTheNextCardCheck) {
  connectTheFirstListed();
  // The console answers by itself; the PIN is typed on the pad.
  for (auto* automatic : {&console->switchIsAutoSetAmount, &console->switchIsAutoSelectApplication,
                          &console->switchIsAutoFinalConfirm})
    (*automatic)->setOn(true);
  pad->cards().insert(sim::emvChipCard());
  driver.tap("Check Card");
  const auto asksForThePin = [&] {
    const auto shown = pad->cards().display();
    return shown.size() == 2 && shown[1] == "请输入密码";
  };
  ASSERT_TRUE(waitFor(asksForThePin, 5)) << status();
  EXPECT_EQ(pad->cards().lastAmount(), "123.45");
  pad->cards().padKeys("246810");
  ASSERT_TRUE(waitFor([&] { return pad->cards().lastTransactionResult() != -1; }, 10)) << status();
  EXPECT_EQ(pad->cards().lastOnlineResult(), "8A023030");
  ASSERT_TRUE(waitFor([&] { return status().rfind("Transaction Result - 0\n", 0) == 0; }, 5)) << status();

  // The pad takes the next amount on its keypad.
  ASSERT_TRUE(waitFor([&] { return pad->cards().takesAmount(); }, 5)) << status();
  pad->cards().remove();
  pad->cards().padTypeAmount("1200");
  ASSERT_TRUE(waitFor([&] { return pad->cards().waitsForCard(); }, 5)) << status();
  const std::string log = console->txtDebugMessage->text();
  EXPECT_EQ(log.rfind("onDireRuzReturnAmount - amount: 12.00, currencyCode: 840\n", 0), 0u) << log;
  EXPECT_EQ(status(), consoles::localizedText("WaitSwipeOrInsertCard"));
}

TEST_F(DireRuzConsoleWithPadTest, ASwipedCardWhoseServiceCodeAsksForAPinStartsPinEntryOnThePad) {
  connectTheFirstListed();
  struct Case {
    const char* serviceCode;
    bool pin;
  } cases[] = {{"201", false}, {"220", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.serviceCode);
    driver.tap("Check Card");
    ASSERT_TRUE(waitFor([&] { return pad->cards().waitsForCard(); }, 5)) << status();
    sim::EmvTestCard card = sim::emvStripeCard();
    card.serviceCode = c.serviceCode;
    pad->cards().swipe(card);
    ASSERT_TRUE(waitFor([&] { return console->lblServiceCode->text() == c.serviceCode; }, 5)) << status();
    env.runUntilIdle();
    EXPECT_EQ(padHeard("8104"), c.pin) << "PIN entry started on the pad";
    EXPECT_TRUE(waitFor([&] { return pad->cards().takesPin() == c.pin; }, 2));
    EXPECT_EQ(status(), c.pin ? "startPinEntry ..." : consoles::localizedText("DireRuzCheckCardResult_SwipedCard"));
  }
}

// The console checks no terminal-setting text: the controller refuses an
// empty one and one beyond 120 bytes, and its refusal reaches the
// console's error label; 240 characters go to the pad.
TEST_F(DireRuzConsoleWithPadTest, TheControllerRefusesEmptyAndOverlongTerminalSettingsAndSendsTheLongestAllowed) {
  connectTheFirstListed();
  std::string longest;
  for (int i = 0; i < 24; ++i) longest += "9F1A020156";
  ASSERT_EQ(longest.size(), 240u);
  const std::string empty = "ErrorType_InvalidInput_InputValueOutOfRange: TLV is empty.";
  struct Case {
    const char* button;
    std::shared_ptr<ui::TextField> field;
    std::string text;
    std::string error;  // "" when the pad is sent the setting
    const char* command;
  } cases[] = {
      {"Read Setting", console->txtReadTerminalSetting, "", empty, "8270"},
      {"Update Setting", console->txtTerminalSettingTLV, "", empty, "8272"},
      {"Update Setting", console->txtTerminalSettingTLV, longest + "0",
       "ErrorType_InvalidInput_InputValueOutOfRange: Max TLV length is 120 bytes.", "8272"},
      {"Update Setting", console->txtTerminalSettingTLV, longest, "", "8272"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button + (" of " + std::to_string(c.text.size())));
    console->lblError->setText("");
    c.field->setText(c.text);
    driver.tap(c.button);
    if (c.error.empty()) {
      EXPECT_TRUE(waitFor([&] { return padHeard(c.command); }, 3)) << console->lblError->text();
      EXPECT_EQ(console->lblError->text(), "");
    } else {
      EXPECT_TRUE(waitFor([&] { return !console->lblError->text().empty(); }, 3));
      EXPECT_EQ(console->lblError->text(), c.error);
      EXPECT_FALSE(padHeard(c.command));
    }
  }
}

}  // namespace
