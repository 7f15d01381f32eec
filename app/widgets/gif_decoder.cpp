/*
 * Turns the bytes of a GIF into whole-canvas RGBA pictures, one for each frame. decodeGif walks
 * the blocks in file order through Reader, whose position moves on with each read, so a block must
 * be consumed whole before the next one starts. Image data passes through decompress to become
 * colour indexes, through rowOrder to find its rows and through a colour table to become pixels.
 * The canvas lives across frames: each frame draws over what is left once the previous frame's
 * disposal has been applied.
 */
#include "app/widgets/gif_decoder.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

#include "platform/ui/image.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A bounds-checked reader over the file's bytes.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> data) : data_(data) {}

  bool atEnd() const { return pos_ >= data_.size(); }
  bool u8(std::uint8_t& out) {
    if (pos_ >= data_.size()) return false;
    out = data_[pos_++];
    return true;
  }
  bool u16(std::uint16_t& out) {
    // pos_ never passes the end, so the subtraction cannot wrap around. The low byte comes first:
    // 0x40 0x01 gives 0x0140, which is 320.
    if (data_.size() - pos_ < 2) return false;
    out = static_cast<std::uint16_t>(data_[pos_] | (data_[pos_ + 1] << 8));
    pos_ += 2;
    return true;
  }
  bool take(std::size_t n, std::span<const std::uint8_t>& out) {
    if (data_.size() - pos_ < n) return false;
    // The span points into the caller's bytes without copying them, so it is valid only as long as
    // they are.
    out = data_.subspan(pos_, n);
    pos_ += n;
    return true;
  }
  // Data sub-blocks up to their zero terminator, appended to `out` (or
  // skipped when `out` is null).
  bool subBlocks(Bytes* out) {
    for (;;) {
      // One block holds at most 255 bytes, so longer data comes in several: 300 bytes may arrive
      // as 255 and 45 and are joined in `out`.
      std::uint8_t size;
      if (!u8(size)) return false;
      if (size == 0) return true;
      std::span<const std::uint8_t> block;
      if (!take(size, block)) return false;
      if (out) out->insert(out->end(), block.begin(), block.end());
    }
  }

 private:
  std::span<const std::uint8_t> data_;
  std::size_t pos_ = 0;
};

// A size of 0 means that no table was read; decodeGif uses this to refuse a frame that has neither
// a local nor a global table.
struct ColorTable {
  std::array<ui::Rgba, 256> colors{};
  int size = 0;
};

bool readColorTable(Reader& in, int sizeBits, ColorTable& table) {
  // The three-bit field gives 2 to 256 colours: 0 gives 2, and 7 gives 1 << 8 = 256, which takes
  // 768 bytes.
  table.size = 1 << (sizeBits + 1);
  std::span<const std::uint8_t> raw;
  if (!in.take(static_cast<std::size_t>(table.size) * 3, raw)) return false;
  for (int i = 0; i < table.size; ++i) {
    table.colors[i] = {raw[i * 3], raw[i * 3 + 1], raw[i * 3 + 2], 255};
  }
  return true;
}

