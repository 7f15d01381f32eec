/*
 * Exercises alert views and action sheets as a stack of windows above a main window, without a
 * real screen: taps are made by calls and the result is read from the delegate's record, the
 * window list and the key window. Showing and tapping take effect at once, but the closing "did"
 * callbacks wait for the run loop, except when code dismisses without animation. Most tests
 * therefore look at the record, run the loop until idle, and look again. Counts of windows are
 * compared with a count taken beforehand.
 */
#include "platform/ui/alert.h"

#include <gtest/gtest.h>

#include "platform/ui/application.h"
#include "platform/ui/inspector.h"
#include "platform/ui/text_input.h"
#include "tests/support/orin_test.h"

using namespace ui;

namespace {

// Records every delegate call, and whether the alert was gone at a dismissal.
class AlertRecorder : public AlertViewDelegate {
 public:
  std::vector<std::string> calls;
  // The answer given to a system cancel: false lets the alert click its cancel button, true means
  // the delegate dealt with it and no click follows.
  bool handlesCancel = false;
  bool enableWhenFilled = false;
  std::function<void(AlertView&, int)> onClick;

  void alertViewClickedButtonAtIndex(AlertView& a, int i) override {
    record(a, "clicked", i);
    if (onClick) onClick(a, i);
  }
  bool alertViewCancel(AlertView& a) override {
    record(a, "cancel", -1);
    return handlesCancel;
  }
  void willPresentAlertView(AlertView& a) override { record(a, "willPresent", -1); }
  void didPresentAlertView(AlertView& a) override { record(a, "didPresent", -1); }
  void alertViewWillDismissWithButtonIndex(AlertView& a, int i) override {
    record(a, "willDismiss", i);
  }
  void alertViewDidDismissWithButtonIndex(AlertView& a, int i) override {
    record(a, "didDismiss", i);
  }
  bool alertViewShouldEnableFirstOtherButton(AlertView& a) override {
    if (!enableWhenFilled) return true;
    // Without a text field, or with an empty one, the button stays disabled.
    auto field = a.textFieldAtIndex(0);
    return field && !field->text().empty();
  }

 private:
  void record(AlertView& a, const std::string& what, int index) {
    std::string call = what;
    // Callbacks without a button pass -1, which leaves the index out: "cancel", but "clicked 1".
    if (index >= 0) call += " " + std::to_string(index);
    // Both "willDismiss" and "didDismiss" end this way. The suffix appears when the alert is no
    // longer shown, so "willDismiss 1" next to "didDismiss 1 (gone)" proves that the alert goes
    // away between the two calls.
    if (what.ends_with("Dismiss") && !a.isShown()) call += " (gone)";
    calls.push_back(call);
  }
};

class AlertTest : public OrinTest {
 protected:
  // Gives every test a key window for the alerts to take over from and hand back to.
  void SetUp() override { main->makeKeyAndVisible(); }

  // With the default list the cancel button is 0 and "确定" is 1; the tests' tap indexes rely on
  // this.
  std::shared_ptr<AlertView> alert(std::string title, std::vector<std::string> others = {"确定"}) {
    return std::make_shared<AlertView>(std::move(title), "网络连接失败", recorder, "取消",
                                       std::move(others));
  }
  std::size_t windowCount() const { return Application::shared()->windows().size(); }
  std::shared_ptr<Window> key() const { return Application::shared()->keyWindow(); }

