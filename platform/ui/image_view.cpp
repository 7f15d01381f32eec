/*
 * Runs an image view's frame animation and picks the one image it shows at a given moment.
 * startAnimating schedules a repeating timer on the main run loop, whose tick moves the counters
 * that displayedImage reads to choose a frame. stopAnimating drops the timer and resets the
 * counters together, so a new start begins at frame 0.
 */
#include "platform/ui/image_view.h"

#include "platform/foundation/run_loop.h"
#include "platform/foundation/timer.h"
#include "platform/ui/image.h"
#include "platform/ui/inspector.h"

namespace ui {

ImageView::ImageView() : ImageView(Rect{}) {}

ImageView::ImageView(Rect frame) : View(frame) { setUserInteractionEnabled(false); }

ImageView::ImageView(std::shared_ptr<const Image> image,
                     std::shared_ptr<const Image> highlightedImage)
    : ImageView(Rect{{0, 0}, image ? image->size() : Size{}}) {
  // The delegated constructor has already read the image's size, so the pointer can be moved from
  // here.
  image_ = std::move(image);
  highlightedImage_ = std::move(highlightedImage);
}

ImageView::~ImageView() {
  if (timer_) timer_->invalidate();
}

void ImageView::setAnimationImages(std::vector<std::shared_ptr<const Image>> images) {
  const bool wasAnimating = animating_;
  // Stopping first lets the restart work out a new interval from the new frame count; an empty
  // list leaves the view stopped.
  stopAnimating();
  frames_ = std::move(images);
  if (wasAnimating) startAnimating();
}

void ImageView::startAnimating() {
  if (animating_ || frames_.empty()) return;
  animating_ = true;
  frame_ = 0;
  ticks_ = 0;
  // Fixed for the run: 2 seconds over 4 frames gives 0.5 each, and a later duration change waits
  // for the next start.
  const double perFrame = duration_ > 0 ? duration_ / frames_.size() : 1.0 / 30;
  // The timer dies with the view (see the destructor), so `this` is safe.
  timer_ = platform::Timer::scheduled(platform::RunLoop::main(), perFrame, true,
                                      [this](platform::Timer&) { tick(); });
}

void ImageView::stopAnimating() {
  if (timer_) {
    timer_->invalidate();
    timer_.reset();
  }
  animating_ = false;
  frame_ = 0;
  ticks_ = 0;
}

void ImageView::tick() {
  if (!animating_ || frames_.empty()) return;
  ++ticks_;
  // Ticks count across repeats: 3 frames repeated twice cover ticks 0 to 5, and tick 6 stops.
  if (repeatCount_ > 0 && ticks_ >= frames_.size() * static_cast<std::size_t>(repeatCount_)) {
    stopAnimating();
    return;
  }
  frame_ = ticks_ % frames_.size();
}

std::shared_ptr<const Image> ImageView::displayedImage() const {
  if (animating_ && frame_ < frames_.size()) return frames_[frame_];
  if (highlighted_ && highlightedImage_) return highlightedImage_;
  return image_;
}

Size ImageView::sizeThatFits(Size) const {
  if (image_) return image_->size();
  if (!frames_.empty() && frames_.front()) return frames_.front()->size();
  return {};
}

void ImageView::describe(Inspection& out) const {
  auto shown = displayedImage();
  if (!shown) return;
  out.line(shown->name().empty() ? "image" : "image " + Inspection::quote(shown->name()));
}

}  // namespace ui
