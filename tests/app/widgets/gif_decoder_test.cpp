/*
 * Feeds GIF byte streams to decodeGif: one is spelled out by hand, the others are built in memory
 * by the gifwriter fixture. Palette indexes go into frames, the writer turns the frames into a
 * file, and the decoded picture is compared with what went in. A decoded frame is the whole screen
 * after composition, so the pixels of a later frame show how the one before it was disposed of.
 * The failure tests patch, cut or randomly damage a good file, which ties their fixed offsets to
 * the byte layout that the writer produces.
 */
#include "app/widgets/gif_decoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "platform/ui/image.h"
#include "tests/app/widgets/fixtures/gif_writer.h"
#include "tests/support/orin_test.h"

namespace {

using gifwriter::kPalette;
using gifwriter::Rgb;

// Indexes stay between 0 and 3 to fit a palette of four colours, and the seed shifts the sequence
// so that two frames differ. Seed 1 starts with 1, 0, 3, 2, which is 1, 8, 15 and 22 modulo 4.
std::vector<std::uint8_t> pattern(int width, int height, int seed) {
  std::vector<std::uint8_t> out(static_cast<std::size_t>(width * height));
  for (int i = 0; i < width * height; ++i) out[i] = static_cast<std::uint8_t>((i * 7 + seed) % 4);
  return out;
}

// Alpha is fixed at 255 because a palette entry has no alpha; transparency comes from a frame's
// transparentIndex instead.
ui::Rgba colour(const Rgb& c) { return {c.r, c.g, c.b, 255}; }

class GifDecoderTest : public OrinTest {};

TEST_F(GifDecoderTest, DecodesAWellKnownOnePixelGif) {
  // The classic 1 x 1 transparent GIF of the web.
  const std::vector<std::uint8_t> bytes = {
      'G',  'I',  'F',  '8',  '9',  'a',  0x01, 0x00, 0x01, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00,
      0x00, 0xFF, 0xFF, 0xFF, 0x21, 0xF9, 0x04, 0x01, 0x00, 0x00, 0x00, 0x00, 0x2C, 0x00, 0x00,
      0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3B};
  auto picture = decodeGif(bytes);
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->width, 1);
  EXPECT_EQ(picture->height, 1);
  ASSERT_EQ(picture->frames.size(), 1u);
  EXPECT_EQ(picture->frames[0].image->pixel(0, 0).a, 0);  // index 0 is transparent
  // An empty optional would not equal 0.0, so this also shows that a stored delay of zero is kept
  // apart from a missing one.
  EXPECT_EQ(picture->frames[0].delay, 0.0);
}

TEST_F(GifDecoderTest, RoundTripsPixelsDelaysAndPlacement) {
  struct Case {
    const char* name;
    int width, height;
    std::vector<Rgb> palette;
    bool interlaced;
  };
  // Random 256-colour pixels fill the code table and force resets;
  // flat runs exercise codes that refer to themselves.
  std::vector<Rgb> big(256);
  // Red rises while green falls, so all 256 entries differ and a wrong index cannot pass for the
  // right one.
  for (int i = 0; i < 256; ++i)
    big[i] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i), 7};
  // The interlaced height of 19 is no multiple of 8, so the four passes have uneven lengths: rows
  // 0, 8, 16, then 4, 12, then 2, 6, 10, 14, 18, then the nine odd rows.
  const Case cases[] = {
      {"small", 5, 3, kPalette, false},
      {"interlaced", 7, 19, kPalette, true},
      {"random 256 colours", 120, 90, big, false},
      {"flat", 64, 64, kPalette, false},
  };
  // The fixed seed gives the same pixels in each run, so a failure can be repeated.
  std::mt19937 random(42);
  for (const Case& c : cases) {
    std::vector<std::uint8_t> indexes(static_cast<std::size_t>(c.width * c.height));
    if (std::string(c.name) == "flat") {
      std::fill(indexes.begin(), indexes.end(), 2);
    } else {
      for (auto& i : indexes) i = static_cast<std::uint8_t>(random() % c.palette.size());
    }
    // Delays go in as hundredths of a second and come out as seconds, so 25 is read back as 0.25.
    auto frame = gifwriter::makeFrame(0, 0, c.width, c.height, indexes, 25);
    frame.interlaced = c.interlaced;
    auto picture = decodeGif(gifwriter::write(c.width, c.height, c.palette, {frame}));
    ASSERT_TRUE(picture) << c.name;
    ASSERT_EQ(picture->frames.size(), 1u);
    EXPECT_EQ(picture->frames[0].delay, 0.25) << c.name;
    const auto& image = *picture->frames[0].image;
    ASSERT_EQ(image.pixelWidth(), c.width);
    // Both loops stop at the first wrong pixel, so a broken case reports one position instead of
    // thousands.
    bool same = true;
    for (int y = 0; y < c.height && same; ++y) {
      for (int x = 0; x < c.width && same; ++x) {
        // The indexes run row by row from the top in the interlaced case too, so the decoder has
        // to put the rows back in their places.
        same = image.pixel(x, y) == colour(c.palette[indexes[y * c.width + x]]);
        EXPECT_TRUE(same) << c.name << " at " << x << "," << y;
      }
    }
  }
}

