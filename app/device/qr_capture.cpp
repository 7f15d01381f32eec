/*
 * Passes camera frames through the barcode decoder and reports the first QR code found in a frame
 * to a delegate. The camera calls back through a handler that create() installs, and start, stop
 * and the camera settings are forwarded to the same camera object. Setting a live delegate also
 * starts the camera.
 */
#include "app/device/qr_capture.h"

#include "app/device/barcode_decoder.h"
#include "platform/device/camera.h"
#include "platform/ui/inspector.h"
#include "platform/ui/view.h"

namespace {

// The camera picture under the scan frame.
class CapturePreview : public ui::View {
 public:
  bool luminance = false;
  std::string kind() const override { return "cameraPreview"; }
  void describe(ui::Inspection& out) const override {
    out.line(luminance ? "camera preview (luminance)" : "camera preview");
  }
};

}  // namespace

std::shared_ptr<QRCapture> QRCapture::create() {
  std::shared_ptr<QRCapture> capture(new QRCapture());
  std::weak_ptr<QRCapture> weak = capture;
  // Installed here and not in the constructor because a weak pointer needs an owning shared_ptr
  // first. It is weak since the capture owns the camera, which holds this handler.
  capture->camera_->setFrameHandler([weak](const device::CameraFrame& frame) {
    if (auto self = weak.lock()) self->frameArrived(frame);
  });
  return capture;
}

QRCapture::QRCapture()
    : camera_(device::CameraCapture::create()), layer_(std::make_shared<CapturePreview>()) {}

QRCapture::~QRCapture() { camera_->stop(); }

int QRCapture::camera() const { return camera_->camera(); }
void QRCapture::setCamera(int index) { camera_->setCamera(index); }
double QRCapture::rotation() const { return camera_->rotation(); }
void QRCapture::setRotation(double degrees) { camera_->setRotation(degrees); }

void QRCapture::setDelegate(std::weak_ptr<QRCaptureDelegate> delegate) {
  delegate_ = std::move(delegate);
  // An empty or expired delegate does not start the camera, nor does it stop one already running.
  if (!delegate_.expired()) start();
}

void QRCapture::setLuminance(bool on) {
  luminance_ = on;
  // The cast holds because the constructor makes layer_ a CapturePreview and nothing replaces it.
  static_cast<CapturePreview&>(*layer_).luminance = on;
}

void QRCapture::start() { camera_->start(); }
void QRCapture::stop() { camera_->stop(); }
bool QRCapture::running() const { return camera_->isRunning(); }

void QRCapture::frameArrived(const device::CameraFrame& frame) {
  auto symbols = decodeBarcodes(frame, BarcodeSymbologies::QRCodeOnly);
  if (symbols.empty()) return;  // nothing readable in this frame: keep looking
  // Keeps the capture alive through the call, in case the delegate drops its last reference to it.
  auto self = shared_from_this();
  if (auto d = delegate()) d->captureResult(*this, symbols.front().text);
}
