/*
 * Decodes a GIF into pictures and delays, then models its playback as a key-frame animation worked
 * out on demand. The constructor fills the frames and the total time, startGif turns them into key
 * times, and displayedContents computes from the clock which frame is due. No timer runs here, so
 * the shown frame depends only on the start time and the present time. Stopping an animation
 * clears the layer's own contents as well.
 */
#include "app/widgets/sv_gif_view.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "app/widgets/gif_decoder.h"
#include "platform/foundation/bytes.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/text.h"
#include "platform/ui/image.h"
#include "platform/ui/inspector.h"

namespace {

constexpr const char* kGifAnimationKey = "gifAnimation";
// The delay of a frame that gives none or next to none, as players use.
constexpr double kDefaultDelay = 0.1;

std::string pathOfURL(const std::string& url) {
  constexpr std::string_view scheme = "file://";
  if (platform::text::hasPrefix(url, scheme)) {
    std::string path = url.substr(scheme.size());
    // A path whose percent escapes cannot be decoded is used as it stands. A plain path without
    // the scheme is never decoded.
    if (auto decoded = platform::text::percentDecode(path)) return *decoded;
    return path;
  }
  return url;
}

}  // namespace

void getFrameInfo(const std::string& url, std::vector<std::shared_ptr<const ui::Image>>& frames,
                  std::vector<double>& delayTimes, double* totalTime, double* width,
                  double* height) {
  auto bytes = platform::readFile(pathOfURL(url));
  if (!bytes) return;
  auto picture = decodeGif(platform::bytes::view(*bytes));
  if (!picture) return;
  for (const auto& frame : picture->frames) {
    frames.push_back(frame.image);
    // The size is written inside the loop, so a picture without frames leaves both values as they
    // were.
    if (width && height) {
      *width = picture->width;
      *height = picture->height;
    }
    double delay = frame.delay.value_or(kDefaultDelay);
    // The limit lies just above 0.01, so a delay of one hundredth of a second becomes 0.1 too,
    // while 0.02 is kept.
    if (delay < 0.011) delay = kDefaultDelay;
    delayTimes.push_back(delay);
    if (totalTime) *totalTime += delay;
  }
}

SvGifView::SvGifView(ui::Point center, const std::optional<std::string>& fileURL) {
  if (fileURL) getFrameInfo(*fileURL, frames_, frameDelayTimes_, &totalTime_, &width_, &height_);
  setFrame({0, 0, width_ * 0.6, height_ * 0.6});
  // The centre is set after the frame, because setting the frame at origin 0, 0 would move the
  // view away from it.
  setCenter(center);
}

std::vector<std::shared_ptr<const ui::Image>> SvGifView::framesInGif(const std::string& fileURL) {
  std::vector<std::shared_ptr<const ui::Image>> frames;
  std::vector<double> delays;
  getFrameInfo(fileURL, frames, delays);
  return frames;
}

void SvGifView::startGif() {
  if (frames_.empty() || totalTime_ <= 0) return;  // nothing to play
  KeyframeAnimation animation;
  animation.keyPath = "contents";
  double elapsed = 0;
  for (double delay : frameDelayTimes_) {
    // Each key time is the share of the total that has passed when the frame begins. Delays of
    // 0.1, 0.2 and 0.1 give 0, 0.25 and 0.75.
    animation.keyTimes.push_back(elapsed / totalTime_);
    elapsed += delay;
  }
  animation.values = frames_;
  animation.timingFunction = "linear";
  animation.duration = totalTime_;
  animation.repeatCount = FLT_MAX;
  animation.beginTime = platform::now();
  for (auto& [key, running] : animations_) {
    if (key == kGifAnimationKey) {
      // The old animation is moved out first, so its stop callback runs with the new one already
      // in place. The callback clears only the layer's contents, which the running animation
      // covers.
      KeyframeAnimation replaced = std::move(running);
      running = std::move(animation);
      animationDidStop(replaced, false);
      return;
    }
  }
  animations_.emplace_back(kGifAnimationKey, std::move(animation));
}

void SvGifView::stopGif() {
  // The list is emptied before the callbacks run, so a callback finds no animation still
  // registered.
  auto removed = std::move(animations_);
  animations_.clear();
  for (const auto& [key, animation] : removed) animationDidStop(animation, false);
}

void SvGifView::animationDidStop(const KeyframeAnimation&, bool) { contents_ = nullptr; }

const SvGifView::KeyframeAnimation* SvGifView::animationForKey(const std::string& key) const {
  for (const auto& [k, animation] : animations_) {
    if (k == key) return &animation;
  }
  return nullptr;
}

std::shared_ptr<const ui::Image> SvGifView::displayedContents() const {
  const KeyframeAnimation* animation = animationForKey(kGifAnimationKey);
  if (!animation || animation->values.empty() || animation->duration <= 0) return contents_;
  // A clock set back to before the start gives 0, so the first frame shows instead of a negative
  // progress.
  const double elapsed = std::max(0.0, platform::now() - animation->beginTime);
  const double progress = std::fmod(elapsed, animation->duration) / animation->duration;
  std::size_t shown = 0;
  for (std::size_t i = 0; i < animation->keyTimes.size() && i < animation->values.size(); ++i) {
    // The last key time not beyond the progress wins. With a total of 0.4 and key times 0, 0.25
    // and 0.75, 0.6 seconds after the start is 0.2 into the second round, progress 0.5, so the
    // second frame shows.
    if (animation->keyTimes[i] <= progress) shown = i;
  }
  return animation->values[shown];
}

void SvGifView::describe(ui::Inspection& out) const {
  auto shown = displayedContents();
  if (!shown) {
    out.line("gif (empty)");
    return;
  }
  for (std::size_t i = 0; i < frames_.size(); ++i) {
    // Frames are matched by pointer, which works because the animation's values share the image
    // objects of frames_.
    if (frames_[i] == shown) {
      out.line("gif frame " + std::to_string(i + 1) + "/" + std::to_string(frames_.size()));
      return;
    }
  }
  out.line("gif");
}
