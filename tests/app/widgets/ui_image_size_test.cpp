/*
 * Covers finding bundle pictures by name and screen scale, loading them by path, and the drawing
 * helpers that fill, resize, shrink, tint and grey an image. ImageNameTest works on real files: a
 * test writes variants into a private bundle, registers that directory as the main bundle and then
 * looks pictures up. ImageDrawingTest needs no bundle; it builds images in memory and compares
 * single pixels, sizes and scales with values worked out by hand.
 */
#include "app/widgets/ui_image_size.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/bundle.h"
#include "platform/foundation/bytes.h"
#include "platform/foundation/paths.h"
#include "platform/ui/device.h"
#include "platform/ui/image.h"
#include "tests/support/orin_test.h"

namespace {

// A bundle of its own holding only the variants a test asks for; each
// variant is a picture of its own colour, so the test sees which was read.
class ImageNameTest : public OrinTest {
 protected:
  // Points the main bundle at an empty directory under the test's data root, so lookups find only
  // what addVariant has put there.
  void SetUp() override {
    root = platform::pathJoin(env.dataRoot(), "bundle");
    platform::createDirectories(root);
    platform::Bundle::setMainBundleRoot(root);
  }
  // The grey level is the variant's identity: PNG is lossless, so greyOf returns the number that
  // was passed in here. A failed ASSERT leaves only this helper, and the calling test goes on.
  void addVariant(const std::string& file, int grey) {
    auto image = ui::Image::solidColor(ui::Color::rgb255(grey, grey, grey), {4, 4});
    auto png = image->pngData();
    ASSERT_TRUE(platform::writeFileAtomically(platform::pathJoin(root, file),
                                              platform::bytes::toString(png)));
  }
  // Red alone is enough because the three channels are equal. The image must not be null.
  static int greyOf(const std::shared_ptr<const ui::Image>& image) { return image->pixel(0, 0).r; }

  std::string root;
};

struct VariantCase {
  double screenScale;
  std::vector<const char*> files;
  int expectedGrey;  // 0: nothing
};

TEST_F(ImageNameTest, PicksTheVariantForTheScreen) {
  // The screen's own scale wins, then a larger variant, then a smaller one. At scale 2 without an
  // @2x file, @3x is taken before the plain file; at scale 3 with only the plain file, that one is
  // used. Scale 2.6 picks @2x although @3x exists, so the fraction does not round up.
  const VariantCase cases[] = {
      {2, {"icon.png", "icon@2x.png", "icon@3x.png"}, 2},
      {2, {"icon.png", "icon@3x.png"}, 3},
      {2, {"icon.png"}, 1},
      {1, {"icon.png", "icon@2x.png", "icon@3x.png"}, 1},
      {1, {"icon@2x.png", "icon@3x.png"}, 2},
      {3, {"icon.png", "icon@2x.png", "icon@3x.png"}, 3},
      {3, {"icon.png"}, 1},
      {2.6, {"icon.png", "icon@2x.png", "icon@3x.png"}, 2},
      {2, {}, 0},
  };
  for (const auto& c : cases) {
    // All cases share one directory, so variants left by the previous case must go first or they
    // would be found again.
    for (const char* file : {"icon.png", "icon@2x.png", "icon@3x.png"}) {
      platform::removeItem(platform::pathJoin(root, file));
    }
    for (const char* file : c.files) {
      const std::string name = file;
      addVariant(name, name.find("@3x") != std::string::npos   ? 3
                       : name.find("@2x") != std::string::npos ? 2
                                                               : 1);
    }
    platform::Bundle::setMainBundleRoot(root);  // a fresh index of the files
    // Must be set before imageName runs, since the name is the only argument and the scale comes
    // from the device.
    ui::Device::current().screenScale = c.screenScale;
    auto image = imageName("icon");
    SCOPED_TRACE(::testing::Message() << "scale " << c.screenScale << ", " << c.files.size() << " files");
    if (c.expectedGrey == 0) {
      EXPECT_FALSE(image);
    } else {
      // ASSERT rather than EXPECT, because greyOf dereferences the image.
      ASSERT_TRUE(image);
      EXPECT_EQ(greyOf(image), c.expectedGrey);
    }
  }
}

TEST_F(ImageNameTest, EachVariantIsReadFromItsFileEveryTime) {
  addVariant("icon@2x.png", 2);
  platform::Bundle::setMainBundleRoot(root);
  auto first = imageNamed("icon", 2);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->scale(), 2);