  std::shared_ptr<Window> main = std::make_shared<Window>();
  std::shared_ptr<AlertRecorder> recorder = std::make_shared<AlertRecorder>();
};

TEST_F(AlertTest, ButtonIndexesPutTheCancelButtonFirst) {
  auto a = alert("提示", {"确定", "重试"});
  EXPECT_EQ(a->numberOfButtons(), 3);
  EXPECT_EQ(a->cancelButtonIndex(), 0);
  EXPECT_EQ(a->firstOtherButtonIndex(), 1);
  // An added button goes to the end: cancel and two others hold 0 to 2, so the new one gets 3.
  EXPECT_EQ(a->addButtonWithTitle("帮助"), 3);
  EXPECT_EQ(a->buttonTitleAtIndex(2), "重试");
  // An index past the last button gives an empty title instead of failing.
  EXPECT_EQ(a->buttonTitleAtIndex(4), "");

  // An empty cancel title adds no button, so the cancel index is -1 and the others start at 0.
  // With no buttons at all the first other index is -1 too.
  AlertView plain("提示", "", {}, "", {"好"});
  EXPECT_EQ(plain.cancelButtonIndex(), -1);
  EXPECT_EQ(plain.firstOtherButtonIndex(), 0);
  AlertView none("提示", "");
  EXPECT_EQ(none.firstOtherButtonIndex(), -1);
}

TEST_F(AlertTest, ShowingPutsTheAlertInItsOwnWindowOnTop) {
  auto a = alert("提示");
  std::size_t before = windowCount();
  a->show();
  EXPECT_EQ(windowCount(), before + 1);
  EXPECT_EQ(Application::shared()->windows().back(), a->window());
  EXPECT_EQ(key(), a->window());
  EXPECT_TRUE(a->isVisible());
  EXPECT_EQ(AlertView::visibleAlerts(), (std::vector<std::shared_ptr<AlertView>>{a}));
  // The first callback is made inside show(); the second needs the loop to run.
  EXPECT_EQ(recorder->calls, (std::vector<std::string>{"willPresent"}));
  env.runUntilIdle();
  EXPECT_EQ(recorder->calls, (std::vector<std::string>{"willPresent", "didPresent"}));
  EXPECT_EQ(inspectView(*a->window()), "alert \"提示\": \"网络连接失败\" [取消] [确定]\n");

  a->show();  // already up
  EXPECT_EQ(windowCount(), before + 1);
}

TEST_F(AlertTest, TappingAButtonClicksThenDismisses) {
  auto a = alert("提示");
  std::size_t before = windowCount();
  a->show();
  env.runUntilIdle();
  // Drops the two presentation calls, so the lists below hold the dismissal alone.
  recorder->calls.clear();

  EXPECT_TRUE(a->tapButton("确定"));
  // The click is reported before the dismissal. By the time tapButton returns, the window is gone
  // and the main window is key again, although "didDismiss" is still to come.
  EXPECT_EQ(recorder->calls, (std::vector<std::string>{"clicked 1", "willDismiss 1"}));
  EXPECT_EQ(windowCount(), before);
  EXPECT_EQ(key(), main);
  EXPECT_TRUE(AlertView::visibleAlerts().empty());
  EXPECT_EQ(a->window(), nullptr);
  env.runUntilIdle();
  EXPECT_EQ(recorder->calls,
            (std::vector<std::string>{"clicked 1", "willDismiss 1", "didDismiss 1 (gone)"}));
  EXPECT_FALSE(a->tapButton(0));  // gone
}

TEST_F(AlertTest, TapsThatCannotHappenAreRefused) {
  auto a = alert("提示");
  EXPECT_FALSE(a->tapButton(0));  // not shown
  a->show();
  // The alert has buttons 0 and 1, so 2 is the first index that does not exist.
  EXPECT_FALSE(a->tapButton(2));
  EXPECT_FALSE(a->tapButton("重试"));
  // The tap made before show() used a valid button, so this makes sure it was refused without a
  // click being reported.
  EXPECT_TRUE(std::find(recorder->calls.begin(), recorder->calls.end(), "clicked 0") ==
              recorder->calls.end());
  EXPECT_TRUE(a->isShown());
  // A shown alert stays in the list of visible alerts beyond its creator, so the test takes it
  // down itself.
  a->dismissWithClickedButtonIndex(0, false);
}

TEST_F(AlertTest, DismissingInCodeSkipsTheClick) {
  struct Case {
    bool animated;
    std::vector<std::string> atOnce;
  } cases[] = {
      {false, {"willDismiss 1", "didDismiss 1 (gone)"}},
      {true, {"willDismiss 1"}},
  };
  for (const auto& c : cases) {
    auto a = alert("提示");
    a->show();
    env.runUntilIdle();
    recorder->calls.clear();
    a->dismissWithClickedButtonIndex(1, c.animated);
    EXPECT_EQ(recorder->calls, c.atOnce);
    env.runUntilIdle();
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"willDismiss 1", "didDismiss 1 (gone)"}));
    EXPECT_TRUE(AlertView::visibleAlerts().empty());
  }
}

