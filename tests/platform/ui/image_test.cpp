/*
 * Checks Image and ImageContext by comparing pixels with values worked out by hand or by formula.
 * The fixture points the main bundle at the fixtures directory, so Image::named() and
 * readFixture() draw on the same files. The tests go from decoding, through damaged input, bundle
 * lookup and encoding, to images made or drawn in code. Lossless results are compared exactly, and
 * colours that passed through JPEG go through near(). Sizes are in points while pixel coordinates
 * are not, so many expectations multiply or divide by the image's scale.
 */
#include "platform/ui/image.h"

#include <gmock/gmock.h>

#include <cstdlib>
#include <cstring>
#include <functional>

#include "platform/foundation/bundle.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/singleton.h"
#include "platform/ui/device.h"
#include "tests/support/orin_test.h"

namespace ui {
namespace {

using Bytes = Image::Bytes;

// Built from the source root, so the lookup does not depend on the directory the tests are run
// from.
std::string fixtures() {
  return platform::TestEnvironment::sourceRoot() + "/tests/platform/ui/fixtures";
}

// A missing file is reported with ADD_FAILURE, which does not return, because the fatal form
// cannot be used in a function that returns a value. The caller gets empty bytes and is expected
// to stop at its own assertion on the decoded image.
Bytes readFixture(const std::string& name) {
  auto contents = platform::readFile(fixtures() + "/" + name);
  if (!contents) ADD_FAILURE() << "missing fixture " << name;
  return contents ? Bytes(contents->begin(), contents->end()) : Bytes{};
}

// Colours decoded from JPEG are near, not exact.
::testing::AssertionResult near(Rgba got, Rgba want, int tolerance) {
  // The limit is inclusive: with a tolerance of 12, a channel that is off by 12 passes and one off
  // by 13 fails. Alpha is held to the same limit as the colours.
  auto off = [&](int a, int b) { return std::abs(a - b) > tolerance; };
  if (off(got.r, want.r) || off(got.g, want.g) || off(got.b, want.b) || off(got.a, want.a)) {
    return ::testing::AssertionFailure()
           << "got (" << int(got.r) << "," << int(got.g) << "," << int(got.b) << "," << int(got.a)
           << ") want (" << int(want.r) << "," << int(want.g) << "," << int(want.b) << ","
           << int(want.a) << ")";
  }
  return ::testing::AssertionSuccess();
}

// The CRC-32 that PNG chunks carry, computed bit by bit with no table. It is needed to give an
// edited header a matching checksum, so that the decoder cannot reject it merely for a bad one.
std::uint32_t crc32(const std::uint8_t* data, std::size_t size) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    // 0u - (crc & 1) is all ones when the low bit is set and zero otherwise, so the polynomial is
    // mixed in only for a set bit, without a branch.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

// Storing into a byte keeps the low eight bits of each shifted value: 20000, or 0x4E20, becomes 00
// 00 4E 20. The caller must make sure that four bytes exist from at onwards.
void putBigEndian32(Bytes& b, std::size_t at, std::uint32_t v) {
  b[at] = v >> 24;
  b[at + 1] = v >> 16;
  b[at + 2] = v >> 8;
  b[at + 3] = v;
}

class ImageTest : public OrinTest {
 protected:
  // Image::named() looks in the main bundle, so this has to be set before a test asks for an image
  // by name.
  void SetUp() override { platform::Bundle::setMainBundleRoot(fixtures()); }
};

// ---- decoding ----

struct DecodeCase {
  const char* file;
  int width, height;
  // Gives the exact colour wanted at a pixel, so a whole image can be checked without listing its
  // values.
  std::function<Rgba(int x, int y)> expected;
};

TEST_F(ImageTest, DecodesEveryPngKindToRgba) {
  const DecodeCase cases[] = {
      {"only1x.png", 3, 2,
       [](int x, int y) {
         // Numbers the pixels row by row from 0 to 5, so each has its own colour and a swapped row
         // or column shows. The last one, (2, 1), has i = 5 and is {160, 170, 180}.
         const int i = x + 3 * y;
         return Rgba{std::uint8_t(10 + 30 * i), std::uint8_t(20 + 30 * i),
                     std::uint8_t(30 + 30 * i), 255};
       }},
      {"rgba.png", 2, 1,
       [](int x, int) {
         // The second pixel is fully transparent yet keeps its blue: colour is stored as it is,
         // not multiplied by alpha.
         return x == 0 ? Rgba{255, 0, 0, 128} : Rgba{0, 0, 255, 0};
       }},
      {"gray.png", 2, 1,
       [](int x, int) {
         return x == 0 ? Rgba{0, 0, 0, 255} : Rgba{200, 200, 200, 255};
       }},
      {"palette.png", 2, 2,
       [](int x, int y) {
         return (x + y) % 2 == 0 ? Rgba{255, 255, 0, 255} : Rgba{0, 128, 255, 0};
       }},
      {"deep.png", 2, 1,
       [](int x, int) {
         return x == 0 ? Rgba{255, 0, 0, 255} : Rgba{128, 128, 128, 255};
       }},
      {"interlaced.png", 9, 9,
       [](int x, int y) {
         return Rgba{std::uint8_t(x * 20), std::uint8_t(y * 20), std::uint8_t((x + y) * 10), 255};
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    auto image = Image::withData(readFixture(c.file));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelWidth(), c.width);
    EXPECT_EQ(image->pixelHeight(), c.height);
    // Four bytes per pixel, with no padding at the end of a row.
    EXPECT_EQ(image->pixels().size(), std::size_t(c.width * c.height * 4));
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x)
        EXPECT_EQ(image->pixel(x, y), c.expected(x, y)) << x << "," << y;
    }
  }
}

TEST_F(ImageTest, DecodesJpegInColourAndGrey) {
  auto photo = Image::withData(readFixture("photo.jpg"));
  ASSERT_TRUE(photo);
  EXPECT_EQ(photo->size(), (Size{16, 8}));
  // The two samples are taken well towards either side, since JPEG smears colour close to an edge
  // between two areas.
  EXPECT_TRUE(near(photo->pixel(2, 4), {255, 0, 0, 255}, 12));
  EXPECT_TRUE(near(photo->pixel(13, 4), {0, 0, 255, 255}, 12));

  auto gray = Image::withData(readFixture("gray.jpg"));
  ASSERT_TRUE(gray);
  EXPECT_TRUE(near(gray->pixel(3, 3), {128, 128, 128, 255}, 2));
}

TEST_F(ImageTest, PixelOutsideTheImageIsTransparent) {
  auto image = Image::withData(readFixture("only1x.png"));
  ASSERT_TRUE(image);
  // The image is 3 by 2, so these are one step before the first column, one past the last column
  // and one past the last row.
  EXPECT_EQ(image->pixel(-1, 0), Rgba{});
  EXPECT_EQ(image->pixel(3, 0), Rgba{});
  EXPECT_EQ(image->pixel(0, 2), Rgba{});
}

// ---- malformed input ----

TEST_F(ImageTest, RefusesBytesThatAreNoImage) {
  const Bytes pngSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // Ranges from nothing at all to input that opens like a real PNG or JPEG and then stops, so a
  // correct beginning alone must not yield an image.
  const Bytes cases[] = {
      {},
      {'h', 'e', 'l', 'l', 'o'},
      pngSignature,
      {0xFF, 0xD8, 0xFF},
      {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00},
      Bytes(1000, 0xFF),
  };
  for (const auto& data : cases) {
    EXPECT_EQ(Image::withData(data), nullptr) << data.size() << " bytes";
  }
}

// Cut anywhere, a file fails, never giving part of a picture or crashing;
// only a PNG missing no more than its closing chunk (12 bytes, after all the
// pixel data) still gives the whole picture.
TEST_F(ImageTest, TruncatedFilesFailUnlessOnlyTheEndChunkIsMissing) {
  struct Case {
    const char* file;
    // How many bytes may be missing from the end with the picture still decoding in full.
    std::size_t tolerated;
  };
  for (Case c : {Case{"interlaced.png", 12}, Case{"palette.png", 12}, Case{"photo.jpg", 0},
                 Case{"gray.jpg", 0}}) {
    SCOPED_TRACE(c.file);
    const Bytes full = readFixture(c.file);
    auto whole = Image::withData(full);
    ASSERT_TRUE(whole);
    // Tries every length short of the full file, starting with no bytes at all.
    for (std::size_t n = 0; n < full.size(); ++n) {
      // The view covers the first n bytes of full without copying them, so full has to stay alive
      // and unchanged during the call.
      auto image = Image::withData(Image::ByteView(full.data(), n));
      // With 12 tolerated, the last twelve lengths must decode and all shorter ones must fail.
      // With 0 the condition is never true, because n stays below the full size.
      EXPECT_EQ(image != nullptr, n >= full.size() - c.tolerated) << "cut at " << n;
      if (image) {
        EXPECT_EQ(image->pixels(), whole->pixels()) << "cut at " << n;
      }
    }
  }
}

TEST_F(ImageTest, CorruptedBytesNeverCrash) {
  for (const char* file : {"interlaced.png", "photo.jpg"}) {
    SCOPED_TRACE(file);
    const Bytes full = readFixture(file);
    for (std::size_t i = 0; i < full.size(); ++i) {
      Bytes damaged = full;
      // Flips four bits of the byte, so the value is certain to change, whatever it was.
      damaged[i] ^= 0xA5;
      auto image = Image::withData(damaged);
      // Either outcome is accepted, as some damage only alters colours. What must hold is that the
      // buffer matches the size the image claims, or reading pixels could run past its end.
      if (image) {
        EXPECT_EQ(image->pixels().size(),
                  std::size_t(image->pixelWidth()) * image->pixelHeight() * 4);
      }
    }
  }
}

TEST_F(ImageTest, RefusesHugeClaimedSizes) {
  struct Case {
    std::uint32_t width, height;
  };
  // The first size is only 80,000 bytes as RGBA but has a very long side; the second has shorter
  // sides but needs 400 million bytes. Both must be refused.
  for (Case c : {Case{20000, 1}, Case{10000, 10000}}) {
    // A PNG whose header (with a correct checksum) claims the size.
    Bytes png = readFixture("only1x.png");
    // A PNG starts with an 8-byte signature, then the header chunk's length at 8 and type at 12,
    // so width is at 16 and height at 20.
    putBigEndian32(png, 16, c.width);
    putBigEndian32(png, 20, c.height);
    // Must come after both sizes are written. The checksum covers the 4-byte type and 13 bytes of
    // data, 17 in all from offset 12, and is stored right behind them at 29.
    putBigEndian32(png, 29, crc32(png.data() + 12, 17));
    EXPECT_EQ(Image::withData(png), nullptr) << c.width << "x" << c.height;
  }

  Bytes jpeg = readFixture("photo.jpg");
  std::size_t sof = 0;
  // Looks for the baseline frame header, FF C0, past the two opening bytes. The bound leaves room
  // for the writes up to sof + 8.
  for (std::size_t i = 2; i + 9 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
      sof = i;
      break;
    }
  }
  // Without a match sof would stay 0, and the writes below would damage the start of the file
  // instead, making the refusal prove nothing.
  ASSERT_NE(sof, 0u);
  // After the marker come two bytes of length and one of precision, which puts height at 5 and
  // width at 7. 0xEAEA is 60138.
  jpeg[sof + 5] = jpeg[sof + 6] = 0xEA;  // height 60138
  jpeg[sof + 7] = jpeg[sof + 8] = 0xEA;  // width 60138
  EXPECT_EQ(Image::withData(jpeg), nullptr);
}

