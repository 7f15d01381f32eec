/*
 * Tests the paging picture carousel under a simulated clock: env.advance moves the time, so page
 * changes can be checked to a hundredth of a second. A list given to setImageArray builds the
 * pages and their indicator, and with automatic scrolling on it also takes the first step of the
 * advance. The tests read the position as a page number from the scroll offset and as a row of
 * dots from the view inspector. The next automatic page comes from a static counter that all
 * carousels share, so one carousel's steps affect the pages of another.
 */
#include "app/widgets/images_background_view.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/paths.h"
#include "platform/foundation/value.h"
#include "platform/ui/image.h"
#include "platform/ui/inspector.h"
#include "tests/support/orin_test.h"

namespace {

using platform::Value;

// Besides recording the index, checks that the view handed over is the touched page itself, whose
// tag equals that index.
class Receiver : public ImageTouchViewDelegate {
 public:
  void imageTouchViewClickImageIndex(ImageTouchView& view, long index) override {
    touched.push_back(index);
    EXPECT_EQ(view.tag(), index);
  }
  std::vector<long> touched;
};

class ImagesBackgroundViewTest : public OrinTest {
 protected:
  // Addresses whose downloads fail at once (no such file).
  static Value urls(int n) {
    Value list = Value::array();
    // The number in the name keeps the addresses apart. Entries are plain strings here;
    // dictionaries with IMAGE_URL are the other accepted form.
    for (int i = 0; i < n; ++i) list.push_back("file:///no/such/dir/" + std::to_string(i) + ".png");
    return list;
  }
  // Divides the scroll offset by the width of a page, so an offset of 640 at a width of 320 is
  // page 2. A position between two pages gives a fraction and fails an exact comparison.
  static double page(const ImagesBackgroundView& view) {
    return view.imageScrollView()->contentOffset().x / view.imageScrollView()->frame().width();
  }
  // Describes the indicator as text such as "pages ●○○", in which the filled dot marks the current
  // page.
  static std::string indicator(const ImagesBackgroundView& view) {
    return ui::inspectView(*view.pageControlView());
  }
};

TEST_F(ImagesBackgroundViewTest, NarrowFramesBecomeTheStandardStrip) {
  // A frame narrower than 160 is dropped altogether, its origin and height included, in favour of
  // 320 x 160 at zero. Widths 159 and 160 stand on either side of the limit.
  struct Case {
    ui::Rect asked, expected;
  } cases[] = {
      {{40, 50, 100, 80}, {0, 0, 320, 160}},
      {{0, 64, 159, 200}, {0, 0, 320, 160}},
      {{0, 64, 160, 90}, {0, 64, 160, 90}},
      {{10, 20, 375, 200}, {10, 20, 375, 200}},
  };
  for (const auto& c : cases) {
    auto view = ImagesBackgroundView::create(c.asked);
    EXPECT_EQ(view->frame(), c.expected) << ui::toString(c.asked);
    // The pager's frame is in the carousel's own coordinates, so it starts at zero even where the
    // carousel does not.
    EXPECT_EQ(view->imageScrollView()->frame(),
              (ui::Rect{0, 0, c.expected.width(), c.expected.height()}));
  }
  auto standard = ImagesBackgroundView::create();
  EXPECT_EQ(standard->frame(), (ui::Rect{0, 0, 320, 160}));
  const auto& pager = standard->imageScrollView();
  EXPECT_EQ(pager->superview(), standard);
  EXPECT_TRUE(pager->isPagingEnabled());
  EXPECT_FALSE(pager->showsHorizontalScrollIndicator());
  EXPECT_EQ(pager->autoresizingMask(), unsigned(ui::kFlexibleWidth | ui::kFlexibleHeight));
  EXPECT_EQ(pager->delegate(), standard);
  // No default is filled in at creation; the 1.5 seconds appear once a list is set with automatic
  // scrolling on.
  EXPECT_EQ(standard->cycleTime(), 0.0f);
  EXPECT_FALSE(standard->autoScroll());
}

TEST_F(ImagesBackgroundViewTest, PagesSideBySideWithTheirTags) {
  auto view = ImagesBackgroundView::create();
  view->setImageArray(urls(3));
  const auto& pager = view->imageScrollView();
  ASSERT_EQ(pager->subviews().size(), 3u);
  // The content is as wide as the pages together, 3 * 320 = 960, and no higher than the pager, so
  // it scrolls only sideways.
  EXPECT_EQ(pager->contentSize(), (ui::Size{960, 160}));
  for (int i = 0; i < 3; ++i) {
    auto page = std::dynamic_pointer_cast<ImageTouchView>(pager->subviews()[i]);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->tag(), i);
    EXPECT_EQ(page->frame(), (ui::Rect{320.0 * i, 0, 320, 160}));
    EXPECT_TRUE(page->isUserInteractionEnabled());
  }
  // A new list replaces the pages.
  view->setImageArray(urls(2));
  EXPECT_EQ(pager->subviews().size(), 2u);
  EXPECT_EQ(view->arrayCount(), 2);
}

