/*
 * Follows a picture from the request for its address to its appearance in the views and in the
 * shared cache. The tests write small files to the temporary directory and pass their file
 * addresses to the cache. They then call env.runUntilIdle, since a requested picture is still in
 * flight until the run loop turns.
 */
#include "app/widgets/image_download_cache.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/foundation/paths.h"
#include "platform/ui/image.h"
#include "platform/ui/image_view.h"
#include "tests/support/orin_test.h"

namespace {

class ImageDownloadCacheTest : public OrinTest {
 protected:
  // A PNG file of one colour; answers its file address.
  std::string picture(const std::string& name, const ui::Color& colour) {
    const auto png = ui::Image::solidColor(colour, {3, 3})->pngData();
    const std::string path = platform::pathJoin(platform::temporaryDirectory(), name);
    // EXPECT_TRUE rather than ASSERT_TRUE, because the fatal form cannot be used in a function
    // that returns a value.
    EXPECT_TRUE(platform::writeFileAtomically(path, std::string(png.begin(), png.end())));
    return "file://" + path;
  }
};

TEST_F(ImageDownloadCacheTest, OneDownloadFillsEveryViewAskingForIt) {
  const auto url = picture("red.png", ui::Color::rgb255(255, 0, 0));
  auto cache = ImageDownloadCache::shared();
  auto placeholder = ui::Image::named("help.png");
  auto a = std::make_shared<ui::ImageView>();
  auto b = std::make_shared<ui::ImageView>();
  cache->setImageWithURL(a, url, placeholder);
  cache->setImageWithURL(b, url, nullptr);
  EXPECT_EQ(a->image(), placeholder);
  // Two views have asked for the address, yet it counts as a single download.
  EXPECT_EQ(cache->downloadsInFlight(), 1u);
  env.runUntilIdle();
  ASSERT_TRUE(a->image());
  EXPECT_EQ(a->image()->pixel(1, 1), (ui::Rgba{255, 0, 0, 255}));
  // Both views hold the same image object, not just equal pixels.
  EXPECT_EQ(b->image(), a->image());
  EXPECT_EQ(cache->cachedImage(url), a->image());
}

TEST_F(ImageDownloadCacheTest, AViewShowsOnlyTheLastAddressItWasGiven) {
  const auto red = picture("red.png", ui::Color::rgb255(255, 0, 0));
  const auto blue = picture("blue.png", ui::Color::rgb255(0, 0, 255));
  auto cache = ImageDownloadCache::shared();
  auto view = std::make_shared<ui::ImageView>();
  cache->setImageWithURL(view, red, nullptr);
  // The red download is still pending here, so its arrival must not replace the blue picture.
  cache->setImageWithURL(view, blue, nullptr);
  env.runUntilIdle();
  ASSERT_TRUE(view->image());
  EXPECT_EQ(view->image()->pixel(0, 0), (ui::Rgba{0, 0, 255, 255}));
  EXPECT_TRUE(cache->cachedImage(red));  // still kept for later
}

TEST_F(ImageDownloadCacheTest, FailuresAndEmptyAddressesKeepThePlaceholder) {
  auto cache = ImageDownloadCache::shared();
  auto placeholder = ui::Image::named("help.png");
  auto broken = picture("broken.png", ui::Color::whiteColor());
  platform::writeFileAtomically(broken.substr(7), "not a picture");
  for (const std::string& url : {std::string(), std::string("file:///no/such/file.png"), broken}) {
    auto view = std::make_shared<ui::ImageView>();
    cache->setImageWithURL(view, url, placeholder);
    env.runUntilIdle();
    EXPECT_EQ(view->image(), placeholder) << url;
    EXPECT_FALSE(cache->cachedImage(url)) << url;
  }
  // A failed download has to leave the count as well as a successful one.
  EXPECT_EQ(cache->downloadsInFlight(), 0u);
}

}  // namespace
