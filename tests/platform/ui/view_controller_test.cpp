/*
 * Checks how view controllers are shown, covered and removed by navigation stacks, modal
 * presentation and tabs, and how an interface document is wired to its owner. Screen objects
 * append their lifecycle callbacks to one shared log, which the fixture's take() returns and
 * empties, so each comparison covers one step. Animated transitions finish only when
 * env.runUntilIdle() runs, which lets a test look at the state in between. FormScreen supplies the
 * outlets and the action that the interface tests refer to by name.
 */
#include "platform/ui/view_controller.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/value.h"
#include "platform/ui/application.h"
#include "platform/ui/label.h"
#include "platform/ui/layout.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/tab_bar_controller.h"
#include "platform/ui/text_input.h"
#include "tests/support/orin_test.h"

using namespace ui;

namespace {

// Shared by the screens of a test so that their callbacks interleave in true order. It outlives
// the fixture, whose constructor therefore clears it.
std::vector<std::string> gLifecycleLog;

class Screen : public ViewController {
 public:
  // Uses tag_ and not tag, which has been moved from by then. The title also serves as the back
  // button's text.
  explicit Screen(std::string tag) : tag_(std::move(tag)) { setTitle(tag_); }
  void viewDidLoad() override { gLifecycleLog.push_back(tag_ + ".load"); }
  void viewWillAppear(bool) override { gLifecycleLog.push_back(tag_ + ".willAppear"); }
  void viewDidAppear(bool) override { gLifecycleLog.push_back(tag_ + ".didAppear"); }
  void viewWillDisappear(bool) override { gLifecycleLog.push_back(tag_ + ".willDisappear"); }
  void viewDidDisappear(bool) override { gLifecycleLog.push_back(tag_ + ".didDisappear"); }

