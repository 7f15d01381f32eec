/*
 * Saves pictures to the shared photo album and checks both the error given to the completion and
 * the list of stored images. The outcome arrives later on the main run loop, so a test must run
 * the loop before it looks. One album object carries the permission switch and the stored images
 * through the whole test, so the counts build up from step to step.
 */
#include "platform/device/photo_album.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/ui/image.h"
#include "tests/support/orin_test.h"

namespace {

class PhotoAlbumTest : public OrinTest {
 protected:
  // Saves and answers the completion's errors (one entry per call).
  std::vector<std::optional<std::string>> save(ui::Image::Bytes bytes) {
    // The completion holds a reference to this local, so the loop has to run before the function
    // returns.
    std::vector<std::optional<std::string>> heard;
    device::PhotoAlbum::shared()->saveImageData(
        std::move(bytes), [&heard](const std::optional<std::string>& error) { heard.push_back(error); });
    EXPECT_TRUE(heard.empty()) << "the completion comes later, on the main run loop";
    env.runUntilIdle();
    return heard;
  }
};

TEST_F(PhotoAlbumTest, SavesWhileAllowedAndRefusesOtherwise) {
  auto album = device::PhotoAlbum::shared();
  auto picture = ui::Image::solidColor(ui::Color::rgb255(10, 20, 30), {4, 3});
  auto png = picture->pngData();

  auto heard = save(png);
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_FALSE(heard[0]);
  ASSERT_EQ(album->savedImages().size(), 1u);
  EXPECT_EQ(album->savedImages()[0], png);

  album->setAllowsSaving(false);
  heard = save(png);
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0], device::PhotoAlbum::kAccessDenied);
  EXPECT_EQ(album->savedImages().size(), 1u);

  album->setAllowsSaving(true);
  // Saving is allowed again first, so the refusal can come only from the bytes, which are no
  // image.
  heard = save({1, 2, 3});
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0], device::PhotoAlbum::kNotAnImage);

  // Starts false, so a completion that never runs fails the test just as an error does.
  bool saved = false;
  album->saveImage(picture, [&saved](const std::optional<std::string>& error) { saved = !error; });
  env.runUntilIdle();
  EXPECT_TRUE(saved);
  // The first PNG and this picture; the two refused saves added nothing.
  EXPECT_EQ(album->savedImages().size(), 2u);
}

}  // namespace
