// One page of the image carousel: an image view that reports touches.
#pragma once

#include <memory>

#include "platform/ui/image_view.h"

class ImageTouchView;

// Every method is optional.
class ImageTouchViewDelegate {
 public:
  virtual ~ImageTouchViewDelegate() = default;
  // A touch began on the page; `index` is its tag (the page number).
  virtual void imageTouchViewClickImageIndex(ImageTouchView& /*view*/, long /*index*/) {}
};

class ImageTouchView : public ui::ImageView {
 public:
  // User interaction is on.
  explicit ImageTouchView(ui::Rect frame);

  // The tap receiver. Held weakly: the receiver is normally the screen that
  // owns the carousel.
  std::shared_ptr<ImageTouchViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<ImageTouchViewDelegate> d) { delegate_ = std::move(d); }

  // A touch begins on the page (touch-down, not release): the receiver
  // hears of it with the page's tag.
  void touchesBegan();

  std::string kind() const override { return "image"; }
  bool simulateTap() override;

 private:
  std::weak_ptr<ImageTouchViewDelegate> delegate_;
};