 private:
  std::string tag_;
};

class ControllerTest : public OrinTest {
 protected:
  ControllerTest() { gLifecycleLog.clear(); }
  std::shared_ptr<Window> show(const std::shared_ptr<ViewController>& root) {
    auto window = std::make_shared<Window>();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    return window;
  }
  std::vector<std::string> take() {
    // Copies before clearing, so the next call returns just what happened after this one.
    auto out = gLifecycleLog;
    gLifecycleLog.clear();
    return out;
  }
};

TEST_F(ControllerTest, PushAndPopFollowThePlatformLifecycleOrder) {
  auto a = std::make_shared<Screen>("A"), b = std::make_shared<Screen>("B");
  auto nav = NavigationController::withRoot(a);
  auto window = show(nav);
  EXPECT_EQ(take(), (std::vector<std::string>{"A.load", "A.willAppear", "A.didAppear"}));

  // An animated push logs the load and the will-callbacks at once; the did-callbacks follow when
  // the loop runs. The unanimated pop further down logs all four before it returns.
  nav->pushViewController(b, true);
  EXPECT_EQ(take(), (std::vector<std::string>{"B.load", "A.willDisappear", "B.willAppear"}))
      << "the did-callbacks wait for the animation";
  env.runUntilIdle();
  EXPECT_EQ(take(), (std::vector<std::string>{"A.didDisappear", "B.didAppear"}));
  EXPECT_EQ(window->topViewController(), b);
  EXPECT_EQ(b->navigationController(), nav);
  EXPECT_TRUE(nav->showsBackButton());
  EXPECT_EQ(nav->backButtonTitle(), "A");

  EXPECT_EQ(nav->popViewController(false), b);
  EXPECT_EQ(take(), (std::vector<std::string>{"B.willDisappear", "A.willAppear",
                                              "B.didDisappear", "A.didAppear"}));
  EXPECT_EQ(b->navigationController(), nullptr);
  EXPECT_EQ(nav->popViewController(false), nullptr) << "the root is never popped";
}

TEST_F(ControllerTest, PopToRootCallsOnlyTheVisibleScreens) {
  auto a = std::make_shared<Screen>("A"), b = std::make_shared<Screen>("B"),
       c = std::make_shared<Screen>("C");
  auto nav = NavigationController::withRoot(a);
  show(nav);
  nav->pushViewController(b, false);
  nav->pushViewController(c, false);
  // Discards the callbacks of the setup pushes.
  take();
  auto popped = nav->popToRootViewController(false);
  // The removed screens come in stack order, the one nearest the root first. B was covered by C,
  // so it gets no callbacks although it is popped.
  EXPECT_EQ(popped, (std::vector<ViewControllerPtr>{b, c}));
  EXPECT_EQ(take(), (std::vector<std::string>{"C.willDisappear", "A.willAppear",
                                              "C.didDisappear", "A.didAppear"}));
}

TEST_F(ControllerTest, PresentAndDismissWithCompletion) {
  auto root = std::make_shared<Screen>("Root");
  auto login = std::make_shared<Screen>("Login");
  auto nav = NavigationController::withRoot(login);
  show(root);
  take();
  bool presented = false, dismissed = false;
  // The navigation controller is what gets presented, but the callbacks reach the login screen
  // inside it.
  root->presentViewController(nav, true, [&] { presented = true; });
  EXPECT_FALSE(presented);
  env.runUntilIdle();
  EXPECT_TRUE(presented);
  EXPECT_EQ(take(), (std::vector<std::string>{"Login.load", "Root.willDisappear",
                                              "Login.willAppear", "Root.didDisappear",
                                              "Login.didAppear"}));
  EXPECT_EQ(root->presentedViewController(), nav);
  // The login screen finds its presenter through the navigation controller that contains it.
  EXPECT_EQ(login->presentingViewController(), root);
  EXPECT_EQ(Application::shared()->topViewController(), login);

  // Presenting again while presenting does nothing, not even the completion.
  bool second = false;
  root->presentViewController(std::make_shared<Screen>("Other"), false, [&] { second = true; });
  EXPECT_FALSE(second);

  // Called on the inner screen, yet it takes down the whole presented navigation controller.
  login->dismissViewController(true, [&] { dismissed = true; });
  env.runUntilIdle();
  EXPECT_TRUE(dismissed);
  EXPECT_EQ(take(), (std::vector<std::string>{"Login.willDisappear", "Root.willAppear",
                                              "Login.didDisappear", "Root.didAppear"}));
  EXPECT_EQ(root->presentedViewController(), nullptr);
}

class Refuser : public TabBarControllerDelegate {
 public:
  // Index of the tab to refuse. A value beyond the tab count, like 99, refuses nothing.
  std::size_t refused = 99;
  bool tabBarControllerShouldSelectViewController(TabBarController& tabs, ViewController& vc) override {
    // The range test comes first, so the index is not used when it lies outside the list.
    return refused >= tabs.viewControllers().size() || tabs.viewControllers()[refused].get() != &vc;
  }
};

TEST_F(ControllerTest, TabBarAsksItsDelegateAndReTapPopsToRoot) {
  auto home = std::make_shared<Screen>("Home"), account = std::make_shared<Screen>("Account");
  auto deeper = std::make_shared<Screen>("Deeper");
  auto homeNav = NavigationController::withRoot(home);
  auto accountNav = NavigationController::withRoot(account);
  auto tabs = std::make_shared<TabBarController>();
  auto refuser = std::make_shared<Refuser>();
  tabs->setDelegate(refuser);
  tabs->setViewControllers({homeNav, accountNav});
  show(tabs);
  // Account is not loaded while its tab has not been selected; its load appears after the accepted
  // tap.
  EXPECT_EQ(take(), (std::vector<std::string>{"Home.load", "Home.willAppear", "Home.didAppear"}));

  refuser->refused = 1;
  // A refusal returns false and leaves the selected index at 0.
  EXPECT_FALSE(tabs->tapTab(1));
  EXPECT_EQ(tabs->selectedIndex(), 0u);
  refuser->refused = 99;
  EXPECT_TRUE(tabs->tapTab(1));
  EXPECT_EQ(take(), (std::vector<std::string>{"Account.load", "Home.willDisappear",
                                              "Account.willAppear", "Home.didDisappear",
                                              "Account.didAppear"}));
  // Set before the push, so the bar is already hidden when the visibility is checked.
  deeper->setHidesBottomBarWhenPushed(true);
  accountNav->pushViewController(deeper, false);
  EXPECT_FALSE(tabs->isTabBarVisible());
  // Tab 1 is already selected, so this tap pops its stack to the root. Deeper, which hid the bar,
  // is gone and the bar returns.
  EXPECT_TRUE(tabs->tapTab(1));
  env.runUntilIdle();
  EXPECT_EQ(accountNav->topViewController(), account);
  EXPECT_TRUE(tabs->isTabBarVisible());
}

class FormScreen : public ViewController, public TextFieldDelegate {
 public:
  FormScreen() {
    // The names are what a document's outlet and action entries are looked up by. The field's type
    // limits what fits: a label offered to amountField is an error.
    declareOutlet("amountField", amountField);
    declareOutlet("titleLabel", titleLabel);
    declareAction("nextStep", &FormScreen::nextStep);
  }
  void nextStep() { ++steps; }
  std::shared_ptr<TextField> amountField;
  std::shared_ptr<Label> titleLabel;
  int steps = 0;
};

TEST_F(ControllerTest, InterfaceDocumentConnectsOutletsActionsAndDelegates) {
  auto screen = std::make_shared<FormScreen>();
  auto doc = platform::parseJson(R"({"view": {"kind": "view", "frame": [0, 0, 320, 568],
    "subviews": [
      {"kind": "label", "outlet": "titleLabel", "text": "金额", "frame": [10, 70, 100, 20]},
      {"kind": "textField", "outlet": "amountField", "placeholder": "请输入金额",
       "keyboardType": "decimalPad", "delegate": "owner", "frame": [10, 100, 300, 30]},
      {"kind": "button", "title": "下一步", "frame": [10, 140, 300, 44],
       "actions": {"touchUpInside": "nextStep"}}]}})");
  ASSERT_TRUE(doc);
  // loadInterface fills the outlets of the owner it is given and returns the root view, which the
  // controller then takes as its own.
  screen->setView(loadInterface(*doc, *screen));
  ASSERT_TRUE(screen->amountField);
  EXPECT_EQ(screen->amountField->keyboardType(), KeyboardType::DecimalPad);
  // TextFieldDelegate is the second base, so its address may differ from the screen's; the cast
  // makes the pointers comparable.
  EXPECT_EQ(screen->amountField->delegate().get(), static_cast<TextFieldDelegate*>(screen.get()));
  EXPECT_EQ(screen->titleLabel->text(), "金额");
  // Subviews keep the document's order, so the button is at index 2.
  auto button = std::dynamic_pointer_cast<Button>(screen->view()->subviews().at(2));
  ASSERT_TRUE(button);
  EXPECT_EQ(button->actionsForEvent(kTouchUpInside), (std::vector<std::string>{"nextStep"}));
  button->simulateTap();
  EXPECT_EQ(screen->steps, 1);
}

