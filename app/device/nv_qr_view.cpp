/*
 * Scans QR codes with the camera, draws text as a QR image and reads codes out of still images,
 * reporting to one delegate. For scanning, create wires up the capture and its overlay, startScan
 * begins delivery, and the first result stops it again before the delegate hears of it. Drawing
 * goes from text to modules to pixels, with an optional picture laid over the middle.
 */
#include "app/device/nv_qr_view.h"

#include <qrencode.h>

#include <cerrno>
#include <cstring>

#include "app/device/barcode_decoder.h"
#include "platform/device/camera.h"
#include "platform/foundation/bundle.h"
#include "platform/ui/animation.h"
#include "platform/ui/image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/inspector.h"

namespace {

constexpr unsigned kEciUtf8 = 26;
// The QR standard asks for a clear margin of four modules so that readers can find the code.
constexpr int kQuietZoneModules = 4;

// Objects from the QR library must go back through its own free functions, not delete.
struct QRinputDeleter {
  void operator()(QRinput* input) const { QRinput_free(input); }
};
struct QRcodeDeleter {
  void operator()(QRcode* code) const { QRcode_free(code); }
};

bool isAscii(const std::string& text) {
  // Unsigned matters: where char is signed, bytes from 0x80 up would be negative and pass as
  // ASCII.
  for (unsigned char c : text) {
    if (c >= 0x80) return false;
  }
  return true;
}

// The text as QR modules at level H. Text beyond ASCII goes in byte mode
// behind a UTF-8 designator, so readers do not guess another encoding.
std::unique_ptr<QRcode, QRcodeDeleter> encode(const std::string& text, std::string& error) {
  // Cleared first, so that an error left by an earlier call is not reported as the reason here.
  errno = 0;
  std::unique_ptr<QRcode, QRcodeDeleter> code;
  if (isAscii(text)) {
    // Version 0 lets the library choose the smallest symbol that fits; the final 1 keeps letter
    // case.
    code.reset(QRcode_encodeString(text.c_str(), 0, QR_ECLEVEL_H, QR_MODE_8, 1));
  } else {
    std::unique_ptr<QRinput, QRinputDeleter> input(QRinput_new2(0, QR_ECLEVEL_H));
    // The designator must precede the data it describes. If either append fails, code stays null
    // and the error branch takes over.
    if (input && QRinput_appendECIheader(input.get(), kEciUtf8) == 0 &&
        QRinput_append(input.get(), QR_MODE_8, static_cast<int>(text.size()),
                       reinterpret_cast<const unsigned char*>(text.data())) == 0) {
      code.reset(QRcode_encodeInput(input.get()));
    }
  }
  if (!code) {
    int e = errno != 0 ? errno : EINVAL;
    error = std::string("QR encoding failed: ") + std::strerror(e);
  }
  return code;
}

// The modules drawn black on white over side x side pixels, with a quiet
// zone of four modules, the code centred.
std::shared_ptr<const ui::Image> render(const QRcode& code, int side) {
  const int width = code.width;
  // Whole pixels per module keep the edges sharp. With side 300 and width 25, 300 / 33 gives scale
  // 9, the code takes 225 pixels and the offset is 37.
  int scale = side / (width + 2 * kQuietZoneModules);
  // With too many modules for the side the scale stays at 1 and the offset can turn negative; the
  // range checks in the loops then keep writes inside the buffer.
  if (scale < 1) scale = 1;
  const int offset = (side - width * scale) / 2;
  // Four bytes per pixel, all 255: opaque white, so only dark modules need drawing.
  ui::Image::Bytes pixels(static_cast<std::size_t>(side) * side * 4, 255);
  for (int my = 0; my < width; ++my) {
    for (int mx = 0; mx < width; ++mx) {
      // The lowest bit of a module byte says dark; the other bits describe the module's role.
      if (!(code.data[my * width + mx] & 1)) continue;
      for (int y = offset + my * scale; y < offset + (my + 1) * scale; ++y) {
        if (y < 0 || y >= side) continue;
        for (int x = offset + mx * scale; x < offset + (mx + 1) * scale; ++x) {
          if (x < 0 || x >= side) continue;
          std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * side + x) * 4];
          // The fourth byte is left at 255, so dark pixels stay opaque.
          p[0] = p[1] = p[2] = 0;
        }
      }
    }
  }
  return ui::Image::withPixels(side, side, std::move(pixels));
}

}  // namespace

std::shared_ptr<NVQRView> NVQRView::create(ui::Rect frame) {
  // Built in two steps because initElements calls shared_from_this(), which needs an owning
  // shared_ptr to exist already.
  std::shared_ptr<NVQRView> view(new NVQRView(frame));
  view->initElements();
  return view;
}

NVQRView::NVQRView(ui::Rect frame) : ui::View(frame) {}

