// The face-to-face payment: the next step's checks, the confirmation, the
// order it hands to the checkout, a card payment to the end, and the
// editions without payment purposes.
#include "checkout/payment_view_controller.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/widgets/custom_picker_view.h"
#include "app/widgets/money_text_field.h"
#include "app/widgets/picker_shadow_view.h"
#include "checkout/freehand_drawing_view.h"
#include "checkout/swipe_view_controller.h"
#include "platform/foundation/text.h"
#include "platform/ui/controls.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/text_input.h"
#include "tests/checkout/order_entry_test_support.h"

namespace {

using checkout_test::kCardData;
using order_entry_test::kMember;
using platform::Value;

// One number serves both phone fields, so their entries agree, and it comes back in the
// confirmation's text and as the order's description. The signed-in member's number is checked
// separately, as the order's mobileNo.
constexpr const char* kFaceToFacePayee = "13800138000";

// The helpers follow a person's path through the form: open it, type the numbers and amount, pick
// from a picker, then look for the confirmation. The tests tap the next step themselves, so they
// can check what shows before and after it.
class PaymentScreenTest : public order_entry_test::OrderEntryTest {
 protected:
  std::shared_ptr<PaymentViewController> openPayment() {
    auto screen = open<PaymentViewController>("PaymentViewController");
    // The shared order is emptied after the screen has opened, so whatever a test later reads in
    // it was put there by the steps that followed. The cancelled payment relies on this when it
    // expects an empty merchant and an amount of 0.
    if (screen) ModelQKOrder::clearOrder();
    return screen;
  }

  // Numbers and amount typed, editing ended.
  void fillForm(PaymentViewController& screen, const std::string& yuan) {
    driver.type("@recvPhoneTxt", kFaceToFacePayee);
    driver.type("@recvPhoneTxt2", kFaceToFacePayee);
    // An empty amount leaves the field untouched, for tests of a missing amount or tests that
    // enter it later in their own way.
    if (!yuan.empty()) driver.type("@moneyTxt", yuan);
    screen.view()->endEditing(false);
    env.runUntilIdle();
    // Messages still showing are let go here, so a later showsMessage can only find one raised by
    // the test's own next step.
    letMessagesGo();
  }

  // Spins the open picker to the row of `key` and confirms.
  void pickKey(PaymentViewController& screen, const std::string& key) {
    // The picker exists only once its button has been tapped, so callers tap first. ASSERT macros
    // return from the function they stand in, which is why this helper returns void.
    ASSERT_TRUE(screen.pickerShadowView);
    auto panel = screen.pickerShadowView->customPickerView();
    ASSERT_TRUE(panel);
    const auto& keys = panel->keysArray().at(0);
    auto at = std::find(keys.begin(), keys.end(), key);
    ASSERT_NE(at, keys.end()) << key;
    // The row is the key's position in the first column: a key found third gives at - begin = 2,
    // so row 2 of column 0. Picking by key keeps the tests independent of the order of the rows.
    ASSERT_TRUE(panel->dataPickerView()->spinTo(static_cast<int>(at - keys.begin()), 0));
    driver.tap("Done");
  }

  // Returns null both when no alert shows and when the alert on top has another title, so a false
  // result does not mean that the screen is free of alerts.
  std::shared_ptr<ui::AlertView> confirmation() {
    auto alert = shownAlert();
    return alert && alert->title() == "友情提示" ? alert : nullptr;
  }
};

TEST_F(PaymentScreenTest, SetUpShowsThePurposeControlsAndTheHelp) {
  auto screen = openPayment();
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->title(), "当面付款");
  EXPECT_EQ(screen->helpKey, "credit_pay");
  EXPECT_FALSE(screen->methodTxt->isHidden());
  EXPECT_FALSE(screen->payTypeBtn->isHidden());
  EXPECT_FALSE(screen->payTypeImage->isHidden());
  EXPECT_EQ(screen->payMethods, "");
  // The limit is held as text. It explains the typed 99999999 in the table of amounts below: 9999
  // fits, a fifth 9 would make 99999, above 50000, and is refused, as is each 9 after it.
  EXPECT_EQ(screen->moneyTxt->maxNumber(), "50000");
  EXPECT_EQ(screen->nextBtn->layer().cornerRadius, 2);
}

