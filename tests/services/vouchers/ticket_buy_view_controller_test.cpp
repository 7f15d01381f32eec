// The e-voucher purchase: the product type and help of each voucher type,
// a menu item without a type, the products listed and refused, and the
// order of one voucher in exact fen, once for a double tap.
#include "services/vouchers/ticket_buy_view_controller.h"

#include <gtest/gtest.h>

#include <string>

#include "app/shell/apps_view_controller.h"
#include "tests/services/services_test_support.h"

namespace {

using platform::Value;
using services_test::kMember;

// Drives the voucher purchase screen through the navigation stack, against a server whose
// catalogue and faults the tests seed. A test normally seeds the products first, since opening the
// screen from the menu already requests them, then selects a row by its text and looks at what is
// on top of the stack. A successful order leaves the checkout on top and its values in the shared
// order model, while a refusal leaves the product list there. Requests are counted from the log,
// so some tests note the count before the step they measure.
class TicketBuyTest : public services_test::ServicesTest {
 protected:
  // The screen as the menu opens it, for the voucher type.
  std::shared_ptr<TicketBuyViewController> openVouchers(const std::string& type) {
    // The voucher type travels as a string in the menu item. The cast below gives null when
    // another screen is on top, as after a type that is turned away, so callers that need the
    // screen assert on it first.
    openMenuItem(*starter, {{"title", "购物卡"}, {"class", "TicketBuyViewController"}, {"type", type}});
    env.runUntilIdle();
    return std::dynamic_pointer_cast<TicketBuyViewController>(nav->topViewController());
  }

  // Must run before openVouchers, because the product request goes out while the screen opens. The
  // type has to match the one the screen will ask for: menu type 1 asks for JD, 2 for TC.
  void offer(const Value& products, const std::string& type = "JD") {
    seed({{"voucherCatalog", {{"productType", type}, {"records", products}}}});
  }

  static Value product(const std::string& name, const std::string& price) {
    return {{"productName", name}, {"unitprice", price}, {"productNo", "P-" + name}, {"productType", "JD"}};
  }

