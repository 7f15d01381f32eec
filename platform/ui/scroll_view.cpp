/*
 * Keeps the scroll position in the bounds' origin and moves it for set offsets, rectangles to
 * reveal and simulated drags. Each move goes through moveTo, which changes the bounds, calls the
 * subclass hook and then tells the delegate. Setting an offset or starting a drag takes a new
 * motion number, and an ending queued on the main run loop does nothing if the number has changed
 * since. Queued endings hold the view weakly, so they do not keep it alive.
 */
#include "platform/ui/scroll_view.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/run_loop.h"

namespace ui {

namespace {

// When lo exceeds hi the result is lo, where std::clamp would be undefined.
double clampAxis(double v, double lo, double hi) { return std::max(lo, std::min(v, hi)); }

// The page index to rest on along one axis.
double restingPage(double start, double dragged, double move, double page, double pages,
                   bool flick) {
  double target;
  // A flick goes one page on from where the drag began, however far it went. With pages 320 wide,
  // a start at 320 dragged to 370 rests on page 2 as a flick, and on round(1.16) = 1 otherwise.
  if (flick && move != 0) {
    target = std::round(start / page) + (move > 0 ? 1 : -1);
  } else {
    target = std::round(dragged / page);
  }
  return clampAxis(target, 0, std::max(0.0, pages - 1));
}

}  // namespace

ScrollView::ScrollView() = default;

ScrollView::ScrollView(Rect frame) : View(frame) {}

void ScrollView::setContentSize(Size size) { contentSize_ = size; }

std::weak_ptr<ScrollView> ScrollView::weakSelf() {
  return std::static_pointer_cast<ScrollView>(weak_from_this().lock());
}

Point ScrollView::minimumContentOffset() const { return {-contentInset_.left, -contentInset_.top}; }

Point ScrollView::maximumContentOffset() const {
  Point lo = minimumContentOffset();
  Size b = bounds().size;
  // Content shorter than the view leaves a single resting place, the start. With a top inset of 64
  // and a view 480 high, content 300 high gives max(-64, -180) = -64.
  return {std::max(lo.x, contentSize_.width + contentInset_.right - b.width),
          std::max(lo.y, contentSize_.height + contentInset_.bottom - b.height)};
}

Point ScrollView::clampedOffset(Point p) const {
  Point lo = minimumContentOffset(), hi = maximumContentOffset();
  return {clampAxis(p.x, lo.x, hi.x), clampAxis(p.y, lo.y, hi.y)};
}

void ScrollView::moveTo(Point offset) {
  if (offset == contentOffset()) return;
  auto keep = weak_from_this().lock();  // the delegate may let go of this view
  setBounds({offset, bounds().size});
  contentOffsetDidChange();
  if (auto d = delegate()) d->scrollViewDidScroll(*this);
}

void ScrollView::setContentOffset(Point offset, bool animated) {
  // Taken even when the offset stays the same, so the call also stops a deceleration still
  // pending.
  auto motion = ++motion_;
  decelerating_ = false;
  if (offset == contentOffset()) return;
  moveTo(offset);
  // A delegate that set another offset while hearing of this one has replaced it, so no ending is
  // announced here.
  if (!animated || motion_ != motion) return;
  auto weak = weakSelf();
  platform::RunLoop::main()->perform([weak, motion] {
    auto self = weak.lock();
    if (!self || self->motion_ != motion) return;
    if (auto d = self->delegate()) d->scrollViewDidEndScrollingAnimation(*self);
  });
}

void ScrollView::scrollRectToVisible(Rect rect, bool animated) {
  Point offset = contentOffset();
  Size b = bounds().size;
  // With 480 visible from offset 100, a span of 500 to 620 moves the offset to 140, and one of 50
  // to 90 moves it to 50.
  auto axis = [](double& o, double lo, double hi, double visible) {
    if (hi - lo > visible || lo < o) {
      if (lo < o) o = lo;
      return;
    }
    if (hi > o + visible) o = hi - visible;
  };
  axis(offset.x, rect.minX(), rect.maxX(), b.width);
  axis(offset.y, rect.minY(), rect.maxY(), b.height);
  setContentOffset(clampedOffset(offset), animated);
}

void ScrollView::setZoomScale(double scale, bool /*animated*/) {
  auto d = delegate();
  auto zoomed = d ? d->viewForZoomingInScrollView(*this) : nullptr;
  if (!zoomed) return;
  zoomScale_ = clampAxis(scale, minZoom_, std::max(minZoom_, maxZoom_));
  zoomed->setTransform(AffineTransform::scale(zoomScale_, zoomScale_));
}

Point ScrollView::restingOffset(Point start, Point dragged, Point translation, bool flick) const {
  Point rest = dragged;
  Size page = bounds().size;
  if (paging_) {
    if (page.width > 0) {
      // A partial last page counts: content 700 wide in pages of 320 makes 3. Resting on the last
      // one, 640 is then clamped to 700 - 320 = 380.
      double pages = std::ceil(contentSize_.width / page.width);
      rest.x =
          page.width * restingPage(start.x, dragged.x, -translation.x, page.width, pages, flick);
    }
    if (page.height > 0) {
      double pages = std::ceil(contentSize_.height / page.height);
      rest.y =
          page.height * restingPage(start.y, dragged.y, -translation.y, page.height, pages, flick);
    }
  }
  return clampedOffset(rest);
}

void ScrollView::simulateDrag(Point translation, bool decelerate) {
  if (!scrollEnabled_) return;
  auto keep = weak_from_this().lock();
  auto motion = ++motion_;
  decelerating_ = false;
  Point start = contentOffset();
  Point dragged{start.x - translation.x, start.y - translation.y};
  if (!bounces_) dragged = clampedOffset(dragged);

  dragging_ = true;
  if (auto d = delegate()) d->scrollViewWillBeginDragging(*this);
  moveTo(dragged);
  Point rest = restingOffset(start, dragged, translation, decelerate);
  // Even without a flick, a view dragged to -30 past an edge at 0 still has to travel back.
  bool willDecelerate = decelerate || rest != contentOffset();
  dragging_ = false;
  decelerating_ = willDecelerate;
  if (auto d = delegate()) d->scrollViewDidEndDraggingWillDecelerate(*this, willDecelerate);
  // A delegate that moved the view itself has taken over from the finger.
  if (!willDecelerate || motion_ != motion) return;

  auto weak = weakSelf();
  platform::RunLoop::main()->perform([weak, motion, rest] {
    auto self = weak.lock();
    if (!self || self->motion_ != motion) return;
    // Silent if the view is already at rest, but the end of deceleration is still reported.
    self->moveTo(rest);
    self->decelerating_ = false;
    if (auto d = self->delegate()) d->scrollViewDidEndDecelerating(*self);
  });
}

}  // namespace ui