// The checks come one at a time in a fixed order. Each stage mends just the fault reported before
// it, so the next message proves that the earlier check now passes.
TEST_F(PaymentScreenTest, NextStepAsksForAnAmountThenAPurposeThenConfirmation) {
  auto screen = openPayment();
  ASSERT_TRUE(screen);
  fillForm(*screen, "");
  driver.tap("下一步");
  EXPECT_TRUE(showsMessage("请输入正确的金额!")) << driver.screen();
  // The amount message has to be gone before the next tap, so that what shows afterwards belongs
  // to the purpose check.
  letMessagesGo();

  driver.type("@moneyTxt", "12.5");
  screen->view()->endEditing(false);
  driver.tap("下一步");
  EXPECT_TRUE(showsMessage("请选择付款用途！")) << driver.screen();
  EXPECT_FALSE(confirmation());
  letMessagesGo();

  driver.tap("@payTypeBtn");
  EXPECT_NE(driver.screen().find("付款用途"), std::string::npos);
  pickKey(*screen, "0000000002");
  // The screen keeps the key of the picked row while the field beside the button shows its title.
  // The key is what later becomes the order's productId.
  EXPECT_EQ(screen->payMethods, "0000000002");
  EXPECT_EQ(screen->methodTxt->text(), "账户收款");
  driver.tap("下一步");
  auto alert = confirmation();
  ASSERT_TRUE(alert) << driver.screen();
  EXPECT_EQ(alert->message(), "您确认向【13800138000】支付【￥12.50】元吗？");
  EXPECT_EQ(alert->buttonTitleAtIndex(0), "取消");
  EXPECT_EQ(alert->buttonTitleAtIndex(1), "确定");

  // Cancelling must leave no trace: the shared order stays as openPayment cleared it, nothing is
  // registered at the server, and the form is still on top.
  driver.alert("取消");
  auto order = ModelQKOrder::shareModelOrder();
  EXPECT_TRUE(order->merchantId().empty()) << "the order is untouched";
  EXPECT_EQ(order->orderAmount(), 0);
  EXPECT_TRUE(requestsOf("RequestOrder").empty());
  EXPECT_EQ(nav->topViewController(), screen);
}

TEST_F(PaymentScreenTest, ConfirmedPaymentIsRegisteredAndPaidByCardToTheEnd) {
  // When asked for card data the reader only reports that it waits for a card. The data itself is
  // sent further down by reportCardData, which leaves time to check that the swipe screen is open.
  reader->onGetCardData([](FakeReaderAdapter& a) { a.reportState(1, "请刷卡"); });
  auto screen = openPayment();
  ASSERT_TRUE(screen);
  fillForm(*screen, "12.5");
  // A reason is shown but never reaches the order.
  driver.tap("@reasonBtn");
  EXPECT_NE(driver.screen().find("付款理由"), std::string::npos);
  pickKey(*screen, "3");
  EXPECT_EQ(screen->reasonTxt->text(), "租金");
  driver.tap("@payTypeBtn");
  pickKey(*screen, "0000000001");
  driver.tap("下一步");
  driver.alert("确定");

  auto order = ModelQKOrder::shareModelOrder();
  EXPECT_EQ(order->orderType(), 1u);
  EXPECT_EQ(order->merchantId(), "0002000002");
  EXPECT_EQ(order->merchantName(), "当面付款");
  EXPECT_EQ(order->mobileNo(), kMember);
  // The product is the key of the purpose picked above, and the amount is in fen: 12.5 yuan
  // becomes 1250.
  EXPECT_EQ(order->productId(), "0000000001");
  EXPECT_EQ(order->orderAmount(), 1250);
  EXPECT_EQ(order->orderDesc(), kFaceToFacePayee);
  EXPECT_EQ(order->orderRemark(), "备注");
  EXPECT_TRUE(order->needHandsign());
  // Card payment is the one way to pay offered for this order, so the checkout needs no choice
  // before its next step.
  EXPECT_EQ(order->payTypeDics(), (Value{{"0000000", "刷卡支付"}}));
  auto registered = requestsOf("RequestOrder");
  ASSERT_EQ(registered.size(), 1u);
  EXPECT_EQ(registered[0]["respCode"], "0000") << registered[0].dump();
  auto checkout = std::dynamic_pointer_cast<RequestOrderViewController>(nav->topViewController());
  ASSERT_TRUE(checkout) << driver.screen();
  // The id is copied now, so the server can be asked about this very order once the payment has
  // ended.
  const std::string orderId = order->orderId();

  driver.tapBarItem("下一步");
  ASSERT_TRUE(std::dynamic_pointer_cast<SwipeViewController>(nav->topViewController())) << driver.screen();
  reader->reportCardData(kCardData, "123456");
  env.runUntilIdle();
  auto pad = std::dynamic_pointer_cast<FreehandDrawingView>(driver.find("@drawingView"));
  ASSERT_TRUE(pad) << "the payment asks for the signature\n" << driver.screen();
  // The order needs a signature, so the payment waits on the drawing pad. A stroke is drawn before
  // it is confirmed.
  pad->drawStroke({{40, 60}, {120, 90}, {200, 70}});
  driver.tap("Done");

  auto result = shownAlert();
  ASSERT_TRUE(result) << driver.screen();
  EXPECT_EQ(result->title(), "交易成功");
  EXPECT_EQ(orderStatus(orderId), "paid");
  auto pays = requestsOf("TivoxCardPay");
  ASSERT_EQ(pays.size(), 1u);
  EXPECT_EQ(platform::stringOf(pays[0]["fields"], "orderAmt"), "1250");
  EXPECT_EQ(platform::stringOf(pays[0]["fields"], "merchantId"), "0002000002");
}

