// The PIN pad's test console against a scripted controller: its set-up,
// its connection controls and callbacks, and its test aids, driven as a
// person drives the screen.
#include "readers/first_vendor/consoles/dire_ruz_console.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/process.h"
#include "platform/foundation/user_defaults.h"
#include "platform/ui/application.h"
#include "platform/ui/class_registry.h"
#include "platform/ui/controls.h"
#include "platform/ui/driver.h"
#include "platform/ui/label.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/text_input.h"
#include "readers/first_vendor/consoles/console_platform.h"
#include "readers/first_vendor/consoles/test_consoles.h"
#include "tests/readers/first_vendor/consoles/dire_ruz_console_fixture.h"

namespace {

// Drives the console through its buttons and the controller's callbacks, then compares what is
// left behind: the calls the fake controller recorded, the texts on screen and the console's log
// lines. The usual path is to open the console, drain the calls recorded so far with newCalls(),
// act, and compare the new calls as a whole, so that an extra call fails as surely as a missing
// one. Callbacks are followed by env.runUntilIdle() before the screen is read. The helper below
// counts matches that do not overlap, because the search resumes behind the whole previous match;
// an empty part would match at the same place forever.
std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

TEST_F(DireRuzConsoleTest, SetUpShowsVersionsAndPlugStateAndStartsNoLink) {
  // Set before open(), because the status checked below is the one that set-up leaves.
  fake->present = true;
  open();
  // The label is put together from two answers of the fake: "v", the API version "2.6.0-Beta13", a
  // space, and the build number.
  EXPECT_EQ(label("@lblApiVersionNumber"), "v2.6.0-Beta13 W113.7.1.3.1028.T1");
  EXPECT_EQ(label("@lblBuildNumber"), "Build: W113.7.1.3.1028.T1");
  EXPECT_EQ(newCalls(), (Calls{"setDelegate"})) << "no audio link, no scan";
  // The fake holds its delegate weakly, so this shows both that the console registered itself and
  // that it is still alive.
  EXPECT_EQ(fake->delegate(), console);
  EXPECT_EQ(status(), consoles::localizedText("DevicePlugged"));
  const Calls lines = consoleLines;
  for (const char* line : {"[[DireRuzController sharedController] getIntegratedApiVersion]: integrated 1.2",
                           "[[DireRuzController sharedController] getIntegratedApiBuildNumber]: integrated build 34",
                           "[testNum intValue]: -100", "viewWillAppear"}) {
    EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
  }
  // Four pages side by side, in the console's order.
  EXPECT_EQ(console->scrollView->contentSize().width, 4 * console->scrollView->bounds().size.width);
  // Listed in screen order, not by number: viewBtnPage4 comes second and so starts at x = 320,
  // while viewBtnPage3 comes last at x = 960.
  const std::shared_ptr<ui::View> pages[] = {console->viewBtnPage1, console->viewBtnPage4, console->viewBtnPage2,
                                             console->viewBtnPage3};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(pages[i]->superview(), console->scrollView);
    // The offsets are fixed at 320 a page, while the content width above is measured against the
    // scroll view's own bounds.
    EXPECT_EQ(pages[i]->frame().x(), 320.0 * i);
  }
  EXPECT_EQ(console->pageControl->numberOfPages(), 4);
}

TEST_F(DireRuzConsoleTest, SetUpWithoutAReaderShowsItUnplugged) {
  fake->present = false;
  open();
  EXPECT_EQ(status(), consoles::localizedText("DeviceUnplugged"));
}

