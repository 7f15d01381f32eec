// The scroll view: content size, offset and insets, paging, bouncing,
// zooming limits, its delegate, and a drag as a finger makes it.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/ui/view.h"

namespace ui {

class ScrollView;

enum class ScrollViewIndicatorStyle { Default, Black, White };

// Every method is optional.
class ScrollViewDelegate {
 public:
  virtual ~ScrollViewDelegate() = default;
  virtual void scrollViewDidScroll(ScrollView&) {}
  virtual void scrollViewWillBeginDragging(ScrollView&) {}
  virtual void scrollViewDidEndDraggingWillDecelerate(ScrollView&, bool /*decelerate*/) {}
  virtual void scrollViewDidEndDecelerating(ScrollView&) {}
  virtual void scrollViewDidEndScrollingAnimation(ScrollView&) {}
  // The view that zooming scales; null: the scroll view does not zoom.
  virtual std::shared_ptr<View> viewForZoomingInScrollView(ScrollView&) { return nullptr; }
};

class ScrollView : public View {
 public:
  ScrollView();
  explicit ScrollView(Rect frame);

  Size contentSize() const { return contentSize_; }
  void setContentSize(Size size);

  // The offset is the bounds' origin. Setting it tells the delegate the
  // view scrolled (when it moved). Animated, the move ends with
  // scrollViewDidEndScrollingAnimation on a later turn of the main run loop.
  Point contentOffset() const { return bounds().origin; }
  void setContentOffset(Point offset) { setContentOffset(offset, false); }
  void setContentOffset(Point offset, bool animated);
  // Scrolls the least needed to show the rectangle (content coordinates).
  void scrollRectToVisible(Rect rect, bool animated);

  EdgeInsets contentInset() const { return contentInset_; }
  void setContentInset(EdgeInsets insets) { contentInset_ = insets; }
  EdgeInsets scrollIndicatorInsets() const { return indicatorInsets_; }
  void setScrollIndicatorInsets(EdgeInsets insets) { indicatorInsets_ = insets; }

  bool isPagingEnabled() const { return paging_; }
  void setPagingEnabled(bool b) { paging_ = b; }
  bool isScrollEnabled() const { return scrollEnabled_; }
  void setScrollEnabled(bool b) { scrollEnabled_ = b; }
  bool bounces() const { return bounces_; }
  void setBounces(bool b) { bounces_ = b; }
  bool showsHorizontalScrollIndicator() const { return showsHorizontal_; }
  void setShowsHorizontalScrollIndicator(bool b) { showsHorizontal_ = b; }
  bool showsVerticalScrollIndicator() const { return showsVertical_; }
  void setShowsVerticalScrollIndicator(bool b) { showsVertical_ = b; }
  ScrollViewIndicatorStyle indicatorStyle() const { return indicatorStyle_; }
  void setIndicatorStyle(ScrollViewIndicatorStyle s) { indicatorStyle_ = s; }
  bool delaysContentTouches() const { return delaysContentTouches_; }
  void setDelaysContentTouches(bool b) { delaysContentTouches_ = b; }
  bool canCancelContentTouches() const { return canCancelContentTouches_; }
  void setCanCancelContentTouches(bool b) { canCancelContentTouches_ = b; }

  // Zooming: the scale stays within [minimum, maximum] and applies only
  // when the delegate names a view to zoom (whose transform it scales).
  double zoomScale() const { return zoomScale_; }
  void setZoomScale(double scale, bool animated = false);
  double minimumZoomScale() const { return minZoom_; }
  void setMinimumZoomScale(double s) { minZoom_ = s; }
  double maximumZoomScale() const { return maxZoom_; }
  void setMaximumZoomScale(double s) { maxZoom_ = s; }

  std::shared_ptr<ScrollViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<ScrollViewDelegate> d) { delegate_ = std::move(d); }

  bool isDragging() const { return dragging_; }
  bool isDecelerating() const { return decelerating_; }

  // The range the offset may rest in: from -inset to the content's far
  // edge (plus inset) less the bounds' size, never below the start.
  Point minimumContentOffset() const;
  Point maximumContentOffset() const;

  // A finger drag moving the content by `translation` (a finger moving up,
  // a negative y, scrolls towards the content's end), then lifting. The
  // delegate hears willBeginDragging, didScroll, then
  // didEndDraggingWillDecelerate. Without bouncing the offset stops at the
  // content's edges. The view goes on moving after the finger lifts (it
  // decelerates) when `decelerate` is asked for, or when it must bounce
  // back inside the content or settle on a page; it then rests on a later
  // turn of the main run loop (didScroll, didEndDecelerating). With paging
  // it rests on a page: the next page in the drag's direction for a flick
  // (`decelerate`), otherwise the nearest one. Nothing happens when
  // scrolling is disabled.
  void simulateDrag(Point translation, bool decelerate);

  std::string kind() const override { return "scroll view"; }

 protected:
  // Called after the offset changed, before the delegate hears of it.
  virtual void contentOffsetDidChange() {}
  // The offset brought inside the resting range.
  Point clampedOffset(Point p) const;

 private:
  Point restingOffset(Point start, Point dragged, Point translation, bool flick) const;
  void moveTo(Point offset);
  std::weak_ptr<ScrollView> weakSelf();

  Size contentSize_;
  EdgeInsets contentInset_;
  EdgeInsets indicatorInsets_;
  bool paging_ = false;
  bool scrollEnabled_ = true;
  bool bounces_ = true;
  bool showsHorizontal_ = true;
  bool showsVertical_ = true;
  ScrollViewIndicatorStyle indicatorStyle_ = ScrollViewIndicatorStyle::Default;
  bool delaysContentTouches_ = true;
  bool canCancelContentTouches_ = true;
  double zoomScale_ = 1;
  double minZoom_ = 1;
  double maxZoom_ = 1;
  std::weak_ptr<ScrollViewDelegate> delegate_;
  bool dragging_ = false;
  bool decelerating_ = false;
  // Moves that end later check this to know no newer move replaced them.
  std::uint64_t motion_ = 0;
};

using ScrollViewPtr = std::shared_ptr<ScrollView>;

}  // namespace ui