  // Overwrites the file under the same name without registering the bundle again; the next lookup
  // must still see the new content.
  addVariant("icon@2x.png", 9);
  auto second = imageNamed("icon", 2);
  ASSERT_TRUE(second);
  EXPECT_EQ(greyOf(second), 9) << "no cached copy";
  // Unlike imageName, a lookup with an explicit scale does not fall back: only the @2x file
  // exists, so scales 1 and 7 both find nothing.
  EXPECT_FALSE(imageNamed("icon", 1));
  EXPECT_FALSE(imageNamed("icon", 7));
}

TEST_F(ImageNameTest, ImageWithPathReadsPicturesOnly) {
  addVariant("photo.png", 5);
  ASSERT_TRUE(imageWithPath(platform::pathJoin(root, "photo.png")));
  // The name ends in .png but the content is text, so the result must depend on decoding and not
  // on the extension.
  ASSERT_TRUE(platform::writeFileAtomically(platform::pathJoin(root, "notes.png"), "not a picture"));
  EXPECT_FALSE(imageWithPath(platform::pathJoin(root, "notes.png")));
  EXPECT_FALSE(imageWithPath(platform::pathJoin(root, "missing.png")));
}

class ImageDrawingTest : public OrinTest {};

TEST_F(ImageDrawingTest, ImageWithColorIsOnePixelOfTheColour) {
  auto image = imageWithColor(ui::Color::rgba(1, 0, 0, 0.5));
  ASSERT_TRUE(image);
  EXPECT_EQ(image->pixelWidth(), 1);
  EXPECT_EQ(image->pixelHeight(), 1);
  EXPECT_EQ(image->scale(), 1);
  ui::Rgba pixel = image->pixel(0, 0);
  EXPECT_EQ(pixel.r, 255);
  EXPECT_EQ(pixel.g, 0);
  // Half of 255 is 127.5, so the tolerance accepts rounding either way.
  EXPECT_NEAR(pixel.a, 128, 1);
}

TEST_F(ImageDrawingTest, ThumbImageStretchesToExactlyTheSize) {
  // Left half red, right half blue.
  ui::ImageContext context({640, 480}, 1);
  context.fillRect({0, 0, 320, 480}, ui::Color::rgba(1, 0, 0));
  context.fillRect({320, 0, 320, 480}, ui::Color::rgba(0, 0, 1));
  auto photo = context.makeImage();

  // Width shrinks by 320 / 640 and height by 320 / 480, so the proportions are not kept. The
  // colour edge moves from x = 320 to x = 160, and the samples at 150 and 170 stay clear of any
  // blending at the edge.
  auto thumb = thumbImage(*photo, {320, 320});
  ASSERT_TRUE(thumb);
  EXPECT_EQ(thumb->pixelWidth(), 320);
  EXPECT_EQ(thumb->pixelHeight(), 320);
  EXPECT_EQ(thumb->scale(), 1);
  // Squeezed horizontally: the colours still split at the middle.
  EXPECT_EQ(thumb->pixel(150, 300).r, 255);
  EXPECT_EQ(thumb->pixel(170, 300).b, 255);
  // A size without width has no pixels to draw, and the result is empty.
  EXPECT_FALSE(thumbImage(*photo, {0, 10}));
}

TEST_F(ImageDrawingTest, FitImageMaxDataCutsLargePicturesToTheLimit) {
  // Speckles, so that the PNG stays large.
  const int width = 800, height = 600;
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
  std::uint32_t seed = 11;
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    // Fixed-seed generator, so the picture is identical on each run. Unsigned overflow wraps by
    // definition, and the top byte is taken for the colour channels; every fourth byte is alpha
    // and stays opaque.
    seed = seed * 1664525u + 1013904223u;
    pixels[i] = (i % 4 == 3) ? 255 : static_cast<std::uint8_t>(seed >> 24);
  }
  auto photo = ui::Image::withPixels(width, height, std::move(pixels));
  // Guards the test itself: were the PNG already within the limit, it would come back unchanged
  // and the shrinking would go untested.
  ASSERT_GT(photo->pngData().size(), 50000u);

  auto fitted = fitImageMaxData(*photo, 50000);
  ASSERT_TRUE(fitted);
  EXPECT_LE(fitted->size(), 50000u);
  auto picture = ui::Image::withData(*fitted);
  ASSERT_TRUE(picture);
  // 800 x 600 divided by 2.5 on both sides, so the 4:3 proportions survive.
  EXPECT_EQ(picture->pixelWidth(), 320);
  EXPECT_EQ(picture->pixelHeight(), 240);

  auto icon = ui::Image::solidColor(ui::Color::rgb255(230, 66, 57), {20, 20});
  EXPECT_EQ(fitImageMaxData(*icon, 50000), icon->pngData()) << "within the limit: unchanged";
  EXPECT_FALSE(fitImageMaxData(*photo, 10)) << "no encoding gets that small";
}

