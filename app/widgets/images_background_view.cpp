/*
 * Shows a strip of pages with an indicator and moves through them by timers on the main run loop.
 * Setting a list rebuilds the indicator, passes the addresses to the scroll view and, with
 * automatic advance on, starts a chain in which a step schedules both its page move and the next
 * step. Timers are filed under the view's address and a step name, which is how a new list cancels
 * the old chain. Callbacks hold the view weakly, so a pending timer does not keep it alive.
 */
#include "app/widgets/images_background_view.h"

#include <cmath>

#include "platform/foundation/run_loop.h"
#include "platform/foundation/singleton.h"
#include "platform/foundation/value.h"
#include "platform/ui/control.h"

namespace {

constexpr std::string_view kPageAutoScroll = "pageAutoScroll";
constexpr std::string_view kSetPageControlAtPage = "setPageControlAtPage:";
constexpr double kMoveDelay = 0.3;

struct AdvanceCounter {
  std::int64_t page = 0;
};

// Because the counter belongs to the process and not to a view, a new list goes on from wherever
// the last advance left it instead of from page 0.
std::shared_ptr<AdvanceCounter> sharedCounter() {
  static platform::Singleton<AdvanceCounter> counter;
  return counter.get([] { return std::make_shared<AdvanceCounter>(); });
}

}  // namespace

std::shared_ptr<ImagesBackgroundView> ImagesBackgroundView::create() {
  return create({0, 0, 320, 160});
}

std::shared_ptr<ImagesBackgroundView> ImagesBackgroundView::create(ui::Rect frame) {
  auto view = std::make_shared<ImagesBackgroundView>(Passkey{}, frame);
  view->build();
  return view;
}

// The width alone decides: {10, 50, 100, 200} is replaced whole, origin and height included, while
// a frame 160 or more wide is kept with whatever height it has.
ImagesBackgroundView::ImagesBackgroundView(Passkey, ui::Rect frame)
    : ui::View(frame.width() < 160 ? ui::Rect{0, 0, 320, 160} : frame) {}

// Separate from the constructor because shared_from_this needs an owning shared_ptr, which exists
// only once make_shared has returned.
void ImagesBackgroundView::build() {
  imageScrollView_ = std::make_shared<ImageScrollView>(bounds());
  imageScrollView_->setAutoresizingMask(ui::kFlexibleWidth | ui::kFlexibleHeight);
  imageScrollView_->setDelegate(std::static_pointer_cast<ImagesBackgroundView>(shared_from_this()));
  addSubview(imageScrollView_);
}

std::weak_ptr<ImagesBackgroundView> ImagesBackgroundView::weakSelf() {
  return std::static_pointer_cast<ImagesBackgroundView>(shared_from_this());
}

std::int64_t ImagesBackgroundView::advanceCounter() { return sharedCounter()->page; }

void ImagesBackgroundView::setImageArray(const platform::Value& list) {
  setImageArray(list, std::weak_ptr<ImageTouchViewDelegate>());
}

