/*
 * Drives the text entry screen through a real navigation stack and checks what reaches its
 * delegate. The fixture pushes the screen over an opener that records each callback and then pops
 * the screen, so a test can read both the recorded values and which controller ends up on top.
 * Text leaves by the Done item or by a lone line break, while the back button reports a cancel
 * only if the delegate says it answers one. The keyboard type has to be set before the view loads,
 * which fixes the order of the steps in open().
 */
#include "travel/common/text_edit_view_controller.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/application.h"
#include "platform/ui/bar_items.h"
#include "platform/ui/device.h"
#include "platform/ui/driver.h"
#include "platform/ui/navigation_controller.h"
#include "tests/support/orin_test.h"

namespace {

// An opener as the forms are: it pops the entry screen in both callbacks
// (or, `answersCancel` false, has no cancel callback at all).
class Opener : public ui::ViewController, public TextEditViewControllerDelegate {
 public:
  // In the initialiser the name `cancels` means the bool parameter, not the counter of the same
  // name, which starts at 0 on its own.
  explicit Opener(bool cancels) : answersCancel(cancels) { setTitle("表单"); }
  void textEditViewController(TextEditViewController& entry, const std::string& text) override {
    texts.push_back(text);
    // The tag is how a form can tell which row the text belongs to; it is read here while the
    // screen is still on the stack.
    entryTag = entry.view()->tag();
    if (auto nav = entry.navigationController()) nav->popViewController(true);
  }
  void textEditViewControllerDidCancel(TextEditViewController& entry) override {
    ++cancels;
    if (auto nav = entry.navigationController()) nav->popViewController(true);
  }
  // Read from the field on every call, so a test can switch the cancel callback off after
  // construction.
  bool respondsToTextEditViewControllerDidCancel() const override { return answersCancel; }

  bool answersCancel;
  std::vector<std::string> texts;
  int entryTag = -1;
  int cancels = 0;
};

class TextEditViewControllerTest : public OrinTest {
 protected:
  void SetUp() override {
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    env.runUntilIdle();
  }

  // Opens the entry screen the way every opener does.
  std::shared_ptr<TextEditViewController> open(long keyboard = 0, int rowTag = -1) {
    auto entry = std::make_shared<TextEditViewController>(TextEditViewController::kNibName);
    entry->setDelegate(opener);
    entry->setKeyboardType(keyboard);
    // Asking for view() loads it, and loading is when the keyboard type is read, so this has to
    // follow setKeyboardType(). The default of -1 leaves the tag alone.
    if (rowTag >= 0) entry->view()->setTag(rowTag);
    nav->pushViewController(entry, true);
    env.runUntilIdle();
    return entry;
  }

  std::shared_ptr<Opener> opener = std::make_shared<Opener>(true);
  std::shared_ptr<ui::NavigationController> nav = ui::NavigationController::withRoot(opener);
  std::shared_ptr<ui::Window> window =
      std::make_shared<ui::Window>(ui::Device::current().screenBounds);
  ui::Driver driver{[this] { env.runUntilIdle(); }};
};

TEST_F(TextEditViewControllerTest, ShowsItsTitleWithTheKeyboardUpAndHandsTheTextBackOnDone) {
  auto entry = open(0, 2);
  EXPECT_EQ(entry->title(), "请输入文本");
  EXPECT_TRUE(entry->textView->isFirstResponder());
  ASSERT_TRUE(nav->topViewController() == entry);
  driver.type("@textView", " 店 铺 ");
  driver.tapBarItem("Done");
  EXPECT_EQ(opener->texts, std::vector<std::string>{" 店 铺 "});  // untouched: no trimming
  EXPECT_EQ(opener->entryTag, 2);
  EXPECT_TRUE(nav->topViewController() == opener);
}

TEST_F(TextEditViewControllerTest, DoneOnAnEmptyTextHandsTheEmptyText) {
  open();
  driver.tapBarItem("Done");
  // One empty string is expected, which differs from an empty list: the callback did run.
  EXPECT_EQ(opener->texts, std::vector<std::string>{""});
}

TEST_F(TextEditViewControllerTest, ReturnSendsAtOnceWithoutTheLineBreak) {
  auto entry = open();
  driver.type("@textView", "abc");
  // The lone "\n" is refused as an edit and sends the text instead, so the text view still holds
  // "abc" afterwards.
  driver.type("@textView", "\n");
  EXPECT_EQ(opener->texts, std::vector<std::string>{"abc"});
  EXPECT_EQ(entry->textView->text(), "abc");
}

TEST_F(TextEditViewControllerTest, PastedLineBreaksAmongOtherCharactersStay) {
  auto entry = open();
  // A paste offers its whole text as one replacement.
  EXPECT_TRUE(entry->textView->replace({0, 0}, "a\nb"));
  EXPECT_EQ(entry->textView->text(), "a\nb");
  EXPECT_TRUE(entry->textViewShouldChangeTextInRange(*entry->textView, {0, 0}, "a\nb"));
  // Two line breaks are not a lone one, so they count as ordinary text and send nothing.
  EXPECT_TRUE(entry->textViewShouldChangeTextInRange(*entry->textView, {0, 0}, "\n\n"));
  EXPECT_TRUE(opener->texts.empty());
  // Only a replacement that is exactly "\n" is refused, and that same call hands over the text,
  // taking the count from 0 to 1.
  EXPECT_FALSE(entry->textViewShouldChangeTextInRange(*entry->textView, {0, 0}, "\n"));
  EXPECT_EQ(opener->texts.size(), 1u);
}

TEST_F(TextEditViewControllerTest, BackTellsADelegateThatAnswersTheCancel) {
  open();
  driver.back();
  EXPECT_EQ(opener->cancels, 1);
  EXPECT_TRUE(opener->texts.empty());
  EXPECT_TRUE(nav->topViewController() == opener);
}

TEST_F(TextEditViewControllerTest, BackDoesNothingForADelegateWithoutTheCancel) {
  opener->answersCancel = false;
  auto entry = open();
  driver.back();
  EXPECT_EQ(opener->cancels, 0);
  // With no cancel callback nobody pops the screen, so it stays on top.
  EXPECT_TRUE(nav->topViewController() == entry);
}

TEST_F(TextEditViewControllerTest, TheKeyboardIsReadOnceWhenTheViewLoads) {
  // 8 gives the decimal pad at load; the later 1 changes nothing because the view is already
  // loaded.
  auto entry = open(8);
  EXPECT_EQ(entry->textView->traits().keyboardType, ui::KeyboardType::DecimalPad);
  entry->setKeyboardType(1);
  EXPECT_EQ(entry->textView->traits().keyboardType, ui::KeyboardType::DecimalPad);
}

}  // namespace
