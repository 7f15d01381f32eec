// The audio EMV reader's test console over the real controllers and the
// simulated reader in the jack: plug state, the audio link, and a chip
// card's transaction from the Check Card button to the approval.
#include <gtest/gtest.h>

#include <string>

#include "readers/first_vendor/consoles/console_platform.h"
#include "readers/first_vendor/consoles/rez_uzova_console.h"
#include "tests/readers/first_vendor/consoles/console_end_to_end_fixture.h"

namespace {

using RezUzovaConsoleWithReaderTest = ConsoleEndToEndTest<RezUzova_ViewController>;

TEST_F(RezUzovaConsoleWithReaderTest, ShowsTheReaderComingAndGoingAndStartsAudio) {
  open();
  EXPECT_EQ(status(), consoles::localizedText("DeviceUnplugged"));
  reader->plugIn();
  ASSERT_TRUE(waitFor([&] { return status() == "getEmvCardNumber ..."; }, 3)) << status();
  driver.tap("Start Audio");
  EXPECT_EQ(status(), "Audio functio has been started.");
  reader->unplug();
  ASSERT_TRUE(waitFor([&] { return status() == consoles::localizedText("DeviceUnplugged"); }, 3)) << status();
}

TEST_F(RezUzovaConsoleWithReaderTest, ShowsAReaderAlreadyInTheJack) {
  reader->plugIn();
  env.runUntilIdle();
  open();
  EXPECT_EQ(status(), consoles::localizedText("DevicePlugged"));
}

// The console answers every request itself but the PIN, which the tester
// types in its alert; the online result of its control approves.
TEST_F(RezUzovaConsoleWithReaderTest, ApprovesAChipCardWithThePinTypedInItsAlert) {
  reader->cards();
  reader->plugIn();
  env.runUntilIdle();
  open();
  reader->cards().insert(sim::emvChipCard());
  driver.tap("Check Card");
  ASSERT_TRUE(waitFor([&] { return shownAlert() != nullptr; }, 10)) << status();
  ASSERT_EQ(shownAlert()->title(), consoles::localizedText("AlertTitle_PinEntry"));
  shownAlert()->textFieldAtIndex(0)->setText("2468");
  driver.alert(consoles::localizedText("AlertBtnOk_PinEntry"));
  ASSERT_TRUE(waitFor([&] { return logged("onReturnTransactionResult - result:0, data:{}"); }, 10)) << status();
  EXPECT_EQ(reader->cards().lastTransactionResult(), 0) << "approved";
  EXPECT_EQ(reader->cards().lastOnlineResult(), "8A023030");
  EXPECT_EQ(reader->cards().lastPin(), "2468");
  EXPECT_EQ(reader->cards().lastAmount(), "123.000") << "the automatic amount, three minor digits of 414";
  EXPECT_EQ(status(), consoles::localizedText("onReturnTransactionResult"));
  EXPECT_FALSE(shownAlert()) << "an approval shows no alert";
}

// The console checks nothing: the controller refuses a terminal setting
// it cannot send, and its error reaches the console's error handler.
TEST_F(RezUzovaConsoleWithReaderTest, TheControllerRefusesEmptyAndTooLongTerminalSettings) {
  reader->plugIn();
  env.runUntilIdle();
  open();
  struct Case {
    const char* button;
    std::string readField, writeField;
    std::string error;
  } cases[] = {
      {"Read Setting", "", "", "ErrorType_InvalidInput_InputValueOutOfRange: TLV is empty."},
      {"Update Setting", "", "", "ErrorType_InvalidInput_InputValueOutOfRange: TLV is empty."},
      {"Update Setting", "", std::string(241, 'A'),
       "ErrorType_InvalidInput_InputValueOutOfRange: Max TLV length is 120 bytes."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    console->lblError->setText("");
    console->txtReadTerminalSetting->setText(c.readField);
    console->txtTerminalSettingTLV->setText(c.writeField);
    driver.tap(c.button);
    ASSERT_TRUE(waitFor([&] { return !console->lblError->text().empty(); }, 5)) << status();
    EXPECT_EQ(console->lblError->text(), c.error);
    // 2: the controller's number of an input out of range.
    EXPECT_TRUE(logged("onError - ErrorType: 2, errorMessage: " + c.error));
  }
  // 240 characters (120 bytes) go to the reader unrefused.
  console->lblError->setText("");
  console->txtTerminalSettingTLV->setText(std::string(240, 'A'));
  driver.tap("Update Setting");
  EXPECT_FALSE(waitFor([&] { return !console->lblError->text().empty(); }, 1)) << console->lblError->text();
}

}  // namespace
