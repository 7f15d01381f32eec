/*
 * Checks the scanning screen inside a navigation stack, from appearing to handing a number back to
 * the screen that pushed it. The scanner passes the first symbol to its delegate, and the
 * delegate, not the scanner, pops the stack. Visibility controls the reader: covering or popping
 * the screen stops it, and returning to it starts it again. Each case begins with the scanner on
 * top and already reading.
 */
#include "app/device/zbar_scan_view_controller.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/device/nv_qr_view.h"
#include "platform/device/camera.h"
#include "platform/ui/alert.h"
#include "platform/ui/application.h"
#include "platform/ui/driver.h"
#include "platform/ui/image.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "tests/support/orin_test.h"

namespace {

// The order-number payment screen: it pushes the scanner and pops it with
// the number read.
class OrderNumberScreen : public ui::ViewController, public ZbarViewDelegate {
 public:
  OrderNumberScreen() { setTitle("订单号支付"); }
  void zbarcodeReaded(const std::string& text) override {
    read.push_back(text);
    // The text is recorded first, so a reading counts even when this screen is in no navigation
    // stack.
    if (auto nav = navigationController()) nav->popViewController(true);
  }
  std::vector<std::string> read;
};

class ZbarScanViewControllerTest : public OrinTest {
 protected:
  std::shared_ptr<OrderNumberScreen> payer = std::make_shared<OrderNumberScreen>();
  std::shared_ptr<ui::NavigationController> nav = ui::NavigationController::withRoot(payer);
  std::shared_ptr<ZbarScanViewController> scanner = std::make_shared<ZbarScanViewController>();
  ui::Driver driver{[this] { env.runUntilIdle(); }};

  // The window is made visible and the delegate set before the push, because the reader starts
  // once the scanner is on screen. Running to idle lets the push finish before a case begins.
  void SetUp() override {
    auto window = std::make_shared<ui::Window>();
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    scanner->setDelegate(payer);
    nav->pushViewController(scanner, true);
    env.runUntilIdle();
  }
  static std::shared_ptr<const ui::Image> code(const std::string& text) {
    return NVQRView::create()->getQRImage(text);
  }
};

TEST_F(ZbarScanViewControllerTest, TheReaderRunsWhileTheScreenIsVisible) {
  EXPECT_EQ(scanner->title(), "条码扫描");
  auto reader = scanner->readerView();
  ASSERT_TRUE(reader);
  EXPECT_EQ(reader->frame(), (ui::Rect{10, 10, 300, 300}));
  EXPECT_EQ(reader->backgroundColor(), ui::Color::blackColor());
  EXPECT_DOUBLE_EQ(reader->layer().cornerRadius, 8);
  EXPECT_DOUBLE_EQ(reader->layer().borderWidth, 1);
  EXPECT_TRUE(reader->layer().masksToBounds);
  EXPECT_NE(driver.screen().find("*请将条码置于框内。"), std::string::npos) << driver.screen();
  EXPECT_TRUE(reader->isRunning());

  auto cover = std::make_shared<ui::ViewController>();
  // Covering the screen stops the reader without discarding it: after the pop the same object is
  // running again.
  nav->pushViewController(cover, false);
  env.runUntilIdle();
  EXPECT_FALSE(reader->isRunning());
  nav->popViewController(false);
  env.runUntilIdle();
  EXPECT_TRUE(reader->isRunning());
}

TEST_F(ZbarScanViewControllerTest, TheFirstSymbolGoesBackToThePushingScreen) {
  ui::ImageContext two({1600, 800}, 1);
  two.drawImage(*code("20240506000123"), {0, 0, 800, 800});
  two.drawImage(*code("20240506000456"), {800, 0, 800, 800});
  device::CameraCapture::showImage(two.makeImage());
  env.runUntilIdle();
  ASSERT_EQ(payer->read.size(), 1u) << "one symbol set, one call";
  // Which of the two codes comes first in the set is left open; what matters is that one number,
  // and not both, is delivered.
  EXPECT_TRUE(payer->read[0] == "20240506000123" || payer->read[0] == "20240506000456");
  EXPECT_EQ(scanner->barcode(), payer->read[0]);
  EXPECT_EQ(nav->topViewController(), payer) << "the pushing screen popped the scanner";
  // The pop made by the delegate takes the scanner off screen, and that stops its reader.
  EXPECT_FALSE(scanner->readerView()->isRunning());
}

TEST_F(ZbarScanViewControllerTest, ASymbolThatIsNotTextIsNotSupported) {
  // A previous value makes it visible that an unreadable symbol clears the barcode instead of
  // leaving the old one.
  scanner->setBarcode("earlier");
  // Calls the delegate method directly with a hand-made set whose first symbol carries no text.
  // The valid EAN-13 behind it must not be used as a substitute. The frame may be null, since only
  // the symbols are looked at here.
  scanner->readerViewDidReadSymbols(
      *scanner->readerView(), {{"CODE-128", std::nullopt}, {"EAN-13", "6901234567892"}}, nullptr);
  env.runUntilIdle();
  auto alerts = ui::AlertView::visibleAlerts();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0]->title(), "提示");
  EXPECT_EQ(alerts[0]->message(), "不支持此条形码格式");
  ASSERT_EQ(alerts[0]->numberOfButtons(), 1);
  EXPECT_EQ(alerts[0]->buttonTitleAtIndex(0), "确定");
  EXPECT_EQ(scanner->barcode(), "");
  EXPECT_TRUE(payer->read.empty()) << "only the first symbol counts";
  EXPECT_EQ(nav->topViewController(), scanner) << "the scanner stays and keeps reading";
  EXPECT_TRUE(scanner->readerView()->isRunning());
}

TEST_F(ZbarScanViewControllerTest, AResultArrivingAfterTheScreenLeftIsDropped) {
  device::CameraCapture::showImage(code("20240506000789"));  // taken by the camera ...
  nav->pushViewController(std::make_shared<ui::ViewController>(), false);  // ... then covered
  env.runUntilIdle();
  EXPECT_TRUE(payer->read.empty());
  // A late result is dropped silently, without an alert over the covering screen.
  EXPECT_TRUE(ui::AlertView::visibleAlerts().empty());
}

}  // namespace
