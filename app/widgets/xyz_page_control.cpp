/*
 * Keeps a list of one picture per page beside the platform control's own state. A change of page
 * or page count goes to the base class first, and updateDots then rebuilds the list from the
 * resulting values.
 */
#include "app/widgets/xyz_page_control.h"

#include "platform/ui/image.h"

XYZPageControl::XYZPageControl() = default;

XYZPageControl::XYZPageControl(ui::Rect frame) : ui::PageControl(frame) {}

void XYZPageControl::setImageNormal(ImagePtr image) {
  imageNormal_ = std::move(image);
  updateDots();
}

void XYZPageControl::setImageCurrent(ImagePtr image) {
  imageCurrent_ = std::move(image);
  updateDots();
}

void XYZPageControl::setNumberOfPages(int n) {
  ui::PageControl::setNumberOfPages(n);
  updateDots();
}

void XYZPageControl::setCurrentPage(int page) {
  ui::PageControl::setCurrentPage(page);
  updateDots();
}

void XYZPageControl::updateCurrentPageDisplay() { updateDots(); }

bool XYZPageControl::tapRightHalf() {
  bool moved = ui::PageControl::tapRightHalf();
  updateDots();
  return moved;
}

bool XYZPageControl::tapLeftHalf() {
  bool moved = ui::PageControl::tapLeftHalf();
  updateDots();
  return moved;
}

void XYZPageControl::updateDots() {
  if (!imageNormal_ && !imageCurrent_) return;
  // With 4 pages and current page 2 the list is normal, normal, current, normal; a picture that is
  // not set leaves null in its places.
  dots_.assign(static_cast<std::size_t>(numberOfPages()), imageNormal_);
  int current = currentPage();
  // The range check prevents a write outside the list, as when there are no pages.
  if (current >= 0 && current < numberOfPages()) dots_[static_cast<std::size_t>(current)] = imageCurrent_;
}
