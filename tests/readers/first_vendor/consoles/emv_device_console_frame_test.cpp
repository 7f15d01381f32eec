// The unified console's set-up and frame: pages, sliders, the
// transaction type, the sample APDUs, versions, panels, the string table,
// the mail of the log, and its end.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

#include "platform/device/composers.h"
#include "platform/foundation/application_state.h"
#include "platform/foundation/log.h"
#include "platform/foundation/log_file.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/paths.h"
#include "platform/ui/device.h"
#include "platform/ui/controls.h"
#include "platform/ui/scroll_view.h"
#include "readers/first_vendor/consoles/console_platform.h"
#include "tests/readers/first_vendor/consoles/emv_device_console_fixture.h"

namespace {

using EmvDeviceConsoleFrameTest = EmvDeviceConsoleTest;

// The fixture has already opened the console, so newCalls() returns what set-up did. The order
// matters: with audio started first, a callback it causes could find no delegate.
TEST_F(EmvDeviceConsoleFrameTest, SetUpMakesTheConsoleTheControllersDelegateThenStartsAudio) {
  EXPECT_EQ(newCalls(), (Calls{"setDelegate console", "startAudio"}));
  // The controller holds its delegate weakly, hence lock(). The cast gives the console's address
  // as a delegate, which with several bases need not equal its address as a view controller.
  EXPECT_EQ(fake->delegate.lock().get(), static_cast<EmvDeviceControllerDelegate*>(console.get()));
  EXPECT_EQ(console->lblApiVersionNumber->text(), "v1.0.0");
  EXPECT_EQ(console->lblBuildNumber->text(), "Build: 5.2.7.1028.T1");
  EXPECT_EQ(console->globalCurrencyCode, "368");
  for (const char* line : {"iOS version: 8.0", "iOS device model: iPhone6,1", "[[EmvDeviceController sharedController] getIntegratedApiVersion]: 3.1.0",
                           "[[EmvDeviceController sharedController] getIntegratedApiBuildNumber]: 310",
                           "[testNum intValue]: -100"})
    EXPECT_TRUE(logged(line)) << line;
  // The eight pages side by side in the Part's order, the indicator at the first.
  const std::vector<std::shared_ptr<ui::View>> order = {console->viewBtnPage1, console->viewBtnPage4,
                                                        console->viewBtnPage11, console->viewBtnPage8,
                                                        console->viewBtnPage6, console->viewBtnPage5,
                                                        console->viewBtnPage3, console->viewBtnPage7};
  // Page i starts at 320 * i, so viewBtnPage4, second in the list, is at 320 and the last,
  // viewBtnPage7, at 2240. The numbers in the names do not give the position; a page added or
  // moved has to change this list, the content width and the page count together.
  for (std::size_t i = 0; i < order.size(); ++i) {
    ASSERT_TRUE(order[i]) << i;
    EXPECT_EQ(order[i]->frame().x(), 320.0 * static_cast<double>(i)) << i;
    EXPECT_EQ(order[i]->superview(), console->scrollView) << i;
  }
  EXPECT_EQ(console->scrollView->contentSize().width, 8 * console->scrollView->frame().size.width);
  EXPECT_TRUE(console->scrollView->isPagingEnabled());
  EXPECT_EQ(console->pageControl->numberOfPages(), 8);
  EXPECT_EQ(console->pageControl->currentPage(), 0);
  // The panels over the pages, hidden and shaped.
  EXPECT_TRUE(console->viewTrackDataPanel->isHidden());
  EXPECT_EQ(console->viewTrackDataPanel->layer().cornerRadius, 10);
  EXPECT_TRUE(console->viewTLVData->isHidden());
  EXPECT_EQ(console->viewTLVData->layer().cornerRadius, 5);
  EXPECT_EQ(console->viewStatePanel->layer().cornerRadius, 8);
  EXPECT_TRUE(console->viewAmount->isHidden());
  EXPECT_TRUE(console->view()->viewWithTag(EmvDevice_ViewController::kTagPickerPanel)->isHidden());
}

// Set-up clears the labels before it shows the plug state (cleared after
// it, the plug state would never be seen).
TEST_F(EmvDeviceConsoleFrameTest, ThePlugTextFollowsWhetherAReaderIsPresent) {
  for (bool present : {true, false}) {
    // Set before open(), because the text is written during set-up; the console is opened anew for
    // each value.
    fake->present = present;
    open();
    EXPECT_EQ(status(), consoles::localizedText(present ? "DevicePlugged" : "DeviceUnplugged")) << present;
  }
}

TEST_F(EmvDeviceConsoleFrameTest, GoingRunsTheControllersTeardownOnly) {
  newCalls();
  // The window and the fixture each hold the console, so both have to let go before it is
  // destroyed. The mark above keeps the calls of set-up out of the result.
  window->setRootViewController(nullptr);
  console.reset();
  env.runUntilIdle();
  EXPECT_EQ(newCalls(), (Calls{"teardownAfterConsole"}));
}

// Slider 5000 + k writes to label 5010 + k, and the time-out reader takes its number from that
// label, not from the slider. Values go to the nearest whole second: 29.6 shows 30, 45.2 shows 45
// and 119.5 shows 120. The order of the sliders is fixed by the table: 3 is the final
// confirmation, 4 the PIN entry and 5 the online step.
TEST_F(EmvDeviceConsoleFrameTest, ASliderShowsItsWholeSecondsWhichItsTimeoutReaderAnswers) {
  struct Case {
    int slider;
    double value;
    const char* shown;
    int (EmvDevice_ViewController::*reader)();
  } cases[] = {{0, 29.6, "30", &EmvDevice_ViewController::getTimeoutValue_checkCardTimeout},
               {1, 45.2, "45", &EmvDevice_ViewController::getTimeoutValue_setAmountTimeout},
               {2, 0, "0", &EmvDevice_ViewController::getTimeoutValue_selectApplicationTimeout},
               {3, 119.5, "120", &EmvDevice_ViewController::getTimeoutValue_finalConfirmTimeout},
               {4, 12, "12", &EmvDevice_ViewController::getTimeoutValue_pinEntryTimeout},
               {5, 90.4, "90", &EmvDevice_ViewController::getTimeoutValue_onlineProcessTimeout}};
  for (const auto& c : cases) {
    auto slider = find<ui::Slider>("#" + std::to_string(5000 + c.slider));
    ASSERT_TRUE(slider);
    // Moves the slider as a user would, so that its change action runs; the label is read once the
    // queued work is done.
    slider->slideTo(c.value);
    env.runUntilIdle();
    EXPECT_EQ(find<ui::Label>("#" + std::to_string(5010 + c.slider))->text(), c.shown) << c.slider;
    EXPECT_EQ(((*console).*c.reader)(), std::stoi(c.shown)) << c.slider;
  }
  // A label whose text is no number reads as 0.
  find<ui::Label>("#5015")->setText("soon");
  EXPECT_EQ(console->getTimeoutValue_onlineProcessTimeout(), 0);
}

// The handler is called directly with a slider that is not on the screen. Its value 0.7 would show
// as 1, so a "1" in any of the six labels would give away a wrong write. The check-card time-out
// keeps the 60 it has after set-up.
TEST_F(EmvDeviceConsoleFrameTest, ASliderWithAnotherTagIsAUiBugThatChangesNothing) {
  ui::Slider stray;
  stray.setTag(4999);
  stray.setValue(0.7);
  console->sliderValueChanged(stray);
  EXPECT_TRUE(logged("UI Bug - Slider tag ID not found"));
  for (int tag = 5010; tag <= 5015; ++tag) EXPECT_NE(find<ui::Label>("#" + std::to_string(tag))->text(), "1") << tag;
  EXPECT_EQ(console->getTimeoutValue_checkCardTimeout(), 60);
}

// The segment's index is the type itself. No selection also reads as 0, so a caller cannot tell it
// from the first segment.
TEST_F(EmvDeviceConsoleFrameTest, TheTransactionTypeIsTheSelectedSegmentOrZero) {
  auto types = find<ui::SegmentedControl>("#10000");
  ASSERT_TRUE(types);
  types->setSelectedSegmentIndex(ui::SegmentedControl::kNoSegment);
  EXPECT_EQ(console->getTransactionTypeBySegControl(), 0);
  types->tapSegment(6);
  EXPECT_EQ(console->getTransactionTypeBySegControl(), 6);
  types->tapSegment(3);
  EXPECT_EQ(console->getTransactionTypeBySegControl(), 3);
}

TEST_F(EmvDeviceConsoleFrameTest, HalfAPageOfScrollMovesTheIndicatorAndTheKeyboardGoes) {
  // Puts a field into editing first, so that the last check shows the scrolling ended it.
  driver.tap("@txtSimulatorServerIpAddress");
  ASSERT_TRUE(console->txtSimulatorServerIpAddress->isEditing());
  struct Case {
    // The page is the offset in widths of 320, rounded to the nearest with halves going up: 159 is
    // still page 0, 160 is page 1, 479 is 1.497 widths and stays on page 1, and 480 is page 2.
    double offset;
    int page;
  } cases[] = {{159, 0}, {160, 1}, {320, 1}, {479, 1}, {480, 2}, {7 * 320, 7}};
  for (const auto& c : cases) {
    console->scrollView->setContentOffset({c.offset, 0});
    EXPECT_EQ(console->pageControl->currentPage(), c.page) << c.offset;
  }
  EXPECT_FALSE(console->txtSimulatorServerIpAddress->isEditing());
}

TEST_F(EmvDeviceConsoleFrameTest, TheSampleChooserFillsTheApduField) {
  auto chooser = console->segmentedControlVovodExApduOption3;
  ASSERT_TRUE(chooser);
  struct Case {
    int segment;
    const char* apdu;
  } cases[] = {{1, "80E0010000"}, {5, "0084000008"}, {12, "8026000000"}, {4, "00D683000101"}};
  for (const auto& c : cases) {
    chooser->tapSegment(c.segment);
    env.runUntilIdle();
    EXPECT_EQ(console->txtVovodApdu->text(), c.apdu) << c.segment;
  }
  // No sample for no segment: the field stays.
  chooser->setSelectedSegmentIndex(ui::SegmentedControl::kNoSegment);
  // Called by hand, since no tap can choose "no segment".
  console->segmentChangeAction();
  EXPECT_EQ(console->txtVovodApdu->text(), "00D683000101");
}

// Reset must also be harmless when nothing is open: the status is cleared, the start button stays
// in view, and panels that were already hidden stay so.
TEST_F(EmvDeviceConsoleFrameTest, ResetOnAQuietScreenKeepsTheStartButtonAndEveryPanelHidden) {
  console->setGeneralText("something");
  driver.tap("Reset UI");
  EXPECT_EQ(status(), "");
  EXPECT_FALSE(console->viewBtnPage1->viewWithTag(EmvDevice_ViewController::kTagStartButton)->isHidden());
  for (const auto& panel : {console->viewAmount, console->viewTrackDataPanel, console->viewTLVData,
                            console->view()->viewWithTag(EmvDevice_ViewController::kTagPickerPanel)})
    EXPECT_TRUE(panel->isHidden());
  EXPECT_TRUE(console->pickerType.empty());
  // Reset goes through hideAlertView even though no alert is up here.
  EXPECT_TRUE(logged("hideAlertView"));
}

TEST_F(EmvDeviceConsoleFrameTest, PanelsShowAndHideInPairs) {
  console->lblAmount->setText("100.00");
  console->showAmountView();
  EXPECT_FALSE(console->viewAmount->isHidden());
  // Hiding the amount also empties its label, so the old amount cannot show up when the panel
  // opens again.
  console->hideAmountView();
  EXPECT_TRUE(console->viewAmount->isHidden());
  EXPECT_EQ(console->lblAmount->text(), "");

  console->showTrackDataPanelView();
  EXPECT_FALSE(console->viewTrackDataPanel->isHidden());
  // The track data and TLV panels take turns: opening the second closes the first, and a touch on
  // the background then closes the TLV panel.
  driver.tap("Show TLV");
  EXPECT_TRUE(console->viewTrackDataPanel->isHidden());
  EXPECT_FALSE(console->viewTLVData->isHidden());
  console->backgroundButtonTouchUpInside();
  EXPECT_TRUE(console->viewTLVData->isHidden());

  // The rows have to be in place before the picker is shown. Hiding it empties them, so each
  // showing needs its list filled again.
  console->pickerDataSourceArray = {"VISA CREDIT", "UNIONPAY"};
  console->showPickerView();
  auto panel = console->view()->viewWithTag(EmvDevice_ViewController::kTagPickerPanel);
  EXPECT_FALSE(panel->isHidden());
  EXPECT_EQ(console->pickerSelectValue->titleForRow(1, 0), "UNIONPAY");
  console->hidePickerView();
  EXPECT_TRUE(panel->isHidden());
  EXPECT_TRUE(console->pickerDataSourceArray.empty());
}

// The buttons are found by tag, 1000 to confirm and 1001 to cancel, and a title is set for every
// button state at once. A key without an entry becomes the title itself, which makes a gap in the
// table visible on screen.
TEST_F(EmvDeviceConsoleFrameTest, ButtonTitlesComeFromTheStringTableAndAMissingKeyShowsItself) {
  auto confirm = std::dynamic_pointer_cast<ui::Button>(console->view()->viewWithTag(1000));
  ASSERT_TRUE(confirm);
  EXPECT_EQ(confirm->titleForState(ui::kStateNormal), "Confirm");
  EXPECT_EQ(confirm->titleForState(ui::kStateDisabled), "Confirm");
  auto cancel = std::dynamic_pointer_cast<ui::Button>(console->view()->viewWithTag(1001));
  ASSERT_TRUE(cancel);
  EXPECT_EQ(cancel->titleForState(ui::kStateNormal), "Cancel");
  console->localizeButtonText(1000, "No_Such_Console_Key");
  for (unsigned state : {ui::kStateNormal, ui::kStateHighlighted, ui::kStateSelected, ui::kStateDisabled})
    EXPECT_EQ(confirm->titleForState(state), "No_Such_Console_Key") << state;
  console->localizeButtonText(4242, "Picker_Cancel");  // no such button: nothing
}

TEST_F(EmvDeviceConsoleFrameTest, TheLogGoesByMailToTheTypedRecipient) {
  // Gives the log one known entry, so that the whole mail body can be compared, line breaks
  // included.
  console->appendCallbackNameToScrollView("onEmvDeviceBTv4Connected");
  driver.type("@txtEmailAddress", "qa@orin.example");
  driver.tap("Send Email");
  auto mail = std::dynamic_pointer_cast<device::MailComposeViewController>(console->presentedViewController());
  ASSERT_TRUE(mail);
  EXPECT_EQ(mail->subject(), "iOS Log");
  EXPECT_EQ(mail->messageBody(), "\nonEmvDeviceBTv4Connected\n\n");
  EXPECT_FALSE(mail->isBodyHTML());
  EXPECT_EQ(mail->toRecipients(), (std::vector<std::string>{"qa@orin.example"}));
  EXPECT_TRUE(mail->attachments().empty());
  EXPECT_TRUE(logged("sendEmail"));
  // Plays the user's choice in the composer. The console logs the outcome and takes the composer
  // down, which is why it is checked only after the pending work has run.
  mail->finish(device::MailComposeResult::Cancelled);
  env.runUntilIdle();
  EXPECT_TRUE(logged("Mail cancelled"));
  EXPECT_EQ(console->presentedViewController(), nullptr);

  // Each outcome needs a new tap, because the finished composer has been dismissed. The error text
  // is passed every time, but the expected line carries it only for Failed.
  struct Case {
    device::MailComposeResult result;
    const char* line;
  } cases[] = {{device::MailComposeResult::Saved, "Mail saved"},
               {device::MailComposeResult::Sent, "Mail sent"},
               {device::MailComposeResult::Failed, "Mail sent failure: no connection"}};
  for (const auto& c : cases) {
    driver.tap("Send Email");
    auto next = std::dynamic_pointer_cast<device::MailComposeViewController>(console->presentedViewController());
    ASSERT_TRUE(next);
    next->finish(c.result, "no connection");
    env.runUntilIdle();
    EXPECT_TRUE(logged(c.line)) << c.line;
    EXPECT_EQ(console->presentedViewController(), nullptr) << c.line;
  }
}

TEST_F(EmvDeviceConsoleFrameTest, StateNamesAndTheCurrencyOfTheAmount) {
  struct Case {
    int state;
    // 7 stands for the codes outside 0 to 3, which get the fallback text.
    const char* name;
  } cases[] = {{0, "Stopped"}, {1, "Idle"}, {2, "WaitingForResponse"}, {3, "Printing"}, {7, "Unknwon State"}};
  for (const auto& c : cases) {
    fake->state = c.state;
    EXPECT_EQ(console->getEmvDeviceControllerStateString(), c.name);
  }
  EXPECT_EQ(console->getCurrencyCode(), "368");
  EXPECT_EQ(console->getCurrencyCharacterArray(), platform::Value::array({8, 16, 3}));
}

// The two ways of asking disagree on purpose in this test: the mask allows every orientation,
// while the older query accepts portrait upside down and refuses landscape left.
TEST_F(EmvDeviceConsoleFrameTest, TheConsoleTurnsEveryWayButItsOldQueryOnlyUpright) {
  EXPECT_TRUE(console->shouldAutorotate());
  EXPECT_EQ(console->supportedInterfaceOrientations(), ui::kMaskAll);
  EXPECT_TRUE(console->shouldAutorotateToInterfaceOrientation(ui::kOrientationPortraitUpsideDown));
  EXPECT_FALSE(console->shouldAutorotateToInterfaceOrientation(ui::kOrientationLandscapeLeft));
}

TEST_F(EmvDeviceConsoleFrameTest, TheBluetoothAlertAndTheResignActiveObservation) {
  console->showRequestTurnOnBluetoothAlert();
  env.runUntilIdle();
  EXPECT_TRUE(logged("showRequestTurnOnBluetoothAlert"));
  const std::string shown = driver.messagesAndScreen();
  EXPECT_NE(shown.find(R"(alert "Bluetooth Power": "You must turn on Bluetooth in Settings in order to use LE" [OK])"),
            std::string::npos)
      << shown;
  // Closes the alert, so that the second half starts from a plain screen.
  driver.alert("OK");

  // Observed only once asked (set-up does not), and no more once the console goes.
  platform::NotificationCenter::defaultCenter()->post(platform::kWillResignActiveNotification);
  EXPECT_FALSE(logged("WillResignActiveNotification"));
  console->addObserver_WillResignActiveNotification();
  EXPECT_TRUE(logged("addObserver_WillResignActiveNotification"));
  platform::NotificationCenter::defaultCenter()->post(platform::kWillResignActiveNotification);
  EXPECT_TRUE(logged("WillResignActiveNotification"));
  window->setRootViewController(nullptr);
  // The last reference goes here, after the window's. The screen has to log its disappearance on
  // the way, and its observation must end with it; otherwise the next notification would call into
  // a destroyed console.
  console.reset();
  EXPECT_TRUE(logged("viewWillDisappear") && logged("viewDidDisappear"));
  // Emptied after the console has gone, so any line found below could only come from the
  // notification.
  consoleLines.clear();
  platform::NotificationCenter::defaultCenter()->post(platform::kWillResignActiveNotification);
  EXPECT_TRUE(consoleLines.empty());
}

// Above Foundation 993 the views go 20 points down under a black bar.
TEST_F(EmvDeviceConsoleFrameTest, TheStatusBarShiftComesAboveFoundation993) {
  struct Case {
    // Only the whole part of the version counts: 993.9 is taken as 993 and leaves the views in
    // place, while 994.0 shifts them.
    double foundation;
    bool shifted;
  } cases[] = {{993.9, false}, {994.0, true}, {1140.11, true}};
  for (const auto& c : cases) {
    // The application object is shared, so the light style set by a shifted case would otherwise
    // carry over. The version is likewise set before open(), because the shift is made during
    // set-up.
    ui::Application::shared()->setStatusBarStyle(ui::StatusBarStyle::Default);
    ui::Device::current().foundationVersionNumber = c.foundation;
    open();
    const auto root = console->view();
    // The shift is the same 20 points for both views: 2 becomes 22 and 252 becomes 272.
    EXPECT_EQ(console->viewGeneralDataPanel->frame().y(), c.shifted ? 22 : 2) << c.foundation;
    EXPECT_EQ(console->scrollView->frame().y(), c.shifted ? 272 : 252) << c.foundation;
    int bars = 0;
    for (const auto& sub : root->subviews()) {
      const ui::Rect f = sub->frame();
      // The bar is recognised by its shape and colour: at the top, 20 high, 320 wide, opaque and
      // without red. Counting the matches also catches a bar added twice.
      if (f.y() == 0 && f.size.height == 20 && f.size.width == 320 && sub->backgroundColor().alpha == 1 &&
          sub->backgroundColor().red == 0)
        ++bars;
    }
    EXPECT_EQ(bars, c.shifted ? 1 : 0) << c.foundation;
    EXPECT_EQ(ui::Application::shared()->statusBarStyle(),
              c.shifted ? ui::StatusBarStyle::LightContent : ui::StatusBarStyle::Default)
        << c.foundation;
  }
}

// The console's own lines reach console.log in Documents whatever the log
// was set to: silent (as the tests run it, or the host without a log),
// or into a log file without standard error (the host's --log).
TEST_F(EmvDeviceConsoleFrameTest, TheConsoleLogIsAppendedToConsoleLogInDocuments) {
  // The stream below does not create directories, so the folder has to exist before the file is
  // written.
  ASSERT_TRUE(platform::createDirectories(platform::documentsDirectory()));
  const std::string path = platform::pathJoin(platform::documentsDirectory(), "console.log");
  const std::string hostLog = platform::pathJoin(platform::documentsDirectory(), "orin.log");
  struct Case {
    const char* name;
    platform::LogLevel level;
    bool logFile;
  } cases[] = {
      {"a silent log", platform::LogLevel::Off, false},
      {"warnings only", platform::LogLevel::Warning, false},
      {"a log file", platform::LogLevel::Info, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Replaces the file left by the case before. The temporary stream closes at the end of the
    // statement, so the line is on disk before the redirect, and finding it first afterwards
    // proves that the console appends.
    std::ofstream(path) << "an earlier run\n";
    platform::setLogLevel(c.level);
    if (c.logFile) {
      ASSERT_TRUE(platform::setLogFile(hostLog, false));
    }
    std::fflush(stderr);
    // Keeps a duplicate of the descriptor behind standard error, since the redirect may point it
    // at the file. The flush before keeps earlier output out of console.log, and the one after the
    // tap writes out what is buffered before dup2 restores the old target. Without the restore,
    // later tests would go on writing into this file.
    const int saved = dup(fileno(stderr));
    console->redirectConsoleLogToDocumentFolder();
    driver.tap("Reset UI");
    std::fflush(stderr);
    dup2(saved, fileno(stderr));
    close(saved);
    platform::setLogFile("", false);
    // Level and log file belong to the whole process, so they go back before the checks; the next
    // case and the next test then start from a silent log.
    platform::setLogLevel(platform::LogLevel::Off);
    // A missing file becomes a readable text, so that the checks fail with a message instead of on
    // an empty optional.
    const std::string text = platform::readFile(path).value_or("(no file)");
    EXPECT_TRUE(text.starts_with("an earlier run\n")) << text;
    // An info line has to arrive even at Off and Warning, the levels that would normally drop it.
    EXPECT_NE(text.find("[info] Console: resetAllUI:\n"), std::string::npos) << text;
  }
}

}  // namespace
