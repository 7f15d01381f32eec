// The audio EMV reader's test console against a scripted controller: its
// set-up, its audio controls and callbacks, its timing statistics and its
// release test, driven as a person drives the screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/class_registry.h"
#include "platform/ui/controls.h"
#include "platform/ui/scroll_view.h"
#include "readers/first_vendor/consoles/test_consoles.h"
#include "tests/readers/first_vendor/consoles/rez_uzova_console_fixture.h"

namespace {

using Calls = RezUzovaConsoleTest::Calls;

// The call list is compared as a whole, so an extra call or a changed order fails as surely as a
// missing one. Nothing is dropped beforehand, which is why the fetch of the shared controller
// comes first.
TEST_F(RezUzovaConsoleTest, SetUpTurnsPlugDetectionOnBeforeStartingAudio) {
  // Must be set before opening, since the console asks for the reader's presence during set-up and
  // shows the plugged status from the answer.
  fake->present = true;
  open();
  EXPECT_EQ(newCalls(), (Calls{"sharedController", "setDelegate", "setDetectDeviceChange YES", "startAudio"}));
  EXPECT_EQ(fake->delegate(), console);
  // Built from the controller's two answers: a v, the API version, then the build number in
  // brackets.
  EXPECT_EQ(label("@lblApiVersionNumber"), "v2.5.0-Beta6 (W108.7.1.3.1028.T1)");
  EXPECT_EQ(label("@lblBuildNumber"), "Build: W108.7.1.3.1028.T1");
  const Calls lines = consoleLines;
  for (const char* line : {"ApiVersionNumber: v2.5.0-Beta6 (W108.7.1.3.1028.T1)",
                           "ApiBuildNumber: Build: W108.7.1.3.1028.T1"}) {
    EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
  }
  EXPECT_EQ(status(), consoles::localizedText("DevicePlugged"));
  EXPECT_TRUE(console->isAutoSetAmount && console->isAutoSelectApp && console->isAutoFinalConfirm);
  // Five pages side by side, in the console's order.
  EXPECT_EQ(console->scrollView->contentSize().width, 5 * console->scrollView->bounds().size.width);
  // Listed from left to right, so page 5 is what the scroll view starts with and page 1 comes
  // last.
  const std::shared_ptr<ui::View> pages[] = {console->viewBtnPage5, console->viewBtnPage4, console->viewBtnPage2,
                                             console->viewBtnPage3, console->viewBtnPage1};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(pages[i]->superview(), console->scrollView);
    // Each page starts 320 points after the one before: page 5 at 0, page 4 at 320, and so on to
    // page 1 at 1280.
    EXPECT_EQ(pages[i]->frame().x(), 320.0 * i);
  }
}

TEST_F(RezUzovaConsoleTest, ResetAlsoHidesTheCardPanelsAndTheStartButtonCanGo) {
  open();
  console->hideStartButton();
  // The start button is found by its tag 900 within page 1. It is hidden first so that the reset
  // has something to bring back.
  EXPECT_TRUE(console->viewBtnPage1->viewWithTag(900)->isHidden());
  console->showTrackDataPanelView();
  console->setGeneralText("something");
  driver.tap("Reset UI");
  EXPECT_EQ(status(), "");
  EXPECT_FALSE(console->viewBtnPage1->viewWithTag(900)->isHidden());
  // A braced list in a loop needs one element type, so the picker is cast to the plain view
  // pointer that the other entries already have. Tags 1000 and 1001 are looked up inside page 1.
  for (const auto& panel : {console->viewAmount, console->viewTrackDataPanel, console->viewTLVData,
                            std::static_pointer_cast<ui::View>(console->pickerSelectValue),
                            console->viewBtnPage1->viewWithTag(1000), console->viewBtnPage1->viewWithTag(1001)})
    EXPECT_TRUE(panel->isHidden());
}

TEST_F(RezUzovaConsoleTest, HidingTheKeyboardEndsTheContactlessAndSettingFieldsEditing) {
  open();
  for (const char* field : {"@txtNfcData", "@txtTerminalSettingTLV"}) {
    driver.tap(field);
    // Makes sure that the tap began editing; without this the check after hiding the keyboard
    // would pass for a field that was never active.
    ASSERT_TRUE(std::dynamic_pointer_cast<ui::TextField>(driver.find(field))->isEditing()) << field;
    driver.tap("Hide Keyboard");
    EXPECT_FALSE(std::dynamic_pointer_cast<ui::TextField>(driver.find(field))->isEditing()) << field;
  }
}