// Only an amount that can be paid as written goes on: anything else is
// refused with the form's message, typed or pasted, and never reaches the
// confirmation or the server; what the field took is what it shows and
// what the confirmation names.
TEST_F(PaymentScreenTest, AnAmountIsPaidAsWrittenOrNotAtAll) {
  // A null amount marks a refused case, and the loop chooses its branch by testing that pointer.
  constexpr const char* kRefused = nullptr;
  struct Case {
    const char* entry;
    bool pasted;
    const char* kept;       // what the field shows once the entry is in
    const char* confirmed;  // the amount the confirmation names
    const char* orderAmt;
  } cases[] = {
      {"1e3", true, "", kRefused, nullptr},
      {"-5", true, "", kRefused, nullptr},
      {"99999999", true, "", kRefused, nullptr},
      {"12.345", true, "", kRefused, nullptr},
      {"0", false, "0", kRefused, nullptr},
      {"", false, "", kRefused, nullptr},
      // Typed, the keys the field cannot take are refused as they come.
      {"1e3", false, "13", "￥13.00", "1300"},
      {"-5", false, "5", "￥5.00", "500"},
      {"99999999", false, "9999", "￥9999.00", "999900"},
      {"12.345", false, "12.34", "￥12.34", "1234"},
      {"12.5", false, "12.5", "￥12.50", "1250"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.pasted ? "pasted " : "typed ") + c.entry);
    // The server's requests add up over all the cases, so each case compares with the count at its
    // own start.
    const std::size_t registeredBefore = requestsOf("RequestOrder").size();
    auto screen = openPayment();
    ASSERT_TRUE(screen);
    fillForm(*screen, "");
    // A purpose is picked in every case, so the amount is the only thing left that can stop the
    // payment.
    driver.tap("@payTypeBtn");
    pickKey(*screen, "0000000002");
    // A message is due at entry only if something was entered and the field did not keep it whole:
    // "12.345" kept as "12.34" gives true, while "0" kept as "0" and the empty entry give false.
    const bool told = std::string(c.entry) != c.kept && *c.entry;
    if (c.pasted) {
      screen->moneyTxt->becomeFirstResponder();
      // The whole text goes in at the start as a single change, as a paste does, so the field
      // takes or refuses it as one. That is why a pasted "12.345" leaves nothing, though the typed
      // one leaves "12.34".
      screen->moneyTxt->replace({0, 0}, c.entry);
      env.runUntilIdle();
    } else if (*c.entry) {
      driver.type("@moneyTxt", c.entry);
    }
    EXPECT_EQ(screen->moneyTxt->text(), c.kept);
    EXPECT_EQ(showsMessage("请输入正确的金额!"), told) << driver.screen();
    // Without this the message raised at entry could still be showing and would satisfy the check
    // made after the next step.
    letMessagesGo();

    // The amount as it stands, editing not ended, as a person taps on.
    driver.tap("下一步");
    if (!c.confirmed) {
      EXPECT_TRUE(showsMessage("请输入正确的金额!")) << driver.screen();
      EXPECT_FALSE(confirmation()) << driver.screen();
    } else {
      auto alert = confirmation();
      ASSERT_TRUE(alert) << driver.screen();
      EXPECT_EQ(alert->message(),
                std::string("您确认向【13800138000】支付【") + c.confirmed + "】元吗？");
      driver.alert("确定");
      auto registered = requestsOf("RequestOrder");
      ASSERT_FALSE(registered.empty());
      // The server gets fen worked out from what the field kept, not from what was entered: "1e3"
      // typed leaves "13", which is sent as 1300.
      EXPECT_EQ(platform::stringOf(registered.back()["fields"], "orderAmt"), c.orderAmt);
    }
    EXPECT_EQ(requestsOf("RequestOrder").size(), registeredBefore + (c.confirmed ? 1 : 0))
        << "a refused amount reaches nothing at the server";
    // A confirmed case ends on a later screen and a refused one on the form, so both go back to
    // the root before the next case opens a fresh form.
    nav->popToRootViewController(false);
    letMessagesGo();
  }
}

