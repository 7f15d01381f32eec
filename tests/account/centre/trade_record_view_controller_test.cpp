// The transaction records against the payment server: pages asked by
// `offset`, the last page, a refresh, the no-data row, refusals, the rows
// and the detail of one record, and a withdrawal made at the server.
#include "account/centre/trade_record_view_controller.h"

#include <gtest/gtest.h>

#include "account/centre/trade_list_cell.h"
#include "account/centre/trade_record_detail_view_controller.h"
#include "platform/foundation/date_format.h"
#include "platform/ui/label.h"
#include "platform/ui/table_view.h"
#include "server/models/model_trade_control.h"
#include "tests/account/centre/centre_test_support.h"

namespace {

using centre_test::kMember;
using centre_test::Value;

// Tests the transaction list by seeding records through the server's control channel, opening the
// screen and dragging its table as a finger would. The results are read from the requests made,
// the screen's own counters, the cells and the messages shown. openList lets the screen ask for
// its first page by itself; pullUp then goes for the next page and pullDown starts again from the
// first. pullDown runs the pending work itself, while after pullUp the caller must move the
// environment on. Delays are measured on the environment's clock through env.advance.
class TradeRecordTest : public centre_test::CentreTest {
 protected:
  // Records for the member, oldest first (the list shows them newest first).
  void seedRecords(int count) {
    // Records are named by age: with a count of 12, r0 is the oldest and comes last in the list,
    // and r11 is the newest and comes first.
    Value list = Value::array();
    for (int i = 0; i < count; ++i)
      list.push_back({{"transName", "r" + std::to_string(i)}, {"amount", "1"}});
    seed(list);
  }
  void seed(const Value& records) {
    // The server adds these to the records it already holds, which the refresh test relies on. A
    // failed ASSERT here leaves just this helper, and the test itself goes on.
    Value added = server.control({{"tradeRecords", records}, {"mobile", kMember}});
    ASSERT_TRUE(platform::boolOf(added, "ok")) << added.dump();
  }
  // The result can be null, so callers assert it. The second that passes lets the first pull
  // finish, so that a later drag counts as a new one.
  std::shared_ptr<TradeRecordViewController> openList() {
    auto list = open<TradeRecordViewController>("TradeRecordViewController");
    env.advance(1);  // the pull of the first page ends
    return list;
  }
  std::vector<std::string> offsetsAsked() {
    std::vector<std::string> out;
    // The offsets come in the order of the requests, so the length is the number of pages asked
    // and a repeated value is a page asked again.
    for (const auto& r : requestsOf("getTivoxDetailNew"))
      out.push_back(platform::stringOf(r["fields"], "offset"));
    return out;
  }
  static std::vector<std::string> names(TradeRecordViewController& list) {
    std::vector<std::string> out;
    for (const auto& r : list.listArray) out.push_back(platform::stringOf(r, "transName"));
    return out;
  }
  std::shared_ptr<TradeListCell> row(TradeRecordViewController& list, int index) {
    // Null when there is no such cell or it is of another type, so callers that expect a record
    // assert it.
    return std::dynamic_pointer_cast<TradeListCell>(
        list.tableView_->cellForRowAtIndexPath(ui::IndexPath::forRow(index, 0)));
  }
  // A finger at the end of the rows pulls them up and lets go.
  void pullUp(TradeRecordViewController& list) {
    auto& table = *list.tableView_;
    // The end of the rows is the content height less the visible height. Rows 700 high in a table
    // 400 high give 300; rows 140 high would give -260, which the maximum turns into 0.
    table.setContentOffset(
        {0, std::max(0.0, table.contentSize().height - table.bounds().height())});
    // Nothing is run after the drag, so that a test can measure the time from the pull itself.
    table.simulateDrag({0, -100}, false);
  }
  // A finger at the top of the rows pulls them down and lets go.
  void pullDown(TradeRecordViewController& list) {
    // An earlier pullUp may have left the table scrolled to its end, and the refresh has to start
    // from the top.
    list.tableView_->setContentOffset({0, 0});
    list.tableView_->simulateDrag({0, 100}, false);
    env.runUntilIdle();
  }
};

TEST_F(TradeRecordTest, TheFirstPageIsAskedAtLoadAndIsLastZeroAllowsOneMorePage) {
  // Pages hold ten records, so twelve make r11 to r2 on the first page and r1 and r0 on the
  // second. Offsets count pages, not records: the second page is asked with 1, not 10.
  seedRecords(12);
  auto list = openList();
  ASSERT_TRUE(list);
  EXPECT_EQ(list->title(), "交易记录");
  EXPECT_EQ(offsetsAsked(), (std::vector<std::string>{"0"}));
  EXPECT_EQ(platform::stringOf(lastFields("getTivoxDetailNew"), "mobileNo"), kMember);
  ASSERT_EQ(list->listArray.size(), 10u);
  EXPECT_EQ(names(*list).front(), "r11");
  EXPECT_EQ(list->pageCount, 1) << "isLast 0: one more page";

  pullUp(*list);
  env.runUntilIdle();
  EXPECT_EQ(offsetsAsked(), (std::vector<std::string>{"0", "1"}));
  EXPECT_EQ(names(*list).back(), "r0");
  EXPECT_EQ(list->listArray.size(), 12u);
  // With currentPage 0 and pageCount 1 the pull asked for a page; now that both are 1, the next
  // pull must ask for none.
  EXPECT_EQ(list->currentPage, 1);
  EXPECT_EQ(list->pageCount, 1);
  env.advance(1);

  // Past the last page: no request; the message 0.8 s after the pull.
  pullUp(*list);
  // 0.79 s is just short of the delay, and the further 0.02 s makes 0.81 s, just past it.
  env.advance(0.79);
  EXPECT_FALSE(showsHud("没有更多信息"));
  env.advance(0.02);
  EXPECT_TRUE(showsHud("没有更多信息")) << driver.screen();
  // The pull past the end must leave no trace: no third request, the same page number and no
  // loading state in the table.
  EXPECT_EQ(offsetsAsked().size(), 2u);
  EXPECT_EQ(list->currentPage, 1);
  EXPECT_FALSE(list->tableView_->pullTableIsLoadingMore());
}

TEST_F(TradeRecordTest, ASwitchedOffNextPageIsAskedAgainOnceTheActionIsBack) {
  seedRecords(12);
  auto list = openList();
  ASSERT_TRUE(list);
  // The switch is thrown after the first page has loaded, so it meets the second page alone. The
  // action is stopped in the client, and no request reaches the server.
  ModelTradeControl::setModelTradeControlData(
      Value{{"getTivoxDetailNew.Req_1111111111_1111111111",
             {{"status", "1"}, {"reason", "暂停服务"}}}});
  pullUp(*list);
  env.runUntilIdle();
  EXPECT_EQ(offsetsAsked(), (std::vector<std::string>{"0"}));
  // If the number stayed raised, the next pull would ask for offset 2 and the records r1 and r0
  // would be skipped.
  EXPECT_EQ(list->currentPage, 0) << "the page not asked is given back";
  EXPECT_FALSE(list->tableView_->pullTableIsLoadingMore());
  driver.alert("确定");

  // Empty control data switches the action on again, but asks for nothing by itself; it takes
  // another pull.
  ModelTradeControl::setModelTradeControlData(Value::object());
  pullUp(*list);
  env.runUntilIdle();
  EXPECT_EQ(offsetsAsked(), (std::vector<std::string>{"0", "1"}));
  EXPECT_EQ(list->listArray.size(), 12u);
}

TEST_F(TradeRecordTest, ARefreshReplacesTheListFromTheFirstPage) {
  seedRecords(12);
  auto list = openList();
  ASSERT_TRUE(list);
  pullUp(*list);
  env.runUntilIdle();
  ASSERT_EQ(list->listArray.size(), 12u);
  env.advance(1);
  // Added once both pages are loaded, so the server now holds 13 records and the list shows 12
  // until it is refreshed.
  seed(Value::array({{{"transName", "newest"}}}));
  pullDown(*list);
  EXPECT_EQ(offsetsAsked(), (std::vector<std::string>{"0", "1", "0"}));
  // The refreshed page is the new record and r11 to r3. Appending instead of replacing would give
  // 22 rows.
  ASSERT_EQ(list->listArray.size(), 10u);
  EXPECT_EQ(names(*list).front(), "newest");
  // Back at 0, so that the next pull up asks for offset 1 and not 2.
  EXPECT_EQ(list->currentPage, 0);
}

TEST_F(TradeRecordTest, AnEmptyFirstPageShowsOneInertNoDataRow) {
  auto list = openList();
  ASSERT_TRUE(list);
  // The table counts one row although no record was seeded. That row stands for no record, so
  // selecting it must not look one up.
  ASSERT_EQ(list->tableView_->numberOfRowsInSection(0), 1);
  EXPECT_EQ(
      list->tableView_->cellForRowAtIndexPath(ui::IndexPath::forRow(0, 0))->textLabel()->text(),
      "暂无数据");
  driver.select("暂无数据");
  EXPECT_EQ(driver.topScreen(), list) << "the no-data row opens nothing";
}

TEST_F(TradeRecordTest, ARefusalShowsItsTextAndKeepsTheList) {
  seedRecords(2);
  auto list = openList();
  ASSERT_TRUE(list);
  // The answer is prepared after the list has opened, or the first page would use it up. Here
  // respCode is 0000 and the refusal lies in code, so the text must come from value and not from
  // respDesc.
  answerOnceWith(
      R"(<RLPay application="getTivoxDetailNew.Rsp"><respCode>0000</respCode><respDesc>ok</respDesc>)"
      R"(<code>2001</code><value>账户记录暂不可查</value><isLast>1</isLast></RLPay>)");
  pullDown(*list);
  EXPECT_TRUE(showsHud("账户记录暂不可查")) << driver.screen();
  EXPECT_EQ(list->listArray.size(), 2u);
  // Gives the first message time to go before the second refusal.
  env.advance(3);

  // This time respCode itself refuses, and the text comes from respDesc. In both cases the old
  // rows stay, so the list may be emptied only once a good answer is there.
  answerOnceWith(R"(<RLPay application="getTivoxDetailNew.Rsp"><respCode>0005</respCode>)"
                 R"(<respDesc>查询失败</respDesc></RLPay>)");
  pullDown(*list);
  EXPECT_TRUE(showsHud("查询失败")) << driver.screen();
  EXPECT_EQ(list->listArray.size(), 2u);
}

TEST_F(TradeRecordTest, RowsSignAndColourTheAmountByDirection) {
  // payTag 0 gives a plus sign, 1 a minus sign and 2 no sign, each with its own colour. The amount
  // 12.5 is filled up to two decimals.
  struct Case {
    const char* payTag;
    const char* text;
    ui::Color colour;
  } cases[] = {
      {"0", "+12.50元", ui::Color::rgb255(0, 201, 87)},
      {"1", "-12.50元", ui::Color::rgb255(255, 99, 71)},
      {"2", "12.50元", ui::Color::blackColor()},
  };
  Value records = Value::array();
  for (const auto& c : cases) {
    records.push_back({{"transName", std::string("tag ") + c.payTag},
                       {"payTag", c.payTag},
                       {"amount", "12.5"},
                       {"status", "交易成功"},
                       {"balance", "100"},
                       {"localDate", "20240506"},
                       {"localTime", "070809"}});
  }
  seed(records);
  auto list = openList();
  ASSERT_TRUE(list);
  ASSERT_EQ(list->listArray.size(), 3u);
  // The cases are seeded in the order 0, 1, 2, so row 0 holds tag 2 and the index 2 - i leads back
  // to its case.
  for (int i = 0; i < 3; ++i) {
    const auto& c = cases[2 - i];  // newest first
    SCOPED_TRACE(c.payTag);
    auto cell = row(*list, i);
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->amountLabel->text(), c.text);
    EXPECT_EQ(cell->amountLabel->textColor(), c.colour);
    // Unlike the amount, the balance is printed as it was sent, without added decimals.
    EXPECT_EQ(cell->balanceLabel->text(), "余额：100元");
    EXPECT_EQ(cell->statusLabel->text(), "交易成功");
    EXPECT_EQ(cell->dateLabel->text(), "2024-05-06 07:08:09");
    EXPECT_EQ(cell->selectionStyle(), ui::TableViewCellSelectionStyle::None);
  }
  EXPECT_EQ(list->tableViewHeightForRowAtIndexPath(*list->tableView_, ui::IndexPath::forRow(0, 0)),
            70);
}

