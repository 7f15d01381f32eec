/*
 * Exercises gesture recognisers in three ways: directly through recognize() and the per-kind
 * calls, through a view's simulateTap() and simulateLongPress(), and through dispatch() from a
 * touched view up its ancestors. Recognisers made by recording() push the state and view they saw
 * into vectors held by the fixture, so a test can check both that an action ran and what it
 * observed. Gate stands between touch and action and can refuse at two points. DispatchTest puts a
 * tap recogniser on a root view, which competes with whatever the tests place below it.
 */
#include "platform/ui/gesture.h"

#include <gtest/gtest.h>

#include "platform/ui/control.h"
#include "platform/ui/label.h"
#include "platform/ui/view.h"
#include "tests/support/orin_test.h"

using namespace ui;

namespace {

using State = GestureRecognizerState;

class GestureTest : public OrinTest {
 protected:
  // A recogniser whose one action records the state it ran in.
  template <class G>
  std::shared_ptr<G> recording() {
    // The action captures the fixture, so a recogniser made here must not fire once the test
    // object is gone. The fixture also serves as the target's owner.
    return std::make_shared<G>(this, "handle", [this](GestureRecognizer& g) {
      states.push_back(g.state());
      // Stored as a raw pointer: views is for comparison while the test still holds the view, and
      // does not keep it alive.
      views.push_back(g.view().get());
    });
  }
  std::vector<State> states;
  std::vector<View*> views;
};

TEST_F(GestureTest, TapOnTheViewFiresItsTapRecognizer) {
  auto view = std::make_shared<View>(Rect{0, 0, 100, 40});
  auto tap = recording<TapGestureRecognizer>();
  view->addGestureRecognizer(tap);
  EXPECT_EQ(tap->view(), view);

  EXPECT_TRUE(view->simulateTap());
  EXPECT_EQ(states, (std::vector<State>{State::Recognized}));
  EXPECT_EQ(views, (std::vector<View*>{view.get()}));
  EXPECT_EQ(tap->state(), State::Possible);  // ready for the next gesture
  // Only a tap recogniser is attached, so a long press finds nothing to run.
  EXPECT_FALSE(view->simulateLongPress());

  tap->setEnabled(false);
  EXPECT_FALSE(view->simulateTap());
  tap->setEnabled(true);
  view->removeGestureRecognizer(tap);
  EXPECT_FALSE(view->simulateTap());
  // The refused taps, one while disabled and one after removal, recorded nothing; the count is
  // still that of the first tap.
  EXPECT_EQ(states.size(), 1u);
}

TEST_F(GestureTest, TapsAndTouchesMustMatchWhatTheRecognizerRequires) {
  auto tap = recording<TapGestureRecognizer>();
  tap->setNumberOfTapsRequired(2);
  // A plain recognize() counts as a single tap, which falls short of the two required. The next
  // call has enough taps but one touch too many, so both numbers have to match.
  EXPECT_FALSE(tap->recognize(GestureKind::Tap));
  EXPECT_FALSE(tap->tap(2, 2));
  EXPECT_TRUE(tap->tap(2));
  tap->setNumberOfTouchesRequired(2);
  EXPECT_TRUE(tap->tap(2, 2));
  EXPECT_EQ(states.size(), 2u);
}

TEST_F(GestureTest, TargetsRunInOrderAndCanBeRemoved) {
  std::vector<std::string> ran;
  int owner = 0;
  // The first target has a null owner, which is why removing everything that belongs to &owner
  // later leaves it in place.
  auto tap = std::make_shared<TapGestureRecognizer>(
      nullptr, "first", [&](GestureRecognizer&) { ran.push_back("first"); });
  tap->addTarget(&owner, "second", [&](GestureRecognizer&) { ran.push_back("second"); });
  tap->addTarget(&owner, "third", [&](GestureRecognizer&) { ran.push_back("third"); });
  EXPECT_EQ(tap->actionNames(), (std::vector<std::string>{"first", "second", "third"}));

  tap->recognize(GestureKind::Tap);
  // Owner and name together remove one action; the call below with the owner alone removes what
  // that owner has left.
  tap->removeTarget(&owner, "second");
  tap->recognize(GestureKind::Tap);
  tap->removeTarget(&owner);
  tap->recognize(GestureKind::Tap);
  // The three rounds run three, two and one actions: all of them, then first and third, then first
  // alone.
  EXPECT_EQ(ran, (std::vector<std::string>{"first", "second", "third", "first", "third", "first"}));
}

class Gate : public GestureRecognizerDelegate {
 public:
  bool receive = true;
  bool begin = true;
  // Filled even when receive is false, since the touch is noted before the answer is given.
  std::vector<View*> touched;
  bool gestureRecognizerShouldReceiveTouch(GestureRecognizer&, const Touch& t) override {
    touched.push_back(t.view);
    return receive;
  }
  bool gestureRecognizerShouldBegin(GestureRecognizer&) override { return begin; }
};

TEST_F(GestureTest, TheDelegateMayKeepTheGestureFromBeginning) {
  auto view = std::make_shared<View>(Rect{0, 0, 100, 40});
  auto gate = std::make_shared<Gate>();
  // Either refusal is enough to stop the action. Both false is left out.
  struct Case {
    bool receive, begin, fires;
  } cases[] = {{true, true, true}, {false, true, false}, {true, false, false}};
  for (auto kind :
       {GestureKind::Tap, GestureKind::LongPress, GestureKind::Swipe, GestureKind::Pan}) {
    std::shared_ptr<GestureRecognizer> g;
    switch (kind) {
      case GestureKind::Tap:
        g = recording<TapGestureRecognizer>();
        break;
      case GestureKind::LongPress:
        g = recording<LongPressGestureRecognizer>();
        break;
      case GestureKind::Swipe:
        g = recording<SwipeGestureRecognizer>();
        break;
      case GestureKind::Pan:
        g = recording<PanGestureRecognizer>();
        break;
    }
    view->addGestureRecognizer(g);
    g->setDelegate(gate);
    for (const auto& c : cases) {
      gate->receive = c.receive;
      gate->begin = c.begin;
      // Cleared for each case, so the check below sees only what this attempt recorded.
      states.clear();
      EXPECT_EQ(g->recognize(kind), c.fires) << g->kind();
      EXPECT_EQ(!states.empty(), c.fires) << g->kind();
      // Holds after a refusal as well as after success, otherwise the next case would start from a
      // spent recogniser.
      EXPECT_EQ(g->state(), State::Possible);
    }
    view->removeGestureRecognizer(g);
  }
  // recognize() was called without a touch of its own, yet the delegate was handed one that names
  // the attached view.
  EXPECT_EQ(gate->touched.front(), view.get());
}

TEST_F(GestureTest, LongPressBeginsThenEnds) {
  auto view = std::make_shared<View>(Rect{0, 0, 100, 40});
  auto press = recording<LongPressGestureRecognizer>();
  press->setMinimumPressDuration(1.0);
  view->addGestureRecognizer(press);
  EXPECT_FALSE(view->simulateTap());
  EXPECT_TRUE(view->simulateLongPress());
  // One long press runs the action twice, once per state. The simulated press counts as long
  // enough for the one-second minimum set above.
  EXPECT_EQ(states, (std::vector<State>{State::Began, State::Ended}));
}

TEST_F(GestureTest, SwipeFollowsItsDirections) {
  auto swipe = recording<SwipeGestureRecognizer>();
  EXPECT_EQ(swipe->direction(), kSwipeRight);
  EXPECT_FALSE(swipe->swipe(kSwipeLeft));
  EXPECT_TRUE(swipe->swipe(kSwipeRight));
  // Directions combine as bits, so one recogniser can accept several; right is no longer among
  // them.
  swipe->setDirection(kSwipeUp | kSwipeDown);
  EXPECT_FALSE(swipe->swipe(kSwipeRight));
  EXPECT_TRUE(swipe->swipe(kSwipeDown));
  // Without a direction given, the swipe is accepted although the default, right, has been
  // replaced. Together with the right and down swipes this makes the three recorded states.
  EXPECT_TRUE(swipe->recognize(GestureKind::Swipe));
  EXPECT_FALSE(swipe->recognize(GestureKind::Tap));
  EXPECT_EQ(states.size(), 3u);
}

TEST_F(GestureTest, PanReportsItsTranslation) {
  auto pan = std::make_shared<PanGestureRecognizer>();
  std::vector<Point> seen;
  pan->addTarget(nullptr, "dragged", [&](GestureRecognizer& g) {
    // The cast holds because this action is added only to a PanGestureRecognizer.
    auto& p = static_cast<PanGestureRecognizer&>(g);
    seen.push_back(p.translationInView(nullptr));
    // Resetting while in Changed is what makes the last call read {0, 0}. The action sees the
    // translation before the move, then {30, -10}, then the reset value.
    if (g.state() == State::Changed) p.setTranslation({}, nullptr);
  });
  EXPECT_TRUE(pan->pan({30, -10}));
  EXPECT_EQ(seen, (std::vector<Point>{{0, 0}, {30, -10}, {0, 0}}));
}

TEST_F(GestureTest, ARecognizerMayDropItselfFromItsView) {
  auto view = std::make_shared<View>(Rect{0, 0, 100, 40});
  std::weak_ptr<TapGestureRecognizer> weak;
  {
    auto tap = std::make_shared<TapGestureRecognizer>();
    weak = tap;
    // Capturing the view makes a cycle: the view holds the recogniser, which holds this action,
    // which holds the view. Removing the recogniser breaks it.
    tap->addTarget(nullptr, "once", [view](GestureRecognizer& g) {
      view->removeGestureRecognizer(
          std::static_pointer_cast<GestureRecognizer>(g.shared_from_this()));
    });
    view->addGestureRecognizer(tap);
  }
  // The view has the only lasting reference by now, so the recogniser must survive its own removal
  // until the action returns, then be freed.
  EXPECT_TRUE(view->simulateTap());
  EXPECT_TRUE(weak.expired());
  EXPECT_FALSE(view->simulateTap());
}

TEST_F(GestureTest, TouchLocationIsTheViewCentre) {
  auto root = std::make_shared<View>(Rect{0, 0, 320, 480});
  auto view = std::make_shared<View>(Rect{20, 100, 100, 40});
  root->addSubview(view);
  auto tap = std::make_shared<TapGestureRecognizer>();
  view->addGestureRecognizer(tap);
  // Half of 100 by 40 is (50, 20) in the view's own coordinates, which is what a null view gives.
  // In root the origin is added: 20 + 50 and 100 + 20.
  EXPECT_EQ(tap->locationInView(nullptr), (Point{50, 20}));
  EXPECT_EQ(tap->locationInView(root.get()), (Point{70, 120}));
}

// Dispatch from the touched view up.

class DispatchTest : public GestureTest {
 protected:
  std::shared_ptr<View> root = std::make_shared<View>(Rect{0, 0, 320, 480});
  // Safe as a member initialiser because the base fixture, whose vectors the action fills, is
  // constructed first.
  std::shared_ptr<TapGestureRecognizer> rootTap = recording<TapGestureRecognizer>();
  void SetUp() override { root->addGestureRecognizer(rootTap); }
};

TEST_F(DispatchTest, TheNearestRecognizerTakesTheTap) {
  auto label = std::make_shared<Label>(Rect{0, 0, 100, 20});
  auto row = std::make_shared<View>(Rect{0, 0, 320, 44});
  root->addSubview(row);
  row->addSubview(label);

  // Neither the label nor the row has a recogniser yet, so the search climbs two levels to root.
  auto result = GestureRecognizer::dispatch(*label, GestureKind::Tap);
  EXPECT_EQ(result.recognizer, rootTap);
  EXPECT_TRUE(result.cancelsTouches);
  rootTap->setCancelsTouchesInView(false);
  EXPECT_FALSE(GestureRecognizer::dispatch(*label, GestureKind::Tap).cancelsTouches);

  auto rowTap = std::make_shared<TapGestureRecognizer>();
  // The row is nearer to the label than root, so its recogniser now wins although rootTap is still
  // attached.
  row->addGestureRecognizer(rowTap);
  EXPECT_EQ(GestureRecognizer::dispatch(*label, GestureKind::Tap).recognizer, rowTap);
  EXPECT_EQ(GestureRecognizer::dispatch(*label, GestureKind::Swipe).recognizer, nullptr);
}

TEST_F(DispatchTest, AControlKeepsItsSingleTapsFromRecognizersAboveIt) {
  auto button = std::make_shared<Button>(Rect{0, 0, 100, 44});
  root->addSubview(button);
  // A null recogniser leaves the tap to the button; the empty states below confirm that rootTap
  // did not run.
  EXPECT_EQ(GestureRecognizer::dispatch(*button, GestureKind::Tap).recognizer, nullptr);
  EXPECT_TRUE(states.empty());

  auto press = std::make_shared<LongPressGestureRecognizer>();
  root->addGestureRecognizer(press);
  // Only the tap is held back: a long press on the button still reaches root.
  EXPECT_EQ(GestureRecognizer::dispatch(*button, GestureKind::LongPress).recognizer, press);

  auto own = std::make_shared<TapGestureRecognizer>();
  button->addGestureRecognizer(own);
  // A tap recogniser on the control itself is not above it, so it does take the tap.
  EXPECT_EQ(GestureRecognizer::dispatch(*button, GestureKind::Tap).recognizer, own);
}

}  // namespace