TEST_F(AlertTest, TheLastShownIsOnTopAndTheOneUnderComesBack) {
  auto first = alert("一");
  auto second = alert("二");
  std::size_t before = windowCount();
  first->show();
  second->show();
  EXPECT_EQ(windowCount(), before + 2);
  // The list runs from bottom to top and includes covered alerts, whereas isVisible() is true for
  // the top one alone.
  EXPECT_EQ(AlertView::visibleAlerts(), (std::vector<std::shared_ptr<AlertView>>{first, second}));
  EXPECT_FALSE(first->isVisible());
  EXPECT_TRUE(second->isVisible());
  EXPECT_FALSE(first->tapButton(0));  // under the other

  EXPECT_TRUE(second->tapButton(0));
  EXPECT_TRUE(first->isVisible());
  // The key window passes back one step at a time: from the second alert to the first, then to the
  // main window.
  EXPECT_EQ(key(), first->window());
  EXPECT_TRUE(first->tapButton(0));
  EXPECT_EQ(key(), main);
  EXPECT_EQ(windowCount(), before);
}

TEST_F(AlertTest, DismissingTheAlertUnderneathLeavesTheTopOneAlone) {
  auto first = alert("一");
  auto second = alert("二");
  first->show();
  second->show();
  // Removes the window that was key when the second alert came up, so that alert cannot simply
  // hand the key back to it.
  first->dismissWithClickedButtonIndex(0, false);
  EXPECT_TRUE(second->isVisible());
  EXPECT_EQ(key(), second->window());
  EXPECT_TRUE(second->tapButton(1));
  EXPECT_EQ(key(), main);  // back past the one dismissed meanwhile
}

TEST_F(AlertTest, AnAlertShownFromAClickStaysUp) {
  auto next = alert("二");
  recorder->onClick = [&](AlertView& a, int) {
    // Both alerts share this recorder. The title check keeps the later tap on the second alert
    // from showing it again.
    if (a.title() == "一") next->show();
  };
  auto first = alert("一");
  first->show();
  // The second alert goes up in the middle of this tap, before the first is dismissed. The
  // dismissal must take down the first one and leave the key window with the second.
  EXPECT_TRUE(first->tapButton(1));
  env.runUntilIdle();
  EXPECT_EQ(AlertView::visibleAlerts(), (std::vector<std::shared_ptr<AlertView>>{next}));
  EXPECT_TRUE(next->isVisible());
  EXPECT_EQ(key(), next->window());
  next->tapButton(0);
  EXPECT_EQ(key(), main);
}

TEST_F(AlertTest, ADelegateDismissingFromTheClickIsNotDismissedTwice) {
  // Dismisses with 0 while the tap is on 1, so the record shows whose dismissal counted.
  recorder->onClick = [](AlertView& a, int) { a.dismissWithClickedButtonIndex(0, false); };
  auto a = alert("提示");
  a->show();
  env.runUntilIdle();
  recorder->calls.clear();
  EXPECT_TRUE(a->tapButton(1));
  env.runUntilIdle();
  // The tap finds the alert already dismissed and adds nothing: one dismissal, with the delegate's
  // index 0.
  EXPECT_EQ(recorder->calls,
            (std::vector<std::string>{"clicked 1", "willDismiss 0", "didDismiss 0 (gone)"}));
}