TEST_F(RezUzovaConsoleTest, ScrollingToTheBottomShowsTheEndOfTheLog) {
  open();
  console->txtDebugMessage->setText("older entry");
  // The text is now the 8 units of the new line, its break included, followed by the 11 of the
  // older entry, 19 together. Counted in UTF-8 bytes it would be 21, as the first character takes
  // three.
  console->txtDebugMessage->prependText("新 entry\n");
  console->scrollToBottomWithDelay();
  const ui::Range shown = console->txtDebugMessage->scrolledRange();
  EXPECT_EQ(shown.location, console->txtDebugMessage->textLength());
  EXPECT_EQ(shown.location, 19u);  // UTF-16 units of the whole text
  // An empty range at the very end scrolls there without selecting anything.
  EXPECT_EQ(shown.length, 0u);
}

TEST_F(RezUzovaConsoleTest, TheControllerStateByNameKnowsNoPrinting) {
  open();
  const std::pair<int, const char*> cases[] = {
      {0, "Stopped"}, {1, "Idle"}, {2, "WaitingForResponse"}, {3, "Unknwon State"}};
  for (const auto& [state, name] : cases) {
    // The console asks the controller at each call, so changing the scripted state is enough.
    // State 3 has no name here and falls through to the unknown text, whose spelling is the
    // console's own.
    fake->state = state;
    EXPECT_EQ(console->getRezUzovaControllerStateString(), name) << state;
  }
}

TEST_F(RezUzovaConsoleTest, WritesNoAppearanceLines) {
  open();
  EXPECT_EQ(std::count(consoleLines.begin(), consoleLines.end(), "viewWillAppear"), 0);
}

TEST_F(RezUzovaConsoleTest, StartingAudioReportsWhatTheControllerAnswers) {
  struct Case {
    bool answer;
    std::string status;
  } cases[] = {{true, "Audio functio has been started."}, {false, "Failed to start audio."}};
  open();
  // Set-up has already started audio once; that call is dropped so that each tap shows exactly
  // one.
  newCalls();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer ? "YES" : "NO");
    // The returned flag alone decides the status; the call is recorded in both cases.
    fake->startAudioAnswer = c.answer;
    driver.tap("Start Audio");
    EXPECT_EQ(newCalls(), (Calls{"startAudio"}));
    EXPECT_EQ(status(), c.status);
  }
}

TEST_F(RezUzovaConsoleTest, PlugAndPresenceCallbacks) {
  open();
  // Each row wraps its callback in a function without arguments, so callbacks with and without a
  // parameter fit one table. The presence flag is printed as 1 or 0.
  struct Case {
    std::function<void()> act;
    std::string status;
  } cases[] = {
      {[&] { console->onDevicePlugged(); }, "getEmvCardNumber ..."},
      {[&] { console->onDeviceUnplugged(); }, consoles::localizedText("DeviceUnplugged")},
      {[&] { console->onNoDeviceDetected(); }, consoles::localizedText("NoDeviceDetected")},
      {[&] { console->onDeviceHere(true); }, "onDeviceHere - isHere: 1"},
      {[&] { console->onDeviceHere(false); }, "onDeviceHere - isHere: 0"},
      {[&] { console->onInterrupted(); }, "onInterrupted"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    c.act();
    env.runUntilIdle();
    EXPECT_EQ(status(), c.status);
  }
}

// The tap fetches the controller at once, and each later round releases it and fetches it again.
// Rounds at 0, 0.5, 1.0 and 1.5 seconds make four fetches but only three releases before the stop.
TEST_F(RezUzovaConsoleTest, TheReleaseTestFetchesAndReleasesEveryHalfSecondUntilStopAudio) {
  open();
  newCalls();
  driver.tap("Release Test");
  EXPECT_EQ(newCalls(), (Calls{"sharedController"}));
  env.advance(0.5);
  EXPECT_EQ(newCalls(), (Calls{"releaseRezUzovaController", "sharedController"}));
  env.advance(1.0);
  EXPECT_EQ(newCalls(), (Calls{"releaseRezUzovaController", "sharedController", "releaseRezUzovaController",
                               "sharedController"}));
  driver.tap("Stop Audio");
  EXPECT_EQ(newCalls(), (Calls{"stopAudio"}));
  EXPECT_EQ(status(), "Audio functio has been stopped.");
  // Long enough for ten more rounds, so a timer left running would show up.
  env.advance(5);
  EXPECT_TRUE(newCalls().empty());
  const Calls lines = consoleLines;
  // One line for each of the four rounds, the tap's own included.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "--- testRelease ---\n\n"), 4);
}

TEST_F(RezUzovaConsoleTest, TheFirstTestButtonStopsTheReleaseTest) {
  open();
  driver.tap("Release Test");
  // Stops halfway through the first interval, while the next round is still pending, so the button
  // has to cancel that round too.
  env.advance(0.25);
  newCalls();
  driver.tap("Test 1");
  env.advance(5);
  EXPECT_TRUE(newCalls().empty());
}

TEST_F(RezUzovaConsoleTest, NothingButThoseTwoStopsTheReleaseTest) {
  open();
  driver.tap("Release Test");
  driver.tap("Clear Log");
  driver.tap("Reset Device");
  driver.tap("Start Audio");
  // Drops the calls of the taps above, the device reset and audio start among them, and leaves
  // only the timer's rounds to compare.
  newCalls();
  env.advance(1.0);
  EXPECT_EQ(newCalls(), (Calls{"releaseRezUzovaController", "sharedController", "releaseRezUzovaController",
                               "sharedController"}));
}

TEST_F(RezUzovaConsoleTest, TheResetButtonResetsTheControllerAndClearingTouchesOnlyTheScreen) {
  open();
  newCalls();
  driver.tap("Reset Device");
  EXPECT_EQ(newCalls(), (Calls{"resetRezUzovaController"}));
  console->txtDebugMessage->setText("old log");
  console->lblError->setText("old error");
  driver.tap("Clear Log");
  EXPECT_EQ(debugLog(), "");
  EXPECT_EQ(console->lblError->text(), "");
  EXPECT_EQ(status(), "");
  // The reset call was already taken by the earlier look, so an empty list means that clearing the
  // log never reached the controller.
  EXPECT_TRUE(newCalls().empty());
}

TEST_F(RezUzovaConsoleTest, TheTimerAlwaysWritesAndOutsideTheLoopsAveragesZero) {
  open();
  // Empties the log so that the whole text can be compared, not just its beginning.
  console->txtDebugMessage->setText("");
  timeAStep(1.5);
  // Outside the loops the maximum follows the measured 1.5 seconds, but the minimum and the
  // average stay at 0. The start date stands last because newer text goes on top.
  EXPECT_EQ(debugLog(),
            "************\nSuccess Loop: 0, Duration: 1.500s, Avg: 0.000s\nMin: 0.000s, Max: 1.500s\n************\n"
            "****** Duration: 1.500s ******\n"
            "****** Finish date: 2024-05-06 10:00:01.500 ******\n"
            "****** Start date: 2024-05-06 10:00:00.000 ******\n");
  EXPECT_EQ(label("@lblLoopTransactionMsg"), "Success loop: 0");
  const Calls lines = consoleLines;
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "Success Loop: 0, Average: 0.000s, Duration: 1.500s, minDuration: 0.000s, maxDuration: 1.500s"),
            lines.end());
}