// ---- the bundle ----

TEST_F(ImageTest, NamedPicksTheVariantForTheScreenScale) {
  struct Case {
    const char* name;
    double screenScale;
    double scale;
    Rgba colour;
  };
  // An exact match for the screen is taken when there is one; otherwise the variant that exists is
  // used and the image keeps that file's scale, not the screen's.
  const Case cases[] = {
      {"icon", 1, 1, {255, 0, 0, 255}},    {"icon", 2, 2, {0, 255, 0, 255}},
      {"icon", 3, 3, {0, 0, 255, 255}},    {"icon.png", 2, 2, {0, 255, 0, 255}},
      {"big", 1, 3, {1, 2, 3, 255}},        // only @3x exists
      {"only1x", 3, 1, {10, 20, 30, 255}},  // only the plain file exists
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.screenScale));
    // Set before the lookup, since the screen's scale decides which file is picked.
    Device::current().screenScale = c.screenScale;
    auto image = Image::named(c.name);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->scale(), c.scale);
    EXPECT_EQ(image->pixel(0, 0), c.colour);
    // The name is the one asked for, with its extension if given and with no scale suffix added.
    EXPECT_EQ(image->name(), c.name);
  }
  Device::current().screenScale = 2;
  EXPECT_EQ(Image::named("icon")->size(), (Size{2, 2}));
  // The size in points comes from the image's own scale of 3, although the screen is at 2.
  EXPECT_EQ(Image::named("big")->size(), (Size{1, 1}));
}

