/*
 * Checks the screen that asks for a six-digit PIN on the phone: how it is presented, what its
 * field accepts, and how its answer gets back to the caller. Most tests go through ask, which
 * makes the request, runs the loop until the screen is up and keeps a pointer to it. The callback
 * appends to answers, so the size of that list shows how often the screen replied. An empty
 * optional stands for a cancel. The rule behind the closing tests is that one request gets exactly
 * one answer, whichever way the screen goes away.
 */
#include "checkout/password_input_view_controller.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/thread.h"
#include "platform/ui/text_input.h"
#include "readers/facade/pin_entry.h"
#include "tests/checkout/reader_screens_test_support.h"

namespace {

using Pin = std::optional<std::string>;

class PasswordInputViewControllerTest : public ReaderScreensTest {
 protected:
  // A screen still shown answers when it goes: while `answers` exists.
  void TearDown() override {
    // The callback captures the fixture. Dropping the pointer, dismissing and running the loop
    // here delivers any late answer before the members it writes to are destroyed.
    screen.reset();
    nav->dismissViewController(false);
    env.runUntilIdle();
  }

  // Asks the PIN as a reader manager does and finds the screen shown.
  void ask() {
    askPasswordOnPhone([this](Pin pin) { answers.push_back(std::move(pin)); });
    env.runUntilIdle();
    screen = std::dynamic_pointer_cast<PasswordInputViewController>(driver.topScreen());
    ASSERT_TRUE(screen) << driver.screen();
  }
  bool shown() const {
    // Walks the whole chain of presented controllers, since the screen may lie over another
    // presented one. It counts as shown only while it is the top of its own navigation stack.
    for (auto top = nav->presentedViewController(); top; top = top->presentedViewController()) {
      auto stack = std::dynamic_pointer_cast<ui::NavigationController>(top);
      if (stack && stack->topViewController() == screen) return true;
    }
    return false;
  }

