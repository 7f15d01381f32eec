// The checkout as a person meets it (tests/support/checkout_app.h), its
// starting screen hearing the payments' outcomes, with a scripted audio
// reader (type 4) in the jack.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/device/nv_location.h"
#include "app/screens/orin_view_controller.h"
#include "app/shell/orin_app_delegate.h"
#include "app/web/order_pay_receiver.h"
#include "app/web/web_app_plugin.h"
#include "app/widgets/nv_navigation_controller.h"
#include "checkout/reader_screens.h"
#include "checkout/request_order_view_controller.h"
#include "platform/audio/audio_session.h"
#include "platform/device/location_manager.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/test_environment.h"
#include "platform/foundation/user_defaults.h"
#include "platform/foundation/value.h"
#include "platform/ui/alert.h"
#include "platform/ui/application.h"
#include "platform/ui/class_registry.h"
#include "platform/ui/driver.h"
#include "readers/facade/qk_pos_manager.h"
#include "server/global_info.h"
#include "server/models/model_qk_order.h"
#include "server/models/model_user_info.h"
#include "server/py_conn.h"
#include "tests/support/fake_reader_adapter.h"
#include "tests/support/card_data.h"
#include "tests/support/checkout_app.h"

namespace checkout_test {

using checkout_app::kBalance;
using checkout_app::kMember;
using checkout_app::kPassword;
using checkout_app::OrderSetup;
inline constexpr const char* kCardData = test_card_data::kUnknownCard;
// Orders offering one pay type.
inline const platform::Value kCardPayOnly = {{"0000000", "刷卡支付"}};
inline const platform::Value kAccountPayOnly = {{"0000001", "账户支付"}};

// The screen that starts payments; it hears their outcome and, as the
// pages that order through the checkout do, reports it for the order the
// outcome names ("<order number> paid" or "<order number> not paid").
class StarterScreen : public OrinViewController, public OrderPayReceiver {
 public:
  StarterScreen() { setTitle("缴费"); }
  void orderPaySucceed(const OrderOutcome& outcome) override {
    outcomes.push_back(outcome.succeeded);
    reported.push_back(outcome.orderId + (outcome.succeeded ? " paid" : " not paid"));
  }
  std::vector<bool> outcomes;
  std::vector<std::string> reported;
};

// A web-app plug-in waiting for the outcome through the delegate.
class WaitingPlugin : public WebAppPlugin {
 public:
  void writeJavascript(const std::string& script) override { scripts.push_back(script); }
  std::vector<std::string> scripts;
};

// The shopping-card list as far as the checkout meets it.
class ShoppingCardListStandIn : public ui::ViewController, public OrderProductReceiver {
 public:
  void setProduct(const platform::Value& p) override { product = p; }
  platform::Value product;
};

// A loopback address where nobody listens: the port is bound (so no one
// else takes it) but not listening, so every connection is refused.
class RefusingAddress {
 public:
  RefusingAddress() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
      ADD_FAILURE() << "cannot bind a loopback port";
      return;
    }
    port_ = ntohs(address.sin_port);
  }
  ~RefusingAddress() {
    if (fd_ >= 0) close(fd_);
  }
  RefusingAddress(const RefusingAddress&) = delete;
  RefusingAddress& operator=(const RefusingAddress&) = delete;

  std::string url() const {
    return "https://127.0.0.1:" + std::to_string(port_) + "/unifiedAction.do";
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// For the steps during which the server holds an answer on purpose: while
// one lives, a wait of the loops ends once nothing has moved for 0.2 s of
// real time, leaving the held answer outstanding. Outside, every wait
// waits for the answers it expects, however slowly a loaded machine
// brings them.
class HeldAnswerSteps {
 public:
  // The environment's own limit, which the checkout tests never change
  // otherwise.
  static constexpr double kAnswerStallLimit = 10.0;

  explicit HeldAnswerSteps(platform::TestEnvironment& env) : env_(env) { env_.setStallLimit(0.2); }
  ~HeldAnswerSteps() { env_.setStallLimit(kAnswerStallLimit); }
  HeldAnswerSteps(const HeldAnswerSteps&) = delete;
  HeldAnswerSteps& operator=(const HeldAnswerSteps&) = delete;

 private:
  platform::TestEnvironment& env_;
};

class CheckoutTest : public checkout_app::CheckoutAppTest<StarterScreen> {
 protected:
  void SetUp() override {
    CheckoutAppTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ui::registerScreen<ShoppingCardListStandIn>("ShoppingCardRecordDetailViewController");

    // An audio swiper in the jack, detected by the facade.
    reader->onGetKsn([](FakeReaderAdapter& a) { a.reportKsn("0123456789ABCDEF"); });
    QKPOSManager::setUserPOSType(4);
    audio::AudioSession::sharedInstance()->setRoute(audio::AudioRoute::headset());
    QKPOSManager::sharedQKPOSManager();
    env.runUntilIdle();
    ASSERT_TRUE(NVLocation::sharedNVLocation()->located());
    ASSERT_EQ(QKPOSManager::sharedQKPOSManager()->currentPOSType(), 4);
    reader->clearCalls();
  }

  // Another audio reader in the jack: detected, and the fake in `reader`.
  void useReader(int type) {
    reader = FakeReaderAdapter::install(type);
    reader->onGetKsn([](FakeReaderAdapter& a) { a.reportKsn("0123456789ABCDEF"); });
    reader->onGetExtKsn([](FakeReaderAdapter& a) { a.reportKsn("0123456789ABCDEF"); });
    QKPOSManager::sharedQKPOSManager()->startDetect(type, [](DetectOutcome, int) {});
    env.runUntilIdle();
    ASSERT_EQ(QKPOSManager::sharedQKPOSManager()->currentPOSType(), type);
    reader->clearCalls();
  }

  // On the account-payment screen: the code the server sent to the member
  // after a tap on the code button.
  std::string requestCode() {
    driver.tap("获取短信验证码");
    platform::Value sent = server.control({{"mobileMac", kMember}});
    EXPECT_EQ(platform::stringOf(sent, "appType"), "TivoxAcctPay") << sent.dump();
    env.advance(2);  // the notice "获取验证码成功" goes
    return platform::stringOf(sent, "code");
  }

  // On the account-payment screen: the password and the code, confirmed.
  void confirm(const std::string& password, const std::string& code) {
    if (!password.empty()) driver.type("@psdInputTextField", password);
    if (!code.empty()) driver.type("@smsCodeTextField", code);
    driver.tap("确认支付");
  }

  // The content of the checkout row with the title.
  static std::string row(RequestOrderViewController& checkout, const std::string& title) {
    for (const auto& r : checkout.listArray) {
      if (platform::stringOf(r, "title") == title) return platform::stringOf(r, "content");
    }
    return "?";
  }

  std::string orderStatus(const std::string& orderId) {
    platform::Value orders = server.control({{"get", "orders"}});
    for (const auto& o : orders["orders"]) {
      if (platform::stringOf(o, "orderId") == orderId) return platform::stringOf(o, "status");
    }
    return {};
  }

  std::int64_t serverBalance() {
    return platform::int64Of(server.control({{"get", "user"}, {"mobile", kMember}})["user"], "balance");
  }

  // The requests of the action for the order that the server received.
  std::vector<platform::Value> paymentsOf(const std::string& action, const std::string& orderId) {
    std::vector<platform::Value> out;
    for (const auto& entry : requestsOf(action)) {
      if (platform::stringOf(entry["fields"], "orderId") == orderId) out.push_back(entry);
    }
    return out;
  }

  // The payments of the order the server accepted (a repeat answered with
  // the first answer is no second one).
  int charges(const std::string& action, const std::string& orderId) {
    int n = 0;
    for (const auto& entry : paymentsOf(action, orderId)) n += platform::stringOf(entry, "respCode") == "0000";
    return n;
  }

  std::shared_ptr<FakeReaderAdapter> reader = FakeReaderAdapter::install(4);
};

// The checkout with the EMV reader (type 6), which takes the online result
// of its card and, asked for card data, waits for the card ("请刷卡").
class EmvReaderCheckoutTest : public CheckoutTest {
 protected:
  void SetUp() override {
    CheckoutTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    useReader(6);
    reader->onGetCardData([](FakeReaderAdapter& a) { a.reportState(1, "请刷卡"); });
  }

  // On the checkout, paying by card: "下一步" and the card with the PIN,
  // whose payment the server holds until it is released. For the steps of
  // HeldAnswerSteps; answers the requests in flight once the payment is.
  int startHeldCardPayment(const std::string& pin = "123456") {
    server.control({{"fault", "hang"}, {"count", 1}});
    driver.tapBarItem("下一步");
    reader->reportCardData(kCardData, pin);
    return runUntilInFlight(1);
  }
};

}  // namespace checkout_test
