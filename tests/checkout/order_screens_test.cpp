// The Alipay order screens: the order lines they share, the state screen,
// and the list with its paging and its detail at the stand-in payment
// server.
#include "checkout/order_detail_vc.h"
#include "checkout/order_lines.h"
#include "checkout/order_list_vc.h"
#include "checkout/order_status_vc.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "checkout/alipay_pay_request.h"
#include "platform/ui/label.h"
#include "platform/ui/table_view.h"
#include "tests/checkout/alipay_test_support.h"

namespace {

using platform::Value;

// The five values of the order lines inside a view.
std::vector<std::string> orderLineTexts(ui::View& view) {
  std::vector<std::string> texts;
  // Tags 6 to 10 give a fixed order that the tests below index into: 0 is the date, 1 the state, 2
  // the order number, 3 and 4 the amounts.
  for (int tag = 6; tag <= 10; ++tag) {
    auto label = std::dynamic_pointer_cast<ui::Label>(view.viewWithTag(tag));
    texts.push_back(label ? label->text() : "<none>");
  }
  return texts;
}

TEST(OrderLinesTest, StatesDatesAndWholeYuanAreWrittenAsTheScreensShowThem) {
  // The code may come as a number or as a string: 4 and "4" give the same text. Values outside 1
  // to 6, here 0 and 7, and a null all read as "异常".
  const std::pair<Value, const char*> states[] = {
      {1, "新订单"}, {2, "预下单成功"}, {3, "预下单失败"}, {4, "支付成功"}, {5, "支付失败"},
      {6, "已撤销"}, {"4", "支付成功"}, {0, "异常"},       {7, "异常"},     {nullptr, "异常"}};
  for (const auto& [code, text] : states) EXPECT_EQ(orderStatusText(code), text) << code.dump();
  EXPECT_EQ(orderDateText("20240506", "101500"), "2024-05-06 10:15:00");
  EXPECT_EQ(orderDateText("", ""), "");
  // A date of seven digits with a time of four gives an empty text, not a partly formatted one.
  EXPECT_EQ(orderDateText("2024050", "1015"), "");
  // Amounts are in fen and the fen part is dropped, not rounded: 999 is 9 whole yuan and reads
  // "09". One digit is padded to two, while 123456 becomes "1234" with no grouping.
  EXPECT_EQ(orderWholeYuanText(500), "05");
  EXPECT_EQ(orderWholeYuanText(999), "09");
  EXPECT_EQ(orderWholeYuanText(123456), "1234");
}

class OrderScreensTest : public alipay_test::AlipayTest {
 protected:
  // Orders of the member pre-ordered by QR code, oldest first.
  std::vector<std::string> preOrdered(int count) {
    std::vector<std::string> ids;
    for (int i = 0; i < count; ++i) {
      // Each order gets its own amount, 1000 fen, then 1001 and so on, so the rows of one list can
      // be told apart by it.
      openCheckout({.fen = 1000 + i});
      ids.push_back(ModelQKOrder::shareModelOrder()->orderId());
      // The pre-order request is sent directly for the id just taken from the shared order,
      // without going through the payment type choice on screen. The id has to be read before the
      // next checkout replaces the shared order.
      send(alipayPayRequest("TivoxAlipay2", "HL0002", ids.back()));
      nav->popToRootViewController(false);
      env.runUntilIdle();
    }
    return ids;
  }

  // The first page of the member's orders as the server lists them.
  Value firstPage() {
    // These rows come from the server itself, so the tests hand the list screen the same field
    // names and values it gets in use.
    Value answer = send({{"application", "HomeLifeHL0006"},
                         {"cmobile", checkout_test::kMember},
                         {"flag", "0"},
                         {"page", "0"}});
    return answer["resultBean"]["orderList"];
  }