void ImagesBackgroundView::setImageArray(const platform::Value& list,
                                         std::weak_ptr<ImageTouchViewDelegate> delegate) {
  // A value that is not an array counts as an empty list.
  const std::int64_t n = list.is_array() ? static_cast<std::int64_t>(list.size()) : 0;
  arrayCount_ = n;
  if (n < 1) {
    // Nothing to advance through: the pages stay, the advance stops.
    platform::RunLoop::main()->cancelPrevious(target(), kPageAutoScroll);
    return;
  }

  if (pageControlView_) pageControlView_->removeFromSuperview();
  // Dots get 20 points a page less 10, so three pages make a strip 50 wide; bars span the whole
  // view.
  const bool dots = pageControlViewType_ == 0;
  pageControlView_ = std::make_shared<PageControlView>(
      dots ? ui::Rect{0, 0, 20.0 * static_cast<double>(n) - 10, 20}
           : ui::Rect{0, 0, frame().width(), 10});
  if (!dots) {
    pageControlView_->setSelectColor(ui::Color::rgb255(230, 66, 57));
    pageControlView_->setUnSelectColor(ui::Color::rgb255(137, 138, 127));
  }
  // A single page gets no visible indicator, whatever the hide setting says.
  pageControlView_->setHidden(hidePageControl_ || n == 1);

  std::weak_ptr<ImagesBackgroundView> weak = weakSelf();
  pageControlView_->initAllElements(n, pageControlViewType_, target(),
                                    "pageControlAction:", [weak](ui::Control& sender) {
                                      if (auto self = weak.lock()) self->pageControlAction(sender);
                                    });
  const double height = pageControlView_->frame().height();
  // Puts the indicator's bottom edge on the scroll view's: with maxY 160 and a height of 20 the
  // centre lies at y 150.
  pageControlView_->setCenter({160, imageScrollView_->frame().maxY() - height / 2});
  pageControlView_->setAutoresizingMask(ui::kFlexibleTopMargin);
  addSubview(pageControlView_);

  imageScrollView_->setDelegate_(std::move(delegate));
  imageScrollView_->setImageUrls(list);

  // Without this cancel a second list would leave two chains running, and the pages would advance
  // at both paces.
  platform::RunLoop::main()->cancelPrevious(target(), kPageAutoScroll);
  if (autoScroll_ && n >= 2) {
    // Written back to the field, so the default of 0 reads as 1.5 from here on.
    if (cycleTime_ < 1.0f) cycleTime_ = 1.5f;
    pageAutoScroll();
  }
}

void ImagesBackgroundView::pageAutoScroll() {
  if (arrayCount_ < 1) return;  // the list was emptied: no page to go to
  auto counter = sharedCounter();
  // The remainder also brings a counter left by a longer list into range: with 4 stored and three
  // pages here, (4 + 1) % 3 gives page 2.
  counter->page = (counter->page + 1) % arrayCount_;
  const std::int64_t page = counter->page;

  std::weak_ptr<ImagesBackgroundView> weak = weakSelf();
  auto loop = platform::RunLoop::main();
  loop->performAfter(
      platform::personsWait(kMoveDelay),
      [weak, page] {
        if (auto self = weak.lock()) self->setPageControlAtPage(page);
      },
      target(), kSetPageControlAtPage);
  // A cycle time set to nothing or less after the list would spin the run
  // loop; such a value waits the usual 1.5 s.
  const double delay = cycleTime_ > 0 ? cycleTime_ : 1.5;
  loop->performAfter(
      platform::personsWait(delay),
      [weak] {
        if (auto self = weak.lock()) self->pageAutoScroll();
      },
      target(), kPageAutoScroll);
}

void ImagesBackgroundView::setPageControlAtPage(std::int64_t page) {
  // Pages lie side by side at the scroll view's width, so page 2 of a 320-point strip starts at
  // offset 640.
  imageScrollView_->setContentOffset(
      {imageScrollView_->frame().width() * static_cast<double>(page), 0}, false);
  if (pageControlView_) pageControlView_->upDateDispalyWithCurrentPageIndex(page);
}

void ImagesBackgroundView::pageControlAction(ui::Control& sender) {
  // The tag of the tapped element is taken as its page number, and read now because the sender may
  // be gone when the timer fires.
  const std::int64_t page = sender.tag();
  std::weak_ptr<ImagesBackgroundView> weak = weakSelf();
  platform::RunLoop::main()->performAfter(
      kMoveDelay,
      [weak, page] {
        if (auto self = weak.lock()) self->setPageControlAtPage(page);
      },
      target(), kSetPageControlAtPage);
}

void ImagesBackgroundView::scrollViewDidEndDecelerating(ui::ScrollView& scrollView) {
  const double width = scrollView.frame().width();
  // A zero width would divide by zero below, and there is no indicator until the first list with
  // pages.
  if (width <= 0 || !pageControlView_) return;
  const double page = std::trunc(scrollView.contentOffset().x / width);
  pageControlView_->upDateDispalyWithCurrentPageIndex(static_cast<long>(page));
}