// Variable-length LZW of GIF image data. Writes at most `out.size()`
// indexes and answers how many; nothing for a corrupt code stream. Data
// that ends without the end code keeps what was decoded.
std::optional<std::size_t> decompress(const Bytes& data, int minCodeSize,
                                      std::vector<std::uint8_t>& out) {
  constexpr int kMaxCodes = 4096;
  // With a minCodeSize of 2, codes 0 to 3 are the colour indexes themselves, 4 clears the table, 5
  // ends the data and 6 is the first learnt code. The caller keeps minCodeSize within 1 to 8, so
  // each root fits in a byte.
  const int clearCode = 1 << minCodeSize;
  const int endCode = clearCode + 1;

  // A learnt string is stored as the code of its beginning plus one last byte; firstByte saves
  // walking the chain to see how it starts. A prefix is a smaller code than its entry, so
  // following prefixes ends at a root.
  std::array<std::uint16_t, kMaxCodes> prefix{};
  std::array<std::uint8_t, kMaxCodes> suffix{};
  std::array<std::uint8_t, kMaxCodes> firstByte{};
  std::array<std::uint8_t, kMaxCodes + 1> stack{};
  for (int i = 0; i < clearCode; ++i) {
    suffix[i] = static_cast<std::uint8_t>(i);
    firstByte[i] = static_cast<std::uint8_t>(i);
  }

  int codeSize = minCodeSize + 1;
  int nextCode = endCode + 1;
  int previous = -1;
  std::size_t written = 0;

  std::uint32_t bitBuffer = 0;
  int bitCount = 0;
  std::size_t byteIndex = 0;

  while (written < out.size()) {
    // Codes are packed from the low bits up and may straddle bytes. At most 11 bits are waiting
    // when 8 more come in, so the 32-bit buffer has room.
    while (bitCount < codeSize) {
      if (byteIndex >= data.size()) return written;  // data ended early
      bitBuffer |= static_cast<std::uint32_t>(data[byteIndex++]) << bitCount;
      bitCount += 8;
    }
    const int code = static_cast<int>(bitBuffer & ((1u << codeSize) - 1));
    bitBuffer >>= codeSize;
    bitCount -= codeSize;

    if (code == clearCode) {
      // The old entries need no wiping: lowering nextCode puts them out of reach until they are
      // overwritten.
      codeSize = minCodeSize + 1;
      nextCode = endCode + 1;
      previous = -1;
      continue;
    }
    if (code == endCode) break;

    int emitted;  // the code whose string is written
    std::uint8_t extra = 0;
    bool appendExtra = false;
    if (previous < 0) {
      if (code >= clearCode) return std::nullopt;  // must start from a root
      emitted = code;
    } else if (code < nextCode) {
      emitted = code;
      // Once all 4096 codes are taken the table stops growing, and decoding goes on with the known
      // strings until a clear code.
      if (nextCode < kMaxCodes) {
        prefix[nextCode] = static_cast<std::uint16_t>(previous);
        suffix[nextCode] = firstByte[code];
        firstByte[nextCode] = firstByte[previous];
        ++nextCode;
      }
    } else if (code == nextCode && nextCode < kMaxCodes) {
      // The string of the previous code followed by its own first byte.
      emitted = previous;
      // The code names the entry that this very step creates. After a clear with minCodeSize 2,
      // codes 1 and 6 write 1 and then 1 1, because entry 6 is the string of code 1 plus its first
      // byte.
      extra = firstByte[previous];
      appendExtra = true;
      prefix[nextCode] = static_cast<std::uint16_t>(previous);
      suffix[nextCode] = extra;
      firstByte[nextCode] = firstByte[previous];
      ++nextCode;
    } else {
      return std::nullopt;
    }
    // Codes widen as soon as the next entry would not fit: three bits reach 7, so when nextCode
    // becomes 8 the next read takes four bits. Twelve bits is the limit, in step with kMaxCodes.
    if (previous >= 0 && nextCode == (1 << codeSize) && codeSize < 12) ++codeSize;

    // Unwind the string onto the stack, then copy it out in order.
    std::size_t depth = 0;
    // The stack is filled from the end of the string to its start, so the extra byte, which comes
    // last in the output, goes on first.
    if (appendExtra) stack[depth++] = extra;
    for (int c = emitted;;) {
      stack[depth++] = suffix[c];
      if (c < clearCode) break;
      c = prefix[c];
    }
    while (depth > 0 && written < out.size()) out[written++] = stack[--depth];
    previous = code;
  }
  return written;
}

