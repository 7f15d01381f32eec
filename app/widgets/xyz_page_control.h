// A page control whose dots are pictures: the current page's dot shows
// `imageCurrent`, the others `imageNormal`. Without pictures it is the
// platform control ("XYZPageControl" in interface files).
#pragma once

#include <memory>
#include <vector>

#include "platform/ui/controls.h"

namespace ui {
class Image;
}

class XYZPageControl : public ui::PageControl {
 public:
  using ImagePtr = std::shared_ptr<const ui::Image>;

  XYZPageControl();
  explicit XYZPageControl(ui::Rect frame);

  const ImagePtr& imageNormal() const { return imageNormal_; }
  void setImageNormal(ImagePtr image);
  const ImagePtr& imageCurrent() const { return imageCurrent_; }
  void setImageCurrent(ImagePtr image);

  // The platform behaviour, then updateDots.
  void setNumberOfPages(int n);
  void setCurrentPage(int page);
  void updateCurrentPageDisplay();
  bool tapRightHalf();
  bool tapLeftHalf();
  bool simulateTap() override { return tapRightHalf(); }

  // Gives every dot, in page order, its picture; nothing while neither
  // picture is set (the platform dots stay).
  void updateDots();

  // The picture each dot shows, in page order; empty while the control
  // draws the platform dots.
  const std::vector<ImagePtr>& dotImages() const { return dots_; }

 private:
  ImagePtr imageNormal_;
  ImagePtr imageCurrent_;
  std::vector<ImagePtr> dots_;
};
