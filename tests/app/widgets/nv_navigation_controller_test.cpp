/*
 * Checks a navigation controller that drops animation on system 7, keeps its bar opaque and limits
 * rotation by the screen on top. Recording screens write their appearances and disappearances to
 * one shared log, with a suffix when animated, and the tests compare that log after each group of
 * pushes and pops. The system version is set before the controller is made, and pending work is
 * run before an animated result is read.
 */
#include "app/widgets/nv_navigation_controller.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/ui/application.h"
#include "platform/ui/device.h"
#include "platform/ui/driver.h"
#include "tests/support/orin_test.h"
#include "tests/support/recording_screen.h"

namespace {

// The cardholder signature pad, as far as the navigation stack knows it.
class SignatureViewController : public ui::ViewController {};

class NVNavigationControllerTest : public OrinTest {
 protected:
  // Puts the controller in a visible window and lets the root finish appearing. The log is then
  // cleared, so that a test sees just the transitions it causes itself.
  std::shared_ptr<NVNavigationController> show(const std::shared_ptr<ui::ViewController>& root) {
    auto nav = NVNavigationController::withRoot(root);
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    env.runUntilIdle();
    log.clear();
    return nav;
  }
  // Screens made here write to the fixture's log, which gives the order of events across screens
  // and not only within one.
  std::shared_ptr<RecordingScreen> screen(const std::string& name) {
    return std::make_shared<RecordingScreen>(name, log);
  }

