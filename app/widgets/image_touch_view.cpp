/*
 * Passes a touch on a carousel page to the weakly held delegate with the page's tag; simulateTap
 * takes the same path unless interaction is off.
 */
#include "app/widgets/image_touch_view.h"

ImageTouchView::ImageTouchView(ui::Rect frame) : ui::ImageView(frame) {
  setUserInteractionEnabled(true);
}

void ImageTouchView::touchesBegan() {
  // Keeps the page alive until the delegate returns.
  auto self = std::static_pointer_cast<ImageTouchView>(shared_from_this());
  if (auto d = delegate()) d->imageTouchViewClickImageIndex(*this, tag());
}

bool ImageTouchView::simulateTap() {
  if (!isUserInteractionEnabled()) return false;
  touchesBegan();
  return true;
}
