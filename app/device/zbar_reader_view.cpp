/*
 * Reads barcodes from live camera frames and hands each frame's symbols, together with a picture
 * of it, to a delegate. create() connects the camera to frameArrived, which decodes, converts the
 * results and makes a picture from the grey pixels if the frame brought none. Frames without
 * symbols are passed over silently.
 */
#include "app/device/zbar_reader_view.h"

#include "app/device/barcode_decoder.h"
#include "platform/device/camera.h"
#include "platform/ui/image.h"
#include "platform/ui/inspector.h"

std::shared_ptr<ZBarReaderView> ZBarReaderView::create(ui::Rect frame) {
  std::shared_ptr<ZBarReaderView> view(new ZBarReaderView(frame));
  // The view owns the camera and the camera holds the handler, so a strong pointer here would keep
  // both alive for good.
  std::weak_ptr<ZBarReaderView> weak = view;
  view->camera_->setFrameHandler([weak](const device::CameraFrame& f) {
    if (auto self = weak.lock()) self->frameArrived(f);
  });
  return view;
}

ZBarReaderView::ZBarReaderView(ui::Rect frame)
    : ui::View(frame), camera_(device::CameraCapture::create()) {
  camera_->setCamera(device::kCameraBack);
}

ZBarReaderView::~ZBarReaderView() { camera_->stop(); }

void ZBarReaderView::start() { camera_->start(); }
void ZBarReaderView::stop() { camera_->stop(); }
bool ZBarReaderView::isRunning() const { return camera_->isRunning(); }

void ZBarReaderView::frameArrived(const device::CameraFrame& frame) {
  if (!isRunning()) return;
  auto decoded = decodeBarcodes(frame, BarcodeSymbologies::Default);
  if (decoded.empty()) return;
  ZBarSymbolSet symbols;
  // The strings are moved out, so `decoded` must not be read after this loop.
  for (auto& d : decoded) symbols.push_back({std::move(d.typeName), std::move(d.text)});
  std::shared_ptr<const ui::Image> image = frame.image;
  if (!image) {
    ui::Image::Bytes rgba;
    rgba.reserve(frame.grey.size() * 4);
    // Each grey byte becomes one opaque RGBA pixel: 128 turns into 128, 128, 128, 255. That is why
    // four times the grey size is reserved.
    for (std::uint8_t g : frame.grey) rgba.insert(rgba.end(), {g, g, g, 255});
    image = ui::Image::withPixels(frame.width, frame.height, std::move(rgba));
  }
  auto self = shared_from_this();  // the delegate may take the screen away
  if (auto d = readerDelegate()) d->readerViewDidReadSymbols(*this, symbols, image);
}

void ZBarReaderView::describe(ui::Inspection& out) const {
  out.line(std::string("barcode reader ") + (isRunning() ? "\"reading\"" : "\"stopped\""));
}