TEST_F(AlertTest, LoginAlertGivesTheKeyboardToItsFirstField) {
  recorder->enableWhenFilled = true;
  auto a = alert("登录");
  a->setAlertViewStyle(AlertViewStyle::LoginAndPasswordInput);
  // This style has two fields, the login at 0 and the password at 1; a further index gives null.
  ASSERT_NE(a->textFieldAtIndex(1), nullptr);
  EXPECT_EQ(a->textFieldAtIndex(2), nullptr);
  EXPECT_FALSE(a->textFieldAtIndex(0)->isSecureTextEntry());
  EXPECT_TRUE(a->textFieldAtIndex(1)->isSecureTextEntry());

  a->show();
  auto login = a->textFieldAtIndex(0);
  EXPECT_TRUE(login->isFirstResponder());
  // The first field is still empty, so the delegate answers no, and a disabled button refuses the
  // tap.
  EXPECT_FALSE(a->isButtonEnabled(1));
  EXPECT_FALSE(a->tapButton(1));
  auto lines = inspectView(*a->window());
  // Compares the text up to the first newline, which describes the alert itself.
  EXPECT_EQ(lines.substr(0, lines.find('\n')),
            "alert \"登录\": \"网络连接失败\" [取消] [确定 (disabled)]");

  // The typed text must enable the button while the alert is up, without showing it again.
  login->typeText("alice");
  EXPECT_TRUE(a->isButtonEnabled(1));
  EXPECT_TRUE(a->tapButton(1));
  // Dismissal takes the keyboard away from the field, but its text can still be read afterwards.
  EXPECT_FALSE(login->isFirstResponder());
  EXPECT_EQ(login->text(), "alice");
}

TEST_F(AlertTest, ChangingTheStyleReplacesTheFields) {
  auto a = alert("提示");
  a->setAlertViewStyle(AlertViewStyle::SecureTextInput);
  EXPECT_TRUE(a->textFieldAtIndex(0)->isSecureTextEntry());
  a->setAlertViewStyle(AlertViewStyle::PlainTextInput);
  EXPECT_FALSE(a->textFieldAtIndex(0)->isSecureTextEntry());
  // One subview after two styles with a field each shows that the old field was removed, not just
  // covered.
  EXPECT_EQ(a->subviews().size(), 1u);
  a->setAlertViewStyle(AlertViewStyle::Default);
  EXPECT_EQ(a->textFieldAtIndex(0), nullptr);
  EXPECT_TRUE(a->subviews().empty());
}

TEST_F(AlertTest, SystemCancelUsesTheDelegateOrTheCancelButton) {
  struct Case {
    bool handles;
    std::vector<std::string> calls;
  } cases[] = {
      {false, {"cancel", "clicked 0", "willDismiss 0", "didDismiss 0 (gone)"}},
      {true, {"cancel", "willDismiss 0", "didDismiss 0 (gone)"}},
  };
  for (const auto& c : cases) {
    recorder->handlesCancel = c.handles;
    auto a = alert("提示");
    a->show();
    env.runUntilIdle();
    recorder->calls.clear();
    a->cancel();
    EXPECT_EQ(recorder->calls, c.calls);
    EXPECT_FALSE(a->isShown());
  }
}

TEST_F(AlertTest, AGoneDelegateIsNotCalled) {
  auto a = alert("提示");
  a->show();
  // The delegate is destroyed while the alert is up; the tap must still go through and dismiss.
  recorder.reset();
  EXPECT_TRUE(a->tapButton(0));
  env.runUntilIdle();
  EXPECT_FALSE(a->isShown());
}

TEST_F(AlertTest, AShownAlertOutlivesItsCreator) {
  std::weak_ptr<AlertView> weak;
  {
    auto a = alert("提示");
    weak = a;
    a->show();
  }
  // The local pointer is gone, so being shown is what keeps the alert alive. It is released after
  // the tap once the loop has run, which is why the last check follows runUntilIdle().
  ASSERT_FALSE(weak.expired());
  EXPECT_TRUE(AlertView::visibleAlerts().front()->tapButton(0));
  env.runUntilIdle();
  EXPECT_TRUE(weak.expired());
}

// Action sheets.

