/*
 * Decodes PNG and JPEG data into 8-bit RGBA, keeps the result as immutable images, encodes it
 * again, and draws into pixel buffers that become new images. Input from the bundle, a path or
 * memory goes through decode, which picks the codec from the leading bytes, and ends in the
 * private Image constructor. Pixels are stored row by row from the top, four bytes each, with
 * colour not premultiplied by alpha; codecs, blending and sampling rely on that layout. Sizes in
 * points become pixels through pixelCount and acceptableSize. Failures give null or empty bytes,
 * and both codecs leave library errors by longjmp.
 */
#include "platform/ui/image.h"

// libjpeg's header needs size_t and FILE declared first.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>
// The message codes, after the library's header.
#include <jerror.h>

#include <png.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/foundation/bundle.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/singleton.h"
#include "platform/ui/device.h"

namespace ui {

namespace {

// Bounds on decoded sizes: a few bytes of header may claim any size, and
// a compressed stream may expand enormously.
constexpr int kMaxSide = 16384;
// At four bytes a pixel this caps a decoded buffer at 100 MB. The side limit alone would allow
// 16384 x 16384, about 268 million pixels.
constexpr std::size_t kMaxPixels = 25'000'000;

// The side checks come first, so the product is at most 2^28 and cannot overflow. Zero and the -1
// that pixelCount returns are both refused.
bool acceptableSize(long long width, long long height) {
  return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide &&
         static_cast<std::size_t>(width) * static_cast<std::size_t>(height) <= kMaxPixels;
}

struct Decoded {
  int width = 0;
  int height = 0;
  Image::Bytes rgba;
};

// ---- PNG ----

struct PngSource {
  Image::ByteView data;
  std::size_t offset = 0;
};

// offset stays at or below the data size, so the subtraction cannot wrap, whereas adding length to
// offset could. png_error does not return, so a short read copies nothing.
void pngRead(png_structp png, png_bytep out, png_size_t length) {
  auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
  if (length > source->data.size() - source->offset) png_error(png, "truncated");
  std::memcpy(out, source->data.data() + source->offset, length);
  source->offset += length;
}

// libpng requires an error handler that does not return; this one jumps to the most recent setjmp
// on the same png struct.
[[noreturn]] void pngFail(png_structp png, png_const_charp /*message*/) { png_longjmp(png, 1); }
// Warnings are dropped and decoding goes on.
void pngWarn(png_structp, png_const_charp) {}

// Everything the decoder touches lives here, on the heap, created before
// setjmp: a longjmp back skips no destructor and finds no stale local.
struct PngReadState {
  png_structp png = nullptr;
  png_infop info = nullptr;
  PngSource source;
  Decoded out;
  std::vector<png_bytep> rows;
  ~PngReadState() {
    // The info struct may not exist yet when creation stopped half way, so it is passed only if it
    // was made.
    if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
  }
};

std::optional<Decoded> decodePng(Image::ByteView data) {
  auto s = std::make_unique<PngReadState>();
  s->source.data = data;
  s->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngFail, pngWarn);
  if (!s->png) return std::nullopt;
  s->info = png_create_info_struct(s->png);
  if (!s->info) return std::nullopt;
  // A libpng error in the calls below lands here, and returning lets the state's destructor
  // release everything.
  if (setjmp(png_jmpbuf(s->png))) return std::nullopt;

  png_set_read_fn(s->png, &s->source, pngRead);
  // Makes libpng itself refuse an oversized header while reading it; the total pixel count is
  // checked separately below.
  png_set_user_limits(s->png, kMaxSide, kMaxSide);
  png_read_info(s->png, s->info);
  const png_uint_32 width = png_get_image_width(s->png, s->info);
  const png_uint_32 height = png_get_image_height(s->png, s->info);
  if (!acceptableSize(width, height)) return std::nullopt;
  const int colorType = png_get_color_type(s->png, s->info);
  const int bitDepth = png_get_bit_depth(s->png, s->info);

  // Everything to 8-bit RGBA.
  png_set_expand(s->png);  // palette to RGB, small grays to 8 bits, tRNS to alpha
  // Scales 16-bit samples to 8 bits with rounding instead of just dropping the low byte.
  if (bitDepth == 16) png_set_scale_16(s->png);
  if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) {
    png_set_gray_to_rgb(s->png);
  }
  // A file with neither an alpha channel nor a tRNS chunk gets an opaque fourth byte after its
  // colours; the others already have alpha once expanded.
  if (!(colorType & PNG_COLOR_MASK_ALPHA) && !png_get_valid(s->png, s->info, PNG_INFO_tRNS)) {
    png_set_add_alpha(s->png, 0xFF, PNG_FILLER_AFTER);
  }
  png_set_interlace_handling(s->png);
  png_read_update_info(s->png, s->info);
  // libpng writes this many bytes through each row pointer, so anything but four per pixel would
  // not match the buffer laid out below.
  if (png_get_rowbytes(s->png, s->info) != static_cast<std::size_t>(width) * 4) {
    return std::nullopt;
  }

