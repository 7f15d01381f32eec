// How the checkout shows what the reader code asks for: the reader chooser,
// the search in a window of its own, the progress, the messages and the
// PIN screen.
#include "readers/facade/reader_intents.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "app/screens/msg_help.h"
#include "checkout/bt_scan_view_controller.h"
#include "checkout/password_input_view_controller.h"
#include "checkout/select_pos_view_controller.h"
#include "readers/facade/pin_entry.h"
#include "tests/checkout/reader_screens_test_support.h"
#include "tests/support/fake_reader_adapter.h"

namespace {

class ReaderIntentsTest : public ReaderScreensTest {
 protected:
  // Looks for the very window in the application's list. A test holding a pointer keeps a closed
  // window alive, so its existence proves nothing, while its absence from the list does.
  bool shown(const std::shared_ptr<ui::Window>& w) const {
    auto windows = ui::Application::shared()->windows();
    return std::find(windows.begin(), windows.end(), w) != windows.end();
  }

  // Member initializers run when the fixture is constructed, so the intents are obtained before
  // SetUp registers the reader screens.
  std::shared_ptr<readers::Intents> intents = readers::intents();
};

TEST_F(ReaderIntentsTest, AReaderToChooseShowsOneChooserUntilTheChoiceEnds) {
  intents->chooseReader();
  env.runUntilIdle();
  auto chooser = std::dynamic_pointer_cast<SelectPOSViewController>(driver.topScreen());
  ASSERT_TRUE(chooser) << driver.screen();
  EXPECT_EQ(nav->presentedViewController()->presentingViewController(), nav) << "over the home stack";

  // Asking again while the chooser is open must neither replace it nor stack a second one on it,
  // hence both the check for the same screen and the check for nothing presented above it.
  intents->chooseReader();
  env.runUntilIdle();
  EXPECT_EQ(driver.topScreen(), chooser) << "one chooser at a time";
  EXPECT_FALSE(nav->presentedViewController()->presentedViewController());

  intents->endReaderChoice();
  env.runUntilIdle();
  EXPECT_EQ(driver.topScreen(), home) << driver.screen();
  intents->endReaderChoice();
  EXPECT_EQ(driver.topScreen(), home) << "nothing to end: nothing happens";
}

TEST_F(ReaderIntentsTest, TheSearchShowsInAWindowOfItsOwnUntilClosed) {
  auto searcher = FakeReaderAdapter::install(24);
  // The search gets only a weak pointer, so the local searcher has to live as long as the test
  // uses the search screen.
  auto search = intents->showSearch(24, std::weak_ptr<BTScanViewControllerDelegate>(searcher));
  env.runUntilIdle();
  // The search has made its own window key, so the key window is how the test gets hold of it.
  auto key = ui::Application::shared()->keyWindow();
  ASSERT_NE(key, window);
  EXPECT_EQ(key->frame(), window->frame()) << "over the whole screen";
  auto scan = std::dynamic_pointer_cast<BTScanViewController>(driver.topScreen());
  ASSERT_TRUE(scan) << driver.screen();
  EXPECT_EQ(scan->posType(), 24);
  EXPECT_EQ(searcher->count("scanNewDevices"), 1) << "the screen searches through the searcher's type";

  // The loop is not run between closing and the checks: the search window must leave, and the key
  // state return, within the call itself.
  search->close();
  EXPECT_FALSE(shown(key));
  EXPECT_TRUE(window->isKeyWindow()) << "the application's window is key again";
  EXPECT_EQ(driver.topScreen(), home);
  search->close();
  EXPECT_TRUE(window->isKeyWindow()) << "closing again does nothing";
}

TEST_F(ReaderIntentsTest, StoppingTheProgressHidesTheApplicationsIndicatorAndAMessageIsItsAlert) {
  auto help = MsgHelp::defaultMsgHelp();
  help->startHUDmessage("正在连接");
  ASSERT_TRUE(help->progressHUD());
  intents->stopProgress();
  EXPECT_FALSE(help->progressHUD());
  // Stopping with no indicator showing must do no harm. The alert checked next shows that the
  // intents still work afterwards.
  intents->stopProgress();

  intents->tell("设备已断开", "请重新连接");
  auto alert = shownAlert();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->title(), "设备已断开");
  EXPECT_EQ(alert->message(), "请重新连接");
  EXPECT_EQ(alert->buttonTitleAtIndex(0), "知道了");
}

TEST_F(ReaderIntentsTest, AWithdrawnPinTakesThePinScreenDownAndItsAnswerReachesNobody) {
  std::vector<std::optional<std::string>> answers;
  // The answers are collected as optionals, so an empty one would be recorded as well as a PIN. An
  // empty list at the end therefore means the callback was never called.
  auto request = askPasswordOnPhone([&](std::optional<std::string> pin) { answers.push_back(pin); });
  env.runUntilIdle();
  ASSERT_TRUE(std::dynamic_pointer_cast<PasswordInputViewController>(driver.topScreen())) << driver.screen();
  // The request is withdrawn while its screen is open. The loop then runs, so the screen can go
  // and a late answer would have had its chance to arrive.
  request->withdraw();
  env.runUntilIdle();
  EXPECT_EQ(driver.topScreen(), home) << driver.screen();
  EXPECT_TRUE(answers.empty());
}

}  // namespace