  std::shared_ptr<OrderListVC> openList(const Value& rows) {
    auto list = std::make_shared<OrderListVC>();
    // The rows are set before the push, so they are there when the view loads. Running until idle
    // afterwards lets the page request made on opening finish before a test looks at the list.
    list->setReponseData(rows);
    nav->pushViewController(list, false);
    env.runUntilIdle();
    return list;
  }
};

TEST_F(OrderScreensTest, TheStateScreenShowsTheAnswerAndTheOrdersAmount) {
  struct Case {
    std::int64_t fen;
    const char* yuan;
  } cases[] = {{500, "05"}, {999, "09"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fen);
    auto order = ModelQKOrder::shareModelOrder();
    // The answer below carries only date, time and message. The order number and both amounts on
    // the screen can therefore come only from the shared order, which has to be filled before the
    // screen is shown.
    order->setOrderId("2024050600000042");
    order->setRealAmount(c.fen);
    auto status = std::make_shared<OrderStatusVC>();
    status->setReponseData({{"application", "HomeLifeHL0005"},
                            {"transDate", "20240506"},
                            {"transTime", "101500"},
                            {"resultBean", {{"RESULT_MSG", "支付成功"}}}});
    nav->pushViewController(status, false);
    EXPECT_EQ(status->title(), "订单状态");
    ASSERT_EQ(status->_tableView->numberOfRowsInSection(0), 1);
    auto cell = status->_tableView->cellForRowAtIndexPath({0, 0});
    ASSERT_TRUE(cell);
    // Both amount lines show the same whole yuan: 500 fen gives "05" twice, and 999 gives "09"
    // twice.
    EXPECT_EQ(orderLineTexts(*cell->contentView()),
              (std::vector<std::string>{"2024-05-06 10:15:00", "支付成功", "2024050600000042",
                                        c.yuan, c.yuan}));
    auto caption = std::dynamic_pointer_cast<ui::Label>(cell->contentView()->viewWithTag(3));
    ASSERT_TRUE(caption);
    EXPECT_EQ(caption->text(), "订单号：");
    EXPECT_EQ(caption->frame(), (ui::Rect{10, 80, 90, 40}));
    driver.back();
    EXPECT_EQ(nav->topViewController(), starter);
  }
}

TEST_F(OrderScreensTest, TheListAsksForItsPagesButKeepsItsRows) {
  ASSERT_TRUE(openEntry());
  preOrdered(2);
  const Value rows = firstPage();
  ASSERT_EQ(rows.size(), 2u);
  // Taken after firstPage, so that the helper's own page request is not mistaken for one the list
  // sends.
  const std::size_t pagesBefore = requestsOf("HomeLifeHL0006").size();

  auto list = openList(rows);
  EXPECT_EQ(list->title(), "订单列表");
  auto pages = requestsOf("HomeLifeHL0006");
  ASSERT_EQ(pages.size(), pagesBefore + 1) << "page 0 on opening";
  EXPECT_EQ(pages.back()["fields"]["page"], "0");
  EXPECT_EQ(pages.back()["fields"]["flag"], "0");
  EXPECT_EQ(pages.back()["fields"]["cmobile"], ModelQKOrder::shareModelOrder()->orderDesc());
  EXPECT_EQ(list->reponseData, rows) << "the page's answer leaves the rows";
  ASSERT_EQ(list->_tableView->numberOfRowsInSection(0), 2);
  auto cell = list->_tableView->cellForRowAtIndexPath(ui::IndexPath::forRow(1, 0));
  ASSERT_TRUE(cell);
  EXPECT_EQ(orderLineTexts(*cell->contentView())[2], platform::stringOf(rows[1], "out_trade_no"));
  EXPECT_EQ(orderLineTexts(*cell->contentView())[1], "预下单成功");

  // Past the last page: back a step, and the note a little later.
  list->pullTableViewDidTriggerLoadMore(*list->tableView_);
  env.runUntilIdle();
  EXPECT_EQ(requestsOf("HomeLifeHL0006").size(), pagesBefore + 2);
  list->pullTableViewDidTriggerLoadMore(*list->tableView_);
  EXPECT_EQ(list->currentPage, 1);
  EXPECT_EQ(requestsOf("HomeLifeHL0006").size(), pagesBefore + 2);
  // The note must still be absent after 0.7 seconds and present after 0.9 in all, which bounds its
  // delay from both sides.
  env.advance(0.7);
  EXPECT_FALSE(shows("没有更多信息")) << driver.screen();
  env.advance(0.2);
  EXPECT_TRUE(shows("没有更多信息")) << driver.screen();
}

TEST_F(OrderScreensTest, ARowTapOpensTheDetailOfThatRowsOrder) {
  ASSERT_TRUE(openEntry());
  preOrdered(2);
  const Value rows = firstPage();
  ASSERT_EQ(rows.size(), 2u);
  auto list = openList(rows);
  ASSERT_TRUE(list);
  // The second row is tapped because a detail that took the first order regardless of the row
  // would pass with row 0.
  driver.select(platform::stringOf(rows[1], "out_trade_no"));
  auto details = requestsOf("HomeLifeHL0007");
  ASSERT_EQ(details.size(), 1u);
  EXPECT_EQ(details[0]["fields"]["outTradeNo"], rows[1]["out_trade_no"])
      << "the number shown, not the index";
  EXPECT_EQ(details[0]["fields"]["flag"], "1");
  auto detail = std::dynamic_pointer_cast<OrderDetailVC>(driver.topScreen());
  ASSERT_TRUE(detail) << driver.screen();
  EXPECT_EQ(detail->title(), "订单列表");
  const std::vector<std::string> shown = orderLineTexts(*detail->view());
  EXPECT_EQ(shown[2], platform::stringOf(rows[1], "out_trade_no"));
  EXPECT_EQ(shown[1], "预下单成功");
  EXPECT_EQ(shown[4], platform::stringOf(rows[1], "totalfee"));
  // The time depends on when the test runs, so only the length of the formatted text is compared:
  // 19 characters.
  EXPECT_EQ(shown[0].size(), std::string("2024-05-06 10:00:00").size());

  // An order the server does not know: its message, no detail.
  nav->popViewController(false);
  env.runUntilIdle();
  Value unknown = rows;
  // Only the list's copy of the row is changed. The server has no order under this number, so the
  // detail request is answered with a message and the list stays on top.
  unknown[0]["out_trade_no"] = "2099010100000999";
  auto other = openList(unknown);
  driver.select("2099010100000999");
  EXPECT_TRUE(shows("订单不存在")) << driver.screen();
  EXPECT_EQ(nav->topViewController(), other);
}

TEST_F(OrderScreensTest, ADetailWithoutAnOrderLeavesItsValuesEmpty) {
  auto detail = std::make_shared<OrderDetailVC>();
  detail->setReponseData(Value::array());
  nav->pushViewController(detail, false);
  EXPECT_EQ(orderLineTexts(*detail->view()), (std::vector<std::string>{"", "", "", "", ""}));
}

}  // namespace