TEST_F(ImageTest, NamedFindsJpegAndAnswersNothingForMissing) {
  auto photo = Image::named("photo");
  ASSERT_TRUE(photo);
  EXPECT_EQ(photo->pixelWidth(), 16);
  EXPECT_TRUE(Image::named("gray.jpg"));
  // The PNG of that name is 2 pixels wide in the decoding test, so a width of 8 shows which file
  // was read.
  EXPECT_EQ(Image::named("gray.jpg")->pixelWidth(), 8);  // not gray.png

  EXPECT_EQ(Image::named("missing"), nullptr);
  EXPECT_EQ(Image::named(""), nullptr);
  EXPECT_TRUE(Image::exists("icon"));
  EXPECT_TRUE(Image::exists("photo.jpg"));
  EXPECT_FALSE(Image::exists("missing"));
}

TEST_F(ImageTest, NamedImagesAreCachedUntilTheServicesAreDropped) {
  auto first = Image::named("icon");
  // Compares pointers: the second call must return the same object, not an equal one.
  EXPECT_EQ(Image::named("icon"), first);
  // What the test environment does between tests.
  platform::resetSingletons();
  auto again = Image::named("icon");
  ASSERT_TRUE(again);
  // A fair comparison because first is still held, so the new image cannot have been given the old
  // one's address. The bundle root has to outlast the reset for the lookup to succeed.
  EXPECT_NE(again, first);
}

