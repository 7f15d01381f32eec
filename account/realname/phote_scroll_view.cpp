/*
 * Lets one image be pinched and double-tapped to zoom inside its own scroll view. The scroll view
 * asks its delegate which view to scale, and the delegate passes the question back to the page,
 * which answers with imageView. Pages must come from initWithFrame, because the bare constructor
 * sets no zoom limits, image view or gesture.
 */
#include "account/realname/phote_scroll_view.h"

#include <algorithm>

#include "platform/ui/gesture.h"
#include "platform/ui/image_view.h"

// Holds the page by plain reference because the page owns this object; a shared pointer back would
// make the two keep each other alive.
class PhoteScrollView::ZoomDelegate : public ui::ScrollViewDelegate {
 public:
  explicit ZoomDelegate(PhoteScrollView& page) : page_(page) {}
  std::shared_ptr<ui::View> viewForZoomingInScrollView(ui::ScrollView&) override {
    return page_.viewForZoomingInScrollView();
  }

 private:
  PhoteScrollView& page_;
};

PhoteScrollView::PhoteScrollView(ui::Rect frame) : ui::ScrollView(frame) {}

std::shared_ptr<PhoteScrollView> PhoteScrollView::initWithFrame(ui::Rect frame) {
  auto page = std::make_shared<PhoteScrollView>(frame);
  page->setMaximumZoomScale(kMaximumZoom);
  page->setMinimumZoomScale(kMinimumZoom);
  page->zoomDelegate_ = std::make_shared<ZoomDelegate>(*page);
  page->setDelegate(page->zoomDelegate_);
  page->imageView = std::make_shared<ui::ImageView>(page->bounds());
  page->addSubview(page->imageView);
  // The page owns the recognizer and the recognizer its handler, so the handler may hold the page
  // only weakly.
  std::weak_ptr<PhoteScrollView> weak = page;
  auto doubleTap = std::make_shared<ui::TapGestureRecognizer>(
      page.get(), "zoomInOrOut:", [weak](ui::GestureRecognizer& g) {
        if (auto p = weak.lock()) p->zoomInOrOut(g);
      });
  doubleTap->setNumberOfTapsRequired(2);
  page->addGestureRecognizer(doubleTap);
  return page;
}

std::shared_ptr<ui::View> PhoteScrollView::viewForZoomingInScrollView() { return imageView; }

void PhoteScrollView::zoomInOrOut(ui::GestureRecognizer& tap) {
  // Only the full 2.5 leads back to 1; a page pinched to 1.5 is zoomed in further.
  if (zoomScale() >= kMaximumZoom) {
    setZoomScale(1, true);
    setContentSize(bounds().size);
    setContentOffset({0, 0}, true);
    return;
  }
  // The square around the tap fills the page as far as the zoom allows.
  const ui::Point at = tap.locationInView(this);
  const ui::Rect square{at.x - kZoomSquare / 2, at.y - kZoomSquare / 2, kZoomSquare, kZoomSquare};
  // On a 320 x 480 page this is min(4, 6) = 4, more than the maximum of 2.5.
  const double wanted = std::min(bounds().width() / square.width(), bounds().height() / square.height());
  setZoomScale(wanted, true);
  // Read back because the scroll view limits the wanted scale; the size and offset must use the
  // scale in effect.
  const double scale = zoomScale();
  const ui::Rect page = bounds();
  setContentSize({page.width() * scale, page.height() * scale});
  // Brings the square's centre to the page's centre. At scale 2.5 on a 320-wide page, a tap at x =
  // 200 gives 200 * 2.5 - 160 = 340, while x = 20 gives -110, an offset outside the content that
  // needs clamping.
  setContentOffset(clampedOffset({square.midX() * scale - page.width() / 2,
                                  square.midY() * scale - page.height() / 2}),
                   true);
}