  s->out.width = static_cast<int>(width);
  s->out.height = static_cast<int>(height);
  s->out.rgba.resize(static_cast<std::size_t>(width) * height * 4);
  s->rows.resize(height);
  for (png_uint_32 y = 0; y < height; ++y) {
    // Each row points into the one pixel buffer, so rgba must not be resized between here and the
    // end of reading.
    s->rows[y] = s->out.rgba.data() + static_cast<std::size_t>(y) * width * 4;
  }
  png_read_image(s->png, s->rows.data());

  // The pixels are complete; damage after them (a missing end chunk) is
  // no reason to refuse the picture.
  if (setjmp(png_jmpbuf(s->png))) return std::move(s->out);
  png_read_end(s->png, nullptr);
  return std::move(s->out);
}

struct PngWriteState {
  png_structp png = nullptr;
  png_infop info = nullptr;
  Image::Bytes out;
  std::vector<png_bytep> rows;
  ~PngWriteState() {
    if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
  }
};

// A C++ exception must not travel through libpng's C frames, so a failed allocation becomes a flag
// first and a libpng error afterwards.
void pngWrite(png_structp png, png_bytep data, png_size_t length) {
  auto* s = static_cast<PngWriteState*>(png_get_io_ptr(png));
  bool failed = false;
  try {
    s->out.insert(s->out.end(), data, data + length);
  } catch (...) {
    failed = true;
  }
  // Outside the handler: png_error does not return.
  if (failed) png_error(png, "out of memory");
}

// Memory needs no flushing, but a null here would make libpng use its default, which treats the io
// pointer as a FILE.
void pngFlush(png_structp) {}

// Returns empty bytes on failure. The caller must pass width * height * 4 bytes, as the row
// pointers are computed without a check.
Image::Bytes encodePng(int width, int height, const Image::Bytes& rgba) {
  auto s = std::make_unique<PngWriteState>();
  s->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, pngFail, pngWarn);
  if (!s->png) return {};
  s->info = png_create_info_struct(s->png);
  if (!s->info) return {};
  s->rows.resize(height);
  for (int y = 0; y < height; ++y) {
    // libpng's interface takes non-const rows, though with no transforms set it just reads them.
    s->rows[y] = const_cast<png_bytep>(rgba.data() + static_cast<std::size_t>(y) * width * 4);
  }
  if (setjmp(png_jmpbuf(s->png))) return {};
  png_set_write_fn(s->png, s.get(), pngWrite, pngFlush);
  png_set_IHDR(s->png, s->info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(s->png, s->info);
  png_write_image(s->png, s->rows.data());
  png_write_end(s->png, nullptr);
  return std::move(s->out);
}

// ---- JPEG ----

struct JpegError {
  jpeg_error_mgr manager;  // first, so the library's pointer to it is ours
  std::jmp_buf jump;
  bool truncated = false;
};

// libjpeg expects error_exit not to return, and its default ends the process. The cast works
// because manager is the first member of JpegError.
[[noreturn]] void jpegFail(j_common_ptr info) {
  std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

// Negative levels are warnings. Those other than the early end are ignored, so slightly damaged
// pictures still decode.
void jpegMessage(j_common_ptr info, int level) {
  // A stream that ends early is padded by the library with an end marker;
  // the picture would be half grey, so it counts as a failure.
  if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF) {
    reinterpret_cast<JpegError*>(info->err)->truncated = true;
  }
}

// Replaces the default, which prints to standard error.
void jpegSilent(j_common_ptr) {}

// The standard setup fills in every callback, so it has to run before the three replacements.
void useErrorManager(JpegError& error) {
  jpeg_std_error(&error.manager);
  error.manager.error_exit = jpegFail;
  error.manager.emit_message = jpegMessage;
  error.manager.output_message = jpegSilent;
}

struct JpegReadState {
  jpeg_decompress_struct info{};
  JpegError error;
  bool created = false;
  Decoded out;
  std::vector<JSAMPLE> row;
  ~JpegReadState() {
    // Set after jpeg_create_decompress returns, so a jump out of creation does not lead to
    // destroying an unfinished object.
    if (created) jpeg_destroy_decompress(&info);
  }
};