TEST_F(ImageTest, FileImagesTakeTheirScaleAndNameFromTheFileName) {
  auto plain = Image::withContentsOfFile(fixtures() + "/icon.png");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->scale(), 1);
  EXPECT_EQ(plain->name(), "icon.png");
  auto triple = Image::withContentsOfFile(fixtures() + "/icon@3x.png");
  ASSERT_TRUE(triple);
  EXPECT_EQ(triple->scale(), 3);
  // With a scale of 3, 2 by 2 points means 6 by 6 pixels.
  EXPECT_EQ(triple->size(), (Size{2, 2}));
  EXPECT_EQ(Image::withContentsOfFile(fixtures() + "/nothing.png"), nullptr);
  EXPECT_EQ(Image::withContentsOfFile(fixtures() + "/make_fixtures.py"), nullptr);
}

// ---- encoding ----

TEST_F(ImageTest, PngDataRoundTripsExactly) {
  // The JPEG belongs here too: its loss happened while decoding, and the pixels that came out must
  // then survive PNG unchanged.
  for (const char* file : {"rgba.png", "palette.png", "interlaced.png", "photo.jpg"}) {
    SCOPED_TRACE(file);
    auto image = Image::withData(readFixture(file));
    ASSERT_TRUE(image);
    const Bytes png = image->pngData();
    // Guards the memcmp below, which reads four bytes.
    ASSERT_GT(png.size(), 8u);
    EXPECT_EQ(std::memcmp(png.data(), "\x89PNG", 4), 0);
    // The scale of 2 comes from this argument, not from the encoded bytes. Data has no file name
    // either, hence the empty name.
    auto back = Image::withData(png, 2);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->pixels(), image->pixels());
    EXPECT_EQ(back->scale(), 2);
    EXPECT_TRUE(back->name().empty());
  }
}

