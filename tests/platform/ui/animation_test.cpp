/*
 * Checks when an animation's change block, its completion and its record take effect. The changes
 * run inside the starting call, while the completion waits until `env.advance` has moved the test
 * clock past delay plus duration. Afterwards the tests read the shared state of `Animations`:
 * `pending()` counts what has not ended yet, and `recorded()` lists what was asked for, in order.
 * Animations switched off skip both the wait and the record.
 */
#include "platform/ui/animation.h"

#include <gtest/gtest.h>

#include <optional>

#include "platform/foundation/singleton.h"
#include "platform/ui/view.h"
#include "tests/support/orin_test.h"

namespace ui {
namespace {

class AnimationTest : public OrinTest {};

TEST_F(AnimationTest, ChangesApplyAtOnceAndCompletionWaitsForTheEnd) {
  auto view = View::make<View>(Rect{0, 0, 10, 10});
  // Empty until the completion runs, so "not called yet" can be told from "called with false".
  std::optional<bool> finished;
  animate(
      0.3, [&] { view->setAlpha(0); }, [&](bool f) { finished = f; });
  EXPECT_EQ(view->alpha(), 0);
  // Asks whether the optional holds a value, not what the flag in it says.
  EXPECT_FALSE(finished);
  EXPECT_EQ(Animations::pending(), 1u);
  // 0.29 stops just short of 0.3 and the next 0.02 leads to 0.31, so the pair brackets the end
  // without needing an exact floating-point match.
  env.advance(0.29);
  EXPECT_FALSE(finished);
  env.advance(0.02);
  EXPECT_EQ(finished, true);
  EXPECT_EQ(Animations::pending(), 0u);
}

TEST_F(AnimationTest, CompletionComesAfterDelayAndDuration) {
  struct Case {
    double duration, delay;
    double ends;
  };
  // The last row shows that a negative duration and a negative delay both count as zero: -1 after
  // -2 ends at 0.
  const Case cases[] = {{0.3, 0.5, 0.8}, {0, 0, 0}, {0.25, 0, 0.25}, {-1, -2, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.duration) + " after " + std::to_string(c.delay));
    bool done = false;
    animate(c.duration, c.delay, kAnimationOptionCurveEaseOut, {}, [&](bool) { done = true; });
    // Always through the run loop, even when nothing is to wait for.
    EXPECT_FALSE(done);
    if (c.ends > 0) {
      env.advance(c.ends - 0.01);
      EXPECT_FALSE(done);
    }
    env.advance(0.02);
    EXPECT_TRUE(done);
  }
}

TEST_F(AnimationTest, RecordsEveryAnimationIncludingNestedOnes) {
  // The inner call runs while the outer one is still executing its block, yet the outer is
  // `records[0]`, so an animation is recorded before its block runs.
  animate(0.2, 0.1, kAnimationOptionCurveEaseIn | kAnimationOptionAllowUserInteraction,
          [] { animate(0.4, [] {}); });
  auto view = View::make<View>();
  transition(view, 0.5, kAnimationOptionTransitionFlipFromLeft, {});

  auto records = Animations::recorded();
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].duration, 0.2);
  EXPECT_EQ(records[0].delay, 0.1);
  EXPECT_EQ(records[0].options,
            unsigned(kAnimationOptionCurveEaseIn | kAnimationOptionAllowUserInteraction));
  EXPECT_FALSE(records[0].transition);
  EXPECT_EQ(records[1].duration, 0.4);
  EXPECT_EQ(records[1].delay, 0);
  EXPECT_TRUE(records[2].transition);
  EXPECT_EQ(records[2].view.lock(), view);
  EXPECT_EQ(records[2].options, unsigned(kAnimationOptionTransitionFlipFromLeft));

  Animations::clear();
  EXPECT_TRUE(Animations::recorded().empty());
}

