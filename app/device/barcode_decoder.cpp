#include "app/device/barcode_decoder.h"

#include <zbar.h>

#include <memory>

#include "platform/device/camera.h"
#include "platform/ui/image.h"

namespace {

bool isUtf8(const std::string& s) {
  std::size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    std::size_t more;
    std::uint32_t cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      more = 1;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      more = 2;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      more = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (i + more >= s.size()) return false;
    for (std::size_t k = 1; k <= more; ++k) {
      auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    static constexpr std::uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMin[more] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += more + 1;
  }
  return true;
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
    if (isUtf8(symbol.bytes)) symbol.text = symbol.bytes;
    out.push_back(std::move(symbol));
  }
  return out;
}

std::vector<DecodedSymbol> decodeBarcodes(const ui::Image& image, BarcodeSymbologies symbologies) {
  return decodeBarcodes(device::CameraCapture::frameFromImage(image), symbologies);
}