  std::vector<Pin> answers;
  // This shared pointer keeps the screen alive after it closes, which lets tests call its actions
  // again. A test that needs the screen to be released has to reset it first.
  std::shared_ptr<PasswordInputViewController> screen;
};

TEST_F(PasswordInputViewControllerTest, ShowsOverTheRootInItsOwnStackWithTheKeyboardOpen) {
  ask();
  auto stack = std::dynamic_pointer_cast<NVNavigationController>(nav->presentedViewController());
  ASSERT_TRUE(stack);
  EXPECT_EQ(stack->viewControllers().front(), screen);
  EXPECT_EQ(screen->title(), "请输入密码");
  EXPECT_EQ(screen->navigationItem().leftBarButtonItem()->label(), "Cancel");
  EXPECT_EQ(screen->navigationItem().rightBarButtonItem()->label(), "Done");
  EXPECT_TRUE(screen->psdTextField->isFirstResponder());
  EXPECT_TRUE(screen->psdTextField->isSecureTextEntry());
  EXPECT_EQ(screen->psdTextField->keyboardType(), ui::KeyboardType::NumberPad);
  EXPECT_TRUE(answers.empty());
}

TEST_F(PasswordInputViewControllerTest, FieldTakesAtMostSixDigitsAndRefusesOtherCharacters) {
  ask();
  enum How { Type, Paste, Delete };
  // Typing is judged character by character, a paste as a whole. So "1234567" typed leaves
  // "123456", but pasted into an empty field leaves nothing, and "12x" typed keeps "12" while
  // "12a" pasted keeps none of it. Only a forbidden character raises the alert; too many digits
  // are refused silently.
  struct Case {
    const char* name;
    std::string before;
    How how;
    std::string input;
    std::string after;
    bool alerted;
  } cases[] = {
      {"a letter typed", "", Type, "a", "", true},
      {"a letter after digits", "", Type, "12x", "12", true},
      {"a seventh digit typed", "", Type, "1234567", "123456", false},
      {"digits and a letter pasted", "", Paste, "12a", "", true},
      {"a full-width digit pasted", "", Paste, "１", "", true},
      {"seven digits pasted", "", Paste, "1234567", "", false},
      {"a seventh digit pasted", "123456", Paste, "7", "123456", false},
      {"digits pasted up to six", "1234", Paste, "56", "123456", false},
      {"a deletion", "123", Delete, "", "12", false},
  };
  auto& field = *screen->psdTextField;
  for (const auto& c : cases) {
    field.setText(c.before);
    switch (c.how) {
      case Type:
        driver.type("@psdTextField", c.input);
        break;
      case Paste:
        // Replacing the selected range hands over the whole input as a single edit, as a paste
        // does, where driver.type is used for the typed cases.
        field.replace(field.selectedRange(), c.input);
        env.runUntilIdle();
        break;
      case Delete:
        field.deleteBackward();
        env.runUntilIdle();
        break;
    }
    EXPECT_EQ(field.text(), c.after) << c.name;
    auto alert = shownAlert();
    EXPECT_EQ(alert != nullptr, c.alerted) << c.name;
    if (alert) {
      EXPECT_EQ(alert->title(), "提示") << c.name;
      EXPECT_EQ(alert->message(), "禁止输入非法字符") << c.name;
      // The alert is closed inside the loop, so the next case starts without one and a second
      // alert for the same edit would be noticed.
      driver.alert("知道了");
      EXPECT_FALSE(shownAlert()) << c.name << ": one alert per refused edit";
    }
  }
  EXPECT_TRUE(answers.empty());
}

TEST_F(PasswordInputViewControllerTest, DoneWithFiveDigitsShowsThePlaceholderAndAnswersNothing) {
  ask();
  driver.type("@psdTextField", "12345");
  driver.tapBarItem("Done");
  auto alert = shownAlert();
  ASSERT_TRUE(alert) << driver.screen();
  EXPECT_EQ(alert->title(), "提示");
  EXPECT_EQ(alert->message(), "请输入6位数字密码");
  // The message is also compared with the field's placeholder, so the two texts have to be changed
  // together.
  EXPECT_EQ(alert->message(), screen->psdTextField->placeholder());
  driver.alert("知道了");
  EXPECT_TRUE(answers.empty());
  EXPECT_TRUE(shown());
}

TEST_F(PasswordInputViewControllerTest, DoneWithSixDigitsAnswersThemOnceAndCloses) {
  ask();
  driver.type("@psdTextField", "123456");
  driver.tapBarItem("Done");
  EXPECT_EQ(answers, std::vector<Pin>{"123456"});
  EXPECT_FALSE(shown());
  EXPECT_EQ(driver.topScreen(), home);

  // The screen answered: a second done or a cancel sends nothing more.
  screen->rightAction();
  screen->leftAction();
  env.runUntilIdle();
  EXPECT_EQ(answers, std::vector<Pin>{"123456"});
}

TEST_F(PasswordInputViewControllerTest, CancelAnswersNothingOnceAndCloses) {
  ask();
  driver.type("@psdTextField", "12");
  driver.tapBarItem("Cancel");
  EXPECT_EQ(answers, std::vector<Pin>{std::nullopt});
  EXPECT_FALSE(shown());

  // Six digits are put in so that done would pass its length check. Only the fact that the screen
  // has already answered can then keep answers at one entry.
  screen->psdTextField->setText("123456");
  screen->rightAction();
  screen->leftAction();
  env.runUntilIdle();
  EXPECT_EQ(answers, std::vector<Pin>{std::nullopt});
}

TEST_F(PasswordInputViewControllerTest, AskedFromAReaderThreadItShowsOnTheMainThread) {
  platform::Thread reader("reader");
  reader.start();
  // Both flags are atomic because they may be written on one thread and read on another: returned
  // is set on the reader thread while the main thread polls it.
  std::atomic<bool> returned{false};
  std::atomic<bool> answeredOnMain{false};
  // The flag is set once the call comes back, and the test waits for it before typing a digit. The
  // call therefore must not block the reader thread until the user answers.
  reader.perform([&] {
    PasswordInputViewController::initWithPasswordResult([&](Pin pin) {
      answeredOnMain = platform::RunLoop::isMainThread();
      answers.push_back(std::move(pin));
    });
    returned = true;
  });
  ASSERT_TRUE(env.runUntil([&] { return returned.load(); }));
  screen = std::dynamic_pointer_cast<PasswordInputViewController>(driver.topScreen());
  ASSERT_TRUE(screen) << driver.screen();
  driver.type("@psdTextField", "908172");
  driver.tapBarItem("Done");
  EXPECT_EQ(answers, std::vector<Pin>{"908172"});
  EXPECT_TRUE(answeredOnMain);
  reader.stop();
}

TEST_F(PasswordInputViewControllerTest, ShowsOverWhatTheRootAlreadyPresents) {
  auto cover = std::make_shared<ui::ViewController>();
  cover->setTitle("请选择设备类型");
  // Something is already presented over the root here, so the PIN screen has to go on top of it.
  // Closing the PIN screen must take away only itself and leave the cover showing.
  nav->presentViewController(NVNavigationController::withRoot(cover), false);
  env.runUntilIdle();
  ask();
  driver.type("@psdTextField", "111111");
  driver.tapBarItem("Done");
  EXPECT_EQ(answers, std::vector<Pin>{"111111"});
  EXPECT_EQ(driver.topScreen(), cover);
}

TEST_F(PasswordInputViewControllerTest, WithoutAWindowToShowItOverTheAnswerIsACancel) {
  // With no window there is nothing to present over. The caller still gets its one answer, a
  // cancel, and is not left waiting.
  app->setWindow(nullptr);
  askPasswordOnPhone([this](Pin pin) { answers.push_back(std::move(pin)); });
  env.runUntilIdle();
  EXPECT_EQ(answers, std::vector<Pin>{std::nullopt});
}

TEST_F(PasswordInputViewControllerTest, ClosedFromOutsideWithoutAnAnswerItAnswersACancel) {
  ask();
  screen.reset();  // only the presentation holds it now
  // Neither done nor cancel is tapped. The screen goes with its presentation, and the cancel must
  // be sent at that point.
  app->home();
  env.runUntilIdle();
  EXPECT_EQ(answers, std::vector<Pin>{std::nullopt});
}

TEST_F(PasswordInputViewControllerTest, AnUnloadedViewStillAnswersWhenShownAgain) {
  ask();
  auto stack = screen->navigationController();
  // Another controller covers the screen so that the memory warning can unload its view, which
  // clears psdTextField as well.
  stack->pushViewController(std::make_shared<ui::ViewController>(), false);
  env.runUntilIdle();
  screen->didReceiveMemoryWarning();
  ASSERT_FALSE(screen->isViewLoaded());
  EXPECT_FALSE(screen->psdTextField);
  stack->popViewController(false);
  env.runUntilIdle();
  ASSERT_TRUE(screen->isViewLoaded());
  // The view was loaded anew, so this types into a new field. The pending request has to outlive
  // the old view for the PIN to reach the caller.
  driver.type("@psdTextField", "246810");
  driver.tapBarItem("Done");
  EXPECT_EQ(answers, std::vector<Pin>{"246810"});
}

}  // namespace