std::optional<Decoded> decodeJpeg(Image::ByteView data) {
  auto s = std::make_unique<JpegReadState>();
  // The error manager must be in place before the decompressor is created, because creation can
  // already report an error through it.
  s->info.err = &s->error.manager;
  useErrorManager(s->error);
  if (setjmp(s->error.jump)) return std::nullopt;

  jpeg_create_decompress(&s->info);
  s->created = true;
  jpeg_mem_src(&s->info, data.data(), static_cast<unsigned long>(data.size()));
  jpeg_read_header(&s->info, TRUE);
  // Checked on the header alone, before the library allocates its working buffers for the picture.
  if (!acceptableSize(s->info.image_width, s->info.image_height)) return std::nullopt;
  bool cmyk = false;
  // The library converts gray and YCbCr to RGB, but YCCK only as far as CMYK, so the last step
  // from inks to RGB is done by hand below.
  switch (s->info.jpeg_color_space) {
    case JCS_GRAYSCALE:
    case JCS_YCbCr:
    case JCS_RGB:
      s->info.out_color_space = JCS_RGB;
      break;
    case JCS_CMYK:
    case JCS_YCCK:
      s->info.out_color_space = JCS_CMYK;
      cmyk = true;
      break;
    default:
      return std::nullopt;
  }
  jpeg_start_decompress(&s->info);
  const int components = s->info.output_components;
  // The pixel loop reads exactly this many samples per pixel, so another count would misplace
  // every column.
  if (components != (cmyk ? 4 : 3)) return std::nullopt;
  const std::size_t width = s->info.output_width;
  const std::size_t height = s->info.output_height;
  if (!acceptableSize(width, height)) return std::nullopt;
  s->out.width = static_cast<int>(width);
  s->out.height = static_cast<int>(height);
  s->out.rgba.resize(width * height * 4);
  s->row.resize(width * components);
  // Adobe's CMYK files store the inks inverted.
  const bool inverted = s->info.saw_Adobe_marker;
  while (s->info.output_scanline < s->info.output_height) {
    // Read before the call below, which advances output_scanline.
    const std::size_t y = s->info.output_scanline;
    JSAMPROW row = s->row.data();
    if (jpeg_read_scanlines(&s->info, &row, 1) != 1) return std::nullopt;
    std::uint8_t* out = s->out.rgba.data() + y * width * 4;
    for (std::size_t x = 0; x < width; ++x) {
      const JSAMPLE* in = s->row.data() + x * components;
      if (cmyk) {
        // k and ink are normalised so that 255 means no ink. The product divided by 255, with 127
        // added to round to nearest, gives the colour: 200 and 128 make (25600 + 127) / 255 = 100.
        // Full black ink gives k = 0 and so 0 in each channel.
        int k = inverted ? in[3] : 255 - in[3];
        for (int c = 0; c < 3; ++c) {
          int ink = inverted ? in[c] : 255 - in[c];
          out[x * 4 + c] = static_cast<std::uint8_t>((ink * k + 127) / 255);
        }
      } else {
        out[x * 4] = in[0];
        out[x * 4 + 1] = in[1];
        out[x * 4 + 2] = in[2];
      }
      out[x * 4 + 3] = 255;
    }
  }
  jpeg_finish_decompress(&s->info);
  // Tested after finishing, because the early-end warning can come from the scanlines or from the
  // finishing call.
  if (s->error.truncated) return std::nullopt;
  return std::move(s->out);
}

struct JpegWriteState {
  jpeg_compress_struct info{};
  JpegError error;
  bool created = false;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  std::vector<JSAMPLE> row;
  int percent = 100;
  ~JpegWriteState() {
    if (created) jpeg_destroy_compress(&info);
    // jpeg_mem_dest allocates the buffer with malloc and leaves it to the caller, so it is freed
    // here whether encoding ended normally or by a jump.
    std::free(buffer);
  }
};

