/*
 * Presents the share sheet from a root screen in a visible window and ends it in three ways: by
 * tapping the copy button, by performing an activity directly and by cancelling. Each ending
 * should dismiss the sheet and call its completion handler with an activity type and a done flag.
 * The run loop has to be drained after presenting and again after the ending before the results
 * are read.
 */
#include "platform/device/share_sheet.h"

#include <gtest/gtest.h>

#include "platform/ui/application.h"
#include "platform/ui/driver.h"
#include "platform/ui/pasteboard.h"
#include "tests/support/orin_test.h"

namespace {

class ShareSheetTest : public OrinTest {
 protected:
  // The root screen must be in a shown window before a test presents something on it or the driver
  // taps.
  void SetUp() override {
    window->setRootViewController(root);
    window->makeKeyAndVisible();
  }
  // The fatal check leaves only this helper, not the calling test, which carries on after a
  // failure.
  void present(const std::shared_ptr<ui::ViewController>& screen) {
    root->presentViewController(screen, true);
    env.runUntilIdle();
    ASSERT_EQ(root->presentedViewController(), screen);
  }
  std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>();
  std::shared_ptr<ui::ViewController> root = std::make_shared<ui::ViewController>();
  ui::Driver driver;
};

TEST_F(ShareSheetTest, TheSheetExistsUnlessTheTestSaysOtherwise) {
  EXPECT_TRUE(device::ActivityViewController::isAvailable());
  // The switch is not set back here, yet the next test expects the sheet to be available, so the
  // setting must not outlive a test.
  device::ActivityViewController::setAvailable(false);
  EXPECT_FALSE(device::ActivityViewController::isAvailable());
}

TEST_F(ShareSheetTest, TheShareSheetGoesAwayByItselfAndThenTellsWhatWasDone) {
  EXPECT_TRUE(device::ActivityViewController::isAvailable());
  std::vector<std::pair<std::string, bool>> ends;
  auto sheet = std::make_shared<device::ActivityViewController>(
      std::vector<std::string>{"快来用", "http://x.example/"});
  sheet->setCompletionHandler([&](const std::string& type, bool done) {
    EXPECT_EQ(root->presentedViewController(), nullptr) << "the handler runs after the sheet went";
    ends.emplace_back(type, done);
  });
  present(sheet);
  driver.tap("拷贝");
  env.runUntilIdle();
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(ends[0], std::make_pair(std::string(device::kActivityTypeCopyToPasteboard), true));
  // The shared items are joined by a line feed in the order they were given.
  EXPECT_EQ(ui::Pasteboard::generalPasteboard()->string(), "快来用\nhttp://x.example/");

  auto other = std::make_shared<device::ActivityViewController>(std::vector<std::string>{"x"});
  other->setCompletionHandler(
      [&](const std::string& type, bool done) { ends.emplace_back(type, done); });
  present(other);
  // Names an activity by its type without a tap; the handler then gets that same type with true.
  other->perform("com.example.mail");
  env.runUntilIdle();
  auto cancelled = std::make_shared<device::ActivityViewController>(std::vector<std::string>{"x"});
  cancelled->setCompletionHandler(
      [&](const std::string& type, bool done) { ends.emplace_back(type, done); });
  present(cancelled);
  driver.tap("取消");
  env.runUntilIdle();
  ASSERT_EQ(ends.size(), 3u);
  EXPECT_EQ(ends[1], std::make_pair(std::string("com.example.mail"), true));
  // Cancelling reports an empty type and false, which tells it apart from a finished activity.
  EXPECT_EQ(ends[2], std::make_pair(std::string(), false));
  EXPECT_EQ(root->presentedViewController(), nullptr);
}

}  // namespace
