// The payer-code screen: its look by pay way, the payer's code taken from
// the scanner only, the payment at the stand-in payment server and the way
// back to the root screen.
#include "checkout/sonic_wave_nfc_vc.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/device/nv_qr_view.h"
#include "checkout/order_status_vc.h"
#include "platform/device/camera.h"
#include "platform/ui/label.h"
#include "server/models/payment_journal.h"
#include "server/models/payments_in_doubt.h"
#include "tests/checkout/alipay_test_support.h"

namespace {

using platform::Value;

constexpr const char* kPayerCode = "287634438256643941";

class PayerCodeTest : public alipay_test::AlipayTest {
 protected:
  std::shared_ptr<SonicWaveNFCVC> openPayerCode(const std::string& payWay = "条码支付") {
    server.control({{"keepSecrets", true}});  // the log shows the payer codes as sent
    auto entry = openEntry(1200);
    if (!entry) return nullptr;
    choosePayWay(*entry, payWay);
    driver.tapBarItem("下一步");
    auto screen = std::dynamic_pointer_cast<SonicWaveNFCVC>(driver.topScreen());
    EXPECT_TRUE(screen) << driver.screen();
    return screen;
  }

  // The payer holds the code to the phone's camera.
  void scan(const std::string& code) {
    device::CameraCapture::showImage(NVQRView::create()->getQRImage(code));
    env.runUntilIdle();
  }
};

TEST_F(PayerCodeTest, TheScreenFollowsItsPayWay) {
  struct Case {
    const char* payWay;
    const char* title;
    bool barCode, status, start, stop;
    const char* flag;
  } cases[] = {
      {"条码支付", "条码支付", true, false, false, false, "2"},
      {"声波支付", "声波支付", false, true, true, false, "1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.payWay);
    auto screen = openPayerCode(c.payWay);
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->title(), c.title);
    EXPECT_EQ(!screen->btnBarCode->isHidden(), c.barCode);
    EXPECT_EQ(!screen->statusText->isHidden(), c.status);
    EXPECT_EQ(!screen->btnStartReceive->isHidden(), c.start);
    EXPECT_EQ(!screen->btnStopReceive->isHidden(), c.stop);
    driver.tapBarItem("下一步");  // the empty code goes as it is
    auto sent = requestsOf("TivoxAlipay1");
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back()["fields"]["flag"], c.flag);
    EXPECT_EQ(sent.back()["fields"]["TRADE_CODE"], "HL0001");
    EXPECT_EQ(sent.back()["fields"]["dynamicId"], "");
    EXPECT_EQ(sent.back()["fields"]["price"], "12");
    EXPECT_EQ(sent.back()["fields"]["orderAmt"], "1200");
    EXPECT_TRUE(shows("付款码无效")) << "the refusal's message: " << driver.screen();
    nav->popToRootViewController(false);
    env.advance(3);
  }
}

TEST_F(PayerCodeTest, TheCodeComesFromTheScannerAndPaysTheOrder) {
  auto screen = openPayerCode();
  ASSERT_TRUE(screen);
  const std::string orderId = ModelQKOrder::shareModelOrder()->orderId();
  screen->accountTextField->setText("old");
  // A tap on the field opens the scanner, never a keyboard.
  EXPECT_FALSE(screen->accountTextField->simulateTap());
  env.runUntilIdle();
  EXPECT_FALSE(screen->accountTextField->isFirstResponder());
  EXPECT_TRUE(std::dynamic_pointer_cast<ZbarScanViewController>(driver.topScreen()))
      << driver.screen();
  EXPECT_EQ(screen->accountTextField->text(), "");
  scan(kPayerCode);
  EXPECT_EQ(nav->topViewController(), screen);
  EXPECT_EQ(screen->accountTextField->text(), kPayerCode) << "exactly as scanned";

  driver.tapBarItem("下一步");
  EXPECT_EQ(requestsOf("TivoxAlipay1").back()["fields"]["dynamicId"], kPayerCode);
  EXPECT_EQ(orderStatus(orderId), "paid");
  auto alert = shownAlert();
  ASSERT_TRUE(alert) << driver.screen();
  EXPECT_EQ(alert->title(), "");
  EXPECT_EQ(alert->message(), "支付成功");
  EXPECT_EQ(alert->numberOfButtons(), 1);
  driver.alert("确定");
  EXPECT_EQ(nav->topViewController(), starter);
}