// JPEG has no alpha, so colours are multiplied by it, as if the image lay on black. Failure
// returns empty bytes.
Image::Bytes encodeJpeg(int width, int height, const Image::Bytes& rgba, double quality) {
  auto s = std::make_unique<JpegWriteState>();
  s->info.err = &s->error.manager;
  useErrorManager(s->error);
  s->row.resize(static_cast<std::size_t>(width) * 3);
  // Replaced before rounding, since lround has no defined result for NaN or infinity.
  if (!std::isfinite(quality)) quality = 1;
  // 0.85 becomes 85; 0 becomes 1 and 2.5 becomes 100.
  s->percent = std::clamp(static_cast<int>(std::lround(quality * 100)), 1, 100);
  if (setjmp(s->error.jump)) return {};

  jpeg_create_compress(&s->info);
  s->created = true;
  jpeg_mem_dest(&s->info, &s->buffer, &s->size);
  s->info.image_width = width;
  s->info.image_height = height;
  s->info.input_components = 3;
  s->info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&s->info);
  jpeg_set_quality(&s->info, s->percent, TRUE);
  jpeg_start_compress(&s->info, TRUE);
  // next_scanline is advanced by jpeg_write_scanlines, which ends the loop.
  while (s->info.next_scanline < s->info.image_height) {
    const std::uint8_t* in =
        rgba.data() + static_cast<std::size_t>(s->info.next_scanline) * width * 4;
    for (int x = 0; x < width; ++x) {
      const int alpha = in[x * 4 + 3];
      for (int c = 0; c < 3; ++c) {
        // 200 at alpha 128 becomes (25600 + 127) / 255 = 100; a fully transparent pixel becomes
        // black.
        s->row[x * 3 + c] = static_cast<JSAMPLE>((in[x * 4 + c] * alpha + 127) / 255);
      }
    }
    JSAMPROW row = s->row.data();
    jpeg_write_scanlines(&s->info, &row, 1);
  }
  jpeg_finish_compress(&s->info);
  // The size is final only after jpeg_finish_compress has flushed the output, so the copy has to
  // come last.
  return Image::Bytes(s->buffer, s->buffer + s->size);
}

// ---- helpers ----

bool isPng(Image::ByteView data) {
  static const std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  return data.size() >= 8 && std::memcmp(data.data(), kSignature, 8) == 0;
}

bool isJpeg(Image::ByteView data) {
  return data.size() >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
}

// The format comes from the content, so a wrong file extension does not matter; other formats give
// no result.
std::optional<Decoded> decode(Image::ByteView data) {
  if (isPng(data)) return decodePng(data);
  if (isJpeg(data)) return decodeJpeg(data);
  return std::nullopt;
}

// Zero, negative, infinite and NaN scales all become 1, so later code may multiply or divide by
// the result.
double validScale(double scale) { return std::isfinite(scale) && scale > 0 ? scale : 1; }

// Points times scale as a whole number of pixels; -1 when not sensible.
long long pixelCount(double points, double scale) {
  // 33.3 points at scale 2 are 66.6 pixels, rounded to 67. Zero passes here and is refused later
  // by acceptableSize.
  const double pixels = std::round(points * scale);
  if (!std::isfinite(pixels) || pixels < 0 || pixels > kMaxSide) return -1;
  return static_cast<long long>(pixels);
}

// Infinity gives 0 as well, not 1.
double unit(double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0; }

// Rounds to nearest, halves upwards: 0.5 * 255 = 127.5 becomes 128.
std::uint8_t toByte(double v) { return static_cast<std::uint8_t>(std::lround(unit(v) * 255)); }

// A coordinate in pixels as an index within [lo, hi].
int clampIndex(double v, int lo, int hi) {
  // Written as a negation so that NaN also yields lo; the cast below then sees a value within the
  // range.
  if (!(v > lo)) return lo;
  if (v > hi) return hi;
  return static_cast<int>(v);
}

// The half-open range of pixel columns (or rows) whose centres lie in
// [from, to), in pixels, clipped to [0, limit).
std::pair<int, int> coveredPixels(double from, double to, int limit) {
  // From 1.5 to 3.2 gives {1, 3}: pixels 1 and 2, with centres 1.5 and 2.5. As the end is
  // exclusive, two shapes sharing an edge do not both cover the same pixel.
  return {clampIndex(std::ceil(from - 0.5), 0, limit), clampIndex(std::ceil(to - 0.5), 0, limit)};
}

// The mutex guards the map; the images are immutable and can be used after it is released.
struct ImageCache {
  std::mutex mutex;
  std::map<std::string, std::shared_ptr<const Image>> images;
};

std::shared_ptr<ImageCache> imageCache() {
  static platform::Singleton<ImageCache> s;
  return s.get([] { return std::make_shared<ImageCache>(); });
}

double screenScale() { return validScale(Device::current().screenScale); }

std::optional<Decoded> decodeFile(const std::string& path) {
  auto contents = platform::readFile(path);
  if (!contents) return std::nullopt;
  // The view borrows the local contents, which is enough because decoding copies the pixels out
  // before returning.
  return decode({reinterpret_cast<const std::uint8_t*>(contents->data()), contents->size()});
}

}  // namespace

// ---- Image ----

Image::Image(int width, int height, std::shared_ptr<const Bytes> pixels, double scale,
             std::string name)
    : width_(width),
      height_(height),
      pixels_(std::move(pixels)),
      scale_(validScale(scale)),
      name_(std::move(name)) {}

