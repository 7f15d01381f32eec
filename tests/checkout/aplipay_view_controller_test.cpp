// The Alipay payment entry: the order shown, the pay ways of the list, the
// QR pre-order sent to the stand-in payment server and its answers.
#include "checkout/aplipay_view_controller.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "checkout/qr_view_controller.h"
#include "checkout/sonic_wave_nfc_vc.h"
#include "platform/ui/label.h"
#include "tests/checkout/alipay_test_support.h"

namespace {

using platform::Value;

class AlipayEntryTest : public alipay_test::AlipayTest {};

TEST_F(AlipayEntryTest, ShowsTheOrderAndOffersTheThreePayWays) {
  auto entry = openEntry(1999);
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->title(), "支付宝支付");
  EXPECT_EQ(entry->orderIdLbl->text(), ModelQKOrder::shareModelOrder()->orderId());
  EXPECT_EQ(entry->realAmtLbl->text(), "19.99元");

  // Nothing has been picked yet, so the step asks for a pay way and stays on the entry screen.
  driver.tapBarItem("下一步");
  EXPECT_TRUE(shows("请选择支付宝支付方式")) << driver.screen();
  EXPECT_EQ(nav->topViewController(), entry);

  driver.tap("@txtFieldPayType");
  ASSERT_TRUE(entry->pickerShadowView);
  EXPECT_TRUE(shows("支付宝支付方式")) << driver.screen();
  auto picker = entry->pickerShadowView->customPickerView();
  // Keys and labels run in parallel by row: key "1" belongs to the QR payment in row 0, "2" to the
  // sound wave and "3" to the bar code.
  EXPECT_EQ(picker->keysArray().at(0), (std::vector<std::string>{"1", "2", "3"}));
  std::vector<std::string> labels;
  for (int row = 0; row < picker->dataPickerView()->numberOfRowsInComponent(0); ++row)
    labels.push_back(picker->dataPickerView()->titleForRow(row, 0).value_or(""));
  EXPECT_EQ(labels, (std::vector<std::string>{"二维码支付", "声波支付", "条码支付"}));
  // The picker has not been turned, so this takes row 0.
  driver.tap("Done");
  EXPECT_EQ(entry->txtFieldPayType->text(), "二维码支付");
}

