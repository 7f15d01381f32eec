// The bank, province, city, branch and list choosers against the payment
// server: results handed to the screen below, the branch pages and their
// searches, missing inputs, and the bank icons.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "account/bank/bank_branch_select_view_controller.h"
#include "account/bank/bank_select_view_controller.h"
#include "account/bank/region_select_view_controllers.h"
#include "account/bank/wd_city_view_controller.h"
#include "platform/ui/controls.h"
#include "platform/ui/image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "tests/account/withdrawal/withdrawal_test_support.h"

namespace {

using withdrawal_test::Value;

// A screen that takes every chooser's result and notes it.
class ChoiceTaker : public ui::ViewController,
                    public BankSelectDelegate,
                    public ProvinceSelectDelegate,
                    public CitySelectDelegate,
                    public BankBranchSelectDelegate,
                    public WDCitySelectDelegate {
 public:
  // The notes start with a word for the call that brought them, so one list shows both which
  // interface was used and in what order.
  void setTheBank(const Value& row) override { taken.push_back("bank " + platform::stringOf(row, "bankName")); }
  void setTheProvince(const Value& row) override {
    taken.push_back("province " + platform::stringOf(row, "provinceName"));
  }
  void setTheCity(const Value& row) override { taken.push_back("city " + platform::stringOf(row, "cityName")); }
  // A branch row carries its name under bankName, the key a bank row uses too; the leading word
  // tells the two apart.
  void setTheBankBranch(const Value& row) override {
    taken.push_back("branch " + platform::stringOf(row, "bankName"));
  }
  void itemDidSelected(const Value& row, int type) override {
    taken.push_back("item " + std::to_string(type) + " " + row.dump());
  }
  std::vector<std::string> taken;
};

// Puts opener on the stack and keeps a second taker, other, for use as a delegate. Since both note
// what they are given, a test can tell whether a chooser reports to the screen below it or to its
// delegate.
class ChooserTest : public withdrawal_test::WithdrawalTest {
 protected:
  void SetUp() override {
    WithdrawalTest::SetUp();
    // A failed ASSERT in the base SetUp returns from that function alone, so without this check
    // the push would go on with a navigation stack that may not exist.
    if (HasFatalFailure()) return;
    nav()->pushViewController(opener, false);
    env.runUntilIdle();
  }
  // Pushes the chooser over the opener, with `other` as its delegate.
  template <class T>
  std::shared_ptr<T> push(std::shared_ptr<T> chooser) {
    // Running until idle lets the requests a chooser makes on opening be answered before it is
    // returned; an answer held at the server is the exception.
    nav()->pushViewController(chooser, true);
    env.runUntilIdle();
    return chooser;
  }
  // An empty string stands for an input not yet chosen. The inputs are set before the push because
  // the chooser checks them and asks for its first page on opening.
  std::shared_ptr<BankBranchSelectViewController> branchChooser(const std::string& province,
                                                               const std::string& city, const std::string& bank) {
    auto chooser = std::make_shared<BankBranchSelectViewController>();
    chooser->provinceId = province;
    chooser->cityId = city;
    chooser->bankId = bank;
    chooser->delegate = other;
    return push(chooser);
  }
  // The text of every row, as the table's data source gives it.
  std::vector<std::string> rowsOf(ui::TableView& table) {
    std::vector<std::string> out;
    auto source = table.dataSource();
    for (int row = 0; source && row < table.numberOfRowsInSection(0); ++row)
      out.push_back(source->tableViewCellForRowAtIndexPath(table, ui::IndexPath::forRow(row, 0))->textLabel()->text());
    return out;
  }
  // A drag upwards by `distance` from the top of content `height` high.
  void dragFromTop(ui::TableView& table, double height, double distance) {
    // Offset and content height are set by hand, so the distance left to the end depends on the
    // two arguments and not on the rows loaded. The finger moves up, hence the negative y, and the
    // offset grows.
    table.setContentOffset({0, 0});
    table.setContentSize({320, height});
    table.simulateDrag({0, -distance}, false);
    env.runUntilIdle();
  }