// Looks in the cache first and loads on a miss. A failed load is not stored, so the next call
// tries again.
std::shared_ptr<const Image> Image::named(std::string_view name) {
  if (name.empty()) return nullptr;
  const double scale = screenScale();
  auto cache = imageCache();
  // The scale is part of the key, so a change of screen scale loads a fitting file. The zero byte
  // keeps the end of a name from running into the digits.
  const std::string key = std::string(name) + '\0' + std::to_string(scale);
  {
    std::lock_guard lock(cache->mutex);
    auto it = cache->images.find(key);
    if (it != cache->images.end()) return it->second;
  }
  auto image = load(name, scale);
  if (!image) return nullptr;
  std::lock_guard lock(cache->mutex);
  // Loading ran without the lock, so another thread may have stored the same image meanwhile;
  // emplace keeps the first one and both callers share it.
  return cache->images.emplace(key, image).first->second;
}

std::shared_ptr<const Image> Image::load(std::string_view name, double screenScale) {
  // The image takes its scale from the file that was found, which need not be the screen's.
  auto file = platform::Bundle::main()->pathForImage(name, screenScale);
  if (!file) return nullptr;
  auto decoded = decodeFile(file->path);
  if (!decoded) return nullptr;
  return std::shared_ptr<const Image>(new Image(
      decoded->width, decoded->height, std::make_shared<const Bytes>(std::move(decoded->rgba)),
      file->scale, std::string(name)));
}

// Only looks for the file, so named can still return null for one that does not decode.
bool Image::exists(std::string_view name) {
  return !name.empty() && platform::Bundle::main()->pathForImage(name, screenScale()).has_value();
}

std::shared_ptr<const Image> Image::withContentsOfFile(const std::string& path) {
  auto decoded = decodeFile(path);
  if (!decoded) return nullptr;
  const std::size_t slash = path.rfind('/');
  std::string fileName = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::size_t dot = fileName.rfind('.');
  const std::string stem = dot == std::string::npos ? fileName : fileName.substr(0, dot);
  double scale = 1;
  if (stem.ends_with("@2x")) scale = 2;
  if (stem.ends_with("@3x")) scale = 3;
  return std::shared_ptr<const Image>(new Image(
      decoded->width, decoded->height, std::make_shared<const Bytes>(std::move(decoded->rgba)),
      scale, std::move(fileName)));
}

std::shared_ptr<const Image> Image::withData(ByteView data, double scale) {
  auto decoded = decode(data);
  if (!decoded) return nullptr;
  return std::shared_ptr<const Image>(
      new Image(decoded->width, decoded->height,
                std::make_shared<const Bytes>(std::move(decoded->rgba)), scale, {}));
}

std::shared_ptr<const Image> Image::withPixels(int width, int height, Bytes rgba, double scale) {
  // The size test comes first, so the byte count is computed from sides already known to be
  // positive and bounded.
  if (!acceptableSize(width, height) ||
      rgba.size() != static_cast<std::size_t>(width) * height * 4) {
    return nullptr;
  }
  return std::shared_ptr<const Image>(
      new Image(width, height, std::make_shared<const Bytes>(std::move(rgba)), scale, {}));
}

std::shared_ptr<const Image> Image::solidColor(const Color& color, Size size, double scale) {
  ImageContext context(size, scale);
  context.fillRect({{0, 0}, size}, color);
  return context.makeImage();
}

// Coordinates outside the image are allowed and give a default Rgba.
Rgba Image::pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return {};
  const std::uint8_t* p = pixels_->data() + (static_cast<std::size_t>(y) * width_ + x) * 4;
  return {p[0], p[1], p[2], p[3]};
}

// Leaves one point between the caps to stretch: 21 points wide with a left cap of 10 gives a right
// cap of 21 - 10 - 1 = 10. A cap of 0 fixes neither end of its axis. The copy shares the pixel
// buffer.
std::shared_ptr<const Image> Image::stretchable(int leftCapWidth, int topCapHeight) const {
  auto copy = std::shared_ptr<Image>(new Image(*this));
  const Size points = size();
  copy->leftCap_ = std::max(0, leftCapWidth);
  copy->topCap_ = std::max(0, topCapHeight);
  copy->caps_ =
      EdgeInsets{static_cast<double>(copy->topCap_), static_cast<double>(copy->leftCap_),
                 copy->topCap_ > 0 ? std::max(0.0, points.height - copy->topCap_ - 1) : 0,
                 copy->leftCap_ > 0 ? std::max(0.0, points.width - copy->leftCap_ - 1) : 0};
  copy->resizable_ = true;
  return copy;
}