// The row of the frame that the n-th decoded row goes to.
std::vector<int> rowOrder(int height, bool interlaced) {
  std::vector<int> rows;
  rows.reserve(static_cast<std::size_t>(height));
  if (!interlaced) {
    for (int y = 0; y < height; ++y) rows.push_back(y);
    return rows;
  }
  constexpr int starts[] = {0, 4, 2, 1};
  constexpr int steps[] = {8, 8, 4, 2};
  // A height of 8 gives 0, then 4, then 2 6, then 1 3 5 7, so each row occurs once.
  for (int pass = 0; pass < 4; ++pass) {
    for (int y = starts[pass]; y < height; y += steps[pass]) rows.push_back(y);
  }
  return rows;
}

// Settings for the next image block only. decodeGif resets them after each frame, so a frame
// without a control block of its own has no delay, transparency or disposal.
struct Control {
  int disposal = 0;
  bool transparent = false;
  std::uint8_t transparentIndex = 0;
  std::optional<double> delay;
};

}  // namespace

std::optional<GifPicture> decodeGif(std::span<const std::uint8_t> data, const GifLimits& limits) {
  Reader in(data);
  std::span<const std::uint8_t> signature;
  if (!in.take(6, signature)) return std::nullopt;
  const std::string_view sig(reinterpret_cast<const char*>(signature.data()), 6);
  if (sig != "GIF87a" && sig != "GIF89a") return std::nullopt;

  std::uint16_t width, height;
  std::uint8_t packed, background, aspect;
  if (!in.u16(width) || !in.u16(height) || !in.u8(packed) || !in.u8(background) || !in.u8(aspect)) {
    return std::nullopt;
  }
  // Checked before the canvas is allocated, so a few header bytes cannot demand a huge buffer.
  // Values equal to a limit pass: 8192 x 2048 is exactly the default maxPixels.
  if (width == 0 || height == 0 || width > limits.maxSide || height > limits.maxSide ||
      std::uint64_t{width} * height > limits.maxPixels) {
    return std::nullopt;
  }
  ColorTable globalTable;
  if ((packed & 0x80) && !readColorTable(in, packed & 0x07, globalTable)) return std::nullopt;

  GifPicture picture;
  picture.width = width;
  picture.height = height;
  const std::size_t canvasBytes = std::size_t{width} * height * 4;
  // Zero in all four channels makes the canvas fully transparent at the start.
  Bytes canvas(canvasBytes, 0);
  Bytes saved;  // the canvas before a frame that restores to previous
  std::uint64_t totalBytes = 0;

  Control control;
  // What the previous frame leaves behind before the next one is drawn.
  int pendingDisposal = 0;
  int lastLeft = 0, lastTop = 0, lastRight = 0, lastBottom = 0;

  for (;;) {
    std::uint8_t introducer;
    if (!in.u8(introducer)) {
      // A missing trailer after whole frames is tolerated.
      if (picture.frames.empty()) return std::nullopt;
      break;
    }
    if (introducer == 0x3B) break;
    if (introducer == 0x21) {
      std::uint8_t label;
      if (!in.u8(label)) return std::nullopt;
      // A first byte of 0x09 means disposal 2 with transparency on, and delay bytes 10 and 0 mean
      // 0.1 seconds. Other extensions are skipped block by block.
      if (label == 0xF9) {
        Bytes block;
        if (!in.subBlocks(&block) || block.size() < 4) return std::nullopt;
        control = {};
        control.disposal = (block[0] >> 2) & 0x07;
        control.transparent = (block[0] & 0x01) != 0;
        control.delay = (block[1] | (block[2] << 8)) / 100.0;
        control.transparentIndex = block[3];
      } else if (!in.subBlocks(nullptr)) {
        return std::nullopt;
      }
      continue;
    }
    if (introducer != 0x2C) return std::nullopt;

    std::uint16_t left, top, frameWidth, frameHeight;
    std::uint8_t framePacked;
    if (!in.u16(left) || !in.u16(top) || !in.u16(frameWidth) || !in.u16(frameHeight) ||
        !in.u8(framePacked)) {
      return std::nullopt;
    }
    // A frame may reach beyond the screen, so its own size is checked before the index buffer is
    // allocated.
    if (frameWidth > limits.maxSide || frameHeight > limits.maxSide ||
        std::uint64_t{frameWidth} * frameHeight > limits.maxPixels) {
      return std::nullopt;
    }
    ColorTable localTable;
    const bool hasLocal = (framePacked & 0x80) != 0;
    if (hasLocal && !readColorTable(in, framePacked & 0x07, localTable)) return std::nullopt;
    const ColorTable& table = hasLocal ? localTable : globalTable;
    if (table.size == 0) return std::nullopt;  // no colours to draw with

    std::uint8_t minCodeSize;
    if (!in.u8(minCodeSize) || minCodeSize < 1 || minCodeSize > 8) return std::nullopt;
    Bytes compressed;
    if (!in.subBlocks(&compressed)) return std::nullopt;

    std::vector<std::uint8_t> indexes(std::size_t{frameWidth} * frameHeight, 0);
    auto decoded = decompress(compressed, minCodeSize, indexes);
    if (!decoded) return std::nullopt;

    // Each frame counts as a whole canvas, however small its own area. At 1000 x 1000 that is
    // 4,000,000 bytes, so the default limit allows 67 frames.
    totalBytes += canvasBytes;
    if (totalBytes > limits.maxTotalBytes) return std::nullopt;

    // Dispose of the previous frame.
    if (pendingDisposal == 2) {
      for (int y = lastTop; y < lastBottom; ++y) {
        for (int x = lastLeft; x < lastRight; ++x) {
          std::fill_n(canvas.begin() + (std::size_t{static_cast<unsigned>(y)} * width + x) * 4, 4,
                      0);
        }
      }
    } else if (pendingDisposal == 3 && !saved.empty()) {
      canvas = saved;
    }
    // Taken after the previous frame's disposal and before this frame draws, because this is the
    // state that has to come back later.
    if (control.disposal == 3) saved = canvas;

    // Draw the decoded rows, clipped to the logical screen.
    const auto rows = rowOrder(frameHeight, (framePacked & 0x40) != 0);
    for (std::size_t n = 0; n < rows.size(); ++n) {
      const int y = top + rows[n];
      if (y >= height) continue;
      for (int x = 0; x < frameWidth; ++x) {
        // n counts rows in decoded order, which differs from y in an interlaced frame. Where the
        // data ended early, the indexes from *decoded on were not written, and the canvas keeps
        // its pixels there.
        const std::size_t source = n * frameWidth + static_cast<std::size_t>(x);
        if (source >= *decoded) break;
        const int cx = left + x;
        if (cx >= width) break;
        const std::uint8_t index = indexes[source];
        // Skipping keeps the earlier pixel; it does not make the canvas transparent.
        if (control.transparent && index == control.transparentIndex) continue;
        if (index >= table.size) continue;
        const ui::Rgba c = table.colors[index];
        std::uint8_t* p = canvas.data() + (std::size_t{static_cast<unsigned>(y)} * width + cx) * 4;
        p[0] = c.r;
        p[1] = c.g;
        p[2] = c.b;
        p[3] = c.a;
      }
    }

    auto image = ui::Image::withPixels(width, height, canvas);
    if (!image) return std::nullopt;
    picture.frames.push_back({std::move(image), control.delay});

    // Disposal waits until the next frame is drawn, so the area is remembered, clipped to the
    // screen: left 90 and width 20 on a screen 100 wide give 90 to 100.
    pendingDisposal = control.disposal;
    lastLeft = std::min<int>(left, width);
    lastTop = std::min<int>(top, height);
    lastRight = std::min<int>(left + frameWidth, width);
    lastBottom = std::min<int>(top + frameHeight, height);
    control = {};
  }
  if (picture.frames.empty()) return std::nullopt;
  return picture;
}
