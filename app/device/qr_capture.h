// A camera capture that reads QR codes: it shows what the camera sees in a
// luminance preview and tells its delegate the text of each code it reads.
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace device {
class CameraCapture;
struct CameraFrame;
}  // namespace device
namespace ui {
class View;
}

class QRCapture;

class QRCaptureDelegate {
 public:
  virtual ~QRCaptureDelegate() = default;
  // A code was read: its text, or nothing when its content is not text.
  // On the main thread.
  virtual void captureResult(QRCapture& capture, const std::optional<std::string>& text) = 0;
};

class QRCapture : public std::enable_shared_from_this<QRCapture> {
 public:
  static std::shared_ptr<QRCapture> create();
  ~QRCapture();

  int camera() const;
  void setCamera(int index);
  double rotation() const;
  void setRotation(double degrees);

  std::shared_ptr<QRCaptureDelegate> delegate() const { return delegate_.lock(); }
  // Becoming the delegate starts the camera.
  void setDelegate(std::weak_ptr<QRCaptureDelegate> delegate);

  bool luminance() const { return luminance_; }
  void setLuminance(bool on);
  // The preview of what the camera sees.
  const std::shared_ptr<ui::View>& layer() const { return layer_; }

  void start();
  void stop();
  bool running() const;

 private:
  QRCapture();
  void frameArrived(const device::CameraFrame& frame);

  std::shared_ptr<device::CameraCapture> camera_;
  std::shared_ptr<ui::View> layer_;
  std::weak_ptr<QRCaptureDelegate> delegate_;
  bool luminance_ = false;
};