std::shared_ptr<const Image> Image::resizable(EdgeInsets capInsets) const {
  auto copy = std::shared_ptr<Image>(new Image(*this));
  // Negative, infinite and NaN insets count as 0.
  auto nonNegative = [](double v) { return std::isfinite(v) ? std::max(0.0, v) : 0.0; };
  copy->caps_ = EdgeInsets{nonNegative(capInsets.top), nonNegative(capInsets.left),
                           nonNegative(capInsets.bottom), nonNegative(capInsets.right)};
  // The integer caps drop the fraction, 7.8 to 7, while caps_ keeps it.
  copy->leftCap_ = static_cast<int>(clampIndex(copy->caps_.left, 0, kMaxSide));
  copy->topCap_ = static_cast<int>(clampIndex(copy->caps_.top, 0, kMaxSide));
  copy->resizable_ = true;
  return copy;
}

// Nearest-neighbour sampling at the same scale; the result keeps the name but not the caps.
// Returns null when the new size is not acceptable.
std::shared_ptr<const Image> Image::resized(Size size) const {
  const long long w = pixelCount(size.width, scale_);
  const long long h = pixelCount(size.height, scale_);
  if (!acceptableSize(w, h)) return nullptr;
  Bytes out(static_cast<std::size_t>(w) * h * 4);
  for (long long y = 0; y < h; ++y) {
    // Maps the centre of the target row to a source row in whole numbers. Going from 4 rows to 2
    // picks rows 1 and 3; going from 2 to 4 picks 0, 0, 1, 1.
    const int sy = std::min<long long>(height_ - 1, (2 * y + 1) * height_ / (2 * h));
    for (long long x = 0; x < w; ++x) {
      const int sx = std::min<long long>(width_ - 1, (2 * x + 1) * width_ / (2 * w));
      std::memcpy(out.data() + (y * w + x) * 4,
                  pixels_->data() + (static_cast<std::size_t>(sy) * width_ + sx) * 4, 4);
    }
  }
  return std::shared_ptr<const Image>(new Image(static_cast<int>(w), static_cast<int>(h),
                                                std::make_shared<const Bytes>(std::move(out)),
                                                scale_, name_));
}

Image::Bytes Image::pngData() const { return encodePng(width_, height_, *pixels_); }

Image::Bytes Image::jpegData(double quality) const {
  return encodeJpeg(width_, height_, *pixels_, quality);
}

// ---- ImageContext ----

ImageContext::ImageContext(Size size, double scale)
    : size_(size), scale_(scale == 0 ? screenScale() : validScale(scale)) {
  const long long w = pixelCount(size.width, scale_);
  const long long h = pixelCount(size.height, scale_);
  if (acceptableSize(w, h)) {
    width_ = static_cast<int>(w);
    height_ = static_cast<int>(h);
    // All zeros, so a new context is fully transparent. An unacceptable size leaves the buffer
    // unallocated.
    pixels_.assign(static_cast<std::size_t>(width_) * height_ * 4, 0);
  }
}

// Draws one pixel over what is there, with colour kept separate from alpha. The caller must have
// clipped x and y to the context, as they index the buffer unchecked.
void ImageContext::blend(int x, int y, const Color& color) {
  double sr = unit(color.red), sg = unit(color.green), sb = unit(color.blue);
  double sa = unit(color.alpha);
  if (color.pattern && color.pattern->pixelWidth() > 0) {
    // A pattern colour tiles its image from the context's origin.
    const Image& p = *color.pattern;
    const Rgba px = p.pixel(x % p.pixelWidth(), y % p.pixelHeight());
    sr = px.r / 255.0;
    sg = px.g / 255.0;
    sb = px.b / 255.0;
    // The colour's own alpha fades the whole pattern.
    sa = px.a / 255.0 * sa;
  }
  std::uint8_t* d = pixels_.data() + (static_cast<std::size_t>(y) * width_ + x) * 4;
  const double da = d[3] / 255.0;
  const double outA = sa + da * (1 - sa);
  // Both layers are fully transparent; leaving here also avoids the division by outA below.
  if (outA <= 0) {
    std::memset(d, 0, 4);
    return;
  }
  auto mix = [&](double s, std::uint8_t dest) {
    // Weighs both colours by their share of the alpha and divides it out again. White at alpha 0.5
    // over opaque black gives outA 1 and 0.5, stored as 128.
    return toByte((s * sa + dest / 255.0 * da * (1 - sa)) / outA);
  };
  d[0] = mix(sr, d[0]);
  d[1] = mix(sg, d[1]);
  d[2] = mix(sb, d[2]);
  d[3] = toByte(outA);
}

// Parts outside the context are clipped, and the sorted edges let a negative size fill the same
// area as its positive counterpart.
void ImageContext::fillRect(Rect rect, const Color& color) {
  auto [x0, x1] = coveredPixels(rect.minX() * scale_, rect.maxX() * scale_, width_);
  auto [y0, y1] = coveredPixels(rect.minY() * scale_, rect.maxY() * scale_, height_);
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) blend(x, y, color);
  }
}