  std::shared_ptr<ChoiceTaker> opener = std::make_shared<ChoiceTaker>();
  std::shared_ptr<ChoiceTaker> other = std::make_shared<ChoiceTaker>();
};

TEST_F(ChooserTest, ABankChooserDeliversToTheScreenBelowWithTheBankIcons) {
  auto chooser = std::make_shared<BankSelectViewController>();
  chooser->delegate = other;
  push(chooser);
  EXPECT_EQ(chooser->title(), "选择银行");
  ASSERT_GT(chooser->tableData.size(), 5u);
  struct Case {
    const char* bankName;
    const char* icon;
  } cases[] = {{"中国工商银行", "bank_102.jpg"}, {"中信银行", "bank_default.jpg"}};
  for (const auto& c : cases) {
    bool found = false;
    for (int row = 0; row < chooser->mainTable->numberOfRowsInSection(0); ++row) {
      auto cell = chooser->tableViewCellForRowAtIndexPath(*chooser->mainTable, ui::IndexPath::forRow(row, 0));
      // Rows are found by name, so the server's order does not matter; found keeps a missing bank
      // from passing unnoticed.
      if (cell->textLabel()->text() != c.bankName) continue;
      found = true;
      ASSERT_TRUE(cell->imageView()->image());
      EXPECT_EQ(cell->imageView()->image()->name(), c.icon);
    }
    EXPECT_TRUE(found) << c.bankName;
  }
  driver.select("中国工商银行");
  env.runUntilIdle();
  EXPECT_EQ(opener->taken, (std::vector<std::string>{"bank 中国工商银行"}));
  EXPECT_TRUE(other->taken.empty()) << "the delegate is not asked";
  EXPECT_EQ(driver.topScreen(), opener);
}

TEST_F(ChooserTest, ABankAnswerWithoutRowsLeavesTheListEmptySilently) {
  // A successful answer that carries no data at all. Its description must not reach the screen,
  // which is what the last check looks for.
  answerOnceWith(R"(<RLPay application="GetBankHeadQuarter.Rsp"><respCode>0000</respCode>)"
                 R"(<respDesc>ok</respDesc></RLPay>)");
  auto chooser = push(std::make_shared<BankSelectViewController>());
  EXPECT_TRUE(chooser->tableData.empty());
  EXPECT_EQ(chooser->mainTable->numberOfRowsInSection(0), 0);
  EXPECT_FALSE(showsHud("ok"));
}

TEST_F(ChooserTest, AScreenBelowThatTakesNoBankGetsNothingAndTheChooserStillGoes) {
  nav()->popViewController(false);
  env.runUntilIdle();
  auto chooser = push(std::make_shared<BankSelectViewController>());
  driver.select("中国银行");
  env.runUntilIdle();
  EXPECT_EQ(driver.topScreen(), root);
}

TEST_F(ChooserTest, ProvinceAndCityChoosersDeliverTheirRows) {
  auto provinces = push(std::make_shared<ProvinceSelectViewController>());
  EXPECT_EQ(provinces->title(), "选择省份");
  driver.select("浙江省");
  env.runUntilIdle();
  auto cities = std::make_shared<CitySelectViewController>();
  cities->provinceId = "330000";
  push(cities);
  EXPECT_EQ(cities->title(), "选择城市");
  driver.select("杭州市");
  env.runUntilIdle();
  EXPECT_EQ(opener->taken, (std::vector<std::string>{"province 浙江省", "city 杭州市"}));
}

TEST_F(ChooserTest, ACityChooserWithoutProvinceSaysSoAndGoesBackASecondLater) {
  auto cities = push(std::make_shared<CitySelectViewController>());
  EXPECT_TRUE(showsHud("请选选择省份"));
  EXPECT_EQ(cities->tableData.size(), 0u);
  // Bounds the delay from both sides: the chooser is still there at 0.99 seconds and gone at 1.00.
  env.advance(0.99);
  EXPECT_EQ(driver.topScreen(), cities);
  env.advance(0.01);
  env.runUntilIdle();
  EXPECT_EQ(driver.topScreen(), opener);
  EXPECT_TRUE(opener->taken.empty());
}

TEST_F(ChooserTest, ABranchChooserReportsTheFirstMissingInputSendsNothingAndGoesBack) {
  struct Case {
    const char* province;
    const char* city;
    const char* bank;
    const char* message;
  } cases[] = {
      {"", "", "", "请先选择省份"},
      {"310000", "", "", "请先选择城市"},
      {"310000", "310100", "", "请先选择银行"},
  };
  // The inputs are checked as province, city, bank, and the first gap is the one reported: with
  // all three empty the message names the province.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    auto chooser = branchChooser(c.province, c.city, c.bank);
    EXPECT_TRUE(showsHud(c.message));
    env.advance(0.99);
    EXPECT_EQ(driver.topScreen(), chooser);
    env.advance(0.01);
    env.runUntilIdle();
    EXPECT_EQ(driver.topScreen(), opener);
    // Time for this message to disappear, so that it cannot linger into the next case.
    env.advance(2);
  }
  EXPECT_TRUE(requestsOf("GetBankBranch").empty());
  EXPECT_TRUE(opener->taken.empty());
}