TEST_F(ImagesBackgroundViewTest, ThreePicturesAdvanceOneTwoZeroOne) {
  auto view = ImagesBackgroundView::create();
  view->setAutoScroll(true);
  view->setImageArray(urls(3));
  EXPECT_EQ(view->cycleTime(), 1.5f);
  EXPECT_EQ(indicator(*view), "pages ●○○\n");

  // The first step is taken when the list is set but shown 0.3 seconds later, so page 0 is still
  // there at 0.29.
  env.advance(0.29);
  EXPECT_EQ(page(*view), 0);
  // Each advance adds to the clock, so the pages change at 0.3, 1.8, 3.3 and 4.8 seconds, and page
  // 0 follows page 2.
  const struct {
    double advance;
    double page;
    const char* dots;
  } steps[] = {{0.01, 1, "pages ○●○\n"},
               {1.5, 2, "pages ○○●\n"},
               {1.5, 0, "pages ●○○\n"},
               {1.5, 1, "pages ○●○\n"}};
  for (const auto& s : steps) {
    env.advance(s.advance);
    EXPECT_EQ(page(*view), s.page) << env.now();
    EXPECT_EQ(indicator(*view), s.dots);
  }
}

TEST_F(ImagesBackgroundViewTest, ASwipeDoesNotChangeTheNextAutomaticPage) {
  auto view = ImagesBackgroundView::create();
  view->setAutoScroll(true);
  view->setImageArray(urls(3));
  env.advance(0.3);
  EXPECT_EQ(page(*view), 1);
  // Dragging 200 points to the right takes the offset from 320 to 120, which is nearer to page 0
  // than to page 1.
  view->imageScrollView()->simulateDrag({200, 0}, /*decelerate=*/true);  // back to page 0
  env.runUntilIdle();
  EXPECT_EQ(page(*view), 0);
  EXPECT_EQ(indicator(*view), "pages ●○○\n");
  env.advance(1.5);
  // The advance follows the counter and not the visible page: after 1 comes 2, although page 0 was
  // on the screen.
  EXPECT_EQ(page(*view), 2);
}

TEST_F(ImagesBackgroundViewTest, CycleTimes) {
  // Times of 0 and 0.5 seconds are replaced by 1.5, while 1.0 is still long enough to be kept.
  struct Case {
    float asked, used;
  } cases[] = {{0.5f, 1.5f}, {0.0f, 1.5f}, {2.0f, 2.0f}, {1.0f, 1.0f}};
  for (const auto& c : cases) {
    auto view = ImagesBackgroundView::create();
    view->setAutoScroll(true);
    view->setCycleTime(c.asked);
    view->setImageArray(urls(4));
    EXPECT_EQ(view->cycleTime(), c.used);
    // Read after the list is set, because setting it already takes a step. The check is relative
    // to this value, as earlier cases have moved the shared counter.
    const std::int64_t start = ImagesBackgroundView::advanceCounter();
    env.advance(c.used - 0.01);
    EXPECT_EQ(ImagesBackgroundView::advanceCounter(), start);
    env.advance(0.01);
    // The counter wraps at the number of pictures, so from 3 it goes to 0.
    EXPECT_EQ(ImagesBackgroundView::advanceCounter(), (start + 1) % 4) << c.asked;
    view->setImageArray(Value::array());  // stop before the next case
  }
}

TEST_F(ImagesBackgroundViewTest, OnePictureShowsNoIndicatorAndNeverAdvances) {
  auto view = ImagesBackgroundView::create();
  view->setAutoScroll(true);
  view->setImageArray(urls(1));
  EXPECT_TRUE(view->pageControlView()->isHidden());
  // Ten seconds would hold six cycles of 1.5 seconds, so a running advance would show.
  env.advance(10);
  EXPECT_EQ(ImagesBackgroundView::advanceCounter(), 0);
  EXPECT_EQ(page(*view), 0);
}