// Overwrites with zeros, because blending a transparent colour would leave the pixels as they
// were.
void ImageContext::clearRect(Rect rect) {
  auto [x0, x1] = coveredPixels(rect.minX() * scale_, rect.maxX() * scale_, width_);
  auto [y0, y1] = coveredPixels(rect.minY() * scale_, rect.maxY() * scale_, height_);
  for (int y = y0; y < y1; ++y) {
    // A negative difference would turn into a huge byte count.
    if (x1 > x0) {
      std::memset(pixels_.data() + (static_cast<std::size_t>(y) * width_ + x0) * 4, 0,
                  static_cast<std::size_t>(x1 - x0) * 4);
    }
  }
}

namespace {

// The pixel columns [from, to) of row centre `cy` whose centres lie within
// `radius` of the segment a-b (a capsule, so one run per row), clipped to
// [minX, maxX).
std::pair<int, int> capsuleRowPixels(Point a, Point b, double cy, double radius, int minX,
                                     int maxX) {
  // Starts as an empty interval, which take widens to span each piece: the discs around both ends
  // and the band between them.
  double left = std::numeric_limits<double>::infinity();
  double right = -left;
  auto take = [&](double from, double to) {
    if (from > to) return;
    left = std::min(left, from);
    right = std::max(right, to);
  };
  for (const Point& end : {a, b}) {
    const double dy = cy - end.y;
    if (dy * dy <= radius * radius) {
      // Half the chord that this row cuts from the disc around the end point: radius 5 at a
      // distance of 3 reaches 4 to each side.
      const double reach = std::sqrt(radius * radius - dy * dy);
      take(end.x - reach, end.x + reach);
    }
  }
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double lengthSquared = dx * dx + dy * dy;
  if (lengthSquared > 0) {
    // With u = x - a.x: the distance from the line, |u*dy - (cy-a.y)*dx| / length,
    // is at most the radius, and the projection (u*dx + (cy-a.y)*dy) / length² lies in [0, 1].
    double from = -std::numeric_limits<double>::infinity(), to = -from;
    auto within = [&](double k, double lo, double hi) {
      // A zero factor means the condition does not depend on u: it holds for the whole row or for
      // none of it. dx and dy are not both zero here, so the other call supplies finite bounds and
      // the row ends up with from above to.
      if (k == 0) {
        if (lo > 0 || hi < 0) to = from - 1;
        return;
      }
      // Dividing by a negative k swaps the bounds, so they are sorted before narrowing the
      // interval.
      const double p = lo / k, q = hi / k;
      from = std::max(from, std::min(p, q));
      to = std::min(to, std::max(p, q));
    };
    const double ry = cy - a.y;
    const double reach = radius * std::sqrt(lengthSquared);
    within(dy, ry * dx - reach, ry * dx + reach);
    within(dx, -ry * dy, lengthSquared - ry * dy);
    take(a.x + from, a.x + to);
  }
  // True when nothing was taken, and the negation covers NaN too.
  if (!(left <= right)) return {minX, minX};
  // Pixels whose centres lie in the closed interval: 2.5 to 4.5 gives first 2 and last 5, so
  // columns 2, 3 and 4. Clipping happens in doubles, before the casts, so far-off values cannot
  // overflow int.
  const double first = std::max(std::ceil(left - 0.5), static_cast<double>(minX));
  const double last = std::min(std::floor(right - 0.5) + 1, static_cast<double>(maxX));
  if (!(first < last)) return {minX, minX};
  return {static_cast<int>(first), static_cast<int>(last)};
}

}  // namespace

void ImageContext::strokeLine(Point from, Point to, double width, const Color& color) {
  strokeSegments({from, to}, width, color);
}

void ImageContext::strokePath(const std::vector<Point>& points, double width, const Color& color) {
  strokeSegments(points, width, color);
}

