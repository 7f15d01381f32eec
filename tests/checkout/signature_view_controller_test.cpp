// The signature pad laid over the key window, driven as a person signs.
#include "checkout/signature_view_controller.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "checkout/freehand_drawing_view.h"
#include "checkout/request_order_view_controller.h"
#include "platform/ui/alert.h"
#include "platform/ui/application.h"
#include "platform/ui/driver.h"
#include "platform/ui/image.h"
#include "platform/ui/navigation_controller.h"
#include "tests/support/orin_test.h"

namespace {

// Keeps each picture it is given, so a test can tell one delivery from none or from two.
class Receiver : public signatureViewDelegate {
 public:
  void signatureViewDidGetImage(const std::shared_ptr<const ui::Image>& image) override {
    images.push_back(image);
  }
  std::vector<std::shared_ptr<const ui::Image>> images;
};

// The fixture holds the pad only weakly: once SetUp's local pointer is gone, pad.lock() tells
// whether the pad still keeps itself alive or has let go.
class SignaturePadTest : public OrinTest {
 protected:
  void SetUp() override {
    registerCheckoutScreens();
    window->setRootViewController(ui::NavigationController::withRoot(std::make_shared<ui::ViewController>()));
    window->makeKeyAndVisible();
    auto made = std::make_shared<SignatureViewController>();
    made->setDelegate(receiver);
    window->addSubview(made->view());
    pad = made;  // from now on the pad keeps itself
    env.runUntilIdle();
  }

  // sign() uses the result unchecked, so it may be called only while the pad is on screen.
  std::shared_ptr<FreehandDrawingView> surface() {
    return std::dynamic_pointer_cast<FreehandDrawingView>(driver.find("@drawingView"));
  }
  // The middle point, (90, 80), is the one whose pixel is checked in the finished picture.
  void sign() { surface()->drawStroke({{30, 40}, {90, 80}, {160, 60}}); }
  std::string alertMessage() {
    auto alerts = ui::AlertView::visibleAlerts();
    return alerts.empty() ? "<none>" : alerts.back()->message();
  }

  std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>();
  std::shared_ptr<Receiver> receiver = std::make_shared<Receiver>();
  std::weak_ptr<SignatureViewController> pad;
  ui::Driver driver;
};

TEST_F(SignaturePadTest, BarHasCancelThenDoneOutermostAndTrashAndSixPointLines) {
  auto shown = pad.lock();
  ASSERT_TRUE(shown) << "the pad keeps itself while shown";
  auto& item = shown->navBarItem();
  ASSERT_TRUE(item.leftBarButtonItem());
  EXPECT_EQ(item.leftBarButtonItem()->label(), "Cancel");
  ASSERT_EQ(item.rightBarButtonItems().size(), 2u);
  EXPECT_EQ(item.rightBarButtonItems()[0]->label(), "Done");
  EXPECT_EQ(item.rightBarButtonItems()[1]->label(), "Trash");
  // The first right-hand item lies outermost, so Done, at index 0, has the larger x.
  EXPECT_GT(driver.find("Done")->frame().x(), driver.find("Trash")->frame().x());
  EXPECT_EQ(surface()->lineWidth(), 6.0);
  EXPECT_NE(driver.screen().find("drawing view \"empty\""), std::string::npos) << driver.screen();
}

TEST_F(SignaturePadTest, DoneWithoutASignatureAsksForOneAndStays) {
  struct Case {
    const char* name;
    bool drawThenClear;
  } cases[] = {{"empty", false}, {"cleared", true}};
  // Both cases use the same pad, which works only because a refused Done leaves it open.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.drawThenClear) {
      sign();
      driver.tap("Trash");
      // Trash also empties the undo history, so the cleared stroke cannot come back.
      EXPECT_FALSE(surface()->canUndo());
    }
    driver.tap("Done");
    auto alerts = ui::AlertView::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->title(), "提示");
    EXPECT_EQ(alerts[0]->message(), "请签名");
    driver.alert("知道了");
    EXPECT_TRUE(receiver->images.empty());
    EXPECT_TRUE(pad.lock()) << "the pad stays";
    EXPECT_TRUE(driver.exists("@drawingView"));
  }
}

TEST_F(SignaturePadTest, DoneHandsTheDrawingOverOnceAndCloses) {
  sign();
  driver.tap("Done");
  ASSERT_EQ(receiver->images.size(), 1u);
  auto image = receiver->images[0];
  ASSERT_TRUE(image);
  auto png = image->pngData();
  ASSERT_GE(png.size(), 2u);
  // A PNG file begins with the bytes 0x89 and 0x50.
  EXPECT_EQ(png[0], 0x89);
  EXPECT_EQ(png[1], 0x50);
  // The stroke is in the picture: a pixel on its path is painted.
  double scale = image->scale();
  // Strokes are in points and pixels are scaled: at a scale of 2, the point (90, 80) is pixel
  // (180, 160). The corner pixel checked next must stay transparent, so the picture has no filled
  // background there.
  EXPECT_GT(image->pixel(static_cast<int>(90 * scale), static_cast<int>(80 * scale)).a, 0);
  EXPECT_EQ(image->pixel(1, 1).a, 0);
  EXPECT_FALSE(driver.exists("@drawingView"));
  EXPECT_FALSE(pad.lock()) << "the pad let itself go";
  EXPECT_EQ(alertMessage(), "<none>");
}

TEST_F(SignaturePadTest, CancelAfterDrawingTellsNobody) {
  // Drawing first gives Cancel something it could hand over, so the empty receiver shows that the
  // signature was dropped.
  sign();
  driver.tap("Cancel");
  EXPECT_TRUE(receiver->images.empty());
  EXPECT_FALSE(driver.exists("@drawingView"));
  EXPECT_FALSE(pad.lock());
}

}  // namespace
