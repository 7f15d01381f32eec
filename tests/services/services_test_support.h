// The paid-service screens as a person meets them: opened by class name
// over the checkout's starting screen (as a menu row opens them), with the
// member signed in at the stand-in payment server and an audio reader in
// the jack.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/widgets/custom_picker_view.h"
#include "app/widgets/picker_shadow_view.h"
#include "checkout/account_pay_view_controller.h"
#include "checkout/swipe_view_controller.h"
#include "services/service_screens.h"
#include "tests/checkout/order_entry_test_support.h"

namespace services_test {

using checkout_test::kMember;

class ServicesTest : public order_entry_test::OrderEntryTest {
 protected:
  void SetUp() override {
    order_entry_test::OrderEntryTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    registerServiceScreens();
  }

  // The text of the alert a person sees now ("title|message"), or "".
  static std::string alertText() {
    auto alert = shownAlert();
    return alert ? alert->title() + "|" + alert->message() : std::string();
  }

  // Picks the pay type of the row (0 the card, 1 the balance) on the
  // checkout on top.
  void choosePayType(RequestOrderViewController& checkout, int row) {
    driver.select("支付方式");
    ASSERT_TRUE(checkout.pickerShadowView);
    ASSERT_TRUE(checkout.pickerShadowView->customPickerView()->dataPickerView()->spinTo(row, 0));
    driver.tap("Done");
  }

  // Pays the order of the checkout on top from the member's balance: the
  // balance picked as the pay type, the text-message code asked for, then
  // the password and the code confirmed.
  void payFromBalance(RequestOrderViewController& checkout) {
    const std::string code = startBalancePayment(checkout);
    if (code.empty()) return;
    confirmBalancePayment(code);
  }

  // The first steps of payFromBalance: the code the member was sent, on
  // the balance payment screen (empty when that screen did not come).
  std::string startBalancePayment(RequestOrderViewController& checkout) {
    choosePayType(checkout, 1);
    if (HasFatalFailure()) return {};
    driver.tapBarItem("下一步");
    if (!std::dynamic_pointer_cast<AccountPayViewController>(nav->topViewController())) {
      ADD_FAILURE() << "no balance payment screen\n" << driver.screen();
      return {};
    }
    driver.tap("获取短信验证码");
    const std::string code = platform::stringOf(server.control({{"mobileMac", kMember}}), "code");
    env.advance(2);  // the notice of the sent code goes
    return code;
  }

  // The last step of payFromBalance: the password and the code confirmed.
  void confirmBalancePayment(const std::string& code) {
    driver.type("@psdInputTextField", checkout_test::kPassword);
    driver.type("@smsCodeTextField", code);
    driver.tap("确认支付");
  }

  // Pays the order of the checkout on top by card: the card picked as the
  // pay type, the reader waits for the card, the card is swiped with its PIN.
  void payByCard(RequestOrderViewController& checkout, const std::string& pin = "123456") {
    choosePayType(checkout, 0);
    if (HasFatalFailure()) return;
    reader->onGetCardData([](FakeReaderAdapter& a) { a.reportState(1, "请刷卡"); });
    driver.tapBarItem("下一步");
    ASSERT_TRUE(std::dynamic_pointer_cast<SwipeViewController>(driver.topScreen())) << driver.screen();
    reader->reportCardData(checkout_test::kCardData, pin);
    env.runUntilIdle();
  }

  // The fields of the last request of the action the server received
  // (null when none came).
  platform::Value lastRequestOf(const std::string& action) {
    auto requests = requestsOf(action);
    return requests.empty() ? platform::Value() : requests.back()["fields"];
  }

  // The next answer the server gives is `body` instead (an answer document).
  void answerOnceWith(const std::string& body) {
    auto set = server.control({{"fault", "raw"}, {"count", 1}, {"body", body}});
    ASSERT_TRUE(platform::boolOf(set, "ok")) << set.dump();
  }

  // Seeds the server's model with one control command.
  void seed(const platform::Value& command) {
    auto answer = server.control(command);
    ASSERT_TRUE(platform::boolOf(answer, "ok")) << command.dump() << " -> " << answer.dump();
  }
};

}  // namespace services_test