TEST_F(ImageTest, JpegDataKeepsColoursAndDropsTransparency) {
  ImageContext context({16, 16});
  context.fillRect({0, 0, 8, 16}, Color::rgba(1, 0, 0));
  // Half-transparent on purpose: JPEG has no alpha, so the encoder must settle on an opaque
  // colour.
  context.fillRect({8, 0, 8, 16}, Color::rgba(0, 0, 1, 0.5));
  auto image = context.makeImage();
  ASSERT_TRUE(image);

  const Bytes jpeg = image->jpegData(0.9);
  // Needed before the indexing below, which would read outside an empty result.
  ASSERT_GT(jpeg.size(), 3u);
  EXPECT_EQ(jpeg[0], 0xFF);
  EXPECT_EQ(jpeg[1], 0xD8);
  auto back = Image::withData(jpeg);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->size(), (Size{16, 16}));
  // Columns 3 and 12 lie well inside the two halves, away from the seam at 8 where the colours
  // mix.
  EXPECT_TRUE(near(back->pixel(3, 8), {255, 0, 0, 255}, 12));
  // Half-transparent blue as if drawn over black.
  EXPECT_TRUE(near(back->pixel(12, 8), {0, 0, 128, 255}, 12));
}

TEST_F(ImageTest, JpegQualityTradesSizeForFidelity) {
  ImageContext context({32, 32});
  for (int i = 0; i < 32; ++i) {
    // Makes 32 columns of differing colour, red rising as green falls and blue cycling every five.
    // Such detail gives a low quality something to discard; a flat image might show little
    // difference in size.
    context.fillRect({double(i), 0, 1, 32}, Color::rgba(i / 31.0, 1 - i / 31.0, (i % 5) / 4.0));
  }
  auto image = context.makeImage();
  ASSERT_TRUE(image);
  const Bytes low = image->jpegData(0.1);
  const Bytes high = image->jpegData(1.0);
  EXPECT_LT(low.size(), high.size());
  // Out-of-range qualities are clamped, not refused.
  EXPECT_EQ(image->jpegData(-3), image->jpegData(0));
  // Comparing whole buffers also relies on the encoder giving the same bytes for the same input.
  EXPECT_EQ(image->jpegData(7), high);
}

// ---- made in code ----

TEST_F(ImageTest, SolidColorFillsEveryPixel) {
  auto image = Image::solidColor(Color::rgb255(230, 66, 57), {1, 1});
  ASSERT_TRUE(image);
  EXPECT_EQ(image->size(), (Size{1, 1}));
  EXPECT_EQ(image->pixel(0, 0), (Rgba{230, 66, 57, 255}));
  EXPECT_TRUE(image->name().empty());

  // The size is in points, so 3 by 2 at scale 2 makes 6 by 4 pixels. An alpha of 0.5 is 127.5 of
  // 255 and is stored as 128, while blue stays at 255.
  auto translucent = Image::solidColor(Color::rgba(0, 0, 1, 0.5), {3, 2}, 2);
  ASSERT_TRUE(translucent);
  EXPECT_EQ(translucent->pixelWidth(), 6);
  EXPECT_EQ(translucent->pixelHeight(), 4);
  EXPECT_EQ(translucent->size(), (Size{3, 2}));
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 6; ++x) EXPECT_EQ(translucent->pixel(x, y), (Rgba{0, 0, 255, 128}));
  }
  // One side of zero is enough to give no image.
  EXPECT_EQ(Image::solidColor(Color::whiteColor(), {0, 5}), nullptr);
}

