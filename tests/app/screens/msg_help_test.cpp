/*
 * Checks MsgHelp, which keeps one indicator at a time: a progress spinner that stays until
 * stopped, or a notice that ends by itself. progressHUD() gives the current indicator and is null
 * when there is none. Starting a new one replaces the old and cancels its pending end, so most
 * tests place two calls on the clock and look after the first one's time has passed. The alerts at
 * the end are separate and use no indicator.
 */
#include "app/screens/msg_help.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/alert.h"
#include "platform/ui/application.h"
#include "platform/ui/driver.h"
#include "platform/ui/image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/inspector.h"
#include "tests/support/orin_test.h"

namespace {

// Gives MsgHelp a key window, the place it falls back on when a call names no view.
class MsgHelpTest : public OrinTest {
 protected:
  void SetUp() override {
    window->setRootViewController(screen);
    window->makeKeyAndVisible();
  }
  std::vector<std::shared_ptr<ui::ProgressHUD>> shown() const {
    return ui::ProgressHUD::allShown(*window);
  }
  // Every indicator in the window's tree, shown or not.
  static std::size_t hudsIn(const ui::View& v) {
    // Counts hidden indicators too, by walking all subviews. shown() would miss one that was
    // hidden but left in the tree, so removal is checked with this.
    std::size_t n = dynamic_cast<const ui::ProgressHUD*>(&v) ? 1 : 0;
    for (const auto& sub : v.subviews()) n += hudsIn(*sub);
    return n;
  }