TEST_F(DireRuzConsoleTest, ThePickerSitsHiddenOnPageOneWithLocalisedButtons) {
  open();
  EXPECT_TRUE(console->pickerSelectValue->isHidden());
  // The buttons are looked up by tag and their titles by string-table key, so the check holds
  // whatever text the table gives.
  const std::pair<int, const char*> buttons[] = {{1000, "Picker_Confirm"}, {1001, "Picker_Cancel"}};
  for (const auto& [tag, key] : buttons) {
    auto button = std::dynamic_pointer_cast<ui::Button>(console->viewBtnPage1->viewWithTag(tag));
    // Ends the test here when the tag is absent or belongs to another kind of view, since the next
    // lines use the pointer.
    ASSERT_TRUE(button) << tag;
    EXPECT_TRUE(button->isHidden()) << tag;
    EXPECT_EQ(button->titleForState(ui::kStateNormal), consoles::localizedText(key)) << tag;
  }
  console->showPickerView();
  EXPECT_FALSE(console->pickerSelectValue->isHidden());
  EXPECT_FALSE(console->viewBtnPage1->viewWithTag(1000)->isHidden());
  // Resetting leaves the start button where it is and hides the picker again.
  driver.tap("Reset UI");
  EXPECT_TRUE(console->pickerSelectValue->isHidden());
  EXPECT_FALSE(console->viewBtnPage1->viewWithTag(900)->isHidden());
  console->hideStartButton();
  EXPECT_FALSE(console->viewBtnPage1->viewWithTag(900)->isHidden()) << "this console keeps its start button";
}

TEST_F(DireRuzConsoleTest, HidingTheKeyboardEndsTheListNumbersAndKeyFieldsEditing) {
  open();
  for (const char* field : {"@txtDeviceNo", "@txtKeyInjectionOption"}) {
    driver.tap(field);
    // Asserted first, because a field that never began editing would pass the check after "Hide
    // Keyboard" without proving anything.
    ASSERT_TRUE(std::dynamic_pointer_cast<ui::TextField>(driver.find(field))->isEditing()) << field;
    driver.tap("Hide Keyboard");
    EXPECT_FALSE(std::dynamic_pointer_cast<ui::TextField>(driver.find(field))->isEditing()) << field;
  }
}

TEST_F(DireRuzConsoleTest, TheControllerStateByName) {
  open();
  // States 0 to 3 have names of their own; 4 is the first value past them and stands for the
  // fallback text.
  const std::pair<int, const char*> cases[] = {
      {0, "Stopped"}, {1, "Idle"}, {2, "WaitingForResponse"}, {3, "Printing"}, {4, "Unknwon State"}};
  for (const auto& [state, name] : cases) {
    fake->state = state;
    EXPECT_EQ(console->getDireRuzControllerStateString(), name) << state;
  }
}

TEST_F(DireRuzConsoleTest, AudioButtonsReportWhatTheControllerAnswers) {
  // One row is one tap: `answer` is what startAudio() will return, and the other two fields are
  // what must follow. stopAudio() returns nothing, so the answer plays no part in the "Stop Audio"
  // row.
  struct Case {
    const char* button;
    bool answer;
    Calls calls;
    std::string status;
  } cases[] = {
      {"Start Audio", true, {"startAudio"}, "Audio functio has been started."},
      {"Start Audio", false, {"startAudio"}, "Failed to start audio."},
      {"Stop Audio", true, {"stopAudio"}, "Audio functio has been stopped."},
  };
  open();
  newCalls();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.button) + (c.answer ? " YES" : " NO"));
    fake->startAudioAnswer = c.answer;
    driver.tap(c.button);
    EXPECT_EQ(newCalls(), c.calls);
    EXPECT_EQ(status(), c.status);
  }
  fake->present = true;
  driver.tap("Detect Device");
  EXPECT_EQ(status(), "Device Plugged");
  fake->present = false;
  driver.tap("Detect Device");
  EXPECT_EQ(status(), "Device Unplugged");
  // The fake does not record isDevicePresent(), so an empty list means that detecting a device,
  // plugged or not, asks for its presence without starting or stopping audio.
  EXPECT_TRUE(newCalls().empty());
}

TEST_F(DireRuzConsoleTest, ScanLooksForThePadsNamesWithoutLimit) {
  open();
  newCalls();
  // Stale texts are planted so that the empty label and list below can only come from the scan
  // having cleared them.
  console->lblError->setText("old error");
  console->txtScanDeviceList->setText("old list");
  driver.tap("Scan BTv4");
  // The fake joins the names with commas and puts the scan time-out last, here 0.
  EXPECT_EQ(newCalls(), (Calls{"scanBTv4 DireRuz,WP,ZUVPAY,BTPTR,MPOS,ZEZUD,WP10840925130002 0"}));
  EXPECT_EQ(status(), "Scanning BTv4 device ...");
  EXPECT_EQ(console->lblError->text(), "");
  EXPECT_EQ(deviceList(), "");
}