  bool onCheckout() const {
    return std::dynamic_pointer_cast<RequestOrderViewController>(nav->topViewController()) != nullptr;
  }
};

TEST_F(TicketBuyTest, EachTypeAsksForItsProductsAndOpensItsHelp) {
  // Pairs the menu's number with the product type sent to the server and the key of the help page.
  // Type 3 has an empty key, and its help button must still open an instruction screen.
  const struct {
    const char* type;
    const char* productType;
    const char* helpKey;
  } cases[] = {{"1", "JD", "jdCard"}, {"2", "TC", "TmCoupons"}, {"3", "YHD", ""}, {"4", "CTRIP", "CtripWindTook"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    auto screen = openVouchers(c.type);
    ASSERT_TRUE(screen) << driver.screen();
    EXPECT_EQ(screen->title(), "购物卡");
    EXPECT_EQ(screen->ticketType(), c.productType);
    Value sent = lastRequestOf("quqigetproductno");
    EXPECT_EQ(sent["productType"], c.productType);
    EXPECT_EQ(sent["platform"], "iphone");
    EXPECT_FALSE(screen->listArray.empty()) << "the server's products are listed";
    driver.tapBarItem("image help.png");
    auto help = std::dynamic_pointer_cast<InstructionViewController>(nav->topViewController());
    ASSERT_TRUE(help) << driver.screen();
    EXPECT_EQ(help->helpKey, c.helpKey);
    // Removes both the help and the purchase screen, so that the next type is again opened from
    // the starter.
    nav->popToRootViewController(false);
    env.runUntilIdle();
  }
}

TEST_F(TicketBuyTest, AnItemWithoutAVoucherTypeLeavesAtOnceAskingNothing) {
  for (const char* type : {"0", "5", ""}) {
    SCOPED_TRACE(type);
    openVouchers(type);
    EXPECT_TRUE(showsMessage("参数有误")) << driver.screen();
    // The screen has already left the stack by the time the loop is idle, so openVouchers returns
    // null here and its result is not used.
    EXPECT_EQ(nav->topViewController(), starter);
    // The text is the same for the three types, so a message left standing would let the next
    // round pass without showing its own.
    letMessagesGo();
  }
  EXPECT_TRUE(requestsOf("quqigetproductno").empty());
}

TEST_F(TicketBuyTest, AProductIsOrderedAtItsExactUnitPrice) {
  // Three prices that convert to whole fen, one with three decimals that does not, and a record
  // with neither name nor price.
  offer(Value::array({product("五十", "50"), product("十九块九", "19.9"), product("九块九九", "9.99"),
                      product("太细", "9.999"), {{"productNo", "X"}, {"productType", "JD"}}}));
  auto screen = openVouchers("1");
  ASSERT_TRUE(screen);
  EXPECT_NE(driver.screen().find("每张19.9元"), std::string::npos) << driver.screen();
  EXPECT_NE(driver.screen().find("每张(null)元"), std::string::npos) << "a product without a price";
  const struct {
    const char* name;
    // 19.9 has no exact binary form: multiplied by 100 as a double and cut to an integer it gives
    // 1989. Expecting 1990 catches a conversion that goes through floating point without rounding.
    std::int64_t fen;
  } cases[] = {{"五十", 5000}, {"十九块九", 1990}, {"九块九九", 999}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    driver.select(c.name);
    ASSERT_TRUE(onCheckout()) << driver.screen();
    auto order = ModelQKOrder::shareModelOrder();
    EXPECT_EQ(order->orderAmount(), c.fen);
    EXPECT_EQ(order->merchantId(), "0007000001");
    EXPECT_EQ(order->productId(), "0000000000");
    EXPECT_EQ(order->merchantName(), c.name);
    EXPECT_EQ(order->mobileNo(), kMember);
    // The order description carries the product number, which product() builds as P- plus the
    // name.
    EXPECT_EQ(order->orderDesc(), std::string("P-") + c.name);
    EXPECT_EQ(order->orderRemark(), "JD");
    EXPECT_EQ(order->payTypeDics(), (Value{{"0000000", "刷卡支付"}, {"0000001", "账户支付"}}));
    // Returns to the list, because the next select looks for its row on the screen then shown.
    driver.back();
  }
  // Counted after the three good orders, so that the comparison at the end covers the refused taps
  // alone.
  const std::size_t registered = requestsOf("RequestOrder").size();
  // The record without a name can be reached by the (null) its row shows. 9.999 yuan would be
  // 999.9 fen, which is no whole amount, so it is refused like a missing price.
  for (const char* unpriced : {"太细", "(null)"}) {
    SCOPED_TRACE(unpriced);
    driver.select(unpriced);
    EXPECT_TRUE(showsMessage(TicketBuyViewController::kBadPrice)) << driver.screen();
    EXPECT_EQ(nav->topViewController(), screen);
    letMessagesGo();
  }
  EXPECT_EQ(requestsOf("RequestOrder").size(), registered) << "an unpriced product is not ordered";
}

TEST_F(TicketBuyTest, ADoubleTapOnAProductRegistersOneOrder) {
  const struct {
    const char* type;
    const char* productType;
  } cases[] = {{"1", "JD"}, {"2", "TC"}};  // a shopping card, a voucher
  for (const auto& c : cases) {
    SCOPED_TRACE(c.productType);
    offer(Value::array({product("五十", "50")}), c.productType);
    ASSERT_TRUE(openVouchers(c.type));
    const std::size_t registered = requestsOf("RequestOrder").size();
    // Holds back one answer. It is seeded after the screen has opened, otherwise the product
    // request would be the one to hang instead of the registration.
    seed({{"fault", "hang"}, {"count", 1}});
    {
      checkout_test::HeldAnswerSteps held(env);
      driver.select("五十");
      // Waits until the first registration has reached the server; without this the second tap
      // might not meet a pending order.
      ASSERT_EQ(runUntilInFlight(1), 1);
      driver.select("五十");  // the second tap, while the first one's order is being registered
      seed({{"release", true}});
    }
    env.runUntilIdle();
    EXPECT_EQ(requestsOf("RequestOrder").size(), registered + 1);
    ASSERT_TRUE(onCheckout()) << driver.screen();
    // Walks the whole stack, since a second checkout pushed over the first would still pass the
    // check of the top screen.
    int checkouts = 0;
    for (const auto& screen : nav->viewControllers())
      checkouts += std::dynamic_pointer_cast<RequestOrderViewController>(screen) != nullptr;
    EXPECT_EQ(checkouts, 1);
    nav->popToRootViewController(false);
    env.runUntilIdle();
  }
}

TEST_F(TicketBuyTest, AfterARegistrationThatFailedATapOrdersAgain) {
  offer(Value::array({product("五十", "50")}));
  ASSERT_TRUE(openVouchers("1"));
  // Seeded after opening, so that the failure falls on the registration and not on the product
  // list.
  seed({{"fault", "http500"}, {"count", 1}});
  driver.select("五十");
  EXPECT_EQ(alertText(), "提示|请求失败，请重试！");
  driver.alert("确定");
  driver.select("五十");
  EXPECT_TRUE(onCheckout()) << driver.screen();
  // The failed attempt counts too: one request answered with a 500 and one that succeeded.
  EXPECT_EQ(requestsOf("RequestOrder").size(), 2u);
}

TEST_F(TicketBuyTest, ARefusalShowsItsReasonAndKeepsTheProducts) {
  offer(Value::array({product("五十", "50")}));
  auto screen = openVouchers("1");
  ASSERT_TRUE(screen);
  ASSERT_EQ(screen->listArray.size(), 1u);
  // The refusal comes with an empty record list. If the screen took over the records before
  // looking at the return code, its one product would disappear.
  seed({{"voucherCatalog", {{"productType", "JD"}, {"returnCode", "00009"}, {"returnMsg", "商品维护中"},
                            {"records", Value::array()}}}});
  screen->requestTickets();
  env.runUntilIdle();
  EXPECT_TRUE(showsMessage("商品维护中")) << driver.screen();
  EXPECT_EQ(screen->listArray.size(), 1u);
  EXPECT_NE(driver.screen().find("row \"五十\""), std::string::npos) << driver.screen();
}

TEST_F(TicketBuyTest, AVoucherPaidByCardIsAmongTheOrders) {
  offer(Value::array({product("五十", "50")}));
  openVouchers("1");
  driver.select("五十");
  auto checkout = std::dynamic_pointer_cast<RequestOrderViewController>(nav->topViewController());
  ASSERT_TRUE(checkout) << driver.screen();
  payByCard(*checkout);
  ASSERT_TRUE(shownAlert()) << driver.screen();
  EXPECT_EQ(shownAlert()->title(), "交易成功");
  driver.alert("确定");
  ASSERT_EQ(nav->topViewController(), starter) << "the checkout goes back to the first screen";
  openVouchers("1");
  driver.tapBarItem("订单");
  // The card number is read back from the server's own record of the purchase, so the row is
  // compared with what was issued and not with a number fixed in the test.
  Value vouchers = server.control({{"get", "vouchers"}, {"mobile", kMember}})["vouchers"];
  ASSERT_EQ(vouchers.size(), 1u) << vouchers.dump();
  EXPECT_NE(driver.screen().find("卡号：" + platform::stringOf(vouchers[0], "cardNo")), std::string::npos)
      << driver.screen();
  EXPECT_NE(driver.screen().find("50.00元"), std::string::npos);
}

}  // namespace
