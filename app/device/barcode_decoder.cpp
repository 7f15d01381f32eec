#include "app/device/barcode_decoder.h"

#include <zbar.h>

#include <memory>

#include "platform/device/camera.h"
#include "platform/foundation/encoding.h"
#include "platform/foundation/text.h"
#include "platform/ui/image.h"

namespace {

// The text of a symbol's data. QR codes come as their bytes (zbar's binary
// mode), except where the code names its character set by an ECI
// designator zbar knows: those come converted to UTF-8. Bytes that are not
// UTF-8 are read as GB 18030, as codes printed for this market may be;
// data that is neither has no text.
std::optional<std::string> symbolText(const std::string& bytes) {
  if (platform::text::isValidUtf8(bytes)) return bytes;
  return platform::encoding::fromGB18030(bytes);
}

struct ScannerDeleter {
  void operator()(zbar::zbar_image_scanner_t* s) const { zbar::zbar_image_scanner_destroy(s); }
};
struct ImageDeleter {
  void operator()(zbar::zbar_image_t* i) const { zbar::zbar_image_destroy(i); }
};

}  // namespace

std::vector<DecodedSymbol> decodeBarcodes(const device::CameraFrame& frame,
                                          BarcodeSymbologies symbologies) {
  std::vector<DecodedSymbol> out;
  if (frame.width <= 0 || frame.height <= 0 ||
      frame.grey.size() != static_cast<std::size_t>(frame.width) * frame.height) {
    return out;
  }
  std::unique_ptr<zbar::zbar_image_scanner_t, ScannerDeleter> scanner(
      zbar::zbar_image_scanner_create());
  if (symbologies == BarcodeSymbologies::QRCodeOnly) {
    zbar::zbar_image_scanner_set_config(scanner.get(), zbar::ZBAR_NONE, zbar::ZBAR_CFG_ENABLE, 0);
    zbar::zbar_image_scanner_set_config(scanner.get(), zbar::ZBAR_QRCODE, zbar::ZBAR_CFG_ENABLE, 1);
  }
  // Without it zbar guesses a legacy character set for QR data that names
  // none, and UTF-8 text comes out garbled.
  zbar::zbar_image_scanner_set_config(scanner.get(), zbar::ZBAR_QRCODE, zbar::ZBAR_CFG_BINARY, 1);
  std::unique_ptr<zbar::zbar_image_t, ImageDeleter> image(zbar::zbar_image_create());
  zbar::zbar_image_set_format(image.get(), zbar_fourcc('Y', '8', '0', '0'));
  zbar::zbar_image_set_size(image.get(), static_cast<unsigned>(frame.width),
                            static_cast<unsigned>(frame.height));
  // zbar reads the pixels in place and does not free them (no cleanup handler).
  zbar::zbar_image_set_data(image.get(), frame.grey.data(), frame.grey.size(), nullptr);
  if (zbar::zbar_scan_image(scanner.get(), image.get()) <= 0) return out;
  for (const zbar::zbar_symbol_t* s = zbar::zbar_image_first_symbol(image.get()); s;
       s = zbar::zbar_symbol_next(s)) {
    DecodedSymbol symbol;
    symbol.typeName = zbar::zbar_get_symbol_name(zbar::zbar_symbol_get_type(s));
    symbol.bytes.assign(zbar::zbar_symbol_get_data(s), zbar::zbar_symbol_get_data_length(s));
    symbol.text = symbolText(symbol.bytes);
    out.push_back(std::move(symbol));
  }
  return out;
}

std::vector<DecodedSymbol> decodeBarcodes(const ui::Image& image, BarcodeSymbologies symbologies) {
  return decodeBarcodes(device::CameraCapture::frameFromImage(image), symbologies);
}
