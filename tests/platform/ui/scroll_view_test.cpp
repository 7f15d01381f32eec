/*
 * Checks a scroll view by simulated drags and by direct offset, rectangle and zoom calls,
 * comparing the resulting offset with the events its delegate receives. A recorder stores each
 * event as text along with the offset at that moment, so one list shows both order and position.
 * Dragging and its callbacks happen inside simulateDrag, whereas deceleration and animation end
 * when env.runUntilIdle turns the run loop. The edge and paging rules run as tables of cases on
 * the same fixture.
 */
#include "platform/ui/scroll_view.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/orin_test.h"

namespace ui {
namespace {

using ::testing::ElementsAre;

// Writes down what the scroll view tells its delegate, with the offset
// at the time.
class ScrollRecorder : public ScrollViewDelegate {
 public:
  void scrollViewDidScroll(ScrollView& v) override { note("didScroll", v); }
  void scrollViewWillBeginDragging(ScrollView& v) override { note("willBeginDragging", v); }
  void scrollViewDidEndDraggingWillDecelerate(ScrollView& v, bool decelerate) override {
    note(decelerate ? "didEndDragging(decelerate)" : "didEndDragging", v);
  }
  void scrollViewDidEndDecelerating(ScrollView& v) override { note("didEndDecelerating", v); }
  void scrollViewDidEndScrollingAnimation(ScrollView& v) override {
    note("didEndScrollingAnimation", v);
  }
  // Returns null until a test sets a view, which is how the zoom test covers a scroll view with
  // nothing to zoom.
  std::shared_ptr<View> viewForZoomingInScrollView(ScrollView&) override { return zoomed; }

  std::vector<std::string> events;
  std::shared_ptr<View> zoomed;

 private:
  // The casts drop fractions, so the expected strings hold whole numbers such as "didScroll
  // 0,150".
  void note(const std::string& what, ScrollView& v) {
    Point p = v.contentOffset();
    events.push_back(what + " " + std::to_string(static_cast<int>(p.x)) + "," +
                     std::to_string(static_cast<int>(p.y)));
  }
};

class ScrollViewTest : public OrinTest {
 protected:
  // The delegate is attached last, so nothing done while setting up reaches the recorder. A height
  // of 1000 in a view of 400 gives a largest resting offset of 600.
  void SetUp() override {
    scroll = std::make_shared<ScrollView>(Rect{0, 0, 320, 400});
    scroll->setContentSize({320, 1000});
    scroll->setDelegate(recorder);
  }

