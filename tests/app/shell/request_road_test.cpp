// The request road end to end: the real shell services, the connection and
// the stand-in payment server over HTTPS.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "account/account_screens.h"
#include "app/screens/msg_help.h"
#include "app/shell/orin_app_delegate.h"
#include "platform/foundation/value.h"
#include "platform/ui/driver.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/progress_hud.h"
#include "server/models/model_user_info.h"
#include "server/py_conn.h"
#include "tests/support/payserver_process.h"

using platform::Value;

namespace {

// A target that is also a view controller, so messages and sign-in can appear over it; the counter
// shows whether the answers reached it.
class AccountScreen : public ui::ViewController, public PyConnRequestTarget {
 public:
  AccountScreen() { setTitle("我的账户"); }
  void requestFinished(const std::shared_ptr<net::Request>&) override { ++finished; }
  int finished = 0;
};

// A target with no screen behind it; it inherits its callbacks unchanged.
class BalanceModel : public PyConnRequestTarget {};

class RequestRoadTest : public PayServerTest {
 protected:
  std::shared_ptr<OrinAppDelegate> app = std::make_shared<OrinAppDelegate>();
  std::shared_ptr<AccountScreen> screen = std::make_shared<AccountScreen>();
  ui::Driver driver;

  void SetUp() override {
    PayServerTest::SetUp();
    // A skip in the base SetUp returns from that function alone, so without this check the rest
    // would go on to use a server that may not be running.
    if (IsSkipped()) return;
    registerAccountScreens();
    ui::Application::shared()->launch(app);
    installShellServicesOfApp();
    auto window = std::make_shared<ui::Window>();
    window->setRootViewController(ui::NavigationController::withRoot(screen));
    app->setWindow(window);
    window->makeKeyAndVisible();
    PyConn::setBaseUrl(server.baseUrl());
    PyConn::setSignKey("c03e7a1b92d85f46e0a4b7c21d963f58");
    server.control({{"user", {{"mobileNo", "13800138000"}, {"password", "abc123"}}}});
  }

  // Joins the texts of the indicators in each window, closing each with a semicolon. An empty
  // result means none is shown, and comparing the whole string also rules out a second one.
  std::string messagesShown() {
    std::string all;
    for (const auto& w : ui::Application::shared()->windows())
      for (const auto& hud : ui::ProgressHUD::allShown(*w)) all += hud->labelText() + hud->detailsLabelText() + ";";
    return all;
  }
};

TEST_F(RequestRoadTest, TwoExpiredAnswersPresentSignInOnce) {
  ModelUserInfo::setUserInfoDic({{"mobileNo", "13800138000"}, {"token", "stale"}, {"userName", "z"}});
  // Both requests leave under the same stale token before the environment runs, so two expired
  // answers compete to present sign-in.
  for (int i = 0; i < 2; ++i)
    PyConn::AsyncRequest(screen, PyConn::baseUrl(), {{"application", "TivoxAcctEnquiry"}, {"acctType", "00"}});
  env.runUntilIdle();
  EXPECT_EQ(screen->finished, 2) << "the target hears first";
  EXPECT_EQ(driver.topScreen(), screen);
  // Running until idle leaves the account screen on top; sign-in appears once the clock moves,
  // here within half a second.
  env.advance(0.5);
  EXPECT_EQ(driver.topScreen()->className(), "LoginViewController");
  auto presented = ui::Application::shared()->keyWindow()->rootViewController()->presentedViewController();
  auto nav = std::dynamic_pointer_cast<ui::NavigationController>(presented);
  ASSERT_TRUE(nav);
  // A single controller in the stack means the second answer pushed no further sign-in screen.
  EXPECT_EQ(nav->viewControllers().size(), 1u);
}

TEST_F(RequestRoadTest, RefusedConnectionShowsTheFailureOverAScreenForTwoSeconds) {
  server.stop();
  // Started first so that the exact comparison below fails if this text outlives the refused
  // connection.
  MsgHelp::defaultMsgHelp()->startHUDmessage("加载中");
  PyConn::AsyncRequest(screen, PyConn::baseUrl(), {{"application", "TivoxAcctEnquiry"}});
  env.runUntilIdle();
  EXPECT_EQ(messagesShown(), "网络连接失败;") << "the shared indicator stopped, the failure shown";
  // The message must survive 1.9 s and be gone at 1.9 + 0.2 = 2.1 s, which brackets the two
  // seconds.
  env.advance(1.9);
  EXPECT_EQ(messagesShown(), "网络连接失败;");
  env.advance(0.2);
  EXPECT_EQ(messagesShown(), "");

  PyConn::AsyncRequest(std::make_shared<BalanceModel>(), PyConn::baseUrl(), {{"application", "TivoxAcctEnquiry"}});
  env.runUntilIdle();
  EXPECT_EQ(messagesShown(), "") << "nothing for a model";
}

}  // namespace