void NVQRView::initElements() {
  // Once the capture exists, a further call only fits it to the current bounds and recentres the
  // frame picture.
  if (capture_) {
    capture_->layer()->setFrame(bounds());
    if (imageV_) imageV_->setCenter(center());
  } else {
    auto capture = QRCapture::create();
    capture_ = capture;
    capture->setCamera(device::kCameraBack);
    capture->setRotation(90.0);
    capture->setDelegate(std::static_pointer_cast<NVQRView>(shared_from_this()));
    capture->setLuminance(true);
    capture->layer()->setFrame(bounds());
    addSubview(capture->layer());

    // Zero stands for a side that has not been set.
    if (rectH_ == 0) rectH_ = 200.0f;
    imageV_ = std::make_shared<ui::ImageView>();
    if (auto path = platform::Bundle::main()->pathForResource("pick_bg@2x", "png")) {
      imageV_->setImage(ui::Image::withContentsOfFile(*path));
    }
    imageV_->setFrame({0, 0, rectH_, rectH_});
    imageV_->setContentMode(ui::ContentMode::ScaleToFill);
    addSubview(imageV_);
    imageV_->setCenter(center());
  }
  showRedLine();
}

void NVQRView::showRedLine() {
  const ui::Point c = center();
  const double s = rectH_;
  // Starts 5 points inside the top of the square: centre (160, 240) and side 200 give x 65, y 145
  // and width 190, and the sweep ends at y 335.
  auto line = std::make_shared<ui::View>(ui::Rect{c.x - s / 2 + 5, c.y - s / 2 + 5, s - 10, 1});
  line->setBackgroundColor(ui::Color::rgba(0, 1, 0));
  line->setAutoresizingMask(ui::kFlexibleWidth);
  redLine_ = line;
  addSubview(line);
  // Weak, so the repeating animation does not keep a removed line alive.
  std::weak_ptr<ui::View> weak = line;
  const ui::Rect end{line->frame().x(), c.y + s / 2 - 5, line->frame().width(), 1};
  ui::animate(
      1.0, 0, ui::kAnimationOptionRepeat,
      [weak, end] {
        if (auto l = weak.lock()) l->setFrame(end);
      },
      [weak](bool) {
        if (auto l = weak.lock()) l->removeFromSuperview();
      });
}

// Does nothing while already running, so repeated calls are harmless; stopScan mirrors this.
void NVQRView::startScan() {
  if (capture_ && !capture_->running()) {
    capture_->start();
    if (redLine_) redLine_->setHidden(false);
    stoped_ = false;
  }
}

void NVQRView::stopScan() {
  if (capture_ && capture_->running()) {
    capture_->stop();
    if (redLine_) redLine_->setHidden(true);
    stoped_ = true;
  }
}

bool NVQRView::isRunning() const { return capture_ && capture_->running(); }

void NVQRView::captureResult(QRCapture&, const std::optional<std::string>& text) {
  // Drops a result that arrives after stopScan.
  if (stoped_) return;
  auto self = shared_from_this();  // the delegate may let go of the view
  // Stops before telling the delegate, so each start yields at most one result and the delegate
  // may start again from its callback.
  stopScan();
  auto d = delegate();
  if (!d) return;
  if (text) d->NVQRViewDidGetContent(*text);
  else d->NVQRViewError("获取失败");
}

std::shared_ptr<const ui::Image> NVQRView::getQRImage(const std::string& text) {
  return getQRImage(text, nullptr);
}

// The image is both returned and passed to the delegate; on an encoding failure the delegate gets
// the error text and the caller null.
std::shared_ptr<const ui::Image> NVQRView::getQRImage(
    const std::string& text, const std::shared_ptr<const ui::Image>& subImage) {
  std::string error;
  auto code = encode(text, error);
  if (!code) {
    if (auto d = delegate()) d->NVQRViewError(error);
    return nullptr;
  }
  std::shared_ptr<const ui::Image> image = render(*code, kQRImageSide);
  if (subImage) {
    const int W = static_cast<int>(image->size().width);
    const int H = static_cast<int>(image->size().height);
    const int w = static_cast<int>(subImage->size().width);
    const int h = static_cast<int>(subImage->size().height);
    // Scale 1 makes points equal pixels, so the result keeps the size of the drawn code.
    ui::ImageContext context(ui::Size{static_cast<double>(W), static_cast<double>(H)}, 1);
    context.drawImage(*image, {0, 0, static_cast<double>(W), static_cast<double>(H)});
    // Centred at its own size: width 60 over 300 starts at x 120. It hides modules, which level H
    // can make up for to roughly 30 percent.
    context.drawImage(*subImage, {static_cast<double>((W - w) / 2),
                                  static_cast<double>((H - h) / 2), static_cast<double>(w),
                                  static_cast<double>(h)});
    image = context.makeImage();
  }
  if (auto d = delegate()) d->NVQRViewDidGetImage(image);
  return image;
}

// Takes the first symbol that carries text. A null image counts as a failure, and then the failure
// message itself is returned as well as sent to the delegate.
std::string NVQRView::getQRResult(const std::shared_ptr<const ui::Image>& image) {
  std::optional<std::string> text;
  if (image) {
    for (const auto& symbol : decodeBarcodes(*image, BarcodeSymbologies::Default)) {
      if (symbol.text) {
        text = symbol.text;
        break;
      }
    }
  }
  auto d = delegate();
  if (text) {
    if (d) d->NVQRViewDidGetContent(*text);
    return *text;
  }
  const std::string failed = "数据获取失败";
  if (d) d->NVQRViewError(failed);
  return failed;
}

void NVQRView::describe(ui::Inspection& out) const {
  // Reports the capture's live state, so a view that was never started reads as stopped.
  out.line(std::string("qr scanner ") + (isRunning() ? "\"scanning\"" : "\"stopped\""));
}
