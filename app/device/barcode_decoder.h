// Reading barcodes out of luminance pixels (zbar underneath; its headers
// stay in the .cpp).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace device {
struct CameraFrame;
}
namespace ui {
class Image;
}

// One decoded symbol: its symbology's name ("QR-Code", "EAN-13" ...), its
// data as bytes, and the data as text: UTF-8 as it is, else GB 18030
// converted; none when the bytes are neither. A QR code that names its
// character set by an ECI designator has its bytes converted to UTF-8
// already.
struct DecodedSymbol {
  std::string typeName;
  std::string bytes;
  std::optional<std::string> text;
};

enum class BarcodeSymbologies {
  Default,  // the reader's default configuration
  QRCodeOnly,
};

// The symbols found in the frame, in the order the reader lists them.
std::vector<DecodedSymbol> decodeBarcodes(const device::CameraFrame& frame,
                                          BarcodeSymbologies symbologies);
std::vector<DecodedSymbol> decodeBarcodes(const ui::Image& image, BarcodeSymbologies symbologies);
