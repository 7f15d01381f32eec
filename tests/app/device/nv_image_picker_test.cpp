/*
 * Tests the app's image picker against a simulated device by putting a root screen in a window,
 * starting a pick and driving the system picker that appears. Control runs from the static show
 * call to the system picker, then back through the picker object to a recording delegate. Work is
 * queued, so the event loop has to run after the show call before the system picker can be found,
 * and again after a pick or cancel before the outcome is checked. Object lifetime matters as much
 * as the result: the picker object must live exactly as long as the picker is on screen.
 */
#include "app/device/nv_image_picker.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/ui/application.h"
#include "platform/ui/bar_items.h"
#include "platform/ui/color.h"
#include "platform/ui/device.h"
#include "platform/ui/image.h"
#include "tests/support/orin_test.h"

namespace {

using device::ImagePickerController;
using device::ImagePickerSourceType;

// Stands where the goods-editing screen stands.
class GoodsScreen : public NVImagePickerDelegate {
 public:
  // Records the call instead of acting on it, so a test can check both how often it was told and
  // by which picker object.
  void nVImagePickerDidSelectImageInfo(NVImagePicker& picker,
                                       const device::ImagePickerMediaInfo& info) override {
    pickers.push_back(&picker);
    infos.push_back(info);
  }
  // Addresses kept for comparison only; the picker objects may be gone by the time a test looks,
  // so these must not be dereferenced.
  std::vector<NVImagePicker*> pickers;
  std::vector<device::ImagePickerMediaInfo> infos;
};

class NVImagePickerTest : public OrinTest {
 protected:
  void SetUp() override {
    window->setRootViewController(root);
    window->makeKeyAndVisible();
  }
  // Null when nothing is presented or when the presented screen is of another type, so check it
  // before use.
  std::shared_ptr<ImagePickerController> shown() const {
    return std::dynamic_pointer_cast<ImagePickerController>(root->presentedViewController());
  }
  // The picker object behind the shown system picker.
  std::weak_ptr<NVImagePicker> pickerObject() const {
    // Needs a picker on screen, because the result of shown() is used unchecked. The weak pointer
    // lets a test watch the object's lifetime without prolonging it.
    return std::dynamic_pointer_cast<NVImagePicker>(shown()->imagePickerDelegate());
  }
  std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>();
  std::shared_ptr<ui::ViewController> root = std::make_shared<ui::ViewController>();
  std::shared_ptr<GoodsScreen> screen = std::make_shared<GoodsScreen>();
  std::shared_ptr<const ui::Image> photo = ui::Image::solidColor(ui::Color::rgba(0, 0, 1), {8, 6});
};

TEST_F(NVImagePickerTest, PickHandsTheInfoUnchangedThenClosesAndGoes) {
  NVImagePicker::showImagePicker(screen, ImagePickerSourceType::Camera);
  env.runUntilIdle();
  auto system = shown();
  ASSERT_TRUE(system);
  EXPECT_EQ(system->sourceType(), ImagePickerSourceType::Camera);
  EXPECT_TRUE(system->allowsEditing());
  auto object = pickerObject();
  ASSERT_FALSE(object.expired()) << "the picker object keeps itself while the picker is up";

  // The crop lies inside the 8 by 6 photo: x runs from 2 to 6 and y from 1 to 5, which gives the 4
  // by 4 edited image expected below.
  system->pick(photo, ui::Rect{2, 1, 4, 4});
  env.runUntilIdle();
  ASSERT_EQ(screen->infos.size(), 1u);
  const auto& info = screen->infos[0];
  EXPECT_EQ(info.originalImage, photo);
  ASSERT_TRUE(info.editedImage);
  EXPECT_EQ(info.editedImage->size(), (ui::Size{4, 4}));
  EXPECT_EQ(info.cropRect, (ui::Rect{2, 1, 4, 4}));
  EXPECT_EQ(root->presentedViewController(), nullptr);
  EXPECT_TRUE(object.expired());
}

TEST_F(NVImagePickerTest, CancelTellsNobodyAndLeavesNoPickerBehind) {
  NVImagePicker::showImagePicker(screen, ImagePickerSourceType::PhotoLibrary);
  env.runUntilIdle();
  auto object = pickerObject();
  shown()->cancel();
  env.runUntilIdle();
  EXPECT_TRUE(screen->infos.empty());
  EXPECT_EQ(root->presentedViewController(), nullptr);
  EXPECT_TRUE(object.expired());
}

TEST_F(NVImagePickerTest, TwoPicksInARowUseTwoPickerObjects) {
  std::vector<std::shared_ptr<NVImagePicker>> seen;
  for (int i = 0; i < 2; ++i) {
    NVImagePicker::showImagePicker(screen, ImagePickerSourceType::PhotoLibrary);
    env.runUntilIdle();
    // Holding a strong reference keeps the first object alive during the second pick. Otherwise
    // its memory could be reused and two different pickers could have the same address.
    seen.push_back(pickerObject().lock());
    shown()->pick(photo);
    env.runUntilIdle();
  }
  EXPECT_NE(seen[0], seen[1]);
  ASSERT_EQ(screen->pickers.size(), 2u);
  EXPECT_EQ(screen->pickers[0], seen[0].get());
  EXPECT_EQ(screen->pickers[1], seen[1].get());
}

TEST_F(NVImagePickerTest, ADelegateThatWentAwayGetsNothingAndThePickerStillCloses) {
  NVImagePicker::showImagePicker(screen, ImagePickerSourceType::PhotoLibrary);
  env.runUntilIdle();
  // Drops the fixture's reference while the picker is still up, so the pick below finds its
  // delegate gone.
  screen.reset();
  shown()->pick(photo);
  env.runUntilIdle();
  EXPECT_EQ(root->presentedViewController(), nullptr);
}

TEST_F(NVImagePickerTest, BarItemsOfShownScreensTurnWhiteFromSystemSeven) {
  struct Case {
    const char* version;
    bool white;
  } cases[] = {{"7.0", true}, {"6.1", false}};
  for (const auto& c : cases) {
    // Set before the picker is shown, so that each pass builds its bar items under the version
    // being tested.
    ui::Device::current().systemVersion = c.version;
    NVImagePicker::showImagePicker(screen, ImagePickerSourceType::PhotoLibrary);
    env.runUntilIdle();
    auto system = shown();
    auto first = system->viewControllers().front();
    ASSERT_TRUE(first->navigationItem().rightBarButtonItem());
    // Comparing the equality with the expected flag lets one line check both cases: white on 7.0,
    // and anything but white on 6.1.
    EXPECT_EQ(first->navigationItem().rightBarButtonItem()->tintColor() == ui::Color::whiteColor(),
              c.white)
        << c.version;
    system->pick(photo);  // the editing screen shows with both items
    // Read before the event loop runs again, while the editing screen is still on the picker's
    // stack.
    auto edit = system->viewControllers().back();
    EXPECT_EQ(edit->title(), "移动和缩放");
    EXPECT_EQ(edit->navigationItem().leftBarButtonItem()->tintColor() == ui::Color::whiteColor(),
              c.white);
    EXPECT_EQ(edit->navigationItem().rightBarButtonItem()->tintColor() == ui::Color::whiteColor(),
              c.white);
    // Lets the pick finish and the picker close, so the next version starts from a bare root
    // screen.
    env.runUntilIdle();
  }
}

TEST_F(NVImagePickerTest, WithoutAScreenToShowOverNothingIsKept) {
  std::shared_ptr<ui::ViewController> none;
  // The window loses its root, but the fixture still holds the old one, which can therefore be
  // asked whether anything was presented on it.
  window->setRootViewController(none);
  NVImagePicker::showImagePicker(screen, ImagePickerSourceType::PhotoLibrary);
  env.runUntilIdle();
  EXPECT_EQ(root->presentedViewController(), nullptr);
}

}  // namespace
