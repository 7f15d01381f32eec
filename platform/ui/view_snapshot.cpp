/*
 * Draws a view tree into a picture and carries the inspector's text inside its PNG, from where it
 * can be read back. snapshotView opens the context at the root, and snapshotDrawContents and
 * snapshotDrawTree then call each other down the subviews, so a parent is painted before its
 * children. ViewSnapshot::pngData inserts the text as a chunk of its own, and pngDescription walks
 * the chunks to find it. The two must agree on the keyword and the zero bytes after it.
 */
#include "platform/ui/view_snapshot.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/ui/control.h"
#include "platform/ui/device.h"
#include "platform/ui/image_view.h"
#include "platform/ui/inspector.h"
#include "platform/ui/view.h"

namespace ui {

namespace {

constexpr const char* kDescriptionKey = "Description";

// The PNG chunks' CRC-32 (polynomial 0xEDB88320).
std::uint32_t snapshotCrc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0) {
  // Built once, at the first call: entry n is what byte n leaves after eight shift steps, so the
  // loop below handles a whole byte per lookup.
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  // Inverting on entry and on exit lets an earlier result be passed as `crc` to continue over more
  // bytes; the default 0 starts as 0xFFFFFFFF.
  crc = ~crc;
  for (std::size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

// Most significant byte first, as PNG wants it: 19 becomes 00 00 00 13 in hex.
void putUint32(Image::Bytes& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// The caller makes sure that four bytes can be read at `p`.
std::uint32_t readUint32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

Color withViewAlpha(Color color, double alpha) {
  // The two multiply: a colour of alpha 0.5 in a view of alpha 0.5 is filled at 0.25.
  color.alpha *= std::clamp(alpha, 0.0, 1.0);
  return color;
}

void snapshotDrawPicture(const std::shared_ptr<const Image>& picture, ImageContext& context,
                         Rect box) {
  if (picture && box.width() > 0 && box.height() > 0) context.drawImage(*picture, box);
}

void snapshotDrawTree(const View& view, ImageContext& context, Point origin);

// The view's background and picture in `box`, then its subviews (moved by
// the scroll offset of its bounds).
void snapshotDrawContents(const View& view, ImageContext& context, Point origin) {
  // The place comes from the caller and only the size from the frame, so the same code serves the
  // root at zero and a subview anywhere.
  const Rect box{origin.x, origin.y, view.frame().width(), view.frame().height()};
  const Color& background = view.backgroundColor();
  // A pattern wins over the plain colour.
  if (background.pattern) {
    snapshotDrawPicture(background.pattern, context, box);
  } else if (!background.isClear()) {
    context.fillRect(box, withViewAlpha(background, view.alpha()));
  }
  if (auto* image = dynamic_cast<const ImageView*>(&view)) {
    snapshotDrawPicture(image->displayedImage(), context, box);
  } else if (auto* button = dynamic_cast<const Button*>(&view)) {
    snapshotDrawPicture(button->currentBackgroundImage(), context, box);
    // Drawn after the background picture so that it lies on top, at its own size and centred: a 20
    // wide picture in a box from 0 to 100 starts at 40.
    if (auto picture = button->currentImage()) {
      const Size size = picture->size();
      snapshotDrawPicture(
          picture, context,
          {box.midX() - size.width / 2, box.midY() - size.height / 2, size.width, size.height});
    }
  }
  // With the bounds scrolled to y 50, a subview at y 60 lands 10 below this view's top.
  const Point scroll = view.bounds().origin;
  for (const auto& sub : view.subviews()) {
    snapshotDrawTree(*sub, context,
                     {origin.x + sub->frame().x() - scroll.x, origin.y + sub->frame().y() - scroll.y});
  }
}

// A visible view at `origin` (points in the context); a clipping view's
// subtree is drawn into a picture of its own size first.
void snapshotDrawTree(const View& view, ImageContext& context, Point origin) {
  // Returning here leaves out the whole subtree, not just this view.
  if (view.isHidden() || view.alpha() <= 0) return;
  const Size size = view.frame().size;
  if (!view.clipsToBounds()) {
    snapshotDrawContents(view, context, origin);
    return;
  }
  // Tested for clipping views only: a view without size that does not clip can still show its
  // subviews.
  if (size.width <= 0 || size.height <= 0) return;
  // Same scale as the outer context, so the pixels match when the picture is drawn back;
  // coordinates restart at zero inside it.
  ImageContext own(size, context.scale());
  snapshotDrawContents(view, own, {0, 0});
  if (auto picture = own.makeImage()) context.drawImage(*picture, {origin.x, origin.y, size.width, size.height});
}

}  // namespace

ViewSnapshot snapshotView(const View& view, double scale) {
  ViewSnapshot snapshot;
  // Taken before the size test, so a view without size still gives its text.
  snapshot.inspection = inspectView(view);
  const Size size = view.bounds().size;
  if (size.width <= 0 || size.height <= 0) return snapshot;
  ImageContext context(size, scale > 0 ? scale : Device::current().screenScale);
  // The view itself, clipped to its bounds whether it clips or not.
  if (!view.isHidden() && view.alpha() > 0) snapshotDrawContents(view, context, {0, 0});
  snapshot.image = context.makeImage();
  return snapshot;
}

Image::Bytes ViewSnapshot::pngData() const {
  if (!image) return {};
  Image::Bytes png = image->pngData();
  // After the signature (8 bytes) and the header chunk (25 bytes).
  constexpr std::size_t kAfterHeader = 33;
  // Too short to hold a header, so there is no place to insert at and the bytes go back unchanged.
  if (png.size() < kAfterHeader) return png;
  // iTXt: keyword, NUL, no compression, method 0, no language, NUL, no
  // translated keyword, NUL, the UTF-8 text.
  Image::Bytes body = {'i', 'T', 'X', 't'};
  body.insert(body.end(), kDescriptionKey, kDescriptionKey + std::strlen(kDescriptionKey));
  body.insert(body.end(), {0, 0, 0, 0, 0});
  body.insert(body.end(), inspection.begin(), inspection.end());
  Image::Bytes chunk;
  // The length leaves out the four type letters, while the checksum below includes them. For the
  // text "abc" the body is 4 + 11 + 5 + 3 = 23 bytes and the length written is 19.
  putUint32(chunk, static_cast<std::uint32_t>(body.size() - 4));
  chunk.insert(chunk.end(), body.begin(), body.end());
  putUint32(chunk, snapshotCrc32(body.data(), body.size()));
  png.insert(png.begin() + kAfterHeader, chunk.begin(), chunk.end());
  return png;
}

std::optional<std::string> pngDescription(Image::ByteView png) {
  std::size_t at = 8;
  while (at + 12 <= png.size()) {
    const std::uint32_t length = readUint32(png.data() + at);
    // The loop condition keeps the subtraction from wrapping, and a length that runs past the end
    // stops the search before any data is read.
    if (length > png.size() - at - 12) return std::nullopt;
    const std::uint8_t* kind = png.data() + at + 4;
    const std::uint8_t* data = kind + 4;
    if (std::memcmp(kind, "iTXt", 4) == 0) {
      std::string_view text(reinterpret_cast<const char*>(data), length);
      const std::string key = std::string(kDescriptionKey) + '\0';
      // Uncompressed, with empty language and translated keyword.
      const std::string head = key + std::string("\0\0\0\0", 4);
      if (text.starts_with(head)) return std::string(text.substr(head.size()));
    }
    if (std::memcmp(kind, "IEND", 4) == 0) break;
    // Length, type and checksum take 12 bytes besides the data: the header chunk with 13 data
    // bytes moves `at` from 8 to 33.
    at += 12 + length;
  }
  return std::nullopt;
}

}  // namespace ui
