// The credit-card repayment: the server's answer on real-time repayment,
// the question asked before a real-time order the server did not allow,
// the checks of the next step and the order it hands to the checkout.
#include "services/credit_cards/creditcard_payment_view_controller.h"

#include <gtest/gtest.h>

#include <string>

#include "app/widgets/money_text_field.h"
#include "platform/ui/image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/text_input.h"
#include "tests/services/services_test_support.h"

namespace {

using platform::Value;
using services_test::kMember;

// The number seeded at the server and the one on the card must be equal, since the server looks
// the pay mode up by it.
constexpr const char* kCreditCardNo = "6222021234567890";

class RepaymentTest : public services_test::ServicesTest {
 protected:
  std::shared_ptr<CreditcardPaymentViewController> openRepayment(const std::string& number = kCreditCardNo,
                                                                 const std::string& day = "") {
    // Only the holder, the number and the repayment day are set. The day is empty unless a test
    // gives one, as for a card opened from the list.
    ModelBankCard card;
    card.setCardUserName("张三");
    card.setCardCardNo(number);
    card.setRepaymentDate(day);
    // Created by its registered name, as the application does it, so a missing registration also
    // shows up here.
    auto screen = std::dynamic_pointer_cast<CreditcardPaymentViewController>(
        ui::createScreen("CreditcardPaymentViewController"));
    EXPECT_TRUE(screen) << "CreditcardPaymentViewController is not registered";
    if (!screen) return nullptr;
    // The card has to be set before the push, because the screen asks the server about it as soon
    // as it opens.
    screen->setTheCreditCard(card);
    nav->pushViewController(screen, false);
    env.runUntilIdle();
    // The order is one shared object. It is emptied here so that what a test reads later was
    // written by this screen's next step.
    ModelQKOrder::clearOrder();
    return screen;
  }
  void seedPayMode(const std::string& payMode) {
    // The pay mode belongs to the card number and has to be seeded before the screen opens and
    // asks.
    seed({{"creditPayMode", {{"accountNo", kCreditCardNo}, {"payMode", payMode}}}});
  }
  // Types the amount and taps the next control.
  void repay(const std::string& yuan) {
    driver.type("@moneyTxt", yuan);
    driver.tap("下一步");
  }
  bool handedOff() const {
    // The next step has passed its checks when the top screen is the one that requests the order.
    return std::dynamic_pointer_cast<RequestOrderViewController>(nav->topViewController()) != nullptr;
  }
};

TEST_F(RepaymentTest, TheScreenAsksTheServerAboutTheCardAndShowsItMasked) {
  server.control({{"keepSecrets", true}});  // the log shows the card number that arrived
  seedPayMode("01");
  auto screen = openRepayment();
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->title(), "信用卡还款");
  EXPECT_EQ(screen->cardNameTxt->text(), "张三");
  // The field shows the number masked, while the request below carries it whole.
  EXPECT_EQ(screen->cardNumberTxt->text(), "6222****7890");
  EXPECT_EQ(screen->moneyTxt->maxNumber(), "500000");
  auto asked = requestsOf("QueryCreditInfo");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(platform::stringOf(asked[0]["fields"], "mobileNo"), kMember);
  EXPECT_EQ(platform::stringOf(asked[0]["fields"], "realName"), "张三");
  EXPECT_EQ(platform::stringOf(asked[0]["fields"], "accountNo"), kCreditCardNo);
  // Mode 01 selects real time without a tap. The icon checkIcon2 belongs to that option and
  // checkIcon to the ordinary one.
  EXPECT_TRUE(screen->realtime);
  EXPECT_TRUE(screen->realtimePayment->isSelected());
  EXPECT_EQ(screen->checkIcon2->image()->name(), "radio_a.png");
  EXPECT_EQ(screen->checkIcon->image()->name(), "radio.png");
}