class SheetRecorder : public ActionSheetDelegate {
 public:
  // These entries carry no "(gone)" mark, so "didDismiss 1" stands alone in the expected list.
  std::vector<std::string> calls;
  void actionSheetClickedButtonAtIndex(ActionSheet&, int i) override {
    calls.push_back("clicked " + std::to_string(i));
  }
  void actionSheetWillDismissWithButtonIndex(ActionSheet&, int i) override {
    calls.push_back("willDismiss " + std::to_string(i));
  }
  void actionSheetDidDismissWithButtonIndex(ActionSheet&, int i) override {
    calls.push_back("didDismiss " + std::to_string(i));
  }
};

TEST_F(AlertTest, ActionSheetOrdersDestructiveOthersThenCancel) {
  auto d = std::make_shared<SheetRecorder>();
  auto sheet = std::make_shared<ActionSheet>("头像", d, "取消", "删除",
                                             std::vector<std::string>{"拍照", "从相册选择"});
  // The destructive button takes 0, the two others 1 and 2, and the cancel button comes last at 3,
  // whereas an alert puts cancel first.
  EXPECT_EQ(sheet->destructiveButtonIndex(), 0);
  EXPECT_EQ(sheet->firstOtherButtonIndex(), 1);
  EXPECT_EQ(sheet->cancelButtonIndex(), 3);

  std::size_t before = windowCount();
  sheet->showInView(main);
  EXPECT_EQ(sheet->shownInView(), main);
  EXPECT_EQ(windowCount(), before + 1);
  EXPECT_EQ(ActionSheet::visibleSheets(), (std::vector<std::shared_ptr<ActionSheet>>{sheet}));
  // Sheets and alerts are listed separately, though each adds a window.
  EXPECT_TRUE(AlertView::visibleAlerts().empty());
  EXPECT_EQ(inspectView(*sheet->window()), "sheet \"头像\" [删除] [拍照] [从相册选择] [取消]\n");

  EXPECT_TRUE(sheet->tapButton("拍照"));
  EXPECT_EQ(windowCount(), before);
  env.runUntilIdle();
  EXPECT_EQ(d->calls, (std::vector<std::string>{"clicked 1", "willDismiss 1", "didDismiss 1"}));
}

TEST_F(AlertTest, AnAlertOverASheetHidesItUntilDismissed) {
  // The empty delegate shows that a sheet works with nobody listening.
  auto sheet = std::make_shared<ActionSheet>("", std::weak_ptr<ActionSheetDelegate>{}, "取消");
  sheet->showInView(main);
  auto a = alert("提示");
  a->show();
  // Covered by the alert, the sheet is not visible but remains shown, and it comes back without a
  // second show.
  EXPECT_FALSE(sheet->isVisible());
  EXPECT_TRUE(a->tapButton(0));
  EXPECT_TRUE(sheet->isVisible());
  sheet->cancel();
  EXPECT_FALSE(sheet->isShown());
  EXPECT_EQ(key(), main);
}

}  // namespace

namespace {

// A closing alert tells once that the person closed it; one withdrawn in
// code, shown or not, tells nothing.
TEST_F(AlertTest, AClosingAlertTellsOnceThatItWasClosedAndNothingWhenWithdrawn) {
  // Both alerts add to this one counter, so it must still be 1 after the second is withdrawn.
  int closed = 0;
  auto tapped = std::make_shared<ClosingAlertView>("交易成功", "支付￥25.00", "确定", [&closed] { ++closed; });
  tapped->show();
  env.runUntilIdle();
  EXPECT_TRUE(tapped->tapButton("确定"));
  env.runUntilIdle();
  EXPECT_EQ(closed, 1);

  auto withdrawn = std::make_shared<ClosingAlertView>("提示", "结果尚未获知", "确定", [&closed] { ++closed; });
  withdrawn->show();
  env.runUntilIdle();
  // Takes the alert down while it is shown, yet must not run the closing callback that a tap
  // would.
  withdrawn->withdraw();
  env.runUntilIdle();
  EXPECT_FALSE(withdrawn->isShown());
  EXPECT_TRUE(AlertView::visibleAlerts().empty());
  withdrawn->withdraw();  // gone already: nothing
  EXPECT_EQ(closed, 1);
}

}  // namespace
