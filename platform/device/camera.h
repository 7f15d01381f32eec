// The camera as a source of frames. A capture session delivers what the
// camera sees to its frame handler on the main run loop while it runs; the
// test face holds pictures (or grey pixels) in front of the camera.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace ui {
class Image;
}

namespace device {

// One frame: its luminance, row by row from the top, and the picture when
// the frame came as one.
struct CameraFrame {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> grey;
  std::shared_ptr<const ui::Image> image;
};

// Camera indices as the capture names them.
inline constexpr int kCameraFront = 0;
inline constexpr int kCameraBack = 1;

class CameraCapture : public std::enable_shared_from_this<CameraCapture> {
 public:
  using FrameHandler = std::function<void(const CameraFrame&)>;

  static std::shared_ptr<CameraCapture> create();

  void setFrameHandler(FrameHandler handler) { handler_ = std::move(handler); }
  int camera() const { return camera_; }
  void setCamera(int index) { camera_ = index; }
  double rotation() const { return rotation_; }
  void setRotation(double degrees) { rotation_ = degrees; }

  void start();
  void stop();
  bool isRunning() const { return running_; }

  // ---- Test face ----
  // The camera sees the picture (its luminance) / the grey pixels. Every
  // capture running now gets the frame on the main run loop; a frame
  // already taken still arrives when its capture stops meanwhile, as on
  // the device. Answers how many captures took the frame.
  static int showImage(const std::shared_ptr<const ui::Image>& image);
  static int showGrey(int width, int height, std::vector<std::uint8_t> grey);
  static int show(CameraFrame frame);
  // Captures running now.
  static std::size_t runningCaptures();

  // The luminance of an image, transparent parts seen as white.
  static CameraFrame frameFromImage(const ui::Image& image);

 private:
  void deliver(const CameraFrame& frame);

  FrameHandler handler_;
  int camera_ = kCameraBack;
  double rotation_ = 0;
  bool running_ = false;
};

}  // namespace device
