/*
 * Passes still pictures or grey pixels to the camera captures that are running. start() and stop()
 * keep a shared, mutex-guarded list of weak references; show() checks a frame, copies that list
 * and posts one task per live capture to the main run loop, where the capture's handler receives
 * it. Pictures are first turned into one luminance byte per pixel.
 */
#include "platform/device/camera.h"

#include <algorithm>
#include <mutex>

#include "platform/foundation/run_loop.h"
#include "platform/foundation/singleton.h"
#include "platform/ui/image.h"

namespace device {

namespace {

// The captures that run now.
struct CameraState {
  std::mutex mutex;
  // Weak, so being listed doesn't keep a capture alive; one destroyed without stop() leaves an
  // expired entry until another running capture stops.
  std::vector<std::weak_ptr<CameraCapture>> running;
};

std::shared_ptr<CameraState> cameraState() {
  static platform::Singleton<CameraState> s;
  return s.get([] { return std::make_shared<CameraState>(); });
}

}  // namespace

std::shared_ptr<CameraCapture> CameraCapture::create() { return std::make_shared<CameraCapture>(); }

void CameraCapture::start() {
  // A second entry in the list would bring each frame to the handler twice.
  if (running_) return;
  running_ = true;
  auto s = cameraState();
  std::lock_guard lock(s->mutex);
  s->running.push_back(weak_from_this());
}

void CameraCapture::stop() {
  if (!running_) return;
  running_ = false;
  auto s = cameraState();
  std::lock_guard lock(s->mutex);
  std::erase_if(s->running, [this](const std::weak_ptr<CameraCapture>& w) {
    auto c = w.lock();
    return !c || c.get() == this;
  });
}

void CameraCapture::deliver(const CameraFrame& frame) {
  auto self = shared_from_this();  // the handler may drop the capture
  if (handler_) handler_(frame);
}

CameraFrame CameraCapture::frameFromImage(const ui::Image& image) {
  CameraFrame frame;
  frame.width = image.pixelWidth();
  frame.height = image.pixelHeight();
  frame.grey.resize(static_cast<std::size_t>(frame.width) * frame.height);
  const auto& px = image.pixels();
  for (std::size_t i = 0; i < frame.grey.size(); ++i) {
    const std::uint8_t* p = &px[i * 4];
    // The weights add up to 1000, so the result stays within 0 to 255: pure red gives 255 * 299 /
    // 1000 = 76.
    unsigned luma = (p[0] * 299u + p[1] * 587u + p[2] * 114u) / 1000u;
    // Over white: what shows through a transparent pixel is light.
    unsigned seen = (luma * p[3] + 255u * (255u - p[3])) / 255u;
    // At alpha 128 that red becomes (76 * 128 + 255 * 127) / 255 = 165; at alpha 0 any colour
    // becomes 255.
    frame.grey[i] = static_cast<std::uint8_t>(seen);
  }
  return frame;
}

int CameraCapture::showImage(const std::shared_ptr<const ui::Image>& image) {
  if (!image) return 0;
  CameraFrame frame = frameFromImage(*image);
  frame.image = image;
  return show(std::move(frame));
}

int CameraCapture::showGrey(int width, int height, std::vector<std::uint8_t> grey) {
  CameraFrame frame;
  frame.width = width;
  frame.height = height;
  frame.grey = std::move(grey);
  return show(std::move(frame));
}

int CameraCapture::show(CameraFrame frame) {
  // Signs are tested before the cast, which would turn a negative size into a huge one; a 4 by 3
  // frame needs exactly 12 grey bytes.
  if (frame.width <= 0 || frame.height <= 0 ||
      frame.grey.size() != static_cast<std::size_t>(frame.width) * frame.height) {
    return 0;
  }
  std::vector<std::weak_ptr<CameraCapture>> targets;
  {
    auto s = cameraState();
    std::lock_guard lock(s->mutex);
    targets = s->running;
  }
  auto shared = std::make_shared<const CameraFrame>(std::move(frame));
  int taken = 0;
  for (auto& weak : targets) {
    if (weak.expired()) continue;
    ++taken;
    // Holds the capture weakly: if destroyed before the task runs, it gets nothing although it was
    // counted.
    platform::RunLoop::main()->perform([weak, shared] {
      if (auto capture = weak.lock()) capture->deliver(*shared);
    });
  }
  return taken;
}

std::size_t CameraCapture::runningCaptures() {
  auto s = cameraState();
  std::lock_guard lock(s->mutex);
  return static_cast<std::size_t>(
      std::count_if(s->running.begin(), s->running.end(),
                    [](const std::weak_ptr<CameraCapture>& w) { return !w.expired(); }));
}

}  // namespace device