TEST_F(ImagesBackgroundViewTest, AnEmptyListStopsTheAdvance) {
  auto view = ImagesBackgroundView::create();
  view->setAutoScroll(true);
  view->setImageArray(urls(3));
  env.advance(0.3);
  EXPECT_EQ(page(*view), 1);

  view->setImageArray(Value::array());
  // This is the length of the last list, not the number of pages on show, which stays at three.
  EXPECT_EQ(view->arrayCount(), 0);
  env.advance(10);
  EXPECT_EQ(page(*view), 1);
  EXPECT_EQ(ImagesBackgroundView::advanceCounter(), 1);
  EXPECT_EQ(view->imageScrollView()->subviews().size(), 3u);  // what was shown stays
  EXPECT_EQ(indicator(*view), "pages ○●○\n");
}

TEST_F(ImagesBackgroundViewTest, DotAndBarIndicators) {
  auto dots = ImagesBackgroundView::create();
  dots->setImageArray(urls(3));
  auto dotIndicator = dots->pageControlView();
  // The strip of 50 x 20 is centred at the bottom edge: (320 - 50) / 2 = 135 and 160 - 20 = 140.
  EXPECT_EQ(dotIndicator->frame(), (ui::Rect{135, 140, 50, 20}));
  EXPECT_EQ(dotIndicator->superview(), dots);
  // The dots are found by the tags 0 to 2, so the indicator's own tag has to lie outside that
  // range.
  EXPECT_EQ(dotIndicator->tag(), -1);
  EXPECT_EQ(dotIndicator->autoresizingMask(), unsigned(ui::kFlexibleTopMargin));
  EXPECT_FALSE(dotIndicator->isHidden());
  auto dot = dotIndicator->viewWithTag(2);
  ASSERT_TRUE(dot);
  const float slot = 50.0f / 3;
  // A dot sits in the middle of its third of the strip. For dot 2 that is 33.33 + 8.33 - 5 =
  // 36.67, where 5 is half the dot's width; the tolerance covers the rounding of the float
  // division.
  EXPECT_NEAR(dot->frame().x(), slot * 2 + slot / 2 - 5, 1e-4);
  EXPECT_EQ(dot->frame().size, (ui::Size{10, 10}));
  EXPECT_EQ(dot->frame().y(), 5);
  // A radius of half the side turns the 10 x 10 square into a circle.
  EXPECT_EQ(dot->layer().cornerRadius, 5);
  EXPECT_EQ(dotIndicator->viewWithTag(0)->backgroundColor(), ui::Color::whiteColor());
  EXPECT_EQ(dotIndicator->viewWithTag(1)->backgroundColor(), ui::Color::white(0.5));

  auto bars = ImagesBackgroundView::create({0, 0, 320, 200});
  // Type 1 draws bars instead of dots: a strip 10 high along the bottom edge, shared evenly, so
  // that four pictures get 320 / 4 = 80 each and bar 3 starts at 240.
  bars->setPageControlViewType(1);
  // Hiding does not stop the indicator from being built, so its parts can still be measured below.
  bars->setHidePageControl(true);
  bars->setImageArray(urls(4));
  auto barIndicator = bars->pageControlView();
  EXPECT_EQ(barIndicator->frame(), (ui::Rect{0, 190, 320, 10}));
  EXPECT_TRUE(barIndicator->isHidden());
  EXPECT_EQ(barIndicator->viewWithTag(3)->frame(), (ui::Rect{240, 0, 80, 10}));
  EXPECT_EQ(barIndicator->viewWithTag(0)->backgroundColor(), ui::Color::rgb255(230, 66, 57));
  EXPECT_EQ(barIndicator->viewWithTag(1)->backgroundColor(), ui::Color::rgb255(137, 138, 127));

  // A new list replaces the indicator.
  bars->setImageArray(urls(2));
  // The local pointer keeps the old indicator alive, so it can be asked whether it has left the
  // carousel.
  EXPECT_FALSE(barIndicator->superview());
  EXPECT_NE(bars->pageControlView(), barIndicator);
}

