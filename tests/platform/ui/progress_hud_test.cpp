/*
 * Checks the life of a progress indicator placed over a view: showing, hiding at once, with
 * animation or after a delay, and removal from the parent. The fixture adds the indicator to a
 * screen view and sends both the completion block and the delegate call to one log, so tests can
 * compare their order and number. Delayed hides need env.advance, while animated ones need a turn
 * of the run loop through env.runUntilIdle.
 */
#include "platform/ui/progress_hud.h"

#include <gtest/gtest.h>

#include "platform/ui/control.h"
#include "platform/ui/inspector.h"
#include "tests/support/orin_test.h"

using namespace ui;

namespace {

class HudRecorder : public ProgressHUDDelegate {
 public:
  std::vector<std::string>* log = nullptr;
  // Looking at the superview inside the callback shows whether removal came before the delegate
  // was told. The log pointer is not checked here, so it must be set before a hide can finish.
  void hudWasHidden(ProgressHUD& hud) override {
    log->push_back(hud.superview() ? "hidden (in view)" : "hidden (removed)");
  }
};

class ProgressHUDTest : public OrinTest {
 protected:
  void SetUp() override {
    recorder->log = &log;
    hud->setDelegate(recorder);
    hud->setCompletionBlock([this] { log.push_back("completion"); });
    screen->addSubview(hud);
  }
  bool inScreen() const { return hud->superview() == screen; }
  std::vector<std::shared_ptr<ProgressHUD>> shown() const { return ProgressHUD::allShown(*screen); }

