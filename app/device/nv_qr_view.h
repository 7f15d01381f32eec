// A view that scans QR codes live with the back camera (a square frame
// with a moving scan line) and reports the text to its delegate; it also
// renders any text as an 800 x 800 QR code image and reads codes out of
// still images.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/device/qr_capture.h"
#include "platform/ui/view.h"

namespace ui {
class Image;
class ImageView;
}  // namespace ui

class NVQRDelegate {
 public:
  virtual ~NVQRDelegate() = default;
  virtual void NVQRViewDidGetContent(const std::string& text) = 0;
  virtual void NVQRViewDidGetImage(const std::shared_ptr<const ui::Image>& image) = 0;
  virtual void NVQRViewError(const std::string& /*error*/) {}
};

class NVQRView : public ui::View, public QRCaptureDelegate {
 public:
  // The view with its camera capture set up and running, its scan frame
  // and its scan line.
  static std::shared_ptr<NVQRView> create(ui::Rect frame = {});

  // Starts the capture if it is not running: the scan line shows and
  // results count again.
  void startScan();
  // Stops a running capture: the line hides and results are ignored.
  void stopScan();
  bool isRunning() const;

  // The text as an 800 x 800 QR code (error correction H, UTF-8), with the
  // logo in its middle when given. The delegate hears of the image, or of
  // the encoder's error (then nothing is returned).
  std::shared_ptr<const ui::Image> getQRImage(const std::string& text);
  std::shared_ptr<const ui::Image> getQRImage(const std::string& text,
                                              const std::shared_ptr<const ui::Image>& subImage);
  // The text of a code in a still image (delegate: content), or
  // "数据获取失败" (delegate: error) when none can be read.
  std::string getQRResult(const std::shared_ptr<const ui::Image>& image);

  std::shared_ptr<NVQRDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<NVQRDelegate> delegate) { delegate_ = std::move(delegate); }
  // Side of the square scan frame in points; 0 stands for 200.
  float rectH() const { return rectH_; }
  void setRectH(float side) { rectH_ = side; }
  const std::shared_ptr<QRCapture>& capture() const { return capture_; }
  void setCapture(std::shared_ptr<QRCapture> capture) { capture_ = std::move(capture); }

  const std::shared_ptr<ui::ImageView>& imageV() const { return imageV_; }
  const std::shared_ptr<ui::View>& redLine() const { return redLine_; }
  bool stoped() const { return stoped_; }

  // The capture read a code (or one whose content is not text).
  void captureResult(QRCapture& capture, const std::optional<std::string>& text) override;

  std::string kind() const override { return "qrView"; }
  void describe(ui::Inspection& out) const override;

  static constexpr int kQRImageSide = 800;

 private:
  explicit NVQRView(ui::Rect frame);
  void initElements();
  void showRedLine();

  std::shared_ptr<ui::ImageView> imageV_;
  float rectH_ = 0;
  std::shared_ptr<ui::View> redLine_;
  bool stoped_ = false;
  std::weak_ptr<NVQRDelegate> delegate_;
  std::shared_ptr<QRCapture> capture_;
};
