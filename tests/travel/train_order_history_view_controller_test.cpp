// The train orders of the last 30 days: the dates asked for, eight orders
// a page fetched by pulling up (a page that brings nothing is put back),
// the refresh from the first page, and the rows coloured by the group of
// their state.
#include "travel/trains/train_order_history_view_controller.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/date_format.h"
#include "platform/ui/image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "server/py_conn.h"
#include "tests/travel/travel_test_support.h"
#include "travel/trains/train_order_history_cell.h"

namespace {

using platform::Value;
using travel_test::kMember;

// Seeds orders for the member, opens the history and compares the pages asked of the server with
// the rows held and the page kept in the search fields. The page number goes up for a pull and has
// to come back down if the pull brings nothing, so request list and kept page are checked
// together. The colours of the rows are tested apart from this, on a cell loaded from its layout
// and filled by hand.
class TrainOrderHistoryTest : public travel_test::TravelTest {
 protected:
  // Twenty orders booked over the last days, the newest "T20".
  void bookTwentyOrders() {
    for (int n = 1; n <= 20; ++n) {
      // Each order is booked one hour after the one before: T20 now and T1 19 hours ago, so the
      // twenty fall on two dates at most. The day is formatted in Shanghai time.
      const std::string day = platform::formatDate(env.now() - (20 - n) * 3600.0, "yyyy-MM-dd",
                                                   platform::kShanghaiTimeZone);
      seed({{"trainOrder",
             {{"TRAIN_NO", "T" + std::to_string(n)},
              {"DATE", "2024-05-20"},
              {"DEP_STATION", "北京"},
              {"ARR_STATION", "上海"},
              {"GO_TIME", "07:00"},
              {"TO_TIME", "12:35"},
              {"AMOUNT", "553.50"},
              {"STATE", "已出票"},
              {"BOOK_DATE", day}}},
            {"mobile", kMember}});
    }
  }

  std::shared_ptr<TrainOrderHistoryViewController> openHistory() {
    return open<TrainOrderHistoryViewController>("TrainOrderHistoryViewController");
  }

  void pullUp(TrainOrderHistoryViewController& history) {
    auto& table = *history.tableView;
    table.layoutIfNeeded();
    // The pull ends 44 points past the last row: the content still below the frame, plus 44.
    const double distance =
        table.contentSize().height + 44 - table.frame().height() - table.contentOffset().y;
    table.simulateDrag({0, -distance}, false);
    env.runUntilIdle();
  }

  // Here the first request already names page "1".
  std::vector<std::string> pagesAsked() {
    std::vector<std::string> out;
    for (const auto& f : fieldsSent("GetHistoryOrderList"))
      out.push_back(platform::stringOf(f, "page"));
    return out;
  }

  static std::vector<std::string> numbers(const TrainOrderHistoryViewController& history) {
    std::vector<std::string> out;
    for (const auto& order : history.list) out.push_back(platform::stringOf(order, "TRAIN_NO"));
    return out;
  }
};

TEST_F(TrainOrderHistoryTest, OnTheLastOfMarchTheHistoryAsksForMarchEightOrdersAtATime) {
  const double lastOfMarch =
      *platform::parseDate("2025-03-31 10:00", "yyyy-MM-dd HH:mm", platform::kShanghaiTimeZone);
  // Advancing by the difference lands the test clock exactly on the wanted moment. The server's
  // clock is set to the same time, so both agree on the date.
  env.advance(lastOfMarch - env.now());
  seed({{"clock", env.now()}});
  auto history = openHistory();
  ASSERT_TRUE(history);
  EXPECT_EQ(history->title(), "近一个月订单");
  auto sent = fieldsSent("GetHistoryOrderList");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["mobileNo"], kMember);
  // Thirty days before 31 March is 1 March, and both dates are sent.
  EXPECT_EQ(sent[0]["beginDate"], "2025-03-01");
  EXPECT_EQ(sent[0]["endDate"], "2025-03-31");
  EXPECT_EQ(sent[0]["page"], "1");
  EXPECT_EQ(sent[0]["pageSize"], "8");
  // This test books no orders, so the first page comes back empty and the message appears at once.
  EXPECT_TRUE(showsMessage("查询结果为空!")) << driver.screen();
}

