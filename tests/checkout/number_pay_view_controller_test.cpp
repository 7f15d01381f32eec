// The order payment: scanned pay codes handed to the application's URL
// handler, other scanned texts taken as the order's number, and the order
// number looked up at the stand-in payment server.
#include "checkout/number_pay_view_controller.h"

#include <gtest/gtest.h>

#include <string>

#include "app/device/zbar_reader_view.h"
#include "app/device/zbar_scan_view_controller.h"
#include "app/widgets/long_number_field.h"
#include "tests/checkout/order_entry_test_support.h"

namespace {

using order_entry_test::kMember;
using platform::Value;

constexpr const char* kPayCodeHost = "pay.orinpay.example";
constexpr const char* kSdkScheme = "orinpaysdk";

class NumberPayTest : public order_entry_test::OrderEntryTest {
 protected:
  void SetUp() override {
    OrderEntryTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // The host has to be known before the first scan, since a web address counts as a pay code
    // only when its host is this one.
    app->setDeployment({.payCodeHost = kPayCodeHost});
    // The expected URLs below are written out with this scheme, so a different one in the
    // application stops the test here instead of failing case by case.
    ASSERT_EQ(app->schemes().at("sdk"), kSdkScheme);
  }

  std::shared_ptr<NumberPayViewController> openNumberPay() {
    auto screen = open<NumberPayViewController>("NumberPayViewController");
    // The shared order is emptied so that an empty merchantId after a scan really means that
    // nothing was opened.
    if (screen) ModelQKOrder::clearOrder();
    return screen;
  }

  // Opens the scanner and lets it read the text.
  void scan(const std::string& text) {
    driver.tap("扫一扫");
    auto scanner = std::dynamic_pointer_cast<ZbarScanViewController>(nav->topViewController());
    // A failed assertion leaves only this helper, not the calling test, so the checks after a scan
    // still run and may fail as well.
    ASSERT_TRUE(scanner) << driver.screen();
    // The symbol goes straight to the reader's callback, so no camera picture has to be decoded.
    scanner->readerViewDidReadSymbols(*scanner->readerView(), {{"QR-Code", text}}, nullptr);
    env.runUntilIdle();
  }

