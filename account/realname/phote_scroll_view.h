// One zoomable page of the example photographs: an image view filling the
// page, zoomed between 1.0 and 2.5. A double tap zooms in on the 80 x 80
// point square around the tap, or back to 1 once fully zoomed in. Main
// thread only.
#pragma once

#include <memory>

#include "platform/ui/scroll_view.h"

namespace ui {
class GestureRecognizer;
class ImageView;
}  // namespace ui

class PhoteScrollView : public ui::ScrollView {
 public:
  static constexpr double kMaximumZoom = 2.5;
  static constexpr double kMinimumZoom = 1.0;
  static constexpr double kZoomSquare = 80;

  // Made through create(): the page is its own zoom delegate.
  static std::shared_ptr<PhoteScrollView> initWithFrame(ui::Rect frame);

  std::shared_ptr<ui::ImageView> imageView;

  // The double-tap handler.
  void zoomInOrOut(ui::GestureRecognizer& tap);
  // The view that zooms: the image view.
  std::shared_ptr<ui::View> viewForZoomingInScrollView();

  std::string kind() const override { return "PhoteScrollView"; }

  explicit PhoteScrollView(ui::Rect frame);

 private:
  class ZoomDelegate;
  std::shared_ptr<ZoomDelegate> zoomDelegate_;
};