TEST_F(TrainOrderHistoryTest, TwentyOrdersComeEightSixteenTwentyAndAPullPastThemIsPutBack) {
  bookTwentyOrders();
  auto history = openHistory();
  ASSERT_TRUE(history);
  // Twenty orders at eight a page come as 8, 8 and 4, which gives the 8, 16 and 20 rows checked
  // here.
  EXPECT_EQ(history->list.size(), 8u);
  EXPECT_EQ(numbers(*history).front(), "T20");
  pullUp(*history);
  ASSERT_TRUE(history->loadMore.loadFooterView);
  EXPECT_EQ(history->list.size(), 16u);
  pullUp(*history);
  EXPECT_EQ(history->list.size(), 20u);
  EXPECT_EQ(numbers(*history).back(), "T1");
  history->tableView->reloadData();
  history->tableView->layoutIfNeeded();
  // Each order has a section of its own, so the twentieth is section 19, row 0.
  history->tableView->scrollToRowAtIndexPath({19, 0}, ui::TableViewScrollPosition::Bottom, false);
  EXPECT_FALSE(history->loadMore.loadFooterView) << "all shown: no footer";

  // A pull past a complete history asks the next page, which has nothing.
  pullUp(*history);
  // Unlike the train list, a complete history still sends a request when pulled, here for page 4.
  EXPECT_EQ(pagesAsked(), (std::vector<std::string>{"1", "2", "3", "4"}));
  EXPECT_TRUE(showsMessage("查询结果为空!")) << driver.screen();
  // Page 4 brought nothing, so the kept page returns to 3, the last one that had orders.
  EXPECT_EQ(platform::stringOf(history->searchInfo, "PAGE"), "3");
  EXPECT_FALSE(history->loadMore.isLoadLoading);
  letMessagesGo();

  // A refused page is put back too, and the next pull can start.
  answerNextWith("GetHistoryOrderList", Value::object(), "0005", "页码格式错误");
  pullUp(*history);
  // It is 4 again and not 5, because the empty page before was put back. The message below shows
  // that this pull was really sent.
  EXPECT_EQ(pagesAsked().back(), "4");
  EXPECT_TRUE(showsMessage("页码格式错误"));
  EXPECT_EQ(platform::stringOf(history->searchInfo, "PAGE"), "3");
  EXPECT_EQ(history->list.size(), 20u);
  letMessagesGo();

  // So is the page of a transfer that fails, which ends the load-more.
  checkout_test::RefusingAddress nobody;
  // Nothing answers at this address, so the page has to be put back on the failure path instead of
  // by an answer.
  PyConn::setBaseUrl(nobody.url());
  pullUp(*history);
  EXPECT_FALSE(history->loadMore.isLoadLoading);
  EXPECT_EQ(platform::stringOf(history->searchInfo, "PAGE"), "3");
}

TEST_F(TrainOrderHistoryTest, TheRefreshAsksTheFirstPageAgainAndReplacesTheRows) {
  bookTwentyOrders();
  auto history = openHistory();
  ASSERT_TRUE(history);
  // A second page is loaded first, so the refresh has sixteen rows to shrink and a page number to
  // reset.
  pullUp(*history);
  ASSERT_EQ(history->list.size(), 16u);
  driver.tapBarItem("刷新");
  EXPECT_EQ(pagesAsked(), (std::vector<std::string>{"1", "2", "1"}));
  // Eight and not 24: the refreshed page replaces the rows instead of joining them.
  EXPECT_EQ(history->list.size(), 8u);
  EXPECT_EQ(numbers(*history).front(), "T20");
}

TEST_F(TrainOrderHistoryTest, RowsShowTheOrderColouredByTheGroupOfItsState) {
  // One state for each group and one outside them. 成交(有退票) mentions a refund but belongs with the
  // completed orders, not with 已退票.
  const struct {
    const char* state;
    const char* picture;  // "": none
    ui::Color colour;
  } cases[] = {
      {"成交(有退票)", "train_order_already.png", ui::Color::rgb255(116, 90, 158)},
      {"新订单", "train_order_notyet.png", ui::Color::rgb255(242, 128, 35)},
      {"已退票", "train_order_cancel.png", ui::Color::rgb255(180, 180, 180)},
      {"出票中", "", ui::Color::rgb255(1, 2, 3)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state);
    auto cell = LayoutCell::fromLayout<TrainOrderHistoryCell>("TrainOrderHistoryCell");
    ASSERT_TRUE(cell);
    // An odd colour set before filling. The state outside the groups has to leave it as it is,
    // which shows that the cell does not fall back to a colour of its own.
    cell->state->setTextColor(ui::Color::rgb255(1, 2, 3));
    cell->initCellData({{"TRAIN_NO", "G101"},
                        {"DEP", "北京南"},
                        {"ARR", "上海虹桥"},
                        {"GO_TIME", "07:00"},
                        {"TO_TIME", "12:35"},
                        {"GO_DATE", "2024-05-20"},
                        {"STATE", c.state},
                        {"AMOUNT", "553.50"}});
    EXPECT_EQ(cell->state->textColor(), c.colour);
    auto background = std::dynamic_pointer_cast<ui::ImageView>(cell->backgroundView());
    // A missing background view and one without an image both count as no picture.
    EXPECT_EQ(background && background->image() ? background->image()->name() : "", c.picture);
    EXPECT_EQ(cell->amount->text(), "￥553.50");
    EXPECT_EQ(cell->trainNo->text(), "G101");
    EXPECT_EQ(cell->arrayCity->text(), "上海虹桥");
    EXPECT_EQ(cell->goDate->text(), "2024-05-20");
  }
}

TEST_F(TrainOrderHistoryTest, TappingARowDoesNothing) {
  bookTwentyOrders();
  auto history = openHistory();
  ASSERT_TRUE(history);
  driver.select("T20");
  EXPECT_EQ(nav->topViewController(), history);
  // The single request is the one from opening, so the tap neither changes the screen nor loads
  // anything.
  EXPECT_EQ(fieldsSent("GetHistoryOrderList").size(), 1u);
}

}  // namespace