  // The answer the server gives the next request instead of its own: an
  // EnquiryOrder of an open order with this amount.
  void answerNextEnquiryWithAmount(const std::string& amount) {
    // The amount is passed on as text, which lets a case send values that are no number at all,
    // such as "abc" or an empty string.
    Value data = {{"result", {{"resultCode", "0000"}, {"message", "查询成功"}}},
                  {"resultBean",
                   {{"merchantId", "0001000001"}, {"productId", "0000000000"}, {"orderAmt", amount},
                    {"orderId", "2024050600000077"}, {"orderDesc", "shop"}}}};
    std::string body =
        "<RLPay application=\"EnquiryOrder.Rsp\"><respCode>0000</respCode><respDesc>查询成功"
        "</respDesc><dataType>json</dataType><data>" +
        data.dump() + "</data></RLPay>";
    // The body replaces the whole answer, so it has to carry the complete envelope with a
    // successful respCode. Otherwise the lookup itself could fail before the amount is looked at.
    server.control({{"fault", "raw"}, {"body", body}});
  }
};

TEST_F(NumberPayTest, PayCodesBecomePayURLsOfTheSdkScheme) {
  // A text of exactly three parts between # signs is read as partner, order number and amount:
  // P1#O2#300 gives partner_id=P1, out_trade_no=O2 and total_fee=300. In P1#O2&total_fee=1#300 the
  // order number's & and = are written as %26 and %3D; left as they are, they would add a second
  // total_fee of 1 to the query.
  struct Case {
    const char* scanned;
    const char* url;  // empty: none
  } cases[] = {
      {"https://pay.orinpay.example/pay?product_id=0000000001&total_fee=100&out_trade_no=X",
       "orinpaysdk://pay.orinpay.example/pay?product_id=0000000001&total_fee=100&out_trade_no=X"},
      // An address inside the query stays as it is.
      {"https://pay.orinpay.example/pay?out_trade_no=X&memo=https://shop.example/a",
       "orinpaysdk://pay.orinpay.example/pay?out_trade_no=X&memo=https://shop.example/a"},
      {"orinpaysdk://pay.orinpay.example/pay?total_fee=5", "orinpaysdk://pay.orinpay.example/pay?total_fee=5"},
      {"P1#O2#300",
       "orinpaysdk://pay.orinpay.example/pay?partner_id=P1&product_id=00000000&out_trade_no=O2"
       "&phone=13800138000&total_fee=300"},
      {"P1#O2&total_fee=1#300",
       "orinpaysdk://pay.orinpay.example/pay?partner_id=P1&product_id=00000000"
       "&out_trade_no=O2%26total_fee%3D1&phone=13800138000&total_fee=300"},
      {"https://other.example/pay?total_fee=5", ""},
      {"A#B", ""},
      {"A#B#C#D", ""},
      {"20240506000123", ""},
  };
  for (const auto& c : cases) {
    auto url = NumberPayViewController::payURLForScannedText(c.scanned, kSdkScheme, kPayCodeHost, kMember);
    // No URL and an empty URL compare as equal here, which lets the table write "none" as an empty
    // string.
    EXPECT_EQ(url.value_or(""), c.url) << c.scanned;
  }
}

TEST_F(NumberPayTest, AScannedPayCodeIsPaidThroughTheURLHandler) {
  // The URL's out_trade_no becomes the order's description and memo its remark, while total_fee is
  // taken as fen without scaling, so 300 stays 300.
  struct Case {
    const char* scanned;
    const char* productId;
    std::int64_t fen;
    const char* orderDesc;
    const char* memo;
  } cases[] = {
      {"https://pay.orinpay.example/pay?product_id=0000000001&total_fee=100&out_trade_no=X"
       "&memo=https://shop.example/a",
       "0000000001", 100, "X", "https://shop.example/a"},
      {"orinpaysdk://pay.orinpay.example/pay?product_id=0000000002&total_fee=200&out_trade_no=Y",
       "0000000002", 200, "Y", ""},
      {"P1#O2#300", "00000000", 300, "O2", ""},
      {"P1#O2&total_fee=1#300", "00000000", 300, "O2&total_fee=1", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scanned);
    // Requests of earlier cases stay in the server's record, so each case expects exactly one more
    // than this count.
    std::size_t before = requestsOf("RequestOrder").size();
    auto screen = openNumberPay();
    ASSERT_TRUE(screen);
    scan(c.scanned);
    auto order = ModelQKOrder::shareModelOrder();
    EXPECT_EQ(order->merchantId(), "0004000005");
    EXPECT_EQ(order->productId(), c.productId);
    EXPECT_EQ(order->orderAmount(), c.fen);
    // The order number comes back unescaped: %26 and %3D are & and = again, and the amount is
    // still the 300 of the third part.
    EXPECT_EQ(order->orderDesc(), c.orderDesc);
    EXPECT_EQ(order->orderRemark(), c.memo);
    EXPECT_EQ(order->mobileNo(), kMember);
    auto registered = requestsOf("RequestOrder");
    ASSERT_EQ(registered.size(), before + 1);
    EXPECT_EQ(registered.back()["respCode"], "0000") << registered.back().dump();
    EXPECT_TRUE(std::dynamic_pointer_cast<RequestOrderViewController>(nav->topViewController()))
        << driver.screen();
    nav->popToRootViewController(false);
  }
}

TEST_F(NumberPayTest, AnyOtherScannedTextBecomesTheOrderNumber) {
  // Two parts and four parts: neither is the three that a pay code needs, so both are kept as
  // typed text.
  for (const char* scanned : {"A#B", "A#B#C#D"}) {
    SCOPED_TRACE(scanned);
    auto screen = openNumberPay();
    ASSERT_TRUE(screen);
    scan(scanned);
    EXPECT_EQ(screen->numberTxt->text(), scanned);
    EXPECT_EQ(nav->topViewController(), screen);
    EXPECT_TRUE(ModelQKOrder::shareModelOrder()->merchantId().empty()) << "nothing opened";
    nav->popToRootViewController(false);
  }
  EXPECT_TRUE(requestsOf("RequestOrder").empty());
}

TEST_F(NumberPayTest, TheTypedNumberIsLookedUpWithoutItsBlanks) {
  auto screen = openNumberPay();
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->title(), "订单支付");
  EXPECT_EQ(screen->helpKey, "orderid_pay");
  driver.tap("下一步");
  // With an empty field the placeholder doubles as the message, which is why it must not be empty
  // itself.
  EXPECT_TRUE(showsMessage(screen->numberTxt->placeholder())) << driver.screen();
  EXPECT_FALSE(screen->numberTxt->placeholder().empty());
  EXPECT_TRUE(requestsOf("EnquiryOrder").empty());
  letMessagesGo();