TEST_F(ImagesBackgroundViewTest, TouchingADotMovesThereAfterAMoment) {
  auto view = ImagesBackgroundView::create();
  view->setImageArray(urls(3));
  auto dot = view->pageControlView()->viewWithTag(2);
  // Automatic scrolling is off, so the move comes from the tap alone. It waits 0.3 seconds, just
  // as the automatic advance does.
  ASSERT_TRUE(dot->simulateTap());
  env.advance(0.29);
  EXPECT_EQ(page(*view), 0);
  env.advance(0.01);
  EXPECT_EQ(page(*view), 2);
  EXPECT_EQ(indicator(*view), "pages ○○●\n");
}

TEST_F(ImagesBackgroundViewTest, PageTouchesReachTheReceiver) {
  auto receiver = std::make_shared<Receiver>();
  auto view = ImagesBackgroundView::create();
  view->setImageArray(urls(3), receiver);
  EXPECT_TRUE(view->imageScrollView()->subviews()[1]->simulateTap());
  EXPECT_TRUE(view->imageScrollView()->subviews()[2]->simulateTap());
  EXPECT_EQ(receiver->touched, (std::vector<long>{1, 2}));

  // Without a receiver a touch does nothing.
  view->setImageArray(urls(3));
  EXPECT_TRUE(view->imageScrollView()->subviews()[0]->simulateTap());
  // Setting a list without a receiver also drops the one given before, so the count stays at two.
  EXPECT_EQ(receiver->touched.size(), 2u);
}

TEST_F(ImagesBackgroundViewTest, PlaceholdersAndDownloads) {
  // The downloaded picture: a 4 x 2 red PNG among the temporary files.
  auto red = ui::Image::solidColor(ui::Color::rgb255(255, 0, 0), {4, 2});
  const auto png = red->pngData();
  const std::string path = platform::pathJoin(platform::temporaryDirectory(), "banner.png");
  ASSERT_TRUE(platform::writeFileAtomically(path, std::string(png.begin(), png.end())));

  Value texts = Value::array({"file:///no/such/dir/help.png", "file://" + path});
  Value dictionaries = Value::array(
      {Value{{"IMAGE_URL", "file:///missing/help.png"}}, Value{{"IMAGE_URL", "file://" + path}}});
  // Going through pointers lets the check below tell which round is running. The banner is
  // downloaded in the first round and therefore already cached in the second.
  for (const Value* each : {&texts, &dictionaries}) {
    const Value& list = *each;
    auto view = ImagesBackgroundView::create();
    view->setImageArray(list);
    auto first = std::dynamic_pointer_cast<ImageTouchView>(view->imageScrollView()->subviews()[0]);
    auto second = std::dynamic_pointer_cast<ImageTouchView>(view->imageScrollView()->subviews()[1]);
    // At once: the resource picture named like the address, if any; a
    // picture downloaded before shows from the cache.
    EXPECT_EQ(first->image(), ui::Image::named("help.png"));
    EXPECT_EQ(static_cast<bool>(second->image()), &list == &dictionaries);
    env.runUntilIdle();
    // The failed download keeps the placeholder; the other one arrived.
    EXPECT_EQ(first->image(), ui::Image::named("help.png"));
    ASSERT_TRUE(second->image());
    EXPECT_EQ(second->image()->pixelWidth(), 4);
    EXPECT_EQ(second->image()->pixel(0, 0), (ui::Rgba{255, 0, 0, 255}));
  }
}

TEST_F(ImagesBackgroundViewTest, TwoCarouselsShareOneCounter) {
  auto a = ImagesBackgroundView::create();
  auto b = ImagesBackgroundView::create();
  a->setAutoScroll(true);
  b->setAutoScroll(true);
  a->setImageArray(urls(5));
  b->setImageArray(urls(5));
  // Setting each list took one step of the shared counter: the first carousel moved it to 1 and
  // the second to 2.
  EXPECT_EQ(ImagesBackgroundView::advanceCounter(), 2);
  env.advance(0.3);
  // A carousel shows the page that its own step gave it, so the first goes to 1 although the
  // counter has since reached 2.
  EXPECT_EQ(page(*a), 1);
  EXPECT_EQ(page(*b), 2);
}

TEST_F(ImagesBackgroundViewTest, ADiscardedCarouselStopsAdvancing) {
  auto view = ImagesBackgroundView::create();
  view->setAutoScroll(true);
  view->setImageArray(urls(3));
  // Drops the carousel while its advance is running. The 1 expected below is the step taken when
  // the list was set; the ten seconds must add nothing.
  view.reset();
  env.advance(10);
  EXPECT_EQ(ImagesBackgroundView::advanceCounter(), 1);
}

}  // namespace