TEST_F(TradeRecordTest, TheDetailShowsEveryFieldWithMoneyInYuan) {
  seed(Value::array(
      {{{"transName", "手机充值"},
        {"status", "交易成功"},
        {"payTag", "1"},
        {"amount", "12.5"},
        {"bizAmount", "12.5"},
        {"fee", "0"},
        {"balance", "100"},
        {"mobileno", kMember},
        {"account", "6222****0123"},
        {"payType", "银行卡"},
        {"mobileno2", "0001000001"},
        {"account2", "T001"},
        {"localDate", "20240506"},
        {"localTime", "070809"}},
       {{"transName", "日期有误"}, {"localDate", "2024-05-06"}, {"localTime", "0708"}}}));
  auto list = openList();
  ASSERT_TRUE(list);
  // The record seeded last is on top. Its dashed date and four-digit time do not fit the eight and
  // six digits of the other record.
  EXPECT_EQ(row(*list, 0)->dateLabel->text(), "") << "an unreadable date shows empty";
  driver.select("手机充值");
  auto detail = std::dynamic_pointer_cast<TradeRecordDetailViewController>(driver.topScreen());
  ASSERT_TRUE(detail) << driver.screen();
  EXPECT_EQ(detail->title(), "交易详情");
  std::vector<std::pair<std::string, std::string>> shown;
  for (int i = 0; i < detail->tableView->numberOfRowsInSection(0); ++i) {
    auto cell = detail->tableView->cellForRowAtIndexPath(ui::IndexPath::forRow(i, 0));
    shown.emplace_back(cell->textLabel()->text(), cell->detailTextLabel()->text());
  }
  // Comparing the whole list of pairs also catches a missing, extra or misplaced row. Amounts have
  // two decimals here, the balance included, and no sign although payTag is 1.
  EXPECT_EQ(shown, (std::vector<std::pair<std::string, std::string>>{
                       {"交易名称", "手机充值"},
                       {"交易状态", "交易成功"},
                       {"付款账户", kMember},
                       {"支付账号", "6222****0123"},
                       {"支付方式", "银行卡"},
                       {"收款账户", "0001000001"},
                       {"收款账号", "T001"},
                       {"交易金额", "￥12.50元"},
                       {"手续费", "￥0.00元"},
                       {"账户余额", "￥100.00元"},
                       {"交易时间", "2024-05-06 07:08:09"}}));
}