TEST_F(GifDecoderTest, ComposesFramesWithTransparencyAndDisposal) {
  // Frame 1 fills 4 x 4 red; frame 2 paints a 2 x 2 blue square at (1, 1)
  // with one transparent pixel and is then restored to background; frame 3
  // paints green at (0, 0) only.
  auto first = gifwriter::makeFrame(0, 0, 4, 4, std::vector<std::uint8_t>(16, 1), 10);
  // Index 0 is the second of the four pixels, so the see-through one falls on screen position (2,
  // 1).
  auto second = gifwriter::makeFrame(1, 1, 2, 2, {3, 0, 3, 3}, 20);
  second.transparentIndex = 0;
  second.disposal = 2;
  auto third = gifwriter::makeFrame(0, 0, 1, 1, {2}, 10);
  auto picture = decodeGif(gifwriter::write(4, 4, kPalette, {first, second, third}));
  ASSERT_TRUE(picture);
  ASSERT_EQ(picture->frames.size(), 3u);
  const ui::Rgba red{255, 0, 0, 255}, blue{0, 0, 255, 255}, green{0, 255, 0, 255}, clear{};

  const auto& two = *picture->frames[1].image;
  EXPECT_EQ(two.pixel(1, 1), blue);
  EXPECT_EQ(two.pixel(2, 1), red);  // transparent pixel shows what was there
  EXPECT_EQ(two.pixel(2, 2), blue);
  EXPECT_EQ(two.pixel(0, 0), red);

  const auto& three = *picture->frames[2].image;
  EXPECT_EQ(three.pixel(0, 0), green);
  EXPECT_EQ(three.pixel(1, 1), clear);  // the blue square was disposed of
  EXPECT_EQ(three.pixel(2, 2), clear);
  // Only the second frame's own rectangle, (1, 1) to (2, 2), was cleared; (3, 3) lies outside it
  // and keeps the red of the first frame.
  EXPECT_EQ(three.pixel(3, 3), red);
  EXPECT_EQ(picture->frames[1].delay, 0.2);
}

TEST_F(GifDecoderTest, RestoreToPreviousAndClipping) {
  auto base = gifwriter::makeFrame(0, 0, 3, 3, std::vector<std::uint8_t>(9, 1), 10);
  // On a 3 x 3 screen only pixel (2, 2) lies under this frame, so that one pixel shows both the
  // clipping and the restoring.
  auto overlay = gifwriter::makeFrame(2, 2, 4, 4, std::vector<std::uint8_t>(16, 3),
                                      10);  // runs off the screen
  // Disposal 3 brings back what the screen held before the frame: (2, 2) is blue while the overlay
  // shows and red again in the next frame.
  overlay.disposal = 3;
  auto last = gifwriter::makeFrame(0, 0, 1, 1, {2}, 10);
  auto picture = decodeGif(gifwriter::write(3, 3, kPalette, {base, overlay, last}));
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->frames[1].image->pixel(2, 2), (ui::Rgba{0, 0, 255, 255}));
  EXPECT_EQ(picture->frames[2].image->pixel(2, 2), (ui::Rgba{255, 0, 0, 255}));
  EXPECT_EQ(picture->frames[2].image->pixel(0, 0), (ui::Rgba{0, 255, 0, 255}));
}

TEST_F(GifDecoderTest, LocalTablesAndMissingDelays) {
  // Without a delay argument the decoded delay is an empty optional, not zero.
  auto frame = gifwriter::makeFrame(0, 0, 2, 1, {0, 1});
  frame.localTable = {{9, 9, 9}, {200, 100, 50}};
  // The global palette is empty, so the frame's local table is the only source of colours.
  auto picture = decodeGif(gifwriter::write(2, 1, {}, {frame}));
  ASSERT_TRUE(picture);
  EXPECT_FALSE(picture->frames[0].delay.has_value());
  EXPECT_EQ(picture->frames[0].image->pixel(1, 0), (ui::Rgba{200, 100, 50, 255}));
}

TEST_F(GifDecoderTest, AMissingTrailerAfterWholeFramesIsTolerated) {
  auto frame = gifwriter::makeFrame(0, 0, 5, 3, pattern(5, 3, 1), 10);
  EXPECT_TRUE(decodeGif(gifwriter::write(5, 3, kPalette, {frame}, /*trailer=*/false)));
}