TEST_F(RepaymentTest, ThePayModeDecidesTheQuestionAndTheProduct) {
  // Mode 01 goes straight on as real time, and 02 leaves only the ordinary option and its product.
  // With 03, or with no answer, real time can still be chosen but is confirmed first: 确定 hands the
  // order over, 取消 hands off nothing.
  struct Case {
    const char* payMode;  // "" : the question switched off, no answer
    bool realtimeEnabled;
    bool asks;
    const char* answer;  // the alert button pressed when asked
    const char* product;  // "" : nothing handed off
  } cases[] = {
      {"01", true, false, "", "0000000000"},
      {"02", false, false, "", "0000000001"},
      {"03", true, true, "确定", "0000000000"},
      {"03", true, true, "取消", ""},
      {"", true, true, "确定", "0000000000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.payMode) + " " + c.answer);
    if (*c.payMode) seedPayMode(c.payMode);
    else switchOff("QueryCreditInfo.Req_1111111111_1111111111");
    // The log grows over the cases, so the difference counts: one request more when a mode is
    // seeded, none when the question is switched off.
    const std::size_t askedBefore = requestsOf("QueryCreditInfo").size();
    auto screen = openRepayment();
    ASSERT_TRUE(screen);
    EXPECT_EQ(requestsOf("QueryCreditInfo").size(), askedBefore + (*c.payMode ? 1 : 0));
    if (!*c.payMode) {
      EXPECT_EQ(alertText(), "友情提示|系统维护中");
      // The maintenance alert has to be closed before the form can be used.
      driver.alert("确定");
    }
    EXPECT_EQ(screen->realtimePayment->isEnabled(), c.realtimeEnabled);
    EXPECT_EQ(screen->notRealtimePayment->isSelected(), std::string(c.payMode) == "02");
    repay("12");
    if (c.asks) {
      EXPECT_EQ(alertText(), std::string("提示|") + CreditcardPaymentViewController::kRealtimeQuestion);
      ASSERT_TRUE(shownAlert());
      EXPECT_EQ(shownAlert()->buttonTitleAtIndex(0), "确定");
      EXPECT_EQ(shownAlert()->buttonTitleAtIndex(1), "取消");
      driver.alert(c.answer);
    } else {
      EXPECT_FALSE(shownAlert()) << alertText();
    }
    if (*c.product) {
      ASSERT_TRUE(handedOff()) << driver.screen();
      EXPECT_EQ(ModelQKOrder::shareModelOrder()->productId(), c.product);
    } else {
      // After 取消 the form keeps its input: 12 yuan is still there as 1200 fen.
      EXPECT_EQ(nav->topViewController(), screen) << "the form stays";
      EXPECT_EQ(screen->moneyTxt->money(), 1200);
    }
    // The order and the trade control are shared by all screens, so both are emptied before the
    // next case.
    ModelQKOrder::clearOrder();
    ModelTradeControl::setModelTradeControlData(Value::object());
    nav->popToRootViewController(false);
    env.runUntilIdle();
  }
}

TEST_F(RepaymentTest, WithRealTimeAllowedTheOptionChosenAtTheTapDecides) {
  seedPayMode("01");
  auto screen = openRepayment();
  ASSERT_TRUE(screen);
  // Real time was selected by the answer. The tap moves the mark to the ordinary option, and the
  // product follows the mark and not the answer.
  driver.tap("普通到账");
  EXPECT_EQ(screen->checkIcon->image()->name(), "radio_a.png");
  EXPECT_EQ(screen->checkIcon2->image()->name(), "radio.png");
  repay("12");
  ASSERT_TRUE(handedOff()) << driver.screen();
  EXPECT_EQ(ModelQKOrder::shareModelOrder()->productId(), "0000000001");
}

TEST_F(RepaymentTest, TheChecksRunInTheirOrder) {
  // The server refuses the short number too, and closes the screen two
  // seconds later: the checks come before that.
  struct Case {
    const char* number;
    const char* name;  // nullptr: the card's holder as the form shows it
    const char* yuan;
    const char* alert;  // "" : the short message below instead
    const char* message;
  } cases[] = {
      {"62220212345", "", "12", "请输入持卡人姓名!", ""},
      {"62220212345", nullptr, "12", "请输入信用卡卡号!", ""},
      {kCreditCardNo, nullptr, "", "", "请输入正确的金额!"},
      {kCreditCardNo, nullptr, "0.001", "", "请输入正确的金额!"},
      // The remark's separator would shift the repayment day.
      {kCreditCardNo, "张,三", "12", CreditcardPaymentViewController::kCommaInHolder, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number + std::string(" ") + c.yuan);
    auto screen = openRepayment(c.number);
    ASSERT_TRUE(screen);
    // A null name leaves the field as the card filled it, while an empty one clears it.
    if (c.name) {
      driver.clear("@cardNameTxt");
      driver.type("@cardNameTxt", c.name);
    }
    repay(c.yuan);
    if (*c.alert) {
      EXPECT_EQ(alertText(), std::string("提示|") + c.alert);
      driver.alert("确定");
    } else {
      EXPECT_TRUE(showsMessage(c.message)) << driver.screen();
    }
    EXPECT_FALSE(handedOff());
    // The log covers the whole test, so this also holds for the cases before.
    EXPECT_TRUE(requestsOf("RequestOrder").empty());
    nav->popToRootViewController(false);
    env.runUntilIdle();
    letMessagesGo();
  }
}

TEST_F(RepaymentTest, TheOrderCarriesTheWholeNumberTheExactFenAndTheHolder) {
  seedPayMode("01");
  // The amount has to be exact. In binary floating point 0.29 times 100 comes out just under 29,
  // and cutting it off would give 28 fen.
  struct Case {
    const char* yuan;
    std::int64_t fen;
    const char* day;
    const char* remark;
  } cases[] = {
      {"5.67", 567, "", "张三,,,,"},
      {"0.29", 29, "5", "张三,,,,5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.yuan);
    auto screen = openRepayment(kCreditCardNo, c.day);
    ASSERT_TRUE(screen);
    // What an earlier checkout left behind.
    ModelQKOrder::shareModelOrder()->setViewController(starter);
    repay(c.yuan);
    ASSERT_TRUE(handedOff()) << driver.screen();
    auto order = ModelQKOrder::shareModelOrder();
    EXPECT_EQ(order->orderType(), 1u);
    EXPECT_EQ(order->merchantId(), "0002000001");
    EXPECT_EQ(order->merchantName(), "信用卡还款");
    EXPECT_EQ(order->mobileNo(), kMember);
    EXPECT_EQ(order->orderAmount(), c.fen);
    // The order needs the whole number, so it must come from the card and not from the masked text
    // of the field.
    EXPECT_EQ(order->orderDesc(), kCreditCardNo);
    EXPECT_EQ(order->orderRemark(), c.remark);
    EXPECT_FALSE(order->needHandsign());
    EXPECT_EQ(order->payTypeDics(), (Value{{"0000000", "刷卡支付"}}));
    // The screen set above must be gone after the next step, or the checkout would still hold the
    // screen of an earlier order.
    EXPECT_EQ(order->viewController(), nullptr);
    nav->popToRootViewController(false);
    env.runUntilIdle();
  }
}

TEST_F(RepaymentTest, ARefusedCardIsShownAndTheScreenLeavesAfterTwoSeconds) {
  // The spaces are part of the card's number here; without them it has 11 digits, and the server
  // refuses it.
  auto screen = openRepayment("6222 0212 345");
  ASSERT_TRUE(screen);
  EXPECT_TRUE(showsMessage("信用卡卡号错误")) << driver.screen();
  // At 1.9 seconds the screen is still there, and the last 0.1 completes the two seconds.
  env.advance(1.9);
  EXPECT_EQ(nav->topViewController(), screen);
  env.advance(0.1);
  env.runUntilIdle();
  // The screen leaves by itself, and the one below it is on top again.
  EXPECT_EQ(nav->topViewController(), starter);
}

}  // namespace