TEST_F(PaymentScreenTest, TheOwnNumberFillsBothFieldsAndLooksUpTheMember) {
  // The member is put on the server before the button is tapped, so the lookup has a name to bring
  // back.
  addUser({{"mobileNo", kMember}, {"realName", "王五"}});
  auto screen = openPayment();
  ASSERT_TRUE(screen);
  driver.tap("本人");
  EXPECT_EQ(screen->recvPhoneTxt->text(), kMember);
  EXPECT_EQ(screen->recvPhoneTxt2->text(), kMember);
  EXPECT_EQ(screen->receiveName->text(), "王五");
  auto lookups = requestsOf("UserInfoQuery");
  // Both fields are filled by the one tap, yet the member is looked up just once.
  ASSERT_EQ(lookups.size(), 1u);
  EXPECT_EQ(platform::stringOf(lookups[0]["fields"], "mobileNo"), kMember);
}

// An edition without payment purposes.
class PurposeFreePaymentTest : public PaymentScreenTest {
 protected:
  void SetUp() override {
    auto edition = platform::readFile(platform::TestEnvironment::sourceRoot() + "/resources/OEM.plist");
    // A fatal failure in SetUp keeps the test body from running, so a missing file is reported
    // here and not as a string of odd failures later.
    ASSERT_TRUE(edition) << "resources/OEM.plist is missing";
    // Only the edition's name is swapped in the real file and its other entries stay. The changed
    // bundle is in place before the base SetUp runs, so everything set up there already meets this
    // edition.
    order_entry_test::useBundleWith(
        env, {{"OEM.plist", platform::text::replaceAll(*edition, "<string>orinpay</string>",
                                                       "<string>qkzf</string>")}});
    PaymentScreenTest::SetUp();
  }
};

TEST_F(PurposeFreePaymentTest, NoPurposeIsAskedAndTheProductIsTheEditionsOwn) {
  auto screen = openPayment();
  ASSERT_TRUE(screen);
  EXPECT_TRUE(screen->methodTxt->isHidden());
  EXPECT_TRUE(screen->payTypeBtn->isHidden());
  EXPECT_TRUE(screen->payTypeImage->isHidden());
  fillForm(*screen, "3");
  // No picker is opened first: with the purpose controls hidden, the next step goes straight to
  // the confirmation.
  driver.tap("下一步");
  ASSERT_TRUE(confirmation()) << driver.screen();
  driver.alert("确定");
  // The fixed product stands where the picked purpose's key would be, in the shared order and in
  // the request alike.
  EXPECT_EQ(ModelQKOrder::shareModelOrder()->productId(), "0000000000");
  auto registered = requestsOf("RequestOrder");
  ASSERT_EQ(registered.size(), 1u);
  EXPECT_EQ(platform::stringOf(registered[0]["fields"], "productId"), "0000000000");
  EXPECT_EQ(platform::stringOf(registered[0]["fields"], "orderAmt"), "300");
}

}  // namespace