TEST_F(DireRuzConsoleTest, TheListShowsTheLastFoundOnTopAndTheButtonsCountFromTheFirst) {
  open();
  auto readers = FoundReaders::named({"A", "B", "C"});
  ASSERT_EQ(readers->list().size(), 3u);
  report(readers);
  // Numbers follow the order of discovery while the lines run the other way: A was found first, so
  // it is [1] and stands at the bottom, and "Connect 1" must reach A and not the top line.
  EXPECT_EQ(deviceList(), "[3] C\n[2] B\n[1] A\n");
  newCalls();
  driver.tap("Connect 1");
  // The 5 is the connection time-out the console passes along with the peripheral.
  EXPECT_EQ(newCalls(), (Calls{"connectBTv4 A 5"}));
  EXPECT_EQ(status(), "Connecting [1]");
  // The progress line goes above the list and leaves the list itself in place.
  EXPECT_EQ(deviceList(), "Connecting [1]\n[3] C\n[2] B\n[1] A\n");
  // rfind() with position 0 can match only at the very start, so this checks that the log begins
  // with the start date.
  EXPECT_EQ(debugLog().rfind("****** Start date: ", 0), 0u) << debugLog();
  EXPECT_NE(debugLog().find("Connecting A\n"), std::string::npos) << debugLog();
  driver.tap("Connect 3");
  EXPECT_EQ(newCalls(), (Calls{"connectBTv4 C 5"}));
  // With three readers the fourth button is out of range. It must give up before touching the
  // status, which therefore still names the third.
  driver.tap("Connect 4");
  EXPECT_TRUE(newCalls().empty()) << "no fourth reader";
  EXPECT_EQ(status(), "Connecting [3]");
}

TEST_F(DireRuzConsoleTest, ATypedListNumberConnectsOnlyWithinTheList) {
  struct Case {
    const char* typed;
    Calls calls;
  } cases[] = {{"1", {"connectBTv4 A 5"}}, {"0", {}}, {"2", {}}, {"x", {}}};
  // One reader makes 1 the sole valid number: 0 and 2 lie just outside the list on either side,
  // and "x" is no number at all.
  open();
  report(FoundReaders::named({"A"}));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    newCalls();
    // Emptied first, so that the field holds this case's text and not the previous case's with it.
    driver.clear("@txtDeviceNo");
    driver.type("@txtDeviceNo", c.typed);
    driver.tap("Connect No.");
    EXPECT_EQ(newCalls(), c.calls);
  }
}

TEST_F(DireRuzConsoleTest, TheAutomaticSwitchConnectsTheFirstFoundAtEachReport) {
  open();
  driver.tap("@switchAutoConnetFirstDevice");
  ASSERT_TRUE(console->switchAutoConnetFirstDevice->isOn());
  newCalls();
  // An empty report with the switch on is the edge case: there is no first reader to take, so
  // nothing may be sent.
  report(FoundReaders::named({}));
  EXPECT_TRUE(newCalls().empty());
  EXPECT_EQ(deviceList(), "");
  auto readers = FoundReaders::named({"A", "B"});
  report(readers);
  EXPECT_EQ(newCalls(), (Calls{"connectBTv4 A 5"}));
  // The same readers reported again lead to a second connection call; the switch acts on every
  // report and does not remember that A was already asked for.
  report(readers);
  EXPECT_EQ(newCalls(), (Calls{"connectBTv4 A 5"}));
}