TEST_F(AnimationTest, TransitionRunsChangesNowAndCompletesAfterItsDuration) {
  auto view = View::make<View>();
  auto child = View::make<View>();
  bool done = false;
  transition(
      view, 0.4, kAnimationOptionTransitionCrossDissolve, [&] { view->addSubview(child); },
      [&](bool finished) { done = finished; });
  EXPECT_EQ(child->superview(), view);
  env.advance(0.39);
  EXPECT_FALSE(done);
  env.advance(0.02);
  EXPECT_TRUE(done);
}

TEST_F(AnimationTest, LayerTransitionsAreRecordedWithTheirTypeAndSide) {
  auto view = View::make<View>();
  addTransition(view, 0.35, TransitionType::Push, TransitionSubtype::FromLeft);
  auto recorded = Animations::recorded();
  ASSERT_EQ(recorded.size(), 1u);
  EXPECT_TRUE(recorded[0].transition);
  EXPECT_EQ(recorded[0].duration, 0.35);
  EXPECT_EQ(recorded[0].view.lock(), view);
  EXPECT_EQ(recorded[0].transitionType, TransitionType::Push);
  EXPECT_EQ(recorded[0].transitionSubtype, TransitionSubtype::FromLeft);
  EXPECT_EQ(Animations::pending(), 1u);
  env.advance(0.36);
  EXPECT_EQ(Animations::pending(), 0u);
}

TEST_F(AnimationTest, DisabledAnimationsCompleteOnTheNextTurnUnrecorded) {
  EXPECT_TRUE(areAnimationsEnabled());
  setAnimationsEnabled(false);
  EXPECT_FALSE(areAnimationsEnabled());
  auto view = View::make<View>();
  bool done = false;
  animate(
      5, 5, 0, [&] { view->setHidden(true); }, [&](bool finished) { done = finished; });
  EXPECT_TRUE(view->isHidden());
  EXPECT_FALSE(done);
  env.runUntilIdle();
  EXPECT_TRUE(done);
  EXPECT_TRUE(Animations::recorded().empty());
  EXPECT_EQ(Animations::pending(), 0u);
}

TEST_F(AnimationTest, ALayerAnimationStaysByKeyWhileItWouldPlay) {
  auto view = View::make<View>(Rect{0, 0, 10, 10});
  auto other = View::make<View>(Rect{0, 0, 10, 10});
  // One pass of 0.05 repeated 4 times is 0.2, and the closing `true` doubles it to the 0.4
  // expected below.
  LayerAnimation wobble{"position", {0, 5}, {10, 5}, 0.05, 4, true};
  EXPECT_DOUBLE_EQ(wobble.totalDuration(), 0.4);
  addLayerAnimation(view, "position", wobble);
  auto found = layerAnimationForKey(*view, "position");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->keyPath, "position");
  EXPECT_EQ(found->toValue, (Point{10, 5}));
  EXPECT_FALSE(layerAnimationForKey(*view, "opacity"));
  EXPECT_FALSE(layerAnimationForKey(*other, "position"));
  EXPECT_EQ(view->frame(), (Rect{0, 0, 10, 10})) << "the view's own values stay";
  env.advance(0.39);
  EXPECT_TRUE(layerAnimationForKey(*view, "position"));
  env.advance(0.02);
  EXPECT_FALSE(layerAnimationForKey(*view, "position")) << "gone once it would have ended";

  addLayerAnimation(view, "position", wobble);
  addLayerAnimation(view, "position", LayerAnimation{"position", {}, {}, 1});
  // At 0.5 the first animation's 0.4 is over and the second's 1 is not. A hit here also shows that
  // the first one's end does not remove its replacement.
  env.advance(0.5);
  EXPECT_TRUE(layerAnimationForKey(*view, "position")) << "the later one replaced the first";
  removeLayerAnimation(*view, "position");
  EXPECT_FALSE(layerAnimationForKey(*view, "position"));
}

TEST_F(AnimationTest, StateIsDroppedWithTheServices) {
  // Leaves one record and a disabled switch behind, so that the reset has both to undo.
  animate(1, {});
  setAnimationsEnabled(false);
  // What the test environment does between tests.
  platform::resetSingletons();
  EXPECT_TRUE(areAnimationsEnabled());
  EXPECT_TRUE(Animations::recorded().empty());
}

}  // namespace
}  // namespace ui