TEST_F(ChooserTest, DragsNearTheEndAskForTheNextPageUntilTheLastAndASearchStartsOver) {
  auto chooser = branchChooser("310000", "310100", "102");
  auto& table = *chooser->mainTable;
  ASSERT_EQ(chooser->tableData.size(), 10u);
  // The cases build on each other and must keep their order: requests and rows are running totals.
  // What counts is the content height less the offset, which must fall below 500: 1000 - 500 = 500
  // asks for nothing, 999 - 500 = 499 loads a page.
  struct Case {
    double height;
    std::size_t requests;  // GetBankBranch sent in all
    std::size_t rows;
  } cases[] = {
      {1000, 1, 10},  // 500 points short: nothing
      {999, 2, 20},   // 499 points short: the next page
      {999, 3, 25},   // the last page
      {999, 3, 25},   // after the last page: nothing
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.requests);
    dragFromTop(table, c.height, 500);
    EXPECT_EQ(requestsOf("GetBankBranch").size(), c.requests);
    EXPECT_EQ(chooser->tableData.size(), c.rows);
  }
  // The offset is the number of rows already loaded. sent[0] is the page asked for on opening, so
  // the requests made by the drags follow with 10 and 20.
  auto sent = requestsOf("GetBankBranch");
  EXPECT_EQ(platform::stringOf(sent[1]["fields"], "offset"), "10");
  EXPECT_EQ(platform::stringOf(sent[2]["fields"], "offset"), "20");
  EXPECT_TRUE(chooser->pageEnd);

  // The search's answer held back: the end mark is cleared at once.
  server.control({{"fault", "hang"}, {"count", 1}});
  chooser->searchBar->typeText("人民路");
  chooser->searchBar->tapSearch();
  // Checked while the answer is still out. A mark left standing would keep the search from loading
  // further pages, and old rows left in the list would mix with the new ones.
  EXPECT_FALSE(chooser->pageEnd);
  EXPECT_TRUE(chooser->tableData.empty());
  // The release must follow the arrival, so the test waits here until the request is held at the
  // server.
  ASSERT_EQ(runUntilInFlight(1), 1) << "the search reaches the server and is held there";
  server.control({{"release", true}});
  env.runUntilIdle();
  Value search = requestsOf("GetBankBranch").back()["fields"];
  EXPECT_EQ(platform::stringOf(search, "offset"), "0");
  EXPECT_EQ(platform::stringOf(search, "condition"), "人民路");
  EXPECT_EQ(rowsOf(table), (std::vector<std::string>{"中国工商银行上海市人民路支行"}));
  driver.select("中国工商银行上海市人民路支行");
  env.runUntilIdle();
  EXPECT_EQ(opener->taken, (std::vector<std::string>{"branch 中国工商银行上海市人民路支行"}));
}

// Two searches are made while the first page is held. The earlier one, 路, is not sent at all; 中山路
// is sent once, and the rows of the held page do not show up after its release.
TEST_F(ChooserTest, ASearchWhileAPageIsOutShowsOnlyTheNewSearchsRows) {
  // A held answer is left outstanding soon.
  env.setStallLimit(0.2);
  server.control({{"fault", "hang"}, {"count", 1}});
  auto chooser = branchChooser("310000", "310100", "102");
  chooser->searchBar->typeText("路");
  chooser->searchBar->tapSearch();
  chooser->searchBar->setText("");
  chooser->searchBar->typeText("中山路");
  chooser->searchBar->tapSearch();
  EXPECT_TRUE(chooser->tableData.empty());
  ASSERT_EQ(runUntilInFlight(1), 1) << "the first search is held at the server";
  server.control({{"release", true}});
  env.setStallLimit(10);  // the released answer may take its time
  env.runUntilIdle();
  EXPECT_EQ(rowsOf(*chooser->mainTable), (std::vector<std::string>{"中国工商银行上海市中山路支行"}));
  auto sent = requestsOf("GetBankBranch");
  ASSERT_EQ(sent.size(), 2u) << "the outstanding page, then the last search once";
  EXPECT_EQ(platform::stringOf(sent[1]["fields"], "condition"), "中山路");
}