TEST_F(ImageTest, WithPixelsChecksTheByteCount) {
  // 2 by 1 pixels at four bytes each need exactly 8 bytes; one fewer is refused.
  EXPECT_TRUE(Image::withPixels(2, 1, Bytes(8, 7)));
  EXPECT_EQ(Image::withPixels(2, 1, Bytes(7, 7)), nullptr);
  EXPECT_EQ(Image::withPixels(0, 0, {}), nullptr);
  // -2 times -1 times 4 is also 8, so the byte count alone would let this through. The signs have
  // to be checked separately.
  EXPECT_EQ(Image::withPixels(-2, -1, Bytes(8, 7)), nullptr);
}

TEST_F(ImageTest, StretchingRecordsCapsAndKeepsPixels) {
  auto base = Image::solidColor(Color::whiteColor(), {11, 20});
  ASSERT_TRUE(base);
  struct Case {
    std::shared_ptr<const Image> image;
    EdgeInsets caps;
    int left, top;
  };
  // Insets are listed top, left, bottom, right. A cap leaves one pixel to stretch: 11 - 5 - 1
  // gives 5 on the right, and 20 - 9 - 1 gives 10 at the bottom. A cap of zero or less leaves both
  // sides of that axis at 0.
  const Case cases[] = {
      {base->stretchable(5, 0), {0, 5, 0, 5}, 5, 0},
      {base->stretchable(0, 9), {9, 0, 10, 0}, 0, 9},
      {base->stretchable(-4, -1), {0, 0, 0, 0}, 0, 0},
      {base->resizable({1, 2, 3, 4}), {1, 2, 3, 4}, 2, 1},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(c.image);
    EXPECT_TRUE(c.image->isResizable());
    EXPECT_EQ(c.image->capInsets(), c.caps);
    EXPECT_EQ(c.image->leftCapWidth(), c.left);
    EXPECT_EQ(c.image->topCapHeight(), c.top);
    EXPECT_EQ(c.image->size(), base->size());
    EXPECT_EQ(&c.image->pixels(), &base->pixels());  // shared, not copied
  }
  // Stretching makes new images; the one it was called on is unchanged.
  EXPECT_FALSE(base->isResizable());
}

TEST_F(ImageTest, ResizedSamplesTheNearestPixel) {
  // 2x2: red green / blue white.
  auto quad =
      Image::withPixels(2, 2, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255});
  ASSERT_TRUE(quad);
  auto big = quad->resized({4, 4});
  ASSERT_TRUE(big);
  EXPECT_EQ(big->pixelWidth(), 4);
  for (int y = 0; y < 4; ++y) {
    // Integer halving sends columns 0 and 1 to source column 0, and 2 and 3 to column 1, so each
    // source pixel becomes a 2 by 2 block.
    for (int x = 0; x < 4; ++x) EXPECT_EQ(big->pixel(x, y), quad->pixel(x / 2, y / 2));
  }
  auto small = big->resized({2, 2});
  ASSERT_TRUE(small);
  // Shrinking gives back the original exactly, because all four pixels of a block are alike and it
  // does not matter which is sampled.
  EXPECT_EQ(small->pixels(), quad->pixels());

  auto retina = Image::withPixels(2, 2, quad->pixels(), 2);
  // The target size is in points and the scale is kept, so 2 by 3 becomes 4 by 6 pixels.
  auto shrunk = retina->resized({2, 3});
  ASSERT_TRUE(shrunk);
  EXPECT_EQ(shrunk->scale(), 2);
  EXPECT_EQ(shrunk->pixelWidth(), 4);
  EXPECT_EQ(shrunk->pixelHeight(), 6);
  EXPECT_EQ(quad->resized({0, 3}), nullptr);
}

// ---- drawing ----