TEST_F(TradeRecordTest, AWithdrawalMadeAtTheServerIsAmongTheRecords) {
  // The withdrawal needs a bound card, a balance and a text-message code, in place before it is
  // sent. The answer's cardIdx names the card in the request below.
  Value card = server.control({{"bankCard",
                                {{"name", "张三"},
                                 {"bankName", "中国工商银行"},
                                 {"bankId", "102"},
                                 {"accountNo", "6222021234567890123"}}},
                               {"mobile", kMember},
                               {"bindType", "01"}});
  ASSERT_TRUE(platform::boolOf(card, "ok")) << card.dump();
  // The balance is in fen: 10000 is 100.00 yuan, and taking 2550 leaves 7450, the 74.50 shown in
  // the row.
  ASSERT_TRUE(platform::boolOf(
      server.control({{"user", {{"mobileNo", kMember}, {"cashBalance", 10000}}}}), "ok"));
  // The code must be requested first, because the withdrawal reads it back from the server in
  // place of the text message.
  Value sent =
      send({{"application", "GetMobileMac"}, {"mobileNo", kMember}, {"appType", "TivoxCash"}});
  ASSERT_EQ(platform::stringOf(sent, "respCode"), "0000") << sent.dump();
  // cardTag is the last four digits of the account number bound above. firstSentAt uses the
  // environment's clock, not the machine's.
  Value cash =
      send({{"application", "TivoxCash"},
            {"mobileNo", kMember},
            {"cardIdx", platform::stringOf(card, "cardIdx")},
            {"cardTag", "0123"},
            {"cashAmt", "2550"},
            {"cashType", "0"},
            {"password", centre_test::kMemberPassword},
            {"mobileMac", platform::stringOf(server.control({{"mobileMac", kMember}}), "code")},
            {"firstSentAt", platform::formatDate(env.now(), "yyyyMMddHHmmss")},
            {"encodetype", "userpassword"}});
  ASSERT_EQ(platform::stringOf(cash, "respCode"), "0000") << cash.dump();

  // Opened after the withdrawal, since the first page is asked at load. A single record also shows
  // that binding the card and requesting the code leave none.
  auto list = openList();
  ASSERT_TRUE(list);
  ASSERT_EQ(list->listArray.size(), 1u);
  auto cell = row(*list, 0);
  EXPECT_EQ(cell->nameLabel->text(), "提现");
  EXPECT_EQ(cell->amountLabel->text(), "-25.50元");
  EXPECT_EQ(cell->balanceLabel->text(), "余额：74.50元");
}

}  // namespace
