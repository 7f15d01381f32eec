#include "readers/facade/bt_base_manager.h"

#include <gtest/gtest.h>

#include "platform/ui/application.h"
#include "tests/readers/facade/reader_test.h"

namespace {

using reader_test::BTScanViewController;

class BTStateLog : public NVPOSDelegate {
 public:
  void nvPOSKsn(int, const std::string&) override {}
  void nvPOSCardNo(int, const std::string&) override {}
  void nvPOSCardDataPassword(int, const std::string&, const std::optional<std::string>&) override {}
  void nvPOSPosStateMsg(int, int, const std::string&) override {}
  void nvPOSPosBTStateMsg(int type, int state, const std::string& message) override {
    states.push_back(std::to_string(type) + " " + std::to_string(state) + " " + message);
  }
  bool respondsToNvPOSPosBTStateMsg() const override { return true; }
  std::vector<std::string> states;
};

class SearchWindowTest : public reader_test::ReaderTest {
 protected:
  std::shared_ptr<BTScanViewController> scanScreen() {
    auto win = adapter->searchWin();
    if (!win) return nullptr;
    auto nav = std::dynamic_pointer_cast<ui::NavigationController>(win->rootViewController());
    return nav ? std::dynamic_pointer_cast<BTScanViewController>(nav->topViewController())
               : nullptr;
  }

  std::shared_ptr<FakeReaderAdapter> adapter = std::make_shared<FakeReaderAdapter>(23);
  std::shared_ptr<BTStateLog> log = std::make_shared<BTStateLog>();
};

TEST_F(SearchWindowTest, NotConnectedShowsTheScanScreenForTheAdaptersType) {
  adapter->setListener(log);
  adapter->isBTNotConnect();
  EXPECT_EQ(log->states, (std::vector<std::string>{"23 2 设备未连接"}));
  auto win = adapter->searchWin();
  ASSERT_TRUE(win);
  EXPECT_TRUE(win->isKeyWindow());
  EXPECT_EQ(win->frame(), window->frame()) << "over the whole screen";
  auto screen = scanScreen();
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->posType, 23);
  EXPECT_EQ(screen->delegate.lock(), adapter);
  EXPECT_EQ(ui::Application::shared()->topViewController(), screen);
}

TEST_F(SearchWindowTest, ConnectedRemovesTheWindowAndReadsTheKeySerialNumberTwoSecondsLater) {
  adapter->setListener(log);
  adapter->isBTNotConnect();
  auto win = adapter->searchWin();
  adapter->isBTConnected();
  EXPECT_EQ(log->states, (std::vector<std::string>{"23 2 设备未连接", "23 3 连接成功"}));
  EXPECT_FALSE(adapter->searchWin());
  auto windows = ui::Application::shared()->windows();
  EXPECT_EQ(std::find(windows.begin(), windows.end(), win), windows.end());
  EXPECT_TRUE(window->isKeyWindow()) << "the application's window is key again";

  env.advance(1.9);
  EXPECT_EQ(adapter->count("getKsn_"), 0);
  env.advance(0.1);
  EXPECT_EQ(adapter->count("getKsn_"), 1);
  EXPECT_EQ(adapter->count("getKsn"), 1);
}

TEST_F(SearchWindowTest, LeavingTheScanScreenClosesTheWindowThroughTheAdapter) {
  adapter->isBTNotConnect();
  auto screen = scanScreen();
  ASSERT_TRUE(screen);
  screen->delegate.lock()->posConnectCancel();
  EXPECT_FALSE(adapter->searchWin());
  EXPECT_TRUE(window->isKeyWindow());
  EXPECT_EQ(ui::Application::shared()->topViewController(), root);
}

TEST_F(SearchWindowTest, ReportsFromAReaderThreadTouchTheScreensOnTheMainThread) {
  adapter->reportFrom(&reporter);
  adapter->onReportThread([&] { adapter->isBTNotConnect(); });
  env.runUntilIdle();
  ASSERT_TRUE(scanScreen());
  adapter->onReportThread([&] { adapter->isBTConnected(); });
  env.runUntilIdle();
  EXPECT_FALSE(adapter->searchWin());
  env.advance(2.0);
  EXPECT_EQ(adapter->count("getKsn_"), 1);
}

}  // namespace