// Works in two passes: every segment marks its pixels in a mask, then each marked pixel is painted
// once. Painting segment by segment would darken a translucent line where segments overlap at the
// joints.
void ImageContext::strokeSegments(const std::vector<Point>& points, double width,
                                  const Color& color) {
  if (points.empty() || width_ == 0 || std::isnan(width)) return;
  // Even the thinnest line covers the pixels its centre line crosses.
  const double half = std::max(width * scale_ / 2, 0.5);
  std::vector<Point> p;
  p.reserve(points.size());
  for (const Point& q : points) {
    // One point that is not finite drops the whole path, before anything is drawn.
    if (!std::isfinite(q.x) || !std::isfinite(q.y)) return;
    p.push_back({q.x * scale_, q.y * scale_});
  }
  // A single point becomes a segment of length zero, which draws a round dot.
  if (p.size() == 1) p.push_back(p.front());

  std::vector<std::uint8_t> covered(static_cast<std::size_t>(width_) * height_, 0);
  // The box starts inside out, so the painting loops do not run when nothing was covered.
  int coveredMinX = width_, coveredMaxX = 0, coveredMinY = height_, coveredMaxY = 0;
  for (std::size_t i = 0; i + 1 < p.size(); ++i) {
    const Point a = p[i], b = p[i + 1];
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double lengthSquared = dx * dx + dy * dy;
    auto [x0, x1] = coveredPixels(std::min(a.x, b.x) - half, std::max(a.x, b.x) + half, width_);
    auto [y0, y1] = coveredPixels(std::min(a.y, b.y) - half, std::max(a.y, b.y) + half, height_);
    for (int y = y0; y < y1; ++y) {
      // Only the pixels near the segment's capsule on this row are tested;
      // the test itself decides which of them are covered.
      const auto [rowFrom, rowTo] = capsuleRowPixels(a, b, y + 0.5, half + 1, x0, x1);
      for (int x = rowFrom; x < rowTo; ++x) {
        const double cx = x + 0.5, cy = y + 0.5;
        // Projects the pixel centre onto the segment; clamping t to its ends is what makes the
        // caps round. For a segment of length zero t stays 0 and the distance is measured to the
        // point.
        double t = lengthSquared > 0 ? ((cx - a.x) * dx + (cy - a.y) * dy) / lengthSquared : 0;
        t = std::clamp(t, 0.0, 1.0);
        const double ex = cx - (a.x + t * dx), ey = cy - (a.y + t * dy);
        // Compared as squares to avoid a root. A horizontal line at y = 5 with half 2 covers rows
        // 3 to 6, whose centres are at most 1.5 away.
        if (ex * ex + ey * ey <= half * half) {
          covered[static_cast<std::size_t>(y) * width_ + x] = 1;
          coveredMinX = std::min(coveredMinX, x);
          coveredMaxX = std::max(coveredMaxX, x + 1);
          coveredMinY = std::min(coveredMinY, y);
          coveredMaxY = std::max(coveredMaxY, y + 1);
        }
      }
    }
  }
  // An opaque plain colour replaces what is below, so its bytes are worked
  // out once; anything else blends pixel by pixel.
  const bool opaque = !color.pattern && unit(color.alpha) == 1;
  const std::uint8_t solid[4] = {toByte(color.red), toByte(color.green), toByte(color.blue), 255};
  for (int y = coveredMinY; y < coveredMaxY; ++y) {
    for (int x = coveredMinX; x < coveredMaxX; ++x) {
      const std::size_t at = static_cast<std::size_t>(y) * width_ + x;
      if (!covered[at]) continue;
      if (opaque) {
        std::memcpy(pixels_.data() + at * 4, solid, 4);
      } else {
        blend(x, y, color);
      }
    }
  }
}

// Stretches the whole image over the rectangle by nearest neighbour, without regard to its caps.
void ImageContext::drawImage(const Image& image, Rect rect) {
  const double left = rect.minX() * scale_, top = rect.minY() * scale_;
  const double w = rect.maxX() * scale_ - left, h = rect.maxY() * scale_ - top;
  // Also rejects NaN, and keeps the divisions below from dividing by zero.
  if (!(w > 0) || !(h > 0)) return;
  auto [x0, x1] = coveredPixels(left, left + w, width_);
  auto [y0, y1] = coveredPixels(top, top + h, height_);
  const int sw = image.pixelWidth(), sh = image.pixelHeight();
  for (int y = y0; y < y1; ++y) {
    // Measured from the rectangle's own edge, not the clipped one, so an image partly outside the
    // context is cut off and not squeezed. With 2 source rows over 4 pixels, rows 0 and 1 read
    // source row 0, rows 2 and 3 read source row 1.
    const int sy = clampIndex(std::floor((y + 0.5 - top) / h * sh), 0, sh - 1);
    for (int x = x0; x < x1; ++x) {
      const int sx = clampIndex(std::floor((x + 0.5 - left) / w * sw), 0, sw - 1);
      const Rgba px = image.pixel(sx, sy);
      blend(x, y, Color::rgba(px.r / 255.0, px.g / 255.0, px.b / 255.0, px.a / 255.0));
    }
  }
}

// The image receives a copy of the pixels, so drawing may continue without changing it. A context
// without pixels gives null.
std::shared_ptr<const Image> ImageContext::makeImage() const {
  if (width_ == 0 || height_ == 0) return nullptr;
  return Image::withPixels(width_, height_, pixels_, scale_);
}

}  // namespace ui
