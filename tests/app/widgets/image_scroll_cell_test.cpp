/*
 * Covers the table cell that holds a picture carousel and the free functions that load a picture
 * from an address into an image view. The carousel test follows a list of addresses through the
 * cell to its pages, and a tap from a page back to the delegate. The loading tests compare a view
 * before and after env.runUntilIdle, because the picture is set by the run loop and not by the
 * call that asks for it.
 */
#include "app/widgets/image_scroll_cell.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/widgets/ui_image_view_asy.h"
#include "platform/foundation/bytes.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/value.h"
#include "platform/ui/image.h"
#include "platform/ui/image_view.h"
#include "tests/support/orin_test.h"

namespace {

// Keeps the touched page numbers in order, so a test can compare the whole sequence and would
// notice a touch reported twice.
class CarouselRowReceiver : public ImageTouchViewDelegate {
 public:
  void imageTouchViewClickImageIndex(ImageTouchView&, long index) override {
    touched.push_back(index);
  }
  std::vector<long> touched;
};

class RemotePictureTest : public OrinTest {
 protected:
  // A PNG file of one colour; answers its file address.
  std::string pictureFile(const std::string& name, const ui::Color& colour) {
    const auto png = ui::Image::solidColor(colour, {2, 2})->pngData();
    const std::string path = platform::pathJoin(platform::temporaryDirectory(), name);
    EXPECT_TRUE(platform::writeFileAtomically(path, platform::bytes::toString(png)));
    return "file://" + path;
  }
};

TEST_F(RemotePictureTest, TheCarouselRowFillsTheCellAndReportsTouchedPages) {
  auto cell = std::make_shared<ImageScrollCell>("banner");
  EXPECT_EQ(cell->reuseIdentifier(), "banner");
  EXPECT_EQ(cell->frame(), (ui::Rect{0, 0, 320, 160}));
  const auto& carousel = cell->imagesBackgroundView();
  ASSERT_TRUE(carousel);
  EXPECT_EQ(carousel->superview(), cell->contentView());
  EXPECT_EQ(carousel->frame(), (ui::Rect{0, 0, 320, 160}));

  // An entry is a dictionary with its address under IMAGE_URL. The order of the list gives the
  // page numbers, so the blue picture is page 1.
  const platform::Value list = platform::Value::array(
      {{{"IMAGE_URL", pictureFile("red.png", ui::Color::rgb255(255, 0, 0))}},
       {{"IMAGE_URL", pictureFile("blue.png", ui::Color::rgb255(0, 0, 255))}}});
  auto receiver = std::make_shared<CarouselRowReceiver>();
  cell->setImageArray(list, receiver);
  env.runUntilIdle();

  const auto pages = carousel->imageScrollView()->subviews();
  ASSERT_EQ(pages.size(), 2u);
  auto second = std::dynamic_pointer_cast<ui::ImageView>(pages[1]);
  // The cast and the picture are checked together, since the next line goes through both pointers.
  ASSERT_TRUE(second && second->image());
  EXPECT_EQ(second->image()->pixel(0, 0), (ui::Rgba{0, 0, 255, 255}));
  EXPECT_TRUE(pages[1]->simulateTap());
  EXPECT_EQ(receiver->touched, std::vector<long>{1});
}

TEST_F(RemotePictureTest, APictureFromAnAddressReplacesTheImageWhenItArrives) {
  // The placeholder is white and 1 x 1, the arriving picture green and 2 x 2, so one cannot be
  // mistaken for the other.
  auto placeholder = ui::Image::solidColor(ui::Color::whiteColor(), {1, 1});
  auto view = std::make_shared<ui::ImageView>();
  view->setImage(placeholder);
  setImageWithURLString(view, pictureFile("green.png", ui::Color::rgb255(0, 255, 0)));
  env.runUntilIdle();
  ASSERT_TRUE(view->image());
  EXPECT_EQ(view->image()->pixel(1, 1), (ui::Rgba{0, 255, 0, 255}));

  // Fetched here, shown by the main run loop.
  auto direct = std::make_shared<ui::ImageView>();
  getImageData(direct, pictureFile("red.png", ui::Color::rgb255(255, 0, 0)));
  // An image at this point would mean that the view was changed inside the call itself.
  EXPECT_FALSE(direct->image());
  env.runUntilIdle();
  ASSERT_TRUE(direct->image());
  EXPECT_EQ(direct->image()->pixel(0, 0), (ui::Rgba{255, 0, 0, 255}));
}

TEST_F(RemotePictureTest, AnAddressWithoutAPictureLeavesTheImageAsItIs) {
  const std::string notAPicture = platform::pathJoin(platform::temporaryDirectory(), "notes.png");
  ASSERT_TRUE(platform::writeFileAtomically(notAPicture, "not a picture"));
  auto placeholder = ui::Image::solidColor(ui::Color::whiteColor(), {1, 1});
  // Three ways to get no picture: a path without a file, a file that holds something else, and
  // text that is not an address.
  for (const std::string& url : {std::string("file:///no/such/file.png"), "file://" + notAPicture,
                                 std::string("no address")}) {
    auto view = std::make_shared<ui::ImageView>();
    view->setImage(placeholder);
    setImageWithURLString(view, url);
    env.runUntilIdle();
    EXPECT_EQ(view->image(), placeholder) << url;
  }

  // A view that has gone meanwhile is left alone.
  auto gone = std::make_shared<ui::ImageView>();
  setImageWithURLString(gone, pictureFile("late.png", ui::Color::blackColor()));
  // The test gives up its reference while the load is still pending. No expectation follows, as
  // getting through the run loop without a crash is the whole check.
  gone.reset();
  env.runUntilIdle();
}

}  // namespace