TEST_F(PayerCodeTest, AnUnreadableAnswerIsShownForTwoSeconds) {
  auto screen = openPayerCode();
  ASSERT_TRUE(screen);
  server.control({{"fault", "malformedXml"}, {"count", 1}});
  driver.tapBarItem("下一步");
  EXPECT_TRUE(shows("网络错误，请稍后重试")) << driver.screen();
  EXPECT_FALSE(shownAlert());
  EXPECT_EQ(nav->topViewController(), screen);
  env.advance(2.1);
  EXPECT_FALSE(shows("网络错误，请稍后重试")) << driver.screen();
}

TEST_F(PayerCodeTest, TheStateOfTheOrderOpensTheStateScreen) {
  auto screen = openPayerCode();
  ASSERT_TRUE(screen);
  driver.tap("@btnBarCode");
  scan(kPayerCode);
  driver.tapBarItem("下一步");
  driver.alert("确定");
  // The state query of the screen, which no control of its own sends.
  screen = std::make_shared<SonicWaveNFCVC>();
  nav->pushViewController(screen, false);
  screen->checkOrderState();
  env.runUntilIdle();
  auto status = std::dynamic_pointer_cast<OrderStatusVC>(driver.topScreen());
  ASSERT_TRUE(status) << driver.screen();
  EXPECT_EQ(platform::stringOf(status->reponseData["resultBean"], "RESULT_MSG"), "支付成功");
}

// Two taps before the loop turns send one payment, and a tap after the
// success sends none (it would be refused as paid).
TEST_F(PayerCodeTest, OneTapPaysOnceAndNothingFollowsASuccess) {
  auto screen = openPayerCode();
  ASSERT_TRUE(screen);
  driver.tap("@btnBarCode");
  scan(kPayerCode);
  auto next = screen->navigationItem().rightBarButtonItem();
  ASSERT_TRUE(next);
  next->trigger();
  next->trigger();
  env.runUntilIdle();
  auto alert = shownAlert();
  ASSERT_TRUE(alert) << driver.screen();
  EXPECT_EQ(alert->message(), "支付成功");
  next->trigger();
  env.runUntilIdle();
  EXPECT_EQ(requestsOf("TivoxAlipay1").size(), 1u);
  EXPECT_FALSE(shows("订单已支付")) << driver.screen();
}

