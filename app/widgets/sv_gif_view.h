// A view playing an animated GIF of the application's resources through a
// key-frame animation of its layer's contents.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/view.h"

namespace ui {
class Image;
}

// Decodes the GIF file at `url` (a path or a "file://" URL): appends each
// frame's picture to `frames` and its delay in seconds to `delayTimes`, adds
// the delays to `*totalTime` when given, and writes the pixel size when both
// `width` and `height` are given. A frame without a delay, or with one below
// a hundredth of a second, lasts 0.1 s. A missing or malformed file adds
// nothing.
void getFrameInfo(const std::string& url, std::vector<std::shared_ptr<const ui::Image>>& frames,
                  std::vector<double>& delayTimes, double* totalTime = nullptr,
                  double* width = nullptr, double* height = nullptr);

class SvGifView : public ui::View {
 public:
  // A key-frame animation of a layer property, as the compositor plays it.
  struct KeyframeAnimation {
    std::string keyPath;
    std::vector<double> keyTimes;
    std::vector<std::shared_ptr<const ui::Image>> values;
    std::string timingFunction;
    double duration = 0;
    float repeatCount = 0;
    double beginTime = 0;  // the clock's instant when it was added
  };

  // Decodes the file when a URL is given; sized 0.6 x the picture's pixel
  // size and centred on `center`.
  SvGifView(ui::Point center, const std::optional<std::string>& fileURL);

  // The frame pictures of the GIF file at `fileURL`, in file order; none
  // for a missing or malformed file.
  static std::vector<std::shared_ptr<const ui::Image>> framesInGif(const std::string& fileURL);

  // Plays the frames without end, under the layer key "gifAnimation".
  void startGif();
  // Removes every animation of the layer; the view then shows nothing.
  void stopGif();
  // The animation delegate's stop callback: clears the layer's contents.
  void animationDidStop(const KeyframeAnimation& animation, bool finished);

  // The layer's animations.
  const KeyframeAnimation* animationForKey(const std::string& key) const;
  std::size_t animationCount() const { return animations_.size(); }
  // The layer's own contents (nothing unless set).
  const std::shared_ptr<const ui::Image>& layerContents() const { return contents_; }
  // What the screen shows now: the frame the running animation has reached
  // on the clock, else the layer's own contents.
  std::shared_ptr<const ui::Image> displayedContents() const;

  const std::vector<std::shared_ptr<const ui::Image>>& frames() const { return frames_; }
  const std::vector<double>& frameDelayTimes() const { return frameDelayTimes_; }
  double totalTime() const { return totalTime_; }

  std::string kind() const override { return "gif"; }
  // "gif frame 2/3" while a frame shows, "gif (empty)" otherwise.
  void describe(ui::Inspection& out) const override;

 private:
  std::vector<std::shared_ptr<const ui::Image>> frames_;
  std::vector<double> frameDelayTimes_;
  double width_ = 0;
  double height_ = 0;
  double totalTime_ = 0;
  std::shared_ptr<const ui::Image> contents_;
  std::vector<std::pair<std::string, KeyframeAnimation>> animations_;
};