TEST_F(ControllerTest, InterfaceErrorsAreClear) {
  struct Case {
    const char* json;
    const char* message;
  } cases[] = {
      {R"({"view": {"kind": "label", "outlet": "missing"}})", "unknown outlet \"missing\""},
      {R"({"view": {"kind": "label", "outlet": "amountField"}})", "cannot hold a label"},
      {R"({"view": {"kind": "gizmo"}})", "unknown view kind \"gizmo\""},
      {R"({"view": {"kind": "button", "actions": {"touchUpInside": "fly"}}})", "unknown action \"fly\""},
      {R"({"view": {"kind": "label", "frame": [1, 2]}})", "frame must be"},
      {R"({"nothing": 1})", "no \"view\""},
  };
  for (const auto& c : cases) {
    auto screen = std::make_shared<FormScreen>();
    auto doc = platform::parseJson(c.json);
    // The JSON itself must parse, so the error checked below comes from loading the interface.
    ASSERT_TRUE(doc) << c.json;
    try {
      loadInterface(*doc, *screen);
      ADD_FAILURE() << "no error for " << c.json;
    } catch (const InterfaceError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
  // Constructing with an unknown layout name succeeds; the error comes when the view is first
  // asked for.
  auto screen = std::make_shared<ViewController>("NoSuchLayout");
  EXPECT_THROW(screen->view(), InterfaceError);
}

}  // namespace