TEST_F(DireRuzConsoleTest, AConnectionIsRememberedAcrossARestartAndTimed) {
  open();
  auto readers = FoundReaders::named({"A", "B"});
  report(readers);
  driver.tap("Connect 2");
  // This step of the clock is the whole measured time: the tap falls at 10:00:00.000 and the
  // callbacks at 10:00:01.500, which gives the duration of 1.500s in the log.
  env.advance(1.5);
  // Both forms of the callback are played. Only the second carries the reader, whose identifier
  // "UUID-B" must turn up in the stored defaults.
  console->onDireRuzBTv4Connected();
  console->onDireRuzBTv4Connected(readers->list()[1]);
  env.runUntilIdle();
  EXPECT_EQ(status(), "onBTv4Connected");
  // A later process reads the defaults from storage.
  platform::UserDefaults restarted(platform::UserDefaults::standard()->path());
  EXPECT_EQ(restarted.stringForKey("BTDeviceUUID"), "UUID-B");
  // From the top: the timing of the connection, then the connection, then
  // the start of the timing, then the connecting.
  const std::string log = debugLog();
  // The two start lines differ by one space: the closing summary has two blanks before "Start
  // date", the opening line has one. That keeps each search on its own line.
  const std::size_t at[] = {log.find("****** Duration: 1.500s ******\n"),
                            log.find("****** Finish date: 2024-05-06 10:00:01.500 ******\n"),
                            log.find("******  Start date: 2024-05-06 10:00:00.000 ******\n"),
                            log.find("onBTv4Connected\n"),
                            log.find("****** Start date: 2024-05-06 10:00:00.000 ******\n\n\n"),
                            log.find("Connecting B\n")};
  // New entries go on top, so the last thing logged, the duration, must stand at position 0.
  EXPECT_EQ(at[0], 0u) << log;
  for (std::size_t i = 1; i < std::size(at); ++i) {
    EXPECT_LT(at[i - 1], at[i]) << i << "\n" << log;
    // Needed beside the comparison above: npos is the largest value of its type, so a missing
    // entry would otherwise count as coming later.
    EXPECT_NE(at[i], std::string::npos) << i << "\n" << log;
  }
}

TEST_F(DireRuzConsoleTest, DisconnectionsPileUpAboveTheStatusAndLogTheRememberedReader) {
  open();
  auto readers = FoundReaders::named({"A"});
  // Connecting first gives the console a reader to remember; the disconnection callbacks carry
  // none.
  console->onDireRuzBTv4Connected(readers->list()[0]);
  console->onDireRuzBTv4Disconnected();
  console->onDireRuzBTv4Disconnected();
  env.runUntilIdle();
  // Each disconnection is put in front of the text already there, so two of them after one
  // connection make three lines with the newest on top.
  EXPECT_EQ(status(), "onBTv4Disconnected\nonBTv4Disconnected\nonBTv4Connected");
  EXPECT_EQ(occurrences(debugLog(), "onBTv4Disconnected\n"), 2u) << debugLog();
  const Calls lines = consoleLines;
  // Two lines in all may hold the identifier, matching the two disconnections.
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& line) { return line.find("UUID-A") != std::string::npos; }),
            2);
}

TEST_F(DireRuzConsoleTest, AScanTimeOutStartsANewScan) {
  open();
  driver.tap("Scan BTv4");
  // Drops the call made by the button, so that the scan compared below is the one started by the
  // time-out.
  newCalls();
  console->onDireRuzBTv4ScanTimeout();
  env.runUntilIdle();
  EXPECT_EQ(newCalls(), (Calls{"scanBTv4 DireRuz,WP,ZUVPAY,BTPTR,MPOS,ZEZUD,WP10840925130002 0"}));
  EXPECT_EQ(status(), "Scanning BTv4 device ...");
}

TEST_F(DireRuzConsoleTest, AfterStoppingTheScanTheButtonsAddressTheLastReport) {
  open();
  report(FoundReaders::named({"A", "B"}));
  newCalls();
  driver.tap("Stop Scan BTv4");
  EXPECT_EQ(newCalls(), (Calls{"stopScanBTv4"}));
  EXPECT_EQ(status(), "stopScanBTv4");
  EXPECT_EQ(deviceList(), "");
  // The visible list is empty by now, yet the button still reaches A: stopping clears the text and
  // keeps the readers of the last report.
  driver.tap("Connect 1");
  EXPECT_EQ(newCalls(), (Calls{"connectBTv4 A 5"}));
  driver.tap("Disconnect BTv4");
  EXPECT_EQ(newCalls(), (Calls{"disconnectBTv4"}));
  EXPECT_EQ(status(), "disconnectBTv4");
}

