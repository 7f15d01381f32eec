/*
 * Tests the scanning screen from camera frame to alert. A test shows the simulated camera a
 * generated QR image and runs the event loop; the scan view reads the frame, stops, and passes the
 * text to the screen, which offers to copy it or scan again. Copying leaves the screen, while
 * scanning again restarts the view. The order of showing a frame, stopping the scan and running
 * the loop decides whether a result still counts.
 */
#include "app/device/nv_qr_view_controller.h"

#include "platform/ui/pasteboard.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/device/camera.h"
#include "platform/ui/alert.h"
#include "platform/ui/application.h"
#include "platform/ui/class_registry.h"
#include "platform/ui/driver.h"
#include "platform/ui/image.h"
#include "platform/ui/navigation_controller.h"
#include "tests/support/orin_test.h"

namespace {

// The screen beneath the scanner; tests recognise by its title that the scanner was left.
class Menu : public ui::ViewController {
 public:
  Menu() { setTitle("服务"); }
};

class NVQRViewControllerTest : public OrinTest {
 protected:
  std::shared_ptr<ui::NavigationController> nav =
      ui::NavigationController::withRoot(std::make_shared<Menu>());
  std::shared_ptr<NVQRViewController> scanner;
  // The driver runs the loop through this function, so taps made with it have taken effect by the
  // time the call returns.
  ui::Driver driver{[this] { env.runUntilIdle(); }};

  void SetUp() override {
    // Has to come before the screen is created by name below, as that lookup depends on the
    // registration.
    registerScanScreens();
    auto window = std::make_shared<ui::Window>();
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    scanner = std::dynamic_pointer_cast<NVQRViewController>(ui::createScreen("NVQRViewController"));
    ASSERT_TRUE(scanner);
    nav->pushViewController(scanner, false);
    env.runUntilIdle();
  }
  // The image comes from the scan view's own generator, so a test covers writing a code and
  // reading it back.
  static std::shared_ptr<const ui::Image> code(const std::string& text) {
    return NVQRView::create()->getQRImage(text);
  }
  // Shows the code and lets the frame be processed. Tests that need to act between these two steps
  // call the camera directly.
  void hold(const std::string& text) {
    device::CameraCapture::showImage(code(text));
    env.runUntilIdle();
  }
  // Null both for no alert and for several, so one truth check proves that exactly one is up.
  static std::shared_ptr<ui::AlertView> onlyAlert() {
    auto alerts = ui::AlertView::visibleAlerts();
    return alerts.size() == 1 ? alerts[0] : nullptr;
  }
};

TEST_F(NVQRViewControllerTest, TheScreenIsAScannerFromItsInterfaceFile) {
  EXPECT_EQ(scanner->title(), "扫描");
  auto qr = scanner->qrView();
  ASSERT_TRUE(qr);
  EXPECT_EQ(qr->delegate(), std::dynamic_pointer_cast<NVQRDelegate>(scanner));
  EXPECT_TRUE(qr->isRunning());
  auto back = scanner->navigationItem().leftBarButtonItem();
  ASSERT_TRUE(back && back->customView());
  EXPECT_EQ(back->customView()->frame().size, (ui::Size{22, 22}));
  driver.back();
  EXPECT_EQ(nav->topViewController()->title(), "服务");
}

TEST_F(NVQRViewControllerTest, CopyingTheResultPutsItOnThePasteboardAndLeaves) {
  hold("https://pay.example.cn/qr?order=20240506100000123456");
  auto alert = onlyAlert();
  ASSERT_TRUE(alert) << driver.screen();
  EXPECT_EQ(alert->title(), "扫描结果");
  EXPECT_EQ(alert->message(), "https://pay.example.cn/qr?order=20240506100000123456");
  // Scanning again is the cancel button, so dismissing the alert that way does not copy anything.
  EXPECT_EQ(alert->buttonTitleAtIndex(alert->cancelButtonIndex()), "重新扫描");
  EXPECT_FALSE(scanner->qrView()->isRunning()) << "stopped at the first result";
  driver.alert("复制结果");
  EXPECT_EQ(ui::Pasteboard::generalPasteboard()->string(),
            "https://pay.example.cn/qr?order=20240506100000123456");
  EXPECT_EQ(nav->topViewController()->title(), "服务");
}

TEST_F(NVQRViewControllerTest, ScanningAgainGivesASecondAlertAndALateResultIsDropped) {
  hold("第一张");
  ASSERT_TRUE(onlyAlert());
  hold("被忽略");  // the camera is off while the alert is up
  EXPECT_EQ(ui::AlertView::visibleAlerts().size(), 1u);
  driver.alert("重新扫描");
  EXPECT_TRUE(scanner->qrView()->isRunning());
  EXPECT_EQ(ui::Pasteboard::generalPasteboard()->string(), "");

  // Taken by the camera, then the scan stops before the frame is read.
  device::CameraCapture::showImage(code("迟到的"));
  // Comes after the frame was taken but before the loop runs, which is why hold() is not used
  // here: it would read the frame at once and raise an alert.
  scanner->qrView()->stopScan();
  env.runUntilIdle();
  EXPECT_TRUE(ui::AlertView::visibleAlerts().empty());

  scanner->qrView()->startScan();
  hold("第二张");
  ASSERT_TRUE(onlyAlert());
  // The second text, and not the late one, shows that the dropped frame was not kept for the
  // restarted scan.
  EXPECT_EQ(onlyAlert()->message(), "第二张");
  EXPECT_EQ(nav->topViewController(), scanner);
}

}  // namespace