TEST_F(RezUzovaConsoleTest, TheFirstLoopTimingSetsMinimumAndMaximum) {
  open();
  // The flag and the count are set by hand, which brings the timer into its loop branch without
  // any card check.
  console->isLoopTransaction = true;
  console->totalLoopTransactionCount = 1;
  // With count 1 the 2 seconds become both minimum and maximum. The next step of 1 second lowers
  // the minimum and the 3 seconds raise the maximum; the sum of 6 over 3 gives the average of
  // 2.000s.
  timeAStep(2.0);
  EXPECT_EQ(console->minTransactionDuration, 2.0);
  EXPECT_EQ(console->maxTransactionDuration, 2.0);
  console->totalLoopTransactionCount = 2;
  timeAStep(1.0);
  console->totalLoopTransactionCount = 3;
  timeAStep(3.0);
  EXPECT_EQ(console->minTransactionDuration, 1.0);
  EXPECT_EQ(console->maxTransactionDuration, 3.0);
  EXPECT_EQ(debugLog().rfind(
                "************\nSuccess Loop: 3, Duration: 3.000s, Avg: 2.000s\nMin: 1.000s, Max: 3.000s\n************\n", 0),
            0u)
      << debugLog();
  EXPECT_EQ(label("@lblLoopTransactionMsg"), "Success loop: 3");
  // The device-information loop's count comes first.
  console->isLoopGetDeviceInfo = true;
  // The transaction loop is still on with its count of 3, so the 7 in the label shows which count
  // wins when both flags are set.
  console->loopCounter_GetDeviceInfo = 7;
  timeAStep(1.0);
  EXPECT_EQ(label("@lblLoopTransactionMsg"), "Success loop: 7");
}

TEST_F(RezUzovaConsoleTest, AMemoryWarningIsShownInAnAlert) {
  open();
  console->didReceiveMemoryWarning();
  env.runUntilIdle();
  const std::string screen = driver.screen();
  EXPECT_NE(screen.find("didReceiveMemoryWarning"), std::string::npos) << screen;
  driver.alert("OK");
}

TEST_F(RezUzovaConsoleTest, OpensByItsClassName) {
  // The class name has to be registered before a screen can be created from it.
  registerTestConsoles();
  auto screen = ui::createScreen("RezUzova_ViewController");
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->className(), "RezUzova_ViewController");
}

}  // namespace