  std::shared_ptr<ScrollView> scroll;
  // The scroll view holds its delegate weakly, so this member is what keeps the recorder alive
  // during a test.
  std::shared_ptr<ScrollRecorder> recorder = std::make_shared<ScrollRecorder>();
};

TEST_F(ScrollViewTest, DragTellsDelegateInOrderAndDeceleratesThroughRunLoop) {
  // The offset moves against the finger: 150 upwards gives +150. The simulated deceleration adds
  // no distance, so its end is reported at the same 150.
  scroll->simulateDrag({0, -150}, true);

  EXPECT_THAT(recorder->events, ElementsAre("willBeginDragging 0,0", "didScroll 0,150",
                                            "didEndDragging(decelerate) 0,150"));
  EXPECT_TRUE(scroll->isDecelerating());
  EXPECT_FALSE(scroll->isDragging());

  env.runUntilIdle();
  EXPECT_THAT(recorder->events,
              ElementsAre("willBeginDragging 0,0", "didScroll 0,150",
                          "didEndDragging(decelerate) 0,150", "didEndDecelerating 0,150"));
  EXPECT_FALSE(scroll->isDecelerating());
}

TEST_F(ScrollViewTest, DragWithoutDecelerationEndsWhenTheFingerLifts) {
  scroll->simulateDrag({0, -150}, false);
  env.runUntilIdle();

  EXPECT_THAT(recorder->events,
              ElementsAre("willBeginDragging 0,0", "didScroll 0,150", "didEndDragging 0,150"));
  EXPECT_EQ(scroll->contentOffset(), (Point{0, 150}));
}

// The drags of these cases start at offset 0 and end without a flick, so a deceleration can come
// only from an offset left beyond an edge. With bounces, a drag of 80 leaves -80 and returns to 0;
// without, it is held at 0 throughout. With a top inset of 64 the lower limit is -64, so a drag of
// 200 stops there.
struct EdgeCase {
  const char* name;
  bool bounces;
  double insetTop;
  double drag;           // finger movement along y
  double whileDragging;  // offset y when the finger lifts
  double resting;        // offset y once it stopped
  bool willDecelerate;
};

class ScrollViewEdgeTest : public ScrollViewTest, public ::testing::WithParamInterface<EdgeCase> {};

TEST_P(ScrollViewEdgeTest, StopsAtOrBouncesBackFromTheContentEdges) {
  const EdgeCase& c = GetParam();
  scroll->setBounces(c.bounces);
  scroll->setContentInset({c.insetTop, 0, 0, 0});

  scroll->simulateDrag({0, c.drag}, false);
  EXPECT_EQ(scroll->contentOffset().y, c.whileDragging);
  // Just the last event is compared, since the number of events before it is not what the case is
  // about.
  EXPECT_EQ(recorder->events.back(),
            std::string(c.willDecelerate ? "didEndDragging(decelerate) 0," : "didEndDragging 0,") +
                std::to_string(static_cast<int>(c.whileDragging)));

  env.runUntilIdle();
  EXPECT_EQ(scroll->contentOffset().y, c.resting);
  EXPECT_EQ(scroll->isDecelerating(), false);
}

// Content 1000 high in a 400 high view: offsets rest within [-inset, 600].
INSTANTIATE_TEST_SUITE_P(
    Cases, ScrollViewEdgeTest,
    ::testing::Values(EdgeCase{"ClampedPastTheEnd", false, 0, -900, 600, 600, false},
                      EdgeCase{"ClampedBeforeTheStart", false, 0, 80, 0, 0, false},
                      EdgeCase{"ClampedToTheInset", false, 64, 200, -64, -64, false},
                      EdgeCase{"BouncesBackFromTheEnd", true, 0, -900, 900, 600, true},
                      EdgeCase{"BouncesBackToTheStart", true, 0, 80, -80, 0, true},
                      EdgeCase{"InsideNeedsNoBounce", true, 0, -100, 100, 100, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Pages are 320 wide. A slow drag settles on the nearest page: 100 is 0.31 of a page and goes back
// to 0, 200 is 0.63 and goes on to 1. A flick counts from the page where the drag began, so 50 is
// enough to turn and 700 still turns just one. A positive drag leads to an earlier page.
struct PageCase {
  const char* name;
  double startPage;
  double drag;  // finger movement along x
  bool flick;
  double restingPage;
};

class ScrollViewPagingTest : public ScrollViewTest,
                             public ::testing::WithParamInterface<PageCase> {};

TEST_P(ScrollViewPagingTest, RestsOnAPage) {
  const PageCase& c = GetParam();
  scroll->setPagingEnabled(true);
  scroll->setContentSize({320 * 3, 400});
  scroll->setContentOffset({320 * c.startPage, 0});
  // Moving to the start page can itself report didScroll, so those events are dropped before the
  // drag.
  recorder->events.clear();

  scroll->simulateDrag({c.drag, 0}, c.flick);
  env.runUntilIdle();

  EXPECT_EQ(scroll->contentOffset(), (Point{320 * c.restingPage, 0}));
  ASSERT_FALSE(recorder->events.empty());
  // With paging on, even a drag without a flick ends in a deceleration, because the view still has
  // to travel to its page.
  EXPECT_EQ(recorder->events.back(),
            "didEndDecelerating " + std::to_string(static_cast<int>(320 * c.restingPage)) + ",0");
}

INSTANTIATE_TEST_SUITE_P(Cases, ScrollViewPagingTest,
                         ::testing::Values(PageCase{"ShortDragSnapsBack", 0, -100, false, 0},
                                           PageCase{"LongDragSnapsToNearest", 0, -200, false, 1},
                                           PageCase{"FlickTurnsOnePage", 0, -50, true, 1},
                                           PageCase{"FlickBackTurnsOnePage", 2, 40, true, 1},
                                           PageCase{"FlickStopsAtTheLastPage", 2, -50, true, 2},
                                           PageCase{"LongFlickTurnsOnlyOnePage", 0, -700, true, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScrollViewTest, DisabledScrollingIgnoresTheFinger) {
  scroll->setScrollEnabled(false);
  scroll->simulateDrag({0, -100}, true);
  env.runUntilIdle();
  // Not even willBeginDragging is sent: the drag is refused before it starts.
  EXPECT_TRUE(recorder->events.empty());
  EXPECT_EQ(scroll->contentOffset(), (Point{0, 0}));
}

TEST_F(ScrollViewTest, NewDragStopsTheFormerDeceleration) {
  scroll->setPagingEnabled(true);
  scroll->simulateDrag({0, -100}, true);  // would rest on the second page
  // Pages are 400 high here. The first drag leaves the offset at 100, the second brings it to 70,
  // and the nearest page is then 0.
  scroll->simulateDrag({0, 30}, false);   // caught again: back towards the first
  env.runUntilIdle();

  EXPECT_EQ(scroll->contentOffset(), (Point{0, 0}));
  // One end of deceleration must be reported, the second drag's; a second entry would mean the
  // interrupted one had gone on running.
  EXPECT_EQ(
      std::count_if(recorder->events.begin(), recorder->events.end(),
                    [](const std::string& e) { return e.rfind("didEndDecelerating", 0) == 0; }),
      1);
}

TEST_F(ScrollViewTest, AnimatedOffsetEndsItsAnimationOnALaterTurn) {
  scroll->setContentOffset({0, 200}, true);
  // An animated change sets the offset and reports didScroll at once; just the end of the
  // animation waits for the run loop.
  EXPECT_EQ(scroll->contentOffset(), (Point{0, 200}));
  EXPECT_THAT(recorder->events, ElementsAre("didScroll 0,200"));

  env.runUntilIdle();
  EXPECT_THAT(recorder->events, ElementsAre("didScroll 0,200", "didEndScrollingAnimation 0,200"));

  // Not animated, or not moving: no animation to end.
  scroll->setContentOffset({0, 300});
  // The offset is already 300, so the call adds neither a didScroll nor an animation end, although
  // it asks for animation.
  scroll->setContentOffset({0, 300}, true);
  env.runUntilIdle();
  EXPECT_THAT(recorder->events,
              ElementsAre("didScroll 0,200", "didEndScrollingAnimation 0,200", "didScroll 0,300"));
}

// The view is 400 high. A rectangle ending at 550 needs offset 550 - 400 = 150, which shows 150 to
// 550 and so already covers 200 to 250. The last one ends at 1040 and would need 640, so it is
// held at the limit of 600.
TEST_F(ScrollViewTest, ScrollRectToVisibleMovesTheLeastNeeded) {
  scroll->scrollRectToVisible({0, 500, 320, 50}, false);  // below: its bottom comes to the bottom
  EXPECT_EQ(scroll->contentOffset(), (Point{0, 150}));
  scroll->scrollRectToVisible({0, 200, 320, 50}, false);  // already visible
  EXPECT_EQ(scroll->contentOffset(), (Point{0, 150}));
  scroll->scrollRectToVisible({0, 100, 320, 50}, false);  // above: its top comes to the top
  EXPECT_EQ(scroll->contentOffset(), (Point{0, 100}));
  scroll->scrollRectToVisible({0, 990, 320, 50}, false);  // past the content: clamped
  EXPECT_EQ(scroll->contentOffset(), (Point{0, 600}));
}

TEST_F(ScrollViewTest, ZoomScalesTheDelegatesViewWithinTheLimits) {
  scroll->setMinimumZoomScale(0.5);
  scroll->setMaximumZoomScale(3);
  scroll->setZoomScale(2);
  EXPECT_EQ(scroll->zoomScale(), 1) << "nothing to zoom without the delegate's view";

  recorder->zoomed = std::make_shared<View>(Rect{0, 0, 100, 100});
  scroll->setZoomScale(5);
  EXPECT_EQ(scroll->zoomScale(), 3);
  // Zooming is applied as a transform on the delegate's view, and it uses the limited scale of 3
  // rather than the 5 asked for.
  EXPECT_EQ(recorder->zoomed->transform(), AffineTransform::scale(3, 3));
  scroll->setZoomScale(0.1);
  EXPECT_EQ(scroll->zoomScale(), 0.5);
}

TEST_F(ScrollViewTest, DelegateIsHeldWeakly) {
  // This drops the last strong reference, so the drag below runs with no delegate and must still
  // move the offset.
  recorder.reset();
  scroll->simulateDrag({0, -100}, true);
  env.runUntilIdle();
  EXPECT_EQ(scroll->delegate(), nullptr);
  EXPECT_EQ(scroll->contentOffset(), (Point{0, 100}));
}

}  // namespace
}  // namespace ui