TEST_F(DireRuzConsoleTest, OtherButtonsAndCallbacksShowTheirNames) {
  open();
  newCalls();
  driver.tap("Connect UUID");
  // No readers were reported in this test, so the identifier comes from the console itself and not
  // from a found peripheral.
  EXPECT_EQ(newCalls(), (Calls{"connectBTv4withUUID A1AC127F-2287-C201-2094-147B51EECF71 5"}));
  EXPECT_EQ(status(), "connectBTv4withUUID");
  // Actions are stored as functions and run one by one in the loop, so that each status is read
  // before the next action replaces it.
  struct Case {
    std::function<void()> act;
    std::string status;
  } cases[] = {
      {[&] { driver.tap("Scan BTv2"); }, "Monitoring BTv2"},
      {[&] { driver.tap("Stop BTv2"); }, "Stop BTv2"},
      {[&] { console->onDireRuzBTv4ConnectTimeout(); }, "onDireRuzBTv4ConnectTimeout"},
      {[&] { console->onDireRuzRequestEnableBluetoothInSettings(); }, "onDireRuzRequestEnableBluetoothInSettings"},
      {[&] { console->onDireRuzNoAudioDeviceDetected(); }, "onNoDeviceDetected callback"},
      {[&] { console->onDireRuzDeviceUnplugged(); }, consoles::localizedText("DeviceUnplugged")},
      {[&] { console->onDireRuzDevicePlugged(); }, consoles::localizedText("DevicePlugged")},
      {[&] { console->onDireRuzAudioInterrupted(); }, "onInterrupted"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    c.act();
    env.runUntilIdle();
    EXPECT_EQ(status(), c.status);
  }
  driver.tap("Connect BTv2");
  // The calls were last drained at the "Connect UUID" check, so this also shows that none of the
  // rows above called the controller.
  EXPECT_TRUE(newCalls().empty()) << "the classic Bluetooth buttons call nothing";
}

TEST_F(DireRuzConsoleTest, TheTestCommandSendsAFixedOnlineResult) {
  open();
  newCalls();
  driver.tap("Test Command");
  EXPECT_EQ(newCalls(), (Calls{"sendOnlineProcessResult AABBCC"}));
  driver.tap("Reset Controller");
  EXPECT_TRUE(newCalls().empty()) << "the reset button does nothing";
}

TEST_F(DireRuzConsoleTest, ClearingTheLogClearsTheLabelsOnly) {
  open();
  // Old texts are planted so that the empty labels below prove the button's work.
  console->txtDebugMessage->setText("old log");
  console->lblError->setText("old error");
  newCalls();
  driver.tap("Clear Log");
  EXPECT_EQ(debugLog(), "");
  EXPECT_EQ(console->lblError->text(), "");
  EXPECT_EQ(status(), "");
  EXPECT_TRUE(newCalls().empty()) << "no log-channel setting on this console";
}

TEST_F(DireRuzConsoleTest, TheMemoryWarningButtonEndsTheProcessThreeSecondsLater) {
  open();
  driver.tap("Memory Warning");
  // Stops a tenth of a second short of the delay; the next step of 0.1 brings the clock to 3.0 and
  // fires the delayed call.
  env.advance(2.9);
  EXPECT_FALSE(logged("performSelector_MemoryWarning"));
  EXPECT_FALSE(platform::Process::lastTermination());
  env.advance(0.1);
  EXPECT_TRUE(logged("performSelector_MemoryWarning"));
  // The termination is recorded and not carried out, which is why the test can go on to read its
  // signal.
  EXPECT_EQ(platform::Process::lastTermination(), 9) << "the kill signal";
}

TEST_F(DireRuzConsoleTest, OpensByItsClassName) {
  // createScreen() is given nothing but a name, so the consoles are registered under theirs
  // beforehand.
  registerTestConsoles();
  auto screen = ui::createScreen("DireRuz_ViewController");
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->className(), "DireRuz_ViewController");
}

}  // namespace