  std::shared_ptr<View> screen = std::make_shared<View>(Rect{0, 64, 320, 455});
  // Members are built in declaration order, and forView needs the screen, so the screen must stay
  // declared above the indicator.
  std::shared_ptr<ProgressHUD> hud = ProgressHUD::forView(screen);
  std::shared_ptr<HudRecorder> recorder = std::make_shared<HudRecorder>();
  std::vector<std::string> log;
};

TEST_F(ProgressHUDTest, CoversItsViewAndShowsOnlyWhenShown) {
  // The screen sits at y 64, but the indicator's frame is in the screen's own coordinates and
  // therefore starts at 0.
  EXPECT_EQ(hud->frame(), (Rect{0, 0, 320, 455}));
  EXPECT_FALSE(hud->isShown());
  EXPECT_TRUE(shown().empty());
  EXPECT_EQ(inspectView(*screen), "");

  hud->setLabelText("加载中");
  hud->show(true);
  EXPECT_EQ(shown(), (std::vector<std::shared_ptr<ProgressHUD>>{hud}));
  EXPECT_EQ(inspectView(*screen), "hud \"加载中\"\n");
  hud->setDetailsLabelText("请稍候");
  EXPECT_EQ(inspectView(*screen), "hud \"加载中\" \"请稍候\"\n");
  hud->setLabelText("");
  hud->setDetailsLabelText("");
  EXPECT_EQ(inspectView(*screen), "hud\n");

  // The indicator itself was never hidden; a hidden parent is enough to leave it out of allShown.
  screen->setHidden(true);
  EXPECT_TRUE(shown().empty());
}

TEST_F(ProgressHUDTest, HidingWithoutAnimationFinishesAtOnce) {
  hud->setRemoveFromSuperViewOnHide(true);
  hud->show(false);
  hud->hide(false);
  EXPECT_FALSE(hud->isShown());
  EXPECT_EQ(log, (std::vector<std::string>{"completion", "hidden (removed)"}));

  // The completion block runs once; the indicator stays where it was put.
  screen->addSubview(hud);
  hud->setRemoveFromSuperViewOnHide(false);
  hud->show(false);
  hud->hide(false);
  EXPECT_TRUE(inScreen());
  EXPECT_EQ(log, (std::vector<std::string>{"completion", "hidden (removed)", "hidden (in view)"}));
}

TEST_F(ProgressHUDTest, AnimatedHideFinishesWhenTheRunLoopTurns) {
  hud->setRemoveFromSuperViewOnHide(true);
  hud->show(true);
  hud->hide(true);
  EXPECT_FALSE(hud->isShown());
  EXPECT_TRUE(shown().empty());
  EXPECT_TRUE(inScreen());
  EXPECT_TRUE(log.empty());
  env.runUntilIdle();
  EXPECT_FALSE(inScreen());
  EXPECT_EQ(log, (std::vector<std::string>{"completion", "hidden (removed)"}));
}

// The first hide comes before any show and logs nothing, and the second animated hide adds no
// further entry, which leaves one completion and one delegate call.
TEST_F(ProgressHUDTest, HidingWhatIsNotShownDoesNothing) {
  hud->hide(false);
  hud->show(false);
  hud->hide(true);
  hud->hide(true);
  env.runUntilIdle();
  EXPECT_EQ(log, (std::vector<std::string>{"completion", "hidden (in view)"}));
}

TEST_F(ProgressHUDTest, DelayedHideHappensOnTheClock) {
  hud->show(true);
  hud->hide(false, 2.0);
  env.advance(1.9);
  EXPECT_TRUE(hud->isShown());
  env.advance(0.1);
  EXPECT_FALSE(hud->isShown());
  EXPECT_EQ(log, (std::vector<std::string>{"completion", "hidden (in view)"}));
}

// Each case shows the indicator, asks for a hide at 2.0 and makes its later call at 0.5. "hide
// later" therefore ends at 0.5 + 3.0 = 3.5, and the old deadline at 2.0 must pass without effect.
TEST_F(ProgressHUDTest, ALaterCallTakesThePendingHidesPlace) {
  struct Case {
    const char* name;
    std::function<void(ProgressHUD&)> later;
    double hiddenAt;  // seconds after the start; 0: still shown at the end
  } cases[] = {
      {"show", [](ProgressHUD& h) { h.show(true); }, 0},
      {"hide now", [](ProgressHUD& h) { h.hide(false); }, 0.5},
      {"hide later", [](ProgressHUD& h) { h.hide(false, 3.0); }, 3.5},
      {"hide sooner", [](ProgressHUD& h) { h.hide(false, 0.5); }, 1.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    hud->show(false);
    hud->hide(false, 2.0);
    env.advance(0.5);
    c.later(*hud);
    double hiddenAt = 0;
    for (double t = 0.5; t < 6; t += 0.5) {
      // The state is read before the clock moves, so a hide made by the later call itself is noted
      // at 0.5. Zero is free to mean that no hide was seen.
      if (!hud->isShown() && hiddenAt == 0) hiddenAt = t;
      env.advance(0.5);
    }
    EXPECT_EQ(hiddenAt, c.hiddenAt);
    EXPECT_EQ(log.size(), c.hiddenAt == 0 ? 0u : 1u);  // hidden once at most
    // Hides what the "show" case left visible. That also uses up the one-time completion block,
    // and the next round clears the log, so the later cases log just the delegate call. Moving
    // "show" from first place would break the count of 1.
    hud->hide(false);
  }
}

TEST_F(ProgressHUDTest, ShowingDuringTheHideAnimationKeepsTheIndicator) {
  hud->setRemoveFromSuperViewOnHide(true);
  hud->show(true);
  hud->hide(true);
  // The animated hide is still waiting for the run loop here, so this show must cancel both its
  // removal and its callbacks.
  hud->show(true);
  env.runUntilIdle();
  EXPECT_TRUE(hud->isShown());
  EXPECT_TRUE(inScreen());
  EXPECT_TRUE(log.empty());
}

TEST_F(ProgressHUDTest, ADroppedIndicatorStillHidesOnTime) {
  std::weak_ptr<ProgressHUD> weak = hud;
  hud->setRemoveFromSuperViewOnHide(true);
  hud->show(true);
  hud->hide(true, 1.0);
  // After this the screen's list of subviews still holds the indicator, so it lives until the hide
  // removes it, and the weak pointer then shows that nothing else kept it.
  hud.reset();
  env.advance(1.0);
  env.runUntilIdle();
  EXPECT_TRUE(screen->subviews().empty());
  EXPECT_EQ(log, (std::vector<std::string>{"completion", "hidden (removed)"}));
  EXPECT_TRUE(weak.expired());
}

TEST_F(ProgressHUDTest, AShownIndicatorBlocksTouchesToTheViewsUnderIt) {
  auto window = std::make_shared<View>(Rect{0, 0, 320, 519});
  auto bar = std::make_shared<Button>(Rect{0, 20, 60, 44});  // outside the screen's view
  window->addSubview(screen);
  window->addSubview(bar);
  auto under = std::make_shared<Button>(Rect{20, 100, 280, 44});
  // Index 0 puts this button behind the indicator, while the one added below lands in front.
  // Sibling order decides which of the two is blocked.
  screen->insertSubview(under, 0);
  auto over = std::make_shared<Button>(Rect{20, 200, 280, 44});
  screen->addSubview(over);

  EXPECT_FALSE(hud->blocksTouchesTo(*under));  // not shown yet
  hud->show(false);
  EXPECT_TRUE(hud->blocksTouchesTo(*under));
  EXPECT_TRUE(hud->blocksTouchesTo(*screen));
  EXPECT_FALSE(hud->blocksTouchesTo(*over));
  EXPECT_FALSE(hud->blocksTouchesTo(*bar));

  hud->setUserInteractionEnabled(false);
  // An indicator that takes no touches itself lets them through, though it is still shown.
  EXPECT_FALSE(hud->blocksTouchesTo(*under));
  hud->setUserInteractionEnabled(true);
  hud->hide(false);
  EXPECT_FALSE(hud->blocksTouchesTo(*under));
}

}  // namespace