  std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>();
  std::vector<std::string> log;
  ui::Driver driver;
};

struct VersionCase {
  const char* version;
  bool animates;
};

// GoogleTest finds this function by its name and argument type, and prints the version in failure
// messages instead of raw bytes.
void PrintTo(const VersionCase& c, std::ostream* os) { *os << c.version; }

class NVNavigationControllerVersionTest : public NVNavigationControllerTest,
                                          public ::testing::WithParamInterface<VersionCase> {};

TEST_P(NVNavigationControllerVersionTest, AnimatedPushesAndPopsAnimateExceptOnSeven) {
  ui::Device::current().systemVersion = GetParam().version;
  // Becomes part of the expected entries: "B appears animated" on 6.1, plain "B appears" on 7.0,
  // although both runs ask for animation.
  const std::string with = GetParam().animates ? " animated" : "";
  auto a = screen("A");
  auto nav = show(a);
  auto b = screen("B");
  auto c = screen("C");

  nav->pushViewController(b, true);
  // The first push settles before the second starts, so B is logged as appearing and then
  // disappearing.
  env.runUntilIdle();
  nav->pushViewController(c, true);
  env.runUntilIdle();
  EXPECT_EQ(log, (std::vector<std::string>{"A disappears" + with, "B appears" + with,
                                           "B disappears" + with, "C appears" + with}));

  log.clear();
  EXPECT_EQ(nav->popViewController(true), c);
  env.runUntilIdle();
  // The result holds the screens taken off, so it lists b and not the target a, which stays.
  EXPECT_EQ(nav->popToViewController(a, true), (std::vector<std::shared_ptr<ui::ViewController>>{b}));
  env.runUntilIdle();
  EXPECT_EQ(log, (std::vector<std::string>{"C disappears" + with, "B appears" + with,
                                           "B disappears" + with, "A appears" + with}));

  log.clear();
  nav->pushViewController(b, true);
  nav->pushViewController(c, true);
  env.runUntilIdle();
  // Drops whatever the two pushes in a row logged; the next check is about the pop alone.
  log.clear();
  EXPECT_EQ(nav->popToRootViewController(true),
            (std::vector<std::shared_ptr<ui::ViewController>>{b, c}));
  env.runUntilIdle();
  // B is removed from the middle of the stack without a log entry, since it was not on screen.
  EXPECT_EQ(log, (std::vector<std::string>{"C disappears" + with, "A appears" + with}));

  log.clear();
  nav->pushViewController(b, false);
  nav->popViewController(false);
  // No run of the event loop comes before this check: unanimated transitions are logged within the
  // calls themselves.
  EXPECT_EQ(log, (std::vector<std::string>{"A disappears", "B appears", "B disappears", "A appears"}))
      << "unanimated requests stay unanimated";
  // The root cannot be popped; asking for it gives null and leaves it in place.
  EXPECT_EQ(nav->popViewController(true), nullptr) << "nothing to pop";
}

TEST_P(NVNavigationControllerVersionTest, TheBarIsOpaqueWithAWhiteTitle) {
  ui::Device::current().systemVersion = GetParam().version;
  auto nav = NVNavigationController::withRoot(screen("A"));
  EXPECT_FALSE(nav->navigationBar()->isTranslucent());
  EXPECT_EQ(nav->navigationBar()->titleTextColor(), ui::Color::whiteColor());
  EXPECT_EQ(nav->viewControllers().size(), 1u);
}

// 6.1 and 8.0 bracket the range without animation, and 7.1.2 covers a version with three parts.
INSTANTIATE_TEST_SUITE_P(Systems, NVNavigationControllerVersionTest,
                         ::testing::Values(VersionCase{"6.1", true}, VersionCase{"7.0", false},
                                           VersionCase{"7.1.2", false}, VersionCase{"8.0", true},
                                           VersionCase{"9.3", true}),
                         [](const auto& info) {
                           std::string name = info.param.version;
                           // Test names may not contain dots, so "7.1.2" becomes "v7_1_2".
                           for (auto& ch : name) {
                             if (ch == '.') ch = '_';
                           }
                           return "v" + name;
                         });

TEST_F(NVNavigationControllerTest, TheDriversBackGoesThroughTheStack) {
  ui::Device::current().systemVersion = "7.1";
  auto a = screen("A");
  auto nav = show(a);
  nav->pushViewController(screen("B"), true);
  env.runUntilIdle();
  log.clear();
  // The driver's back step must also pass through the controller's rule: on 7.1 the entries carry
  // no animated suffix.
  driver.back();
  EXPECT_EQ(driver.topScreen(), a);
  EXPECT_EQ(log, (std::vector<std::string>{"B disappears", "A appears"}));
}

TEST_F(NVNavigationControllerTest, OnlyPortraitExceptUnderTheSignaturePad) {
  auto nav = show(screen("A"));
  EXPECT_EQ(nav->supportedInterfaceOrientations(), 6u);
  // The application must give the same mask as the controller, which shows that it asks the
  // window's root.
  EXPECT_EQ(ui::Application::shared()->supportedInterfaceOrientations(window.get()), 6u);

  nav->pushViewController(std::make_shared<SignatureViewController>(), false);
  // The masks share no bits: 6 is binary 00110 and 24 is binary 11000, so the pad swaps the
  // allowed set instead of widening it. The pad class is local to these tests and adds nothing but
  // its name to the plain view controller, so renaming it can change this result.
  EXPECT_EQ(nav->supportedInterfaceOrientations(), 24u);
  EXPECT_EQ(ui::Application::shared()->supportedInterfaceOrientations(window.get()), 24u);

  nav->popViewController(false);
  EXPECT_EQ(nav->supportedInterfaceOrientations(), 6u);

  struct Case {
    ui::InterfaceOrientation orientation;
    bool allowed;
  } cases[] = {{ui::kOrientationPortrait, true},
               {ui::kOrientationPortraitUpsideDown, true},
               {ui::kOrientationLandscapeLeft, false},
               {ui::kOrientationLandscapeRight, false}};
  // The older per-orientation question is asked after the pad is popped, and its answers must
  // agree with the mask of 6.
  for (const auto& c : cases) {
    EXPECT_EQ(nav->shouldAutorotateToInterfaceOrientation(c.orientation), c.allowed) << c.orientation;
  }
}

}  // namespace
