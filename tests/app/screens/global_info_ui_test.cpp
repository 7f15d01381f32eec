/*
 * Checks the short text notices of GlobalInfoUI, which go over a screen, into a view or onto an
 * application window. showMessage picks the place from the type of its target and writes the
 * detail text; showErrorMsg picks a window itself and writes the label text. Each test shows a
 * notice, finds the indicator through ProgressHUD::allShown and moves the clock just past its
 * lifetime to see it removed.
 */
#include "app/screens/global_info_ui.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/application.h"
#include "platform/ui/control.h"
#include "platform/ui/driver.h"
#include "platform/ui/progress_hud.h"
#include "server/py_conn_request_target.h"
#include "tests/support/orin_test.h"

namespace {

// A request target that is neither a screen nor a view (a model).
class SomeModel : public PyConnRequestTarget {};

// Puts a plain screen in a visible key window, so one window is known to the application when a
// test begins.
class GlobalInfoUITest : public OrinTest {
 protected:
  void SetUp() override {
    window->setRootViewController(screen);
    window->makeKeyAndVisible();
  }
  static std::vector<std::shared_ptr<ui::ProgressHUD>> shownIn(const ui::View& v) {
    return ui::ProgressHUD::allShown(v);
  }

  std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>();
  std::shared_ptr<ui::ViewController> screen = std::make_shared<ui::ViewController>();
  ui::Driver driver;
};

TEST_F(GlobalInfoUITest, MessageOverAScreenShowsAsDetailTextForTwoSeconds) {
  GlobalInfoUI::showMessage(screen, "卡号有误");
  auto huds = shownIn(*screen->view());
  ASSERT_EQ(huds.size(), 1u);
  auto hud = huds[0];
  EXPECT_EQ(hud->superview(), screen->view());
  EXPECT_EQ(hud->mode(), ui::ProgressHUDMode::Text);
  // The text belongs in the details label; the main label stays empty, unlike with showErrorMsg.
  EXPECT_EQ(hud->labelText(), "");
  EXPECT_EQ(hud->detailsLabelText(), "卡号有误");
  EXPECT_EQ(hud->layer().cornerRadius, 5);
  EXPECT_TRUE(hud->clipsToBounds());
  EXPECT_NE(driver.screen().find("hud \"卡号有误\""), std::string::npos) << driver.screen();
  // Two checks bracket the 2 s lifetime: shown at 1.9 s, gone and out of its superview at 2.1 s.
  env.advance(1.9);
  EXPECT_TRUE(hud->isShown());
  env.advance(0.2);
  EXPECT_FALSE(hud->isShown());
  EXPECT_EQ(hud->superview(), nullptr);
}

TEST_F(GlobalInfoUITest, MessageOverAViewGoesIntoThatView) {
  auto panel = std::make_shared<ui::View>(ui::Rect{0, 200, 320, 100});
  screen->view()->addSubview(panel);
  GlobalInfoUI::showMessage(panel, "已复制");
  auto huds = shownIn(*panel);
  ASSERT_EQ(huds.size(), 1u);
  EXPECT_EQ(huds[0]->superview(), panel);
  EXPECT_EQ(huds[0]->detailsLabelText(), "已复制");
}

TEST_F(GlobalInfoUITest, MessageForAnythingElseShowsNothing) {
  // Covers a target that is neither screen nor view, an empty typed pointer, an unrelated type and
  // a bare nullptr. All must end quietly, since the caller may pass on whatever started a request.
  GlobalInfoUI::showMessage(std::make_shared<SomeModel>(), "网络连接失败");
  GlobalInfoUI::showMessage(std::shared_ptr<PyConnRequestTarget>(), "网络连接失败");
  GlobalInfoUI::showMessage(std::make_shared<std::string>("x"), "网络连接失败");
  GlobalInfoUI::showMessage(nullptr, "网络连接失败");
  for (const auto& w : ui::Application::shared()->windows()) EXPECT_TRUE(shownIn(*w).empty());
  EXPECT_EQ(driver.screen().find("网络连接失败"), std::string::npos) << driver.screen();
}

TEST_F(GlobalInfoUITest, ErrorMessageGoesOnTheSecondWindowWhenThereAreSeveral) {
  GlobalInfoUI::showErrorMsg("交易超时");
  auto first = shownIn(*window);
  ASSERT_EQ(first.size(), 1u) << "one window: the first";
  EXPECT_EQ(first[0]->labelText(), "交易超时");
  env.advance(2.1);
  EXPECT_TRUE(shownIn(*window).empty());

  auto second = std::make_shared<ui::Window>();
  second->setHidden(false);
  // The second window is shown but not made key here, so it is chosen by its place in the window
  // list.
  ui::Application::shared()->addWindow(second);
  GlobalInfoUI::showErrorMsg("余额不足", 5);
  EXPECT_TRUE(shownIn(*window).empty());
  auto huds = shownIn(*second);
  ASSERT_EQ(huds.size(), 1u);
  EXPECT_EQ(huds[0]->labelText(), "余额不足");
  EXPECT_EQ(huds[0]->mode(), ui::ProgressHUDMode::Text);
  env.advance(4.9);
  EXPECT_TRUE(huds[0]->isShown());
  env.advance(0.2);
  EXPECT_FALSE(huds[0]->isShown());
  EXPECT_EQ(huds[0]->superview(), nullptr);
}

TEST_F(GlobalInfoUITest, ErrorMessageLetsTouchesThrough) {
  auto button = std::make_shared<ui::Button>(ui::Rect{10, 300, 300, 44});
  button->setTitle("重试");
  int taps = 0;
  button->addTarget(nullptr, "retry", ui::kTouchUpInside, [&](ui::Control&) { ++taps; });
  screen->view()->addSubview(button);
  GlobalInfoUI::showErrorMsg("交易超时");
  ASSERT_EQ(shownIn(*window).size(), 1u);
  // The indicator lies on the window above the button. With interaction off, the tap falls through
  // and is counted once.
  EXPECT_FALSE(shownIn(*window)[0]->isUserInteractionEnabled());
  driver.tap("重试");
  EXPECT_EQ(taps, 1);
}

TEST_F(GlobalInfoUITest, ErrorMessageWithoutWindowsShowsNothing) {
  // The fixture still owns the window after its removal, so it can be searched below.
  ui::Application::shared()->removeWindow(window.get());
  GlobalInfoUI::showErrorMsg("交易超时");
  EXPECT_TRUE(shownIn(*window).empty());
}

}  // namespace