TEST_F(ImageDrawingTest, TintsBlendTheImageOverTheColourInItsOwnShape) {
  // The tint is the backdrop, the image is blended over it, and the image's alpha then cuts the
  // shape. Overlay with image value 64 (0.251): tint 0.8 gives 1 - 2 * 0.2 * 0.749 = 0.70, or 179,
  // and tint 0.2 gives 2 * 0.2 * 0.251 = 0.10, or 26. Normal with half-transparent red over blue
  // mixes to 128, 0, 127 and keeps alpha 128. DestinationIn ignores the image's colours and uses
  // only its alpha.
  struct Case {
    const char* what;
    ImageBlendMode mode;
    ui::Rgba pixel;
    ui::Color tint;
    ui::Rgba expected;
  } cases[] = {
      {"one colour", ImageBlendMode::DestinationIn, {255, 0, 0, 255}, ui::Color::rgba(0, 0, 1),
       {0, 0, 255, 255}},
      {"one colour, half shape", ImageBlendMode::DestinationIn, {255, 255, 255, 128},
       ui::Color::rgba(0, 0, 1), {0, 0, 255, 128}},
      {"one colour, half tint", ImageBlendMode::DestinationIn, {9, 9, 9, 255},
       ui::Color::rgba(0, 1, 0, 0.5), {0, 255, 0, 128}},
      {"outside the shape", ImageBlendMode::Overlay, {10, 20, 30, 0}, ui::Color::rgba(1, 0, 0),
       {255, 0, 0, 0}},
      {"multiply", ImageBlendMode::Multiply, {128, 128, 128, 255}, ui::Color::rgba(1, 0, 0),
       {128, 0, 0, 255}},
      {"overlay", ImageBlendMode::Overlay, {64, 64, 64, 255}, ui::Color::rgba(0.8, 0.2, 0.5),
       {179, 26, 64, 255}},
      {"normal, opaque", ImageBlendMode::Normal, {12, 34, 56, 255}, ui::Color::rgba(1, 1, 1),
       {12, 34, 56, 255}},
      {"normal, half shape", ImageBlendMode::Normal, {255, 0, 0, 128}, ui::Color::rgba(0, 0, 1),
       {128, 0, 127, 128}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::uint8_t> rgba;
    // Four equal pixels make a 2 x 2 image, which at scale 2 measures 1 x 1 points; the tinted
    // copy must keep both.
    for (int i = 0; i < 4; ++i) rgba.insert(rgba.end(), {c.pixel.r, c.pixel.g, c.pixel.b, c.pixel.a});
    auto image = ui::Image::withPixels(2, 2, std::move(rgba), 2);
    auto tinted = imageWithTintColor(*image, c.tint, c.mode);
    ASSERT_TRUE(tinted);
    EXPECT_EQ(tinted->pixel(1, 1), c.expected);
    EXPECT_EQ(tinted->scale(), 2);
    EXPECT_EQ(tinted->size(), (ui::Size{1, 1}));
  }
  auto plain = ui::Image::solidColor(ui::Color::rgba(1, 1, 0, 0.5), {1, 1});
  // The yellow disappears and only its alpha of 128 remains, the same outcome as DestinationIn.
  EXPECT_EQ(imageWithTintColor(*plain, ui::Color::rgba(0, 0, 1))->pixel(0, 0),
            (ui::Rgba{0, 0, 255, 128}))
      << "without a mode the tint fills the shape";
}

TEST_F(ImageDrawingTest, GrayscaleKeepsTheTransparency) {
  std::vector<std::uint8_t> rgba = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 40, 40, 40, 255};
  auto grey = convertToGrayscale(*ui::Image::withPixels(4, 1, std::move(rgba)));
  ASSERT_TRUE(grey);
  // Grey is the weighted sum 0.299 r + 0.587 g + 0.114 b: pure red gives 76, green 150 and blue
  // 29, while equal channels stay as they are. Alpha is carried over, and even the fully
  // transparent pixel gets its grey value.
  EXPECT_EQ(grey->pixel(0, 0), (ui::Rgba{76, 76, 76, 255}));
  EXPECT_EQ(grey->pixel(1, 0), (ui::Rgba{150, 150, 150, 128}));
  EXPECT_EQ(grey->pixel(2, 0), (ui::Rgba{29, 29, 29, 0}));
  EXPECT_EQ(grey->pixel(3, 0), (ui::Rgba{40, 40, 40, 255}));
}

}  // namespace