TEST_F(ChooserTest, TheListChooserReportsToItsDelegateInAnyMode) {
  // Type 0 reads the row as a province. Type 5 is one the chooser has no title or row text for,
  // yet a choice must still reach the delegate with that type.
  struct Case {
    int type;
    const char* title;
    const char* shown;
  } cases[] = {
      {0, "选择开户行省份", "上海市"},
      {5, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    other->taken.clear();
    auto chooser = std::make_shared<WDCityViewController>();
    chooser->type = c.type;
    chooser->data = Value::array({{{"provinceName", "上海市"}, {"provinceCode", "310000"}}});
    chooser->delegate = other;
    push(chooser);
    EXPECT_EQ(chooser->title(), c.title);
    EXPECT_EQ(rowsOf(*chooser->listview), (std::vector<std::string>{c.shown}));
    // The row is chosen by index through the table's delegate method, since a blank row has no
    // text for the driver to find.
    chooser->tableViewDidSelectRowAtIndexPath(*chooser->listview, ui::IndexPath::forRow(0, 0));
    env.runUntilIdle();
    ASSERT_EQ(other->taken.size(), 1u);
    // Searching backwards from position 0 can match at the very start or nowhere, which makes this
    // a prefix test that leaves the dumped row open.
    EXPECT_EQ(other->taken[0].rfind("item " + std::to_string(c.type) + " ", 0), 0u) << other->taken[0];
    EXPECT_EQ(driver.topScreen(), opener);
  }
  // This chooser reports to its delegate, unlike the bank, province, city and branch choosers,
  // which hand their row to the screen below.
  EXPECT_TRUE(opener->taken.empty());
}

TEST_F(ChooserTest, TheListChooserAsksTheServerForBanksAndBranches) {
  // Two ways an answer can fail are covered: an outer code 0000 whose data holds resultCode 0001
  // shows the message inside the data, and an outer code 0096 shows respDesc. Both leave the list
  // empty.
  struct Case {
    int type;
    const char* title;
    Value postData;
    const char* answer;  // raw, or null for the server's own
    std::size_t rows;
    const char* shown;   // the message, or the first row
  } cases[] = {
      {2, "选择开户行", {{"application", "GetBankHeadQuarter"}, {"token", "0000"}, {"obj_loading", "请稍候..."}},
       nullptr, 18, "中国工商银行"},
      {3, "选择开户行支行",
       {{"application", "GetBankBranch"}, {"bankId", "102"}, {"bankProvinceId", "310000"},
        {"bankCityId", "310100"}, {"condition", ""}, {"offset", "0"}, {"obj_loading", "查询中,请稍等"}},
       nullptr, 10, "中国工商银行上海市人民路支行"},
      {3, "选择开户行支行", {{"application", "GetBankBranch"}},
       R"(<RLPay application="GetBankBranch.Rsp"><respCode>0000</respCode><respDesc>ok</respDesc>)"
       R"(<dataType>json</dataType><data>{"result":[{"resultCode":"0001","message":"暂无支行"}]}</data></RLPay>)",
       0, "暂无支行"},
      {2, "选择开户行", {{"application", "GetBankHeadQuarter"}},
       R"(<RLPay application="GetBankHeadQuarter.Rsp"><respCode>0096</respCode><respDesc>签名错误</respDesc></RLPay>)",
       0, "签名错误"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    // Set before the push, because the chooser sends its request while being pushed.
    if (c.answer) answerOnceWith(c.answer);
    auto chooser = std::make_shared<WDCityViewController>();
    chooser->type = c.type;
    chooser->postData = c.postData;
    chooser->delegate = other;
    push(chooser);
    EXPECT_EQ(chooser->title(), c.title);
    ASSERT_EQ(chooser->data.size(), c.rows);
    // A failure leaves the chooser on screen, so the test goes back by itself before the next
    // case.
    if (c.rows == 0) {
      EXPECT_TRUE(showsHud(c.shown)) << driver.screen();
      env.advance(2);
      driver.back();
      env.runUntilIdle();
      continue;
    }
    EXPECT_EQ(rowsOf(*chooser->listview)[0], c.shown);
    other->taken.clear();
    chooser->tableViewDidSelectRowAtIndexPath(*chooser->listview, ui::IndexPath::forRow(0, 0));
    env.runUntilIdle();
    ASSERT_EQ(other->taken.size(), 1u);
    EXPECT_EQ(other->taken[0].rfind("item " + std::to_string(c.type) + " ", 0), 0u) << other->taken[0];
  }
}

}  // namespace