TEST_F(GifDecoderTest, RefusesMalformedFiles) {
  auto frame = gifwriter::makeFrame(0, 0, 5, 3, pattern(5, 3, 1), 10);
  const auto good = gifwriter::write(5, 3, kPalette, {frame});
  // Changes a copy, so the cases do not affect each other and the good file stays whole for the
  // later ones.
  auto patched = [&](std::size_t at, std::uint8_t value) {
    auto bytes = good;
    bytes[at] = value;
    return bytes;
  };
  // Offsets in the file: 13 header bytes, 12 of colour table, 8 of the
  // control block, then the image descriptor at 33.
  const std::size_t descriptor = 33;
  // A descriptor has 10 bytes: the separator, four 16-bit numbers and the flags. The code size
  // thus stands at 43, the length of the first data block at 44 and the packed codes from 45 on.
  const std::size_t codeSize = descriptor + 10;
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
  } cases[] = {
      {"empty", {}},
      {"not a GIF", {'P', 'N', 'G', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0}},
      {"zero width", patched(6, 0)},
      {"huge screen",
       [&] {
         // Bytes 7 and 9 are the high halves of the little-endian width and height, so 5 x 3
         // becomes 65285 x 65283.
         auto b = patched(7, 0xFF);
         b[9] = 0xFF;
         return b;
       }()},
      {"huge frame",
       [&] {
         auto b = good;
         // Offsets 5 to 8 of the descriptor hold the frame's width and height; both become 65535
         // while the screen stays small.
         for (std::size_t i = descriptor + 5; i < descriptor + 9; ++i) b[i] = 0xFF;
         return b;
       }()},
      {"unknown block", patched(descriptor, 0x99)},
      {"code size 0", patched(codeSize, 0)},
      {"code size 12", patched(codeSize, 12)},
      {"no colour table",
       [&] {
         auto b = gifwriter::write(5, 3, {}, {gifwriter::makeFrame(0, 0, 5, 3, pattern(5, 3, 1))});
         return b;
       }()},
      {"only a header", std::vector<std::uint8_t>(good.begin(), good.begin() + 25)},
  };
  for (const auto& c : cases) EXPECT_FALSE(decodeGif(c.bytes)) << c.name;

  // A code that is not yet in the table.
  auto badCode = good;
  // Stepping over the code size and the length byte leaves the block structure intact and damages
  // only the packed codes.
  badCode[codeSize + 2] = 0xFF;
  badCode[codeSize + 3] = 0xFF;
  EXPECT_FALSE(decodeGif(badCode));
}

TEST_F(GifDecoderTest, EveryTruncationAndCorruptionIsHandledCleanly) {
  auto one = gifwriter::makeFrame(0, 0, 9, 7, pattern(9, 7, 2), 10);
  auto two = gifwriter::makeFrame(2, 1, 5, 5, pattern(5, 5, 3), 20);
  two.transparentIndex = 1;
  two.interlaced = true;
  const auto good = gifwriter::write(9, 7, kPalette, {one, two});
  ASSERT_TRUE(decodeGif(good));
  // Cut anywhere: refused, or (at a block boundary after the first frame)
  // decoded with what is there; never a read out of bounds.
  for (std::size_t n = 0; n + 1 < good.size(); ++n) {
    std::vector<std::uint8_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
    auto picture = decodeGif(cut);
    if (picture) {
      EXPECT_EQ(picture->frames.size(), 1u) << n;
    }
  }
  std::vector<std::uint8_t> noTrailer(good.begin(), good.end() - 1);
  auto whole = decodeGif(noTrailer);
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->frames.size(), 2u);
  // Random byte damage, reproducibly.
  std::mt19937 random(7);
  for (int round = 0; round < 2000; ++round) {
    auto bytes = good;
    const int hits = 1 + static_cast<int>(random() % 4);
    for (int h = 0; h < hits; ++h) {
      bytes[random() % bytes.size()] = static_cast<std::uint8_t>(random());
    }
    // Damage may happen to leave a readable file, so a refusal and a picture are both accepted; a
    // picture must still have frames, each as large as the screen.
    auto picture = decodeGif(bytes);
    if (picture) {
      EXPECT_FALSE(picture->frames.empty());
      for (const auto& f : picture->frames) {
        EXPECT_EQ(f.image->pixelWidth(), picture->width);
        EXPECT_EQ(f.image->pixelHeight(), picture->height);
      }
    }
  }
}

TEST_F(GifDecoderTest, TheTotalSizeOfAllFramesIsBounded) {
  std::vector<gifwriter::Frame> frames(5, gifwriter::makeFrame(0, 0, 1, 1, {1}, 10));
  const auto bytes = gifwriter::write(100, 100, kPalette, frames);
  GifLimits tight;
  // A decoded frame counts as 100 * 100 * 4 = 40000 bytes although it paints a single pixel. Four
  // frames reach the limit of 160000 exactly, and the fifth would make 200000.
  tight.maxTotalBytes = 100 * 100 * 4 * 4;  // room for four frames
  EXPECT_FALSE(decodeGif(bytes, tight));
  // The same bytes pass under the default limits, so the refusal above is due to the limit alone.
  EXPECT_TRUE(decodeGif(bytes));
}

}  // namespace
