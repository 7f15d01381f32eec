// The unified console's connection controls and callbacks: the audio link,
// the plug state, and Bluetooth LE readers listed, connected by place, by
// typed number, by identifier and automatically, and disconnected.
#include <gtest/gtest.h>

#include <string>

#include "platform/foundation/user_defaults.h"
#include "readers/first_vendor/consoles/console_platform.h"
#include "tests/readers/first_vendor/consoles/emv_device_console_fixture.h"

namespace {

// Starts each test with an empty call record, so the first check can compare newCalls() directly.
class EmvDeviceConsoleConnectionsTest : public EmvDeviceConsoleTest {
 protected:
  void SetUp() override {
    // The base has to run first: it sets up what newCalls() reads, and the calls made while the
    // console starts are then dropped.
    EmvDeviceConsoleTest::SetUp();
    newCalls();
  }
  std::string deviceList() const { return console->txtScanDeviceList->text(); }
};

// The text after Start Audio follows the answer of startAudio, so the fake is given each answer
// before the tap. Detect Device likewise reports what the fake says at that moment.
TEST_F(EmvDeviceConsoleConnectionsTest, StartingAndStoppingAudioSayWhatHappened) {
  struct Case {
    bool answer;
    const char* shown;
  } cases[] = {{true, "Audio function has been started."}, {false, "Failed to start audio."}};
  for (const auto& c : cases) {
    fake->startAudioAnswer = c.answer;
    // Replaces the text of the pass before, so the check sees a text written by this tap.
    console->setGeneralText("before");
    driver.tap("Start Audio");
    EXPECT_EQ(newCalls(), (Calls{"startAudio"}));
    EXPECT_EQ(status(), c.shown);
  }
  driver.tap("Stop Audio");
  EXPECT_EQ(newCalls(), (Calls{"stopAudio"}));
  EXPECT_EQ(status(), "Audio function has been stopped.");

  for (bool present : {true, false}) {
    fake->present = present;
    driver.tap("Detect Device");
    EXPECT_EQ(status(), present ? "Device Plugged" : "Device Unplugged");
  }
}

TEST_F(EmvDeviceConsoleConnectionsTest, PlugCallbacksShowTheStateAndTheStartButton) {
  // The picker is opened first so that its closing can be seen: plugging in a device closes it and
  // shows the start button.
  console->pickerDataSourceArray = {"APP"};
  console->showPickerView();
  fake->play(Callback::onEmvDeviceDevicePlugged, [](EmvDeviceControllerDelegate& d) { d.onEmvDeviceDevicePlugged(); });
  EXPECT_EQ(status(), consoles::localizedText("DevicePlugged"));
  EXPECT_TRUE(console->view()->viewWithTag(EmvDevice_ViewController::kTagPickerPanel)->isHidden());
  EXPECT_FALSE(console->viewBtnPage1->viewWithTag(EmvDevice_ViewController::kTagStartButton)->isHidden());
  fake->play(Callback::onEmvDeviceDeviceUnplugged, [](EmvDeviceControllerDelegate& d) { d.onEmvDeviceDeviceUnplugged(); });
  EXPECT_EQ(status(), consoles::localizedText("DeviceUnplugged"));

  // Holds pointers to member functions, so callbacks without arguments can share one loop.
  // onEmvDeviceBTv4Connected also has an overload that takes the peripheral, which is why its row
  // needs the cast to pick the one without.
  struct Case {
    Callback callback;
    void (EmvDeviceControllerDelegate::*call)();
    const char* shown;
  } cases[] = {
      {Callback::onEmvDeviceNoDeviceDetected, &EmvDeviceControllerDelegate::onEmvDeviceNoDeviceDetected,
       "onNoDeviceDetected callback"},
      {Callback::onEmvDeviceAudioInterrupted, &EmvDeviceControllerDelegate::onEmvDeviceAudioInterrupted, "onInterrupted"},
      {Callback::onEmvDeviceBTv4ConnectTimeout, &EmvDeviceControllerDelegate::onEmvDeviceBTv4ConnectTimeout,
       "onEmvDeviceBTv4ConnectTimeout"},
      {Callback::onEmvDeviceRequestEnableBluetoothInSettings,
       &EmvDeviceControllerDelegate::onEmvDeviceRequestEnableBluetoothInSettings,
       "onEmvDeviceRequestEnableBluetoothInSettings"},
      {Callback::onEmvDeviceBTv4Connected,
       static_cast<void (EmvDeviceControllerDelegate::*)()>(&EmvDeviceControllerDelegate::onEmvDeviceBTv4Connected),
       "onBTv4Connected"},
  };
  for (const auto& c : cases) {
    fake->play(c.callback, [&](EmvDeviceControllerDelegate& d) { (d.*c.call)(); });
    EXPECT_EQ(status(), c.shown);
  }
  // Nothing has read the record since SetUp, so this covers the plug callbacks as well as the
  // table.
  EXPECT_EQ(newCalls(), Calls{}) << "the callbacks only show";
}

// The number in brackets is the place in the report, counted from 1, while the text lists the last
// place on top. Connect 1 therefore means A, the bottom line, and not C.
TEST_F(EmvDeviceConsoleConnectionsTest, ReadersShowLastFoundFirstAndTheListButtonsConnectByPlace) {
  const auto readers = readersNamed({"A", "B", "C"});
  driver.tap("Scan BTv4");
  EXPECT_EQ(newCalls(), (Calls{"scanBTv4 [0] 0"}));
  EXPECT_EQ(status(), "Scanning BTv4 device ...");
  playList(readers);
  EXPECT_EQ(deviceList(), "[3] C\n[2] B\n[1] A\n");

  driver.tap("Connect 1");
  EXPECT_EQ(newCalls(), (Calls{"connectBTv4 A 5"}));
  EXPECT_EQ(status(), "Connecting [1]");
  // The connecting line is put on top of the list text and the readers stay below it. The buttons
  // go by the report, so Connect 3 still finds C afterwards.
  EXPECT_EQ(deviceList(), "Connecting [1]\n[3] C\n[2] B\n[1] A\n");
  EXPECT_EQ(log().substr(0, 12), "****** Start") << "the connection is timed";
  EXPECT_NE(log().find("Connecting A\n"), std::string::npos);
  driver.tap("Connect 3");
  EXPECT_EQ(newCalls(), (Calls{"connectBTv4 C 5"}));
  const std::string before = status();
  // Three readers were reported, so place 4 does not exist: no call is made and the status stays
  // as it was.
  driver.tap("Connect 4");
  EXPECT_EQ(newCalls(), Calls{});
  EXPECT_EQ(status(), before);
}

// With one reader listed, only 1 is in range. 0 is below it and 2 beyond it, while x and the empty
// field are no numbers. Unlike the list buttons, this one leaves the status alone even when it
// connects.
TEST_F(EmvDeviceConsoleConnectionsTest, ATypedNumberInTheListConnectsAndAnythingElseDoesNothing) {
  playList(readersNamed({"A"}));
  struct Case {
    const char* typed;
    Calls calls;
  } cases[] = {{"1", {"connectBTv4 A 5"}}, {"0", {}}, {"2", {}}, {"x", {}}, {"", {}}};
  for (const auto& c : cases) {
    // Cleared before typing, so the digits of an earlier row cannot join the new ones; the empty
    // row then has nothing to type.
    console->txtDeviceNo->setText("");
    if (*c.typed) driver.type("@txtDeviceNo", c.typed);
    console->setGeneralText("quiet");
    driver.tap("Connect No.");
    EXPECT_EQ(newCalls(), c.calls) << c.typed;
    EXPECT_EQ(status(), "quiet") << "no status text: " << c.typed;
  }
}

// A report holds the whole list so far, and each one that is not empty sends a new connect to its
// first reader, even when that is A again. An empty report connects nothing and clears the list
// text.
TEST_F(EmvDeviceConsoleConnectionsTest, TheAutomaticSwitchConnectsTheFirstFoundAtEachReport) {
  const auto readers = readersNamed({"A", "B"});
  driver.tap("@switchAutoConnetFirstDevice");
  ASSERT_TRUE(console->switchAutoConnetFirstDevice->isOn());
  playList({readers[0]});
  EXPECT_EQ(newCalls(), (Calls{"connectBTv4 A 5"}));
  playList(readers);
  EXPECT_EQ(newCalls(), (Calls{"connectBTv4 A 5"}));
  playList({});
  EXPECT_EQ(newCalls(), Calls{});
  EXPECT_EQ(deviceList(), "");
}

// Connecting starts the timer and the connected callback prints the time it took. Of the two
// connected callbacks, only the second brings the peripheral, so it is the one that can supply the
// identifier to remember.
TEST_F(EmvDeviceConsoleConnectionsTest, ConnectionsAreRememberedAndDisconnectionsPileUp) {
  const auto readers = readersNamed({"A", "B"});
  playList(readers);
  driver.tap("Connect 2");
  // The test's own clock is moved, which is why the duration can be checked to the millisecond as
  // 0.800s.
  env.advance(0.8);
  fake->play(Callback::onEmvDeviceBTv4Connected, [](EmvDeviceControllerDelegate& d) { d.onEmvDeviceBTv4Connected(); });
  fake->play(Callback::onEmvDeviceBTv4ConnectedWithPeripheral,
             [&](EmvDeviceControllerDelegate& d) { d.onEmvDeviceBTv4Connected(std::any(readers[1])); });
  EXPECT_EQ(status(), "onBTv4Connected");
  // The 31 characters are the complete duration line with its line break.
  EXPECT_EQ(log().substr(0, 31), "****** Duration: 0.800s ******\n");
  EXPECT_NE(log().find("onBTv4Connected\n"), std::string::npos);
  // Remembered on storage at once: a later run reads it.
  platform::UserDefaults later(platform::UserDefaults::standard()->path());
  EXPECT_EQ(later.stringForKey("BTDeviceUUID"), readers[1]->identifier());

  // Two disconnections in a row show that the status grows, newest on top, where a connection's
  // text replaces nothing below it.
  for (int i = 0; i < 2; ++i)
    fake->play(Callback::onEmvDeviceBTv4Disconnected, [](EmvDeviceControllerDelegate& d) { d.onEmvDeviceBTv4Disconnected(); });
  EXPECT_EQ(status(), "onBTv4Disconnected\nonBTv4Disconnected\nonBTv4Connected");
  // Each disconnection's line, under the timer's print it is followed by.
  EXPECT_EQ(log().substr(0, 17), "****** Duration: ");
  // The search text spans three lines, so it is found only if a disconnection stands directly
  // between two duration lines.
  EXPECT_NE(log().find(" ******\nonBTv4Disconnected\n****** Duration: "), std::string::npos) << log();
  EXPECT_TRUE(logged(readers[1]->identifier())) << "the remembered reader goes to the console log";
}

// No button is tapped here: the callback itself repeats the scan, with the same call and the same
// status as Scan BTv4.
TEST_F(EmvDeviceConsoleConnectionsTest, AScanTimeOutStartsANewScan) {
  fake->play(Callback::onEmvDeviceBTv4ScanTimeout, [](EmvDeviceControllerDelegate& d) { d.onEmvDeviceBTv4ScanTimeout(); });
  EXPECT_EQ(newCalls(), (Calls{"scanBTv4 [0] 0"}));
  EXPECT_EQ(status(), "Scanning BTv4 device ...");
}

// Stop Scan and Disconnect empty the list text but keep the readers of the last report, so a place
// number still connects although nothing is shown any more.
TEST_F(EmvDeviceConsoleConnectionsTest, AfterStoppingTheScanTheListButtonsStillAddressTheLastReport) {
  const auto readers = readersNamed({"A", "B"});
  playList(readers);
  // An error text is set so that its removal by the stop button can be seen.
  console->lblError->setText("ErrorType_BTv4Unsupported");
  driver.tap("Stop Scan BTv4");
  EXPECT_EQ(newCalls(), (Calls{"stopScanBTv4"}));
  EXPECT_EQ(status(), "stopScanBTv4");
  EXPECT_EQ(deviceList(), "");
  EXPECT_EQ(console->lblError->text(), "");
  driver.tap("Connect 1");
  EXPECT_EQ(newCalls(), (Calls{"connectBTv4 A 5"}));

  // The report is played again because stopping the scan emptied the text, and the disconnect
  // button must be seen to empty it too.
  playList(readers);
  driver.tap("Disconnect BTv4");
  EXPECT_EQ(newCalls(), (Calls{"disconnectBTv4"}));
  EXPECT_EQ(status(), "disconnectBTv4");
  EXPECT_EQ(deviceList(), "");
  driver.tap("Connect 2");
  EXPECT_EQ(newCalls(), (Calls{"connectBTv4 B 5"}));
}

// No readers are reported in this test, so the identifier comes from the console itself and not
// from the list. The classic Bluetooth buttons change the status text alone, and Scan and Connect
// show the same one.
TEST_F(EmvDeviceConsoleConnectionsTest, TheIdentifierButtonAndTheClassicBluetoothButtons) {
  driver.tap("Connect UUID");
  EXPECT_EQ(newCalls(), (Calls{"connectBTv4withUUID A1AC127F-2287-C201-2094-147B51EECF71 5"}));
  EXPECT_EQ(status(), "connectBTv4withUUID");
  struct Case {
    const char* button;
    const char* shown;
  } cases[] = {{"Scan BTv2", "Monitoring BTv2"}, {"Connect BTv2", "Monitoring BTv2"}, {"Disconnect BTv2", "Stop BTv2"}};
  for (const auto& c : cases) {
    driver.tap(c.button);
    EXPECT_EQ(status(), c.shown) << c.button;
    EXPECT_EQ(newCalls(), Calls{}) << "classic Bluetooth calls nothing: " << c.button;
  }
}

}  // namespace
