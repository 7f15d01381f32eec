// The checkout with the EMV reader as the tests of payments in doubt meet
// it: a card payment whose answer is lost while the server charges it (or
// refuses it), the next launch of the app over the same data, a sign-in,
// the alerts a person reads and closes, and the journal's entries.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "checkout/request_order_view_controller.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/value.h"
#include "server/models/model_qk_order.h"
#include "server/models/model_user_info.h"
#include "server/models/payment_journal.h"
#include "server/models/payments_in_doubt.h"
#include "tests/checkout/checkout_test_support.h"
#include "tests/support/shown_alerts.h"

namespace payment_in_doubt_test {

using checkout_test::kCardData;
using checkout_test::kMember;
using checkout_test::WaitingPlugin;
using platform::Value;

// An order paid by card or from the balance.
inline const Value kCardOrBalance = {{"0000000", "刷卡支付"}, {"0000001", "账户支付"}};

class PaymentInDoubtCheckoutTest : public checkout_test::EmvReaderCheckoutTest {
 protected:
  void SetUp() override {
    EmvReaderCheckoutTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    app->setCdvPlugin(plugin);
  }

  // A card payment of a new order whose answer the client gives up
  // waiting for: the server charges it (with a PIN of six digits) or
  // refuses it (a shorter one). Answers the checkout.
  std::shared_ptr<RequestOrderViewController> lostCardPayment(const std::string& merchantId = "0001000001",
                                                              const std::string& pin = "123456") {
    auto checkout = openCheckout({.fen = 2500, .merchantId = merchantId, .payTypes = kCardOrBalance});
    if (!checkout) return nullptr;
    loseCardPayment(*checkout, pin);
    return checkout;
  }

  // The same on the checkout open now.
  void loseCardPayment(RequestOrderViewController& checkout, const std::string& pin = "123456") {
    checkout.payTypeCode = RequestOrderViewController::kCardPay;
    orderId = ModelQKOrder::shareModelOrder()->orderId();
    {
      checkout_test::HeldAnswerSteps held(env);
      EXPECT_EQ(startHeldCardPayment(pin), 1);
      env.advance(60);  // the client gives up
      env.runUntilIdle();
    }
    server.control({{"release", true}});
    EXPECT_EQ(platform::intOf(server.control({{"waitInFlight", 0}}), "inFlight"), 0);
    EXPECT_EQ(orderStatus(orderId), pin.size() == 6 ? "paid" : "created") << "what the server did";
    EXPECT_FALSE(shownAlert()) << "no result yet\n" << driver.screen();
    EXPECT_EQ(reader->count("posPaySucceed(0)"), 0) << "a lost answer is no refusal";
    env.advance(3);  // the message goes
  }

  // A card payment of the current order's checkout, paid at once.
  void payByCard(RequestOrderViewController& checkout) {
    checkout.payTypeCode = RequestOrderViewController::kCardPay;
    driver.tapBarItem("下一步");
    reader->reportCardData(kCardData, "123456");
    env.runUntilIdle();
  }

  // The next launch of the app over the same data: nothing this run kept
  // in memory of its payments is left, the screens go back to the start
  // (a checkout left asks the new run's payments, as the launch itself
  // would), and the launch asks about what the journal holds.
  void relaunch() {
    PaymentsInDoubt::dropShared();
    nav->popToRootViewController(false);
    PaymentsInDoubt::shared()->settleAll();
  }

  // A sign-in as the sign-in screen makes it: the server's session for the
  // number, then the session of its answer.
  void signInAs(const std::string& mobileNo) {
    Value token = server.control({{"signIn", mobileNo}});
    ASSERT_TRUE(platform::boolOf(token, "ok")) << token.dump();
    ModelUserInfo::userDidLogin({{"mobileNo", mobileNo},
                                 {"token", platform::stringOf(token, "token")},
                                 {"userName", mobileNo}});
    env.runUntilIdle();
  }

  std::vector<std::string> takeAlerts() { return takeShownAlerts(env); }

  // The user leaves the checkout of the payment in doubt, whose outcome is
  // asked for at once and held, and `orderAgain` opens the checkout of
  // another order; then the outcome comes. Answers the new checkout.
  std::shared_ptr<RequestOrderViewController> leaveAndOrderAgain(
      const std::function<std::shared_ptr<RequestOrderViewController>()>& orderAgain) {
    std::shared_ptr<RequestOrderViewController> next;
    {
      checkout_test::HeldAnswerSteps held(env);
      server.control({{"fault", "hang"}, {"count", 1}});
      driver.back();
      EXPECT_EQ(runUntilInFlight(1), 1) << "the outcome is asked for at once";
      env.advance(3);  // the notice goes
      next = orderAgain();
      EXPECT_TRUE(next) << driver.screen();
      server.control({{"release", true}});
    }
    env.runUntilIdle();
    return next;
  }

  static bool anyHas(const std::vector<std::string>& texts, const std::string& part) {
    return std::any_of(texts.begin(), texts.end(),
                       [&part](const std::string& t) { return t.find(part) != std::string::npos; });
  }

  // The journal's entries: their names and contents.
  static std::map<std::string, std::string> journal() {
    std::map<std::string, std::string> files;
    std::error_code ec;
    for (const auto& item : std::filesystem::directory_iterator(PaymentJournal::defaultFolder(), ec))
      files[item.path().filename().string()] = platform::readFile(item.path().string()).value_or("");
    return files;
  }

  std::shared_ptr<WaitingPlugin> plugin = std::make_shared<WaitingPlugin>();
  std::string orderId;
};

}  // namespace payment_in_doubt_test