  std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>();
  std::shared_ptr<ui::ViewController> screen = std::make_shared<ui::ViewController>();
  std::shared_ptr<MsgHelp> help = MsgHelp::defaultMsgHelp();
  ui::Driver driver;
};

TEST_F(MsgHelpTest, ProgressShowsItsTextOrTheLoadingTextOverTheKeyWindow) {
  struct Case {
    std::string text, shows;
  } cases[] = {{"", "加载中..."}, {"正在支付", "正在支付"}};
  // No stop between the two rounds: the second start has to remove the first indicator, or the
  // count after the loop would be 2.
  for (const auto& c : cases) {
    help->startHUDmessage(c.text);
    auto huds = shown();
    ASSERT_EQ(huds.size(), 1u) << c.text;
    EXPECT_EQ(huds[0]->superview(), window);
    EXPECT_EQ(huds[0]->labelText(), c.shows);
    EXPECT_EQ(huds[0]->mode(), ui::ProgressHUDMode::Indeterminate);
    EXPECT_EQ(huds[0]->animationType(), ui::ProgressHUDAnimation::Zoom);
    EXPECT_NE(driver.screen().find("hud \"" + c.shows + "\""), std::string::npos) << driver.screen();
  }
  EXPECT_EQ(hudsIn(*window), 1u) << "the second replaced the first";

  help->startHUDmessage();
  EXPECT_EQ(help->progressHUD()->labelText(), "加载中...");
  // A notice would be gone after 1.4 s; a minute shows that progress has no time limit of its own.
  env.advance(60);
  EXPECT_EQ(shown().size(), 1u) << "progress stays until stopped";
}

TEST_F(MsgHelpTest, ProgressGoesOverTheGivenView) {
  auto panel = std::make_shared<ui::View>(ui::Rect{0, 100, 320, 200});
  screen->view()->addSubview(panel);
  help->startHUDmessage("查询中", panel);
  ASSERT_TRUE(help->progressHUD());
  EXPECT_EQ(help->progressHUD()->superview(), panel);
  // The frame is in the panel's own coordinates, so it begins at 0, 0 although the panel lies at y
  // 100.
  EXPECT_EQ(help->progressHUD()->frame(), (ui::Rect{0, 0, 320, 200}));
}

TEST_F(MsgHelpTest, StopHidesAtOnceAndRemovesTheIndicator) {
  // Callers may stop without knowing whether anything was started.
  help->stopHUDmessage();  // nothing shown: nothing happens
  help->startHUDmessage("处理中");
  auto hud = help->progressHUD();
  help->stopHUDmessage();
  EXPECT_FALSE(hud->isShown());
  EXPECT_EQ(hud->superview(), nullptr);
  EXPECT_EQ(help->progressHUD(), nullptr);
  EXPECT_EQ(hudsIn(*window), 0u);
}

TEST_F(MsgHelpTest, NoticeShowsOnlyTextAndStopsItselfAfterOnePointFourSeconds) {
  help->showHUDmessage("已发送");
  auto hud = help->progressHUD();
  ASSERT_TRUE(hud);
  EXPECT_EQ(hud->mode(), ui::ProgressHUDMode::CustomView);
  EXPECT_EQ(hud->labelText(), "已发送");
  EXPECT_NE(driver.screen().find("hud \"已发送\""), std::string::npos) << driver.screen();
  // The notice lasts 1.4 s: still shown at 1.3, removed at 1.5.
  env.advance(1.3);
  EXPECT_TRUE(hud->isShown());
  env.advance(0.2);
  EXPECT_FALSE(hud->isShown());
  EXPECT_EQ(help->progressHUD(), nullptr);
  EXPECT_EQ(hudsIn(*window), 0u);
}

TEST_F(MsgHelpTest, ProgressAfterANoticeIsNotStoppedByTheNoticesEnd) {
  help->showHUDmessage("已发送");
  env.advance(1.0);
  // Starts 1.0 s into the notice, whose end was due at 1.4. At 2.0 s the spinner must still be
  // there, so the old end may not act on the new indicator.
  help->startHUDmessage("加载中");
  auto huds = shown();
  ASSERT_EQ(huds.size(), 1u);
  EXPECT_EQ(huds[0]->labelText(), "加载中");
  EXPECT_EQ(hudsIn(*window), 1u);
  env.advance(1.0);  // past the notice's 1.4 s
  ASSERT_EQ(shown().size(), 1u);
  EXPECT_EQ(shown()[0]->labelText(), "加载中");
  EXPECT_EQ(help->progressHUD(), huds[0]);
}

TEST_F(MsgHelpTest, AStoppedNoticeLeavesTheNextOneItsFullTime) {
  help->showHUDmessage("第一条");
  env.advance(1.0);
  help->stopHUDmessage();
  help->showHUDmessage("第二条");
  // The clock is at 2.0 s. The first notice would have ended at 1.4; the second began at 1.0 and
  // ends at 2.4, so it is gone at the next check, at 2.5.
  env.advance(1.0);  // the first one's end has passed
  ASSERT_TRUE(help->progressHUD());
  EXPECT_EQ(help->progressHUD()->labelText(), "第二条");
  env.advance(0.5);
  EXPECT_EQ(help->progressHUD(), nullptr);
}

TEST_F(MsgHelpTest, NoticesWithAPictureOrALifetimeOfTheirOwn) {
  auto picture = ui::Image::solidColor(ui::Color::whiteColor(), {37, 37});
  auto panel = std::make_shared<ui::View>(ui::Rect{0, 100, 320, 200});
  screen->view()->addSubview(panel);
  // Each case calls one overload. Forms without a lifetime use 1.4 s, and forms without a view use
  // the key window.
  struct Case {
    const char* form;
    std::function<void()> show;
    std::shared_ptr<const ui::Image> image;
    std::shared_ptr<ui::View> over;
    double seconds;
  } cases[] = {
      {"withImage", [&] { help->showHUDmessage("已保存", picture); }, picture, window, 1.4},
      {"afterDelay", [&] { help->showHUDmessage("已保存", 3.0); }, nullptr, window, 3.0},
      {"withImage afterDelay", [&] { help->showHUDmessage("已保存", picture, 0.5); }, picture, window, 0.5},
      {"withImage inView afterDelay", [&] { help->showHUDmessage("已保存", picture, panel, 2.0); },
       picture, panel, 2.0},
  };
  for (const auto& c : cases) {
    c.show();
    auto hud = help->progressHUD();
    ASSERT_TRUE(hud) << c.form;
    EXPECT_EQ(hud->superview(), c.over) << c.form;
    EXPECT_EQ(hud->mode(), ui::ProgressHUDMode::CustomView) << c.form;
    EXPECT_EQ(hud->labelText(), "已保存") << c.form;
    auto shownPicture = std::dynamic_pointer_cast<ui::ImageView>(hud->customView());
    // The custom view is an image view even when no picture was given; in that case its image is
    // null.
    ASSERT_TRUE(shownPicture) << c.form;
    EXPECT_EQ(shownPicture->image(), c.image) << c.form;
    // Brackets each lifetime by 0.1 s on both sides: for 0.5 s the checks fall at 0.4 and 0.6.
    env.advance(c.seconds - 0.1);
    EXPECT_TRUE(hud->isShown()) << c.form;
    env.advance(0.2);
    EXPECT_FALSE(hud->isShown()) << c.form;
    EXPECT_EQ(help->progressHUD(), nullptr) << c.form;
  }
}

TEST_F(MsgHelpTest, StopAfterADelayReplacesTheNoticesOwnEnd) {
  help->stopHUDmessageByAfterDelay(1);  // nothing shown: nothing happens
  help->startHUDmessage("加载中");
  help->stopHUDmessageByAfterDelay(2);
  env.advance(1.9);
  ASSERT_TRUE(help->progressHUD());
  env.advance(0.2);
  EXPECT_EQ(help->progressHUD(), nullptr) << "the spinner stopped after 2 s";

  help->showHUDmessage("已发送");  // would end after 1.4 s
  // The later call decides, even when it lengthens the life: the notice survives its own 1.4 s, is
  // still there at 2.9 and gone at 3.1.
  help->stopHUDmessageByAfterDelay(3);
  env.advance(2.9);
  ASSERT_TRUE(help->progressHUD()) << "the later stop took the notice's place";
  env.advance(0.2);
  EXPECT_EQ(help->progressHUD(), nullptr);

  // A new indicator cancels the delayed stop.
  help->startHUDmessage("第一个");
  help->stopHUDmessageByAfterDelay(1);
  help->startHUDmessage("第二个");
  // The stop was due after 1 s but belonged to the replaced indicator, so the second one outlives
  // it.
  env.advance(5);
  ASSERT_TRUE(help->progressHUD());
  EXPECT_EQ(help->progressHUD()->labelText(), "第二个");
}

TEST_F(MsgHelpTest, WithoutViewOrKeyWindowNothingIsShown) {
  // The window stays visible and merely stops being key, which leaves MsgHelp no place to show
  // anything.
  ui::Application::shared()->setKeyWindow(nullptr);
  help->startHUDmessage("加载中");
  EXPECT_EQ(help->progressHUD(), nullptr);
  help->showHUDmessage("已发送");
  EXPECT_EQ(help->progressHUD(), nullptr);
  // Runs past the 1.4 s of a notice, so an end that fires without an indicator would show up here.
  env.advance(2);
  EXPECT_EQ(hudsIn(*window), 0u);
}

// Records the titles of tapped buttons, so a test can tell both that the delegate was called and
// for which button.
class ClickRecorder : public ui::AlertViewDelegate {
 public:
  void alertViewClickedButtonAtIndex(ui::AlertView& alert, int index) override {
    clicked.push_back(alert.buttonTitleAtIndex(index));
  }
  std::vector<std::string> clicked;
};

TEST_F(MsgHelpTest, AlertsHaveTheOneButtonKnown) {
  MsgHelp::alertTitle("", "余额不足");
  auto alerts = ui::AlertView::visibleAlerts();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0]->title(), "");
  EXPECT_EQ(alerts[0]->message(), "余额不足");
  ASSERT_EQ(alerts[0]->numberOfButtons(), 1);
  EXPECT_EQ(alerts[0]->buttonTitleAtIndex(0), "知道了");
  // The one button is also the cancel button, at index 0.
  EXPECT_EQ(alerts[0]->cancelButtonIndex(), 0);
  driver.alert("知道了");
  EXPECT_TRUE(ui::AlertView::visibleAlerts().empty());

  auto recorder = std::make_shared<ClickRecorder>();
  // The first alert had no delegate and closed all the same; this one reports its tap to the
  // recorder, which the test keeps alive until it is read.
  MsgHelp::alertTitle("提示", "请先插入读卡器", recorder);
  EXPECT_NE(driver.screen().find("alert \"提示\""), std::string::npos) << driver.screen();
  driver.alert("知道了");
  EXPECT_EQ(recorder->clicked, (std::vector<std::string>{"知道了"}));
}

}  // namespace