TEST_F(ImageTest, FillRectBlendsOverWhatIsThere) {
  ImageContext context({4, 4});
  context.fillRect({0, 0, 4, 4}, Color::rgba(1, 0, 0));
  // Half blue over opaque red leaves half of each, 128 and 128, and alpha stays at 255.
  context.fillRect({0, 0, 2, 4}, Color::rgba(0, 0, 1, 0.5));
  // Clearing replaces rather than blends: the red pixel there goes back to zero in all four
  // channels.
  context.clearRect({3, 3, 1, 1});
  auto image = context.makeImage();
  ASSERT_TRUE(image);
  EXPECT_EQ(image->pixel(0, 0), (Rgba{128, 0, 128, 255}));
  EXPECT_EQ(image->pixel(2, 0), (Rgba{255, 0, 0, 255}));
  EXPECT_EQ(image->pixel(3, 3), Rgba{});

  // Half-transparent over nothing stays half transparent, colour intact.
  ImageContext empty({1, 1});
  empty.fillRect({0, 0, 1, 1}, Color::rgba(0, 1, 0, 0.5));
  EXPECT_EQ(empty.makeImage()->pixel(0, 0), (Rgba{0, 255, 0, 128}));
}

TEST_F(ImageTest, FillRectCoversPixelsWhoseCentreIsInside) {
  struct Case {
    double scale;
    Rect rect;
    int x0, x1, y0, y1;  // covered pixels, half open
  };
  // A rect from 0.6 to 1.6 misses the centre of pixel 0 at 0.5 and takes in that of pixel 1 at
  // 1.5, so only pixel 1 is filled. At scale 2 the points 1 to 3 become pixels 2 to 6. A width of
  // -2 from 3 covers 1 to 3.
  const Case cases[] = {
      {1, {1, 1, 2, 2}, 1, 3, 1, 3},   {2, {1, 1, 2, 2}, 2, 6, 2, 6},
      {1, {0.6, 0, 1, 1}, 1, 2, 0, 1}, {1, {-5, -5, 100, 7}, 0, 8, 0, 2},  // clipped
      {1, {3, 3, -2, -2}, 1, 3, 1, 3},  // a negative size reaches back
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(toString(c.rect) + " at " + std::to_string(c.scale));
    // Dividing by the scale keeps the canvas at 8 by 8 pixels in all cases, which the loops below
    // count on.
    ImageContext context({8 / c.scale, 8 / c.scale}, c.scale);
    context.fillRect(c.rect, Color::blackColor());
    auto image = context.makeImage();
    ASSERT_TRUE(image);
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 8; ++x) {
        const bool inside = x >= c.x0 && x < c.x1 && y >= c.y0 && y < c.y1;
        EXPECT_EQ(image->pixel(x, y).a, inside ? 255 : 0) << x << "," << y;
      }
    }
  }
}

TEST_F(ImageTest, StrokesCoverTheirWidth) {
  ImageContext context({10, 10});
  // Half the width lies on either side of y = 5, so the stroke spans 4 to 6 and fills rows 4 and
  // 5, but neither neighbour.
  context.strokeLine({0, 5}, {10, 5}, 2, Color::blackColor());
  auto image = context.makeImage();
  ASSERT_TRUE(image);
  for (int x = 0; x < 10; ++x) {
    EXPECT_EQ(image->pixel(x, 3).a, 0);
    EXPECT_EQ(image->pixel(x, 4).a, 255);
    EXPECT_EQ(image->pixel(x, 5).a, 255);
    EXPECT_EQ(image->pixel(x, 6).a, 0);
  }

  // A diagonal with round ends, drawn at scale 2.
  ImageContext retina({5, 5}, 2);
  // In pixels the line runs from (2, 2) to (8, 8) with a radius of 1. The centres of pixels 2 to 7
  // lie on it, while that of (0, 0) is about 2.1 from its end, beyond the round cap.
  retina.strokeLine({1, 1}, {4, 4}, 1, Color::blackColor());
  auto diagonal = retina.makeImage();
  ASSERT_TRUE(diagonal);
  for (int i = 2; i < 8; ++i) EXPECT_EQ(diagonal->pixel(i, i).a, 255) << i;
  EXPECT_EQ(diagonal->pixel(8, 2).a, 0);
  EXPECT_EQ(diagonal->pixel(0, 0).a, 0);
}