// The payment's answer is lost while the server pays the order: nothing
// is reported, and the payment stays in doubt until an answer about it
// comes. "下一步" asks again with the same request (the same log number),
// or, when the user left the screen, the outcome is asked for at once and
// the user reads it with its amount. The order is paid once.
TEST_F(PayerCodeTest, ALostAnswerIsAskedForAgainAndPaysOnce) {
  for (bool leaves : {false, true}) {
    SCOPED_TRACE(leaves ? "the user leaves" : "the user asks again");
    auto screen = openPayerCode();
    ASSERT_TRUE(screen);
    const std::string orderId = ModelQKOrder::shareModelOrder()->orderId();
    driver.tap("@btnBarCode");
    scan(kPayerCode);
    server.control({{"fault", "hang"}, {"count", 1}});
    {
      checkout_test::HeldAnswerSteps held(env);
      driver.tapBarItem("下一步");
      ASSERT_EQ(runUntilInFlight(1), 1);
      driver.tapBarItem("下一步");  // while it is under way: nothing
      env.advance(31);             // the screen's request gives up
      env.runUntilIdle();
    }
    server.control({{"release", true}});
    ASSERT_EQ(platform::intOf(server.control({{"waitInFlight", 0}}), "inFlight"), 0);
    EXPECT_EQ(orderStatus(orderId), "paid");
    EXPECT_TRUE(shows("网络连接失败")) << driver.screen();
    EXPECT_FALSE(shownAlert()) << "no outcome yet";
    ASSERT_EQ(paymentsOf("TivoxAlipay1", orderId).size(), 1u);
    env.advance(3);

    if (leaves) {
      driver.back();
      EXPECT_EQ(nav->topViewController(), starter);
      auto alert = shownAlert();
      ASSERT_TRUE(alert) << driver.screen();
      EXPECT_EQ(alert->title(), "交易成功");
      EXPECT_EQ(alert->message(), "支付￥12.00（手机充值，订单号" + orderId + "）：交易成功");
      driver.alert("确定");
    } else {
      driver.tapBarItem("下一步");
      auto alert = shownAlert();
      ASSERT_TRUE(alert) << driver.screen();
      EXPECT_EQ(alert->message(), "支付成功");
      driver.alert("确定");
      EXPECT_EQ(nav->topViewController(), starter);
    }
    auto sent = paymentsOf("TivoxAlipay1", orderId);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1]["fields"]["transLogNo"], sent[0]["fields"]["transLogNo"]) << "the same payment";
    EXPECT_EQ(sent[1]["fields"]["dynamicId"], kPayerCode);
    EXPECT_TRUE(platform::boolOf(sent[1], "repeat")) << sent[1].dump();
    EXPECT_FALSE(PaymentsInDoubt::shared()->ofOrder(orderId));
    env.advance(3);
  }
}

// The success of a payment is seen once its alert is closed. (a) The user
// closes it: nothing is told at the next launch. (b) The app ends while it
// is up: the next launch tells the outcome with its amount, once; closed,
// it is never told again. Either way the order was paid once.
TEST_F(PayerCodeTest, ASuccessNotSeenWhenTheAppEndsIsToldAtTheNextLaunchOnce) {
  struct Case {
    const char* name;
    bool closed;
  } cases[] = {
      {"its alert closed", true},
      {"its alert up when the app ends", false},
  };
  // The next launch over the same data; answers the alerts it shows, each
  // closed as a person closes it.
  auto launch = [this] {
    PaymentsInDoubt::dropShared();
    nav->popToRootViewController(false);
    PaymentsInDoubt::shared()->settleAll();
    std::vector<std::string> told;
    env.runUntilIdle();
    while (auto alert = shownAlert()) {
      told.push_back(alert->title() + ": " + alert->message());
      driver.alert("确定");
      env.runUntilIdle();
    }
    return told;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto screen = openPayerCode();
    ASSERT_TRUE(screen);
    const std::string orderId = ModelQKOrder::shareModelOrder()->orderId();
    driver.tap("@btnBarCode");
    scan(kPayerCode);
    driver.tapBarItem("下一步");
    auto alert = shownAlert();
    ASSERT_TRUE(alert) << driver.screen();
    EXPECT_EQ(alert->message(), "支付成功");
    if (c.closed) {
      driver.alert("确定");
      EXPECT_EQ(nav->topViewController(), starter);
    }
    // The app ends: its alert goes with it, unseen.
    PaymentsInDoubt::dropShared();
    if (!c.closed) alert->dismissWithClickedButtonIndex(0, false);

    std::vector<std::string> told;
    if (!c.closed) told.push_back("交易成功: 支付￥12.00（手机充值，订单号" + orderId + "）：交易成功");
    EXPECT_EQ(launch(), told);
    std::error_code ec;
    EXPECT_TRUE(std::filesystem::is_empty(PaymentJournal::defaultFolder(), ec)) << "seen";
    EXPECT_TRUE(launch().empty()) << "never told again";
    EXPECT_EQ(paymentsOf("TivoxAlipay1", orderId).size(), 1u) << "paid once, never asked about";
    env.advance(3);
  }
}

}  // namespace
