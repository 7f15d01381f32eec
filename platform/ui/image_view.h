// A view showing an image, or a sequence of images in turn.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "platform/ui/view.h"

namespace platform {
class Timer;
}

namespace ui {

class Image;

class ImageView : public View {
 public:
  // Like the platform's image view, it ignores touches until told otherwise.
  ImageView();
  explicit ImageView(Rect frame);
  // Sized to the image.
  explicit ImageView(std::shared_ptr<const Image> image,
                     std::shared_ptr<const Image> highlightedImage = nullptr);
  ~ImageView() override;

  const std::shared_ptr<const Image>& image() const { return image_; }
  void setImage(std::shared_ptr<const Image> image) { image_ = std::move(image); }
  const std::shared_ptr<const Image>& highlightedImage() const { return highlightedImage_; }
  void setHighlightedImage(std::shared_ptr<const Image> image) {
    highlightedImage_ = std::move(image);
  }
  bool isHighlighted() const { return highlighted_; }
  void setHighlighted(bool h) { highlighted_ = h; }

  // Frames shown in turn while animating, each for duration / count
  // seconds (a thirtieth of a second when the duration is 0), the whole
  // sequence `repeatCount` times (0: until stopped).
  const std::vector<std::shared_ptr<const Image>>& animationImages() const { return frames_; }
  void setAnimationImages(std::vector<std::shared_ptr<const Image>> images);
  double animationDuration() const { return duration_; }
  void setAnimationDuration(double seconds) { duration_ = seconds; }
  int animationRepeatCount() const { return repeatCount_; }
  void setAnimationRepeatCount(int count) { repeatCount_ = count; }
  void startAnimating();
  void stopAnimating();
  bool isAnimating() const { return animating_; }
  // The index of the frame shown while animating.
  std::size_t currentFrame() const { return frame_; }

  // What a person sees now: the current frame while animating, else the
  // highlighted image when highlighted and set, else the image.
  std::shared_ptr<const Image> displayedImage() const;

  // The image's size.
  Size sizeThatFits(Size size) const override;
  std::string kind() const override { return "image"; }
  // `image "name"`, or `image` for an image made in code.
  void describe(Inspection& out) const override;

 private:
  void tick();

  std::shared_ptr<const Image> image_;
  std::shared_ptr<const Image> highlightedImage_;
  bool highlighted_ = false;
  std::vector<std::shared_ptr<const Image>> frames_;
  double duration_ = 0;
  int repeatCount_ = 0;
  bool animating_ = false;
  std::size_t frame_ = 0;
  std::size_t ticks_ = 0;
  std::shared_ptr<platform::Timer> timer_;
};

}  // namespace ui