// Sound wave and bar code open the same screen class and differ only in its payType, 1 and 0. A
// label outside the list opens nothing.
TEST_F(AlipayEntryTest, ThePayWayLeadsToItsScreen) {
  struct Case {
    const char* label;
    bool picked;
    std::int64_t payType;  // -1: nothing opens
  } cases[] = {{"声波支付", true, 1}, {"条码支付", true, 0}, {"网银支付", false, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto entry = openEntry();
    ASSERT_TRUE(entry);
    if (c.picked) {
      choosePayWay(*entry, c.label);
    } else {
      // The picker does not offer this label and choosePayWay would fail on it, so the text is put
      // straight into the field.
      entry->txtFieldPayType->setText(c.label);
    }
    driver.tapBarItem("下一步");
    auto payerCode = std::dynamic_pointer_cast<SonicWaveNFCVC>(driver.topScreen());
    if (c.payType < 0) {
      EXPECT_EQ(nav->topViewController(), entry);
    } else {
      ASSERT_TRUE(payerCode) << driver.screen();
      EXPECT_EQ(payerCode->payType, c.payType);
    }
    // The pre-order belongs to the QR way; the other two open their screen before anything is
    // sent.
    EXPECT_TRUE(requestsOf("TivoxAlipay2").empty());
    nav->popToRootViewController(false);
    env.runUntilIdle();
  }
}

TEST_F(AlipayEntryTest, TheQRPreOrderCarriesTheOrderAndOpensTheQRScreen) {
  auto entry = openEntry(1999);
  ASSERT_TRUE(entry);
  auto order = ModelQKOrder::shareModelOrder();
  choosePayWay(*entry, "二维码支付");
  driver.tapBarItem("下一步");

  auto sent = requestsOf("TivoxAlipay2");
  ASSERT_EQ(sent.size(), 1u);
  const Value& fields = sent[0]["fields"];
  // For 1999 fen, orderAmt carries the full amount while price holds the whole yuan, 19. The same
  // 19 is the fourth of the eight parts that goodsDetail joins with bars.
  const Value expected = {
      {"TRADE_CODE", "HL0002"},
      {"totalFee", "1"},
      {"price", "19"},
      {"orderAmt", "1999"},
      {"dynamicId", order->orderId()},
      {"orderId", order->orderId()},
      {"subject", "手机充值"},
      {"productId", "0000000000"},
      {"merchantId", "0001000001"},
      {"mobileNo", checkout_test::kMember},
      {"orderDesc", "13800138000"},
      {"goodsDetail", "手机充值|1|支付宝支付|19|13800138000|0001000001|13800138000|0001000001"},
  };
  // Goes through the expected fields only, so others in the request pass unseen. That is why
  // obj_loading is checked by itself below.
  for (const auto& [key, value] : expected.items()) EXPECT_EQ(fields[key], value) << key;
  EXPECT_FALSE(platform::has(fields, "obj_loading"));

  auto qr = std::dynamic_pointer_cast<QRViewController>(driver.topScreen());
  ASSERT_TRUE(qr) << driver.screen();
  EXPECT_EQ(platform::stringOf(qr->responseData, "application"), "TivoxAlipay2");
  EXPECT_EQ(platform::stringOf(qr->responseData, "respCode"), "0000");
  EXPECT_FALSE(platform::stringOf(qr->responseData, "pic_url").empty());
}

// Each case spoils the QR pre-order in another way and expects a message over the entry screen and
// no QR screen.
TEST_F(AlipayEntryTest, RefusedUnreadableAndLateAnswersAreShown) {
  struct Case {
    const char* name;
    const char* shown;
    // Seconds after which the message must be gone; with 0 this is not checked.
    double shownFor;
  } cases[] = {
      {"refused", "交易金额与订单不符", 2},
      {"unreadable", "网络错误，请稍后重试", 2},
      {"no answer within 30 s", "网络连接失败", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = c.name;
    auto entry = openEntry(1999);
    ASSERT_TRUE(entry);
    choosePayWay(*entry, "二维码支付");
    // Changed after the order was made for 1999 fen, so the amount sent no longer agrees with the
    // server's order and is refused.
    if (name == "refused") ModelQKOrder::shareModelOrder()->setRealAmount(1900);
    // A count of 1 spends the fault on this request, so the next case meets a working server.
    if (name == "unreadable") server.control({{"fault", "http500"}, {"count", 1}});
    if (name == "no answer within 30 s") {
      server.control({{"fault", "hang"}, {"count", 1}});
      checkout_test::HeldAnswerSteps held(env);
      driver.tapBarItem("下一步");
      ASSERT_EQ(runUntilInFlight(1), 1);
      // The two steps lie on either side of the 30 s limit: at 29.5 s the message must not be
      // there yet, at 30.5 s it must.
      env.advance(29.5);
      EXPECT_FALSE(shows(c.shown)) << "still waiting: " << driver.screen();
      env.advance(1);
      env.runUntilIdle();
    } else {
      driver.tapBarItem("下一步");
    }
    EXPECT_TRUE(shows(c.shown)) << driver.screen();
    EXPECT_EQ(nav->topViewController(), entry) << "no QR screen";
    if (c.shownFor > 0) {
      // A tenth of a second more than the message is allowed to stay, so the check does not fall
      // on the very moment it goes.
      env.advance(c.shownFor + 0.1);
      EXPECT_FALSE(shows(c.shown)) << driver.screen();
    }
    if (name == "no answer within 30 s") {
      // Lets the held request end and waits until none is in flight, so it does not reach into
      // what runs next.
      server.control({{"release", true}});
      ASSERT_EQ(platform::intOf(server.control({{"waitInFlight", 0}}), "inFlight"), 0);
    }
    nav->popToRootViewController(false);
    env.advance(3);
  }
}

}  // namespace
