// QR codes made the way other generators make them (libqrencode, one
// byte-mode segment, no character-set designator unless asked for), and
// what the outside decoder zbarimg reads from a picture.
#pragma once

#include <qrencode.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/paths.h"
#include "platform/ui/image.h"

namespace qr_codes {

// `bytes` behind the ECI designator `eci` when given, drawn black on white
// at 8 pixels a module with a quiet zone of 4 modules; null when libqrencode
// cannot encode it.
inline std::shared_ptr<const ui::Image> image(const std::string& bytes,
                                              std::optional<unsigned> eci = std::nullopt) {
  std::unique_ptr<QRinput, void (*)(QRinput*)> input(QRinput_new2(0, QR_ECLEVEL_M), QRinput_free);
  if (!input || (eci && QRinput_appendECIheader(input.get(), *eci) != 0) ||
      QRinput_append(input.get(), QR_MODE_8, static_cast<int>(bytes.size()),
                     reinterpret_cast<const unsigned char*>(bytes.data())) != 0) {
    return nullptr;
  }
  std::unique_ptr<QRcode, void (*)(QRcode*)> code(QRcode_encodeInput(input.get()), QRcode_free);
  if (!code) return nullptr;
  constexpr int kScale = 8, kQuiet = 4;
  const int modules = code->width;
  const int side = (modules + 2 * kQuiet) * kScale;
  ui::Image::Bytes rgba(static_cast<std::size_t>(side) * side * 4, 255);
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      const int my = y / kScale - kQuiet, mx = x / kScale - kQuiet;
      if (my < 0 || mx < 0 || my >= modules || mx >= modules) continue;
      if (!(code->data[my * modules + mx] & 1)) continue;
      std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * side + x) * 4];
      p[0] = p[1] = p[2] = 0;
    }
  }
  return ui::Image::withPixels(side, side, std::move(rgba));
}

// What zbarimg (Debian's zbar-tools) reads from the picture saved as
// `path`, asking for the data's bytes as the app does (-Sbinary); nothing
// when it reads nothing. A missing zbarimg fails the calling test.
inline std::optional<std::string> zbarimgRead(const ui::Image& picture, const std::string& path) {
  FILE* which = popen("command -v zbarimg 2>/dev/null", "r");
  char found[256];
  const bool installed = which && fread(found, 1, sizeof found, which) > 0;
  if (which) pclose(which);
  if (!installed) {
    ADD_FAILURE() << "zbarimg is missing: install Debian's zbar-tools (scripts/setup does)";
    return std::nullopt;
  }
  auto png = picture.pngData();
  if (!platform::writeFileAtomically(
          path, std::string_view(reinterpret_cast<const char*>(png.data()), png.size()))) {
    ADD_FAILURE() << "cannot write " << path;
    return std::nullopt;
  }
  const std::string command = "zbarimg -q --raw -Sbinary --nodbus '" + path + "' 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return std::nullopt;
  std::string out;
  char buffer[512];
  while (std::size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  if (pclose(pipe) != 0) return std::nullopt;
  return out;
}

}  // namespace qr_codes
