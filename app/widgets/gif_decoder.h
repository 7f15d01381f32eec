// A small GIF (87a/89a) decoder: every frame composed onto the logical
// screen as RGBA, with its delay. Malformed or truncated data and pictures
// beyond the size limits are refused as a whole.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace ui {
class Image;
}

struct GifFrame {
  // The whole logical screen as it stands after this frame is drawn.
  std::shared_ptr<const ui::Image> image;
  // Seconds, as written in the file (hundredths); nothing when the frame
  // has no graphic control block.
  std::optional<double> delay;
};

struct GifPicture {
  int width = 0;
  int height = 0;
  std::vector<GifFrame> frames;
};

struct GifLimits {
  int maxSide = 8192;                                  // pixels per side
  std::uint64_t maxPixels = 4096ull * 4096ull;         // of the logical screen
  std::uint64_t maxTotalBytes = 256ull * 1024 * 1024;  // of all frames together
};

// Nothing when the data is not a well-formed GIF with at least one frame.
std::optional<GifPicture> decodeGif(std::span<const std::uint8_t> data,
                                    const GifLimits& limits = {});