  server.control({{"seedOrders", 1}, {"mobile", kMember}});  // a paid order "0000000000000001"
  struct Case {
    const char* typed;
    const char* sent;
    const char* message;
  } cases[] = {
      {"123456789012", "123456789012", "订单不存在"},
      {"0000000000000001", "0000000000000001", "订单已支付"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    // The same screen serves both cases, so the number of the case before is removed first.
    screen->numberTxt->setText("");
    driver.type("@numberTxt", c.typed);
    if (std::string(c.typed) == "123456789012") {
      // The field shows the digits in groups of four. The blanks are for reading only: 14
      // characters are shown and the 12 digits are sent.
      EXPECT_EQ(screen->numberTxt->text(), "1234 5678 9012");
    }
    driver.tap("下一步");
    auto asked = requestsOf("EnquiryOrder");
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(platform::stringOf(asked.back()["fields"], "orderId"), c.sent);
    EXPECT_TRUE(showsMessage(c.message)) << driver.screen();
    EXPECT_EQ(nav->topViewController(), screen);
    letMessagesGo();
  }
  EXPECT_TRUE(requestsOf("RequestOrder").empty());
}

TEST_F(NumberPayTest, AnOpenOrderFoundBecomesTheCurrentOrderAndIsRegistered) {
  // This order is registered directly at the server, not through the screen. It is the first
  // RequestOrder on record, and the one the screen sends after the lookup is the second.
  Value registered = send({{"application", "RequestOrder"}, {"merchantId", "0001000001"},
                           {"mobileNo", kMember}, {"productId", "0000000000"}, {"orderAmt", "4321"},
                           {"orderDesc", "店铺订单"}, {"orderRemark", ""}, {"payTool", ""}});
  const std::string orderId = platform::stringOf(registered, "orderId");
  ASSERT_EQ(orderId.size(), 16u) << registered.dump();
  auto screen = openNumberPay();
  ASSERT_TRUE(screen);
  driver.type("@numberTxt", orderId);
  driver.tap("下一步");

  auto order = ModelQKOrder::shareModelOrder();
  EXPECT_EQ(order->orderType(), 1u);
  EXPECT_EQ(order->merchantId(), "0001000001");
  EXPECT_EQ(order->merchantName(), "订单支付");
  EXPECT_EQ(order->mobileNo(), kMember);
  EXPECT_EQ(order->productId(), "0000000000");
  EXPECT_EQ(order->orderAmount(), 4321);
  // The fields shift here: the number looked up becomes the new order's description, and the
  // description the server held becomes its remark.
  EXPECT_EQ(order->orderDesc(), orderId);
  EXPECT_EQ(order->orderRemark(), "店铺订单");
  EXPECT_FALSE(order->needHandsign());
  EXPECT_EQ(order->payTypeDics(), (Value{{"0000001", "账户支付"}, {"0000000", "刷卡支付"}}));
  auto orders = requestsOf("RequestOrder");
  ASSERT_EQ(orders.size(), 2u) << "the lookup's order registered as the current order";
  EXPECT_EQ(platform::stringOf(orders.back()["fields"], "orderAmt"), "4321");
  EXPECT_TRUE(std::dynamic_pointer_cast<RequestOrderViewController>(nav->topViewController()))
      << driver.screen();
}

TEST_F(NumberPayTest, TheOrderAmountIsWholeFenInSixtyFourBits) {
  // 4294967396 is 4294967296 + 100, so an amount cut to 32 bits would be registered as 100.
  // Fractions, text, zero, negative and empty amounts are refused rather than rounded or read in
  // part.
  struct Case {
    const char* amount;
    std::int64_t fen;  // 0: refused
  } cases[] = {
      {"4294967396", 4294967396},  // more than 32 bits hold
      {"1500", 1500},
      {"12.50", 0},
      {"abc", 0},
      {"0", 0},
      {"-300", 0},
      {"", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.amount);
    std::size_t before = requestsOf("RequestOrder").size();
    auto screen = openNumberPay();
    ASSERT_TRUE(screen);
    answerNextEnquiryWithAmount(c.amount);
    driver.type("@numberTxt", "2024050600000077");
    driver.tap("下一步");
    auto orders = requestsOf("RequestOrder");
    // Zero can mark a refusal in the table because an amount of zero is itself refused, so it is
    // never an expected amount.
    if (c.fen) {
      ASSERT_EQ(orders.size(), before + 1);
      EXPECT_EQ(platform::stringOf(orders.back()["fields"], "orderAmt"), std::to_string(c.fen));
    } else {
      EXPECT_EQ(orders.size(), before) << "nothing registered";
      EXPECT_TRUE(showsMessage(NumberPayViewController::kBadOrderAmount)) << driver.screen();
      EXPECT_EQ(nav->topViewController(), screen);
    }
    nav->popToRootViewController(false);
    letMessagesGo();
  }
  // The amount may also arrive as a JSON number instead of text, and the same rule holds: 250 is
  // taken, -1 gives no value.
  EXPECT_EQ(NumberPayViewController::orderAmountOf(Value(250)), 250);
  EXPECT_FALSE(NumberPayViewController::orderAmountOf(Value(-1)));
}

}  // namespace