TEST_F(ImageTest, TranslucentPathPaintsEachPixelOnce) {
  ImageContext context({10, 10});
  // Back over itself: the overlap must not darken.
  context.strokePath({{1, 5}, {8, 5}, {1, 5}, {1, 2}}, 2, Color::rgba(0, 0, 0, 0.5));
  auto image = context.makeImage();
  ASSERT_TRUE(image);
  // Painting the retraced part twice would bring alpha to about 191, so 128 shows that the path is
  // filled as one shape.
  EXPECT_EQ(image->pixel(4, 5).a, 128);
  EXPECT_EQ(image->pixel(1, 5).a, 128);  // the join
  EXPECT_EQ(image->pixel(1, 2).a, 128);
  EXPECT_EQ(image->pixel(5, 2).a, 0);

  // A single point is a dot; nothing at all draws nothing.
  ImageContext dot({4, 4});
  dot.strokePath({{2, 2}}, 2, Color::blackColor());
  dot.strokePath({}, 2, Color::blackColor());
  // The dot has a radius of 1 around (2, 2). The centre of pixel (1, 1) is about 0.7 away and that
  // of (3, 3) about 2.1. The empty path after it must leave the dot as it is.
  EXPECT_EQ(dot.makeImage()->pixel(1, 1).a, 255);
  EXPECT_EQ(dot.makeImage()->pixel(3, 3).a, 0);
}

TEST_F(ImageTest, DrawImageScalesIntoTheRect) {
  auto quad =
      Image::withPixels(2, 2, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 0});
  ASSERT_TRUE(quad);
  ImageContext context({3, 3}, 2);
  context.fillRect({0, 0, 3, 3}, Color::blackColor());
  // At scale 2 the rect covers pixels 2 to 5 both ways, so each source pixel fills a 2 by 2 block.
  // Pixel (0, 0) is outside and stays black.
  context.drawImage(*quad, {1, 1, 2, 2});
  auto image = context.makeImage();
  ASSERT_TRUE(image);
  EXPECT_EQ(image->pixel(0, 0), (Rgba{0, 0, 0, 255}));
  EXPECT_EQ(image->pixel(2, 2), (Rgba{255, 0, 0, 255}));
  EXPECT_EQ(image->pixel(3, 3), (Rgba{255, 0, 0, 255}));
  EXPECT_EQ(image->pixel(4, 2), (Rgba{0, 255, 0, 255}));
  EXPECT_EQ(image->pixel(2, 5), (Rgba{0, 0, 255, 255}));
  // The transparent corner lets the black through.
  EXPECT_EQ(image->pixel(5, 5), (Rgba{0, 0, 0, 255}));
}

TEST_F(ImageTest, PatternColoursTile) {
  auto pattern = Image::withPixels(2, 1, {255, 0, 0, 255, 0, 0, 255, 255});
  ImageContext context({5, 1});
  // The width of 5 is not a multiple of the 2-pixel pattern, so the last tile is cut after its
  // first column.
  context.fillRect({0, 0, 5, 1}, Color::withPattern(pattern));
  auto image = context.makeImage();
  ASSERT_TRUE(image);
  for (int x = 0; x < 5; ++x) EXPECT_EQ(image->pixel(x, 0), pattern->pixel(x % 2, 0));
}

TEST_F(ImageTest, ContextScaleZeroMeansTheScreens) {
  Device::current().screenScale = 3;
  // A scale of 0 is replaced by the screen's 3, so 2 points become 6 pixels. Nothing has been
  // drawn, so they are transparent.
  ImageContext context({2, 1}, 0);
  EXPECT_EQ(context.scale(), 3);
  auto image = context.makeImage();
  ASSERT_TRUE(image);
  EXPECT_EQ(image->pixelWidth(), 6);
  EXPECT_EQ(image->pixel(0, 0), Rgba{});

  // Empty, negative and enormous canvases can all be constructed; the refusal shows up as a null
  // image from makeImage().
  EXPECT_EQ(ImageContext({0, 0}).makeImage(), nullptr);
  EXPECT_EQ(ImageContext({-1, 4}).makeImage(), nullptr);
  EXPECT_EQ(ImageContext({1e12, 4}).makeImage(), nullptr);
}

}  // namespace
}  // namespace ui
