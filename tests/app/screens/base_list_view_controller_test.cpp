/*
 * Checks the paging, reload and answer handling that list screens inherit from
 * BaseListViewController, run against a pay server process. A small ListScreen supplies the
 * request and the row cells. The tests prepare one raw answer, open the screen or pull its table,
 * let the run loop deliver the answer, and then compare rows, page counters, messages and the
 * pages the server logged. The answer has to be prepared before the action that sends the request.
 * runUntilIdle delivers answers, while advance moves the clock through the 0.8 s end of a pull and
 * the life of a message.
 */
#include "app/screens/base_list_view_controller.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/run_loop.h"
#include "platform/foundation/value.h"
#include "platform/ui/application.h"
#include "platform/ui/driver.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/progress_hud.h"
#include "server/py_conn.h"
#include "tests/support/payserver_process.h"

using platform::Value;

namespace {

// A list screen of one action, paging as list screens do: the page number
// is `currentPage`; past the last page it reports the last page instead.
class ListScreen : public BaseListViewController {
 public:
  explicit ListScreen(std::string action) : action_(std::move(action)) {}

  // The action's trade-control switch holds its requests back.
  bool held = false;

  // Serves the first load, reloads and pull-ups alike, and has three ways out: held back with
  // nothing sent, past the last page with a delayed notice, or a request sent. The first two leave
  // isLoading alone, since no answer will follow them.
  void requestData(const Value& args) override {
    if (held) return;
    // A pull-up has already stepped currentPage when it gets here. On page 2 of 2 it arrives as 3,
    // so 2 < 3 holds and the step is taken back to 2. Equal values still ask: with a count of 1, a
    // list on page 0 can request page 1.
    if (pageCount < currentPage) {
      --currentPage;
      // The timer holds a weak pointer, so a screen replaced within the 0.8 s is neither kept
      // alive by it nor called after its end.
      std::weak_ptr<ui::ViewController> weak = weak_from_this();
      // The delay equals the time the base lets a pull run on after an answer, so a pull-up with
      // nothing to fetch looks the same in the table as one that fetched a page.
      platform::RunLoop::main()->performAfter(0.8, [weak] {
        if (auto self = std::static_pointer_cast<ListScreen>(weak.lock())) self->isLastPage();
      });
      return;
    }
    // Set before the request goes out: while the first page loads the table has no row at all, and
    // the no-data row may appear only once this is false again.
    isLoading = true;
    // The caller's arguments are the starting point; the three keys set below win over entries of
    // the same name.
    Value params = args;
    params["application"] = action_;
    params["page"] = std::to_string(currentPage);
    params["obj_loading"] = "查询中,请稍等";
    // shared_from_this needs a screen owned by a shared_ptr, which is why the tests build theirs
    // with make_shared. The cast restores the type that the base class pointer has lost.
    PyConn::AsyncRequest(std::static_pointer_cast<ListScreen>(shared_from_this()),
                         PyConn::baseUrl(), params);
  }

  // Builds the cell for a real row, so indexPath.row has to be a valid index into listArray. The
  // no-data row of an empty list does not come from here; the base makes it.
  std::shared_ptr<ui::TableViewCell> customTableView(ui::TableView&,
                                                     const ui::IndexPath& indexPath) override {
    auto cell = std::make_shared<ui::TableViewCell>();
    cell->textLabel()->setText(
        platform::stringOf(listArray[static_cast<std::size_t>(indexPath.row)], "name"));
    return cell;
  }

 private:
  std::string action_;
};

// The answer document of a list action with its JSON data.
std::string answerBody(const std::string& action, const Value& data,
                       const std::string& respCode = "0000", const std::string& respDesc = "成功") {
  // The action goes out with ".Rsp" appended, and the JSON is put in as plain text without XML
  // escaping, so data must not contain characters such as < or &.
  return "<RLPay application=\"" + action + ".Rsp\"><respCode>" + respCode +
         "</respCode><respDesc>" + respDesc + "</respDesc><dataType>json</dataType><data>" +
         data.dump() + "</data></RLPay>";
}

// Each name becomes an object with the single key "name", the key that customTableView and names()
// read back. rows({"a", "b"}) gives two such objects in that order.
Value rows(std::initializer_list<const char*> names) {
  Value list = Value::array();
  for (const char* n : names) list.push_back({{"name", n}});
  return list;
}

// Both page values are strings inside resultBean, and the rows sit one level deeper than in flight
// answers, under DATA and HotelList.
Value hotelPage(const Value& hotels, const char* totalPage, const char* page) {
  return {{"resultBean",
           {{"RESULT", "0"}, {"TOTALPAGE", totalPage}, {"PAGE", page}, {"DATA", {{"HotelList", hotels}}}}}};
}

class BaseListTest : public PayServerTest {
 protected:
  void SetUp() override {
    PayServerTest::SetUp();
    // A skip in the base SetUp returns here like a normal call, so without this check the setup
    // would go on and use a server that may not be running.
    if (IsSkipped()) return;
    PyConn::setBaseUrl(server.baseUrl());
    PyConn::setSignKey("c03e7a1b92d85f46e0a4b7c21d963f58");
    window->makeKeyAndVisible();
  }

  // With a count of 1 the body stands in for a single answer, so each request a test expects needs
  // its own call beforehand.
  void answerNext(const std::string& body) {
    server.control({{"fault", "raw"}, {"count", 1}, {"body", body}});
  }

  // Opens a list screen whose first page is answered with `firstPage`;
  // the pull animation of the first page has ended.
  std::shared_ptr<ListScreen> open(const std::string& action, const std::string& firstPage) {
    // Prepared before the screen exists, because becoming the window's root makes the screen send
    // its first request.
    answerNext(firstPage);
    auto screen = std::make_shared<ListScreen>(action);
    window->setRootViewController(ui::NavigationController::withRoot(screen));
    env.runUntilIdle();
    // The pull ends 0.8 s after the answer, so 3 s leaves the screen at rest: a new pull can
    // start, and messages() begins empty.
    env.advance(3);  // the pull ends, any message goes
    return screen;
  }

  static std::vector<std::string> names(const ListScreen& screen) {
    std::vector<std::string> out;
    for (const auto& row : screen.listArray) out.push_back(platform::stringOf(row, "name"));
    return out;
  }

  // The messages shown over the window.
  std::vector<std::string> messages() const {
    std::vector<std::string> out;
    // allShown also finds indicators deeper in the view tree; the superview check keeps those
    // lying directly on the window, where the base puts its messages.
    for (const auto& hud : ui::ProgressHUD::allShown(*window))
      if (hud->superview() == window) out.push_back(hud->labelText());
    return out;
  }

  std::vector<std::string> pagesRequested() {
    std::vector<std::string> out;
    // The log covers the whole run of the server process, first pages included, so tests either
    // compare the complete list or take the size before and after a pull.
    Value log = server.control({{"get", "log"}});
    for (const auto& entry : log["log"]) out.push_back(platform::stringOf(entry["fields"], "page"));
    return out;
  }

  std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>();
  ui::Driver driver;
};

TEST_F(BaseListTest, AnswersOfTheSharedListActions) {
  // One row is a prepared answer and the state it must leave behind: the row names, both page
  // counters and the messages on the window.
  struct Case {
    const char* what;
    const char* action;
    bool nextPage;  // a pull-up after the first page, else a reload
    std::string body;
    std::vector<std::string> rows;
    int pageCount, currentPage;
    std::vector<std::string> shown;
  };
  // The rows of the first page, expected again wherever the answer is refused: a refusal must not
  // clear the list, not even on a reload.
  const std::vector<std::string> kept{"a", "b"};
  const Value flightBean = {{"RESULT", "0"}, {"TOTALPAGE", "2"}, {"PAGE", "1"},
                            {"CITY", "北京"}, {"DATA", rows({"f1"})}};
  // Each case starts on page 1 of 5. A refused reload ends at count 1 and page 0, the values a
  // reload starts from; a refused next page ends at 5 and 2, because the step from 1 to 2 stays.
  // The families differ in what counts as success: hotel answers accept RESULT "0", "00" or none,
  // flight answers just "0", and detail answers go by code and isLast. A missing MSG is shown as
  // an empty message.
  const Case cases[] = {
      {"hotel search reload", "QKHotelSearchPub", false,
       answerBody("QKHotelSearchPub", hotelPage(rows({"h1", "h2"}), "3", "1")), {"h1", "h2"}, 3, 1, {}},
      {"hotel search next page appends", "QKHotelSearchPub", true,
       answerBody("QKHotelSearchPub", hotelPage(rows({"h3"}), "5", "2")), {"a", "b", "h3"}, 5, 2, {}},
      {"hotel RESULT 00 is a success", "QKHotelSearchPub", false,
       answerBody("QKHotelSearchPub", {{"resultBean", {{"RESULT", "00"}, {"TOTALPAGE", "2"}, {"PAGE", "1"},
                                                       {"DATA", {{"HotelList", rows({"h1"})}}}}}}),
       {"h1"}, 2, 1, {}},
      {"hotel without RESULT is a success", "QKHotelOrderList", true,
       answerBody("QKHotelOrderList", {{"resultBean", {{"TOTALPAGE", "4"}, {"PAGE", "2"},
                                                       {"orderList", rows({"o1"})}}}}),
       {"a", "b", "o1"}, 4, 2, {}},
      {"hotel TOTALPAGE 0", "QKHotelOrderList", false,
       answerBody("QKHotelOrderList", {{"resultBean", {{"RESULT", "0"}, {"TOTALPAGE", "0"}, {"PAGE", "7"},
                                                       {"orderList", rows({"o1"})}}}}),
       {"o1"}, 1, 0, {}},
      {"hotel refusal in resultBean", "QKHotelSearchPub", false,
       answerBody("QKHotelSearchPub", {{"resultBean", {{"RESULT", "1"}, {"MSG", "无可用酒店"}}}}),
       kept, 1, 0, {"无可用酒店"}},
      {"hotel refusal by respCode", "QKHotelSearchPub", true,
       answerBody("QKHotelSearchPub", hotelPage(rows({"h9"}), "9", "9"), "9999", "系统繁忙"),
       kept, 5, 2, {"系统繁忙"}},
      {"flight reload keeps the rest of resultBean", "QKAriFlightQuery", false,
       answerBody("QKAriFlightQuery", {{"resultBean", flightBean}}), {"f1"}, 2, 1, {}},
      {"flight next page appends", "QKAriOrderQuery", true,
       answerBody("QKAriOrderQuery", {{"resultBean", {{"RESULT", "0"}, {"TOTALPAGE", "3"}, {"PAGE", "2"},
                                                      {"DATA", rows({"f2"})}}}}),
       {"a", "b", "f2"}, 3, 2, {}},
      {"flight RESULT 00 is a failure", "QKAriOrderQuery", false,
       answerBody("QKAriOrderQuery", {{"resultBean", {{"RESULT", "00"}, {"MSG", "查询失败"},
                                                      {"DATA", rows({"f1"})}}}}),
       kept, 1, 0, {"查询失败"}},
      {"flight without RESULT is a failure", "QKAriFlightQuery", false,
       answerBody("QKAriFlightQuery", {{"resultBean", {{"DATA", rows({"f1"})}}}}), kept, 1, 0, {""}},
      {"detail with more pages", "getTivoxDetailNew", false,
       answerBody("getTivoxDetailNew", {{"code", "0000"}, {"isLast", "0"}, {"resultBean", rows({"d1"})}}),
       {"d1"}, 1, 0, {}},
      {"detail last page", "getTivoxDetailNew", true,
       answerBody("getTivoxDetailNew", {{"code", "0000"}, {"isLast", "1"}, {"resultBean", rows({"d2"})}}),
       {"a", "b", "d2"}, 2, 2, {}},
      {"detail refusal by code", "getTivoxDetailNew", false,
       answerBody("getTivoxDetailNew", {{"code", "1001"}, {"value", "查询失败"}, {"resultBean", rows({"d1"})}}),
       kept, 1, 0, {"查询失败"}},
      {"detail refusal by respCode", "getTivoxDetailNew", true,
       answerBody("getTivoxDetailNew", {{"code", "0000"}, {"isLast", "0"}}, "0005", "账户异常"),
       kept, 5, 2, {"账户异常"}},
      {"an action of the subclass", "QKOtherQuery", false,
       answerBody("QKOtherQuery", {{"resultBean", rows({"x"})}}, "0000", "请自行处理"), kept, 1, 0,
       {"请自行处理"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // First page: rows a and b, five pages, on page 1.
    auto screen = open(c.action, answerBody("QKHotelSearchPub", hotelPage(rows({"a", "b"}), "5", "1")));
    // The first page is a hotel answer for every action, so this also shows that the base picks
    // its handling by the application named in the answer, not by the action requested.
    ASSERT_EQ(names(*screen), kept);
    answerNext(c.body);
    // The pull callbacks are called directly, without a drag, so the cases test the handling of
    // answers apart from the table's drag distances.
    if (c.nextPage)
      screen->pullTableViewDidTriggerLoadMore(*screen->tableView_);
    else
      screen->pullTableViewDidTriggerRefresh(*screen->tableView_);
    env.runUntilIdle();
    EXPECT_EQ(names(*screen), c.rows);
    EXPECT_EQ(screen->pageCount, c.pageCount);
    EXPECT_EQ(screen->currentPage, c.currentPage);
    EXPECT_EQ(messages(), c.shown) << driver.screen();
    // All cases share one window, so a message still showing would be counted in the next case.
    env.advance(3);
  }
}

TEST_F(BaseListTest, FlightReloadKeepsTheResultWithoutItsRows) {
  Value bean = {{"RESULT", "0"}, {"TOTALPAGE", "2"}, {"PAGE", "1"}, {"CITY", "北京"}, {"DATA", rows({"f1"})}};
  auto screen = open("QKAriFlightQuery", answerBody("QKAriFlightQuery", {{"resultBean", bean}}));
  // The result is kept without DATA, whose rows have moved to listArray; the remaining keys, CITY
  // among them, stay for the subclass to read.
  Value expected = {{"RESULT", "0"}, {"TOTALPAGE", "2"}, {"PAGE", "1"}, {"CITY", "北京"}};
  EXPECT_EQ(screen->otherInfoDic, expected);

  // The second page names another city and page on purpose: if a next page overwrote otherInfoDic,
  // the last comparison would show it.
  answerNext(answerBody("QKAriFlightQuery", {{"resultBean", {{"RESULT", "0"}, {"TOTALPAGE", "2"},
                                                             {"PAGE", "2"}, {"CITY", "上海"},
                                                             {"DATA", rows({"f2"})}}}}));
  screen->pullTableViewDidTriggerLoadMore(*screen->tableView_);
  env.runUntilIdle();
  EXPECT_EQ(names(*screen), (std::vector<std::string>{"f1", "f2"}));
  EXPECT_EQ(screen->otherInfoDic, expected) << "a next page leaves the first page's result";
}

TEST_F(BaseListTest, EmptyFirstPageShowsTheNoDataRow) {
  // open() is not used here because it runs past the answer, and the state while loading has to be
  // seen first.
  answerNext(answerBody("QKHotelSearchPub", hotelPage(Value::array(), "1", "1")));
  auto screen = std::make_shared<ListScreen>("QKHotelSearchPub");
  window->setRootViewController(ui::NavigationController::withRoot(screen));
  EXPECT_TRUE(screen->isLoading);
  EXPECT_TRUE(screen->tableView_->rowTexts().empty()) << "no row while the first page loads";
  EXPECT_NE(driver.screen().find("pull header \"数据加载中...\""), std::string::npos) << driver.screen();

  env.runUntilIdle();
  auto shown = screen->tableView_->rowTexts();
  // The list is empty, yet the table has one row: the base adds the no-data row in place of data.
  // Its look is checked because list screens inherit this cell unless they change it.
  ASSERT_EQ(shown.size(), 1u) << driver.screen();
  EXPECT_EQ(shown[0].texts, (std::vector<std::string>{"暂无数据"}));
  auto cell = screen->tableView_->cellForRowAtIndexPath({0, 0});
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->reuseIdentifier(), "Cell_Id");
  EXPECT_EQ(cell->selectionStyle(), ui::TableViewCellSelectionStyle::None);
  EXPECT_EQ(cell->contentView()->backgroundColor(), ui::Color::rgb255(250, 250, 250));
  EXPECT_EQ(cell->textLabel()->textAlignment(), ui::TextAlignment::Center);
  EXPECT_EQ(cell->textLabel()->font().size, 14);
}

TEST_F(BaseListTest, PullingDownReloadsFromTheFirstPage) {
  // The answer puts the screen on page 2, so the later request for page 0 proves that a reload
  // resets the page and does not repeat the current one.
  auto screen = open("QKHotelSearchPub", answerBody("QKHotelSearchPub", hotelPage(rows({"a", "b"}), "3", "2")));
  auto table = screen->tableView_;
  EXPECT_FALSE(table->pullTableIsRefreshing());
  ASSERT_TRUE(table->pullLastRefreshDate());
  // The answer came 3 s before now and the pull ended 0.8 s after the answer, which is 2.2 s
  // before now.
  EXPECT_DOUBLE_EQ(*table->pullLastRefreshDate(), env.now() - 3 + 0.8) << "when the pull ended";
  EXPECT_EQ(table->lastRefreshText().rfind("上次更新时间：", 0), 0u) << table->lastRefreshText();
  EXPECT_EQ(driver.screen().find("pull header"), std::string::npos) << "the header is out of sight";

  // A short pull does nothing.
  table->simulateDrag({0, 40}, false);
  // 40 points stay below the distance that starts a reload, while the 100 points used further down
  // exceed it. The log still holds just the first page's request.
  env.runUntilIdle();
  EXPECT_FALSE(table->pullTableIsRefreshing());
  EXPECT_EQ(pagesRequested().size(), 1u);

  answerNext(answerBody("QKHotelSearchPub", hotelPage(rows({"c"}), "4", "1")));
  table->simulateDrag({0, 100}, false);
  EXPECT_TRUE(table->pullTableIsRefreshing());
  EXPECT_TRUE(screen->isRefresh);
  EXPECT_NE(driver.screen().find("pull header \"数据加载中...\""), std::string::npos) << driver.screen();
  env.runUntilIdle();
  EXPECT_EQ(pagesRequested(), (std::vector<std::string>{"0", "0"}));
  EXPECT_EQ(names(*screen), (std::vector<std::string>{"c"}));
  EXPECT_EQ(screen->pageCount, 4);
  EXPECT_EQ(screen->currentPage, 1);

  // Delivering the answer did not move the clock, so the 0.8 s count from here: still refreshing
  // at 0.79, ended at 0.81. The refresh date is then 0.01 s old.
  env.advance(0.79);
  EXPECT_TRUE(table->pullTableIsRefreshing());
  env.advance(0.02);
  EXPECT_FALSE(table->pullTableIsRefreshing());
  EXPECT_DOUBLE_EQ(*table->pullLastRefreshDate(), env.now() - 0.01);
  EXPECT_EQ(table->contentOffset().y, 0) << "the header goes out of sight again";
}

TEST_F(BaseListTest, PullingUpLoadsTheNextPageUntilTheLast) {
  auto screen = open("QKHotelSearchPub", answerBody("QKHotelSearchPub", hotelPage(rows({"a", "b"}), "2", "1")));
  auto table = screen->tableView_;

  answerNext(answerBody("QKHotelSearchPub", hotelPage(rows({"c"}), "2", "2")));
  table->simulateDrag({0, -100}, false);
  EXPECT_TRUE(table->pullTableIsLoadingMore());
  EXPECT_FALSE(screen->isRefresh);
  EXPECT_NE(driver.screen().find("pull footer \"数据加载中...\""), std::string::npos) << driver.screen();
  env.runUntilIdle();
  // The first request asks for page 0 and its answer says PAGE 1, so the next page is 2 and page 1
  // is not requested.
  EXPECT_EQ(pagesRequested(), (std::vector<std::string>{"0", "2"}));
  EXPECT_EQ(names(*screen), (std::vector<std::string>{"a", "b", "c"}));
  env.advance(0.8);
  EXPECT_FALSE(table->pullTableIsLoadingMore());

  // Page 3 of 2: no request, the last page is reported 0.8 s later.
  table->simulateDrag({0, -100}, false);
  EXPECT_TRUE(table->pullTableIsLoadingMore());
  // The pull-up made it 3 and requestData took it back to 2 at once, ahead of the delayed notice;
  // otherwise repeated pulls at the end would push the page further and further.
  EXPECT_EQ(screen->currentPage, 2);
  env.advance(0.79);
  EXPECT_TRUE(messages().empty());
  EXPECT_TRUE(table->pullTableIsLoadingMore());
  env.advance(0.02);
  EXPECT_EQ(messages(), (std::vector<std::string>{"没有更多信息"}));
  EXPECT_FALSE(table->pullTableIsLoadingMore());
  EXPECT_EQ(pagesRequested().size(), 2u);
  EXPECT_EQ(names(*screen), (std::vector<std::string>{"a", "b", "c"}));
}

// A pull-up whose request the screen holds back (as a trade-control
// switch does) ends at once and leaves the page where it was: the next
// pull-up asks for the page after the last one shown, none is skipped.
TEST_F(BaseListTest, APullUpHeldBackSkipsNoPage) {
  auto screen = open("QKHotelSearchPub", answerBody("QKHotelSearchPub", hotelPage(rows({"a"}), "3", "1")));
  auto table = screen->tableView_;

  // requestData now returns before it sends anything or sets isLoading, so the base has to end the
  // pull and undo the step from 1 to 2 itself.
  screen->held = true;
  table->simulateDrag({0, -100}, false);
  // Checked without moving the clock: with no answer to wait for, the pull may not run on for 0.8
  // s.
  EXPECT_FALSE(table->pullTableIsLoadingMore());
  EXPECT_EQ(screen->currentPage, 1);
  EXPECT_EQ(pagesRequested().size(), 1u);

  screen->held = false;
  answerNext(answerBody("QKHotelSearchPub", hotelPage(rows({"b"}), "3", "2")));
  table->simulateDrag({0, -100}, false);
  env.runUntilIdle();
  EXPECT_EQ(pagesRequested(), (std::vector<std::string>{"0", "2"}));
  EXPECT_EQ(names(*screen), (std::vector<std::string>{"a", "b"}));
}

TEST_F(BaseListTest, PageCountsDecideWhetherAPullUpAsks) {
  // The first pull-up asks in each case; its answer decides about the second. With TOTALPAGE 0 the
  // counters return to page 0 of 1, so page 1 is asked for again. With detail answers the first
  // pull-up is page 1: isLast "1" makes it the last, and page 2 is refused, while isLast "0"
  // leaves room for page 2.
  struct Case {
    const char* what;
    const char* action;
    std::string firstPage;
    std::string secondPage;  // answered to the first pull-up
    bool thirdAsks;          // whether the second pull-up sends a request
  } cases[] = {
      // Page counter 0 of 1: page 1 is still asked for.
      {"hotel TOTALPAGE 0", "QKHotelSearchPub",
       answerBody("QKHotelSearchPub", hotelPage(rows({"a"}), "0", "0")),
       answerBody("QKHotelSearchPub", hotelPage(rows({"b"}), "0", "0")), true},
      {"detail isLast 1 on the second page", "getTivoxDetailNew",
       answerBody("getTivoxDetailNew", {{"code", "0000"}, {"isLast", "0"}, {"resultBean", rows({"a"})}}),
       answerBody("getTivoxDetailNew", {{"code", "0000"}, {"isLast", "1"}, {"resultBean", rows({"b"})}}),
       false},
      {"detail isLast 0 on the second page", "getTivoxDetailNew",
       answerBody("getTivoxDetailNew", {{"code", "0000"}, {"isLast", "0"}, {"resultBean", rows({"a"})}}),
       answerBody("getTivoxDetailNew", {{"code", "0000"}, {"isLast", "0"}, {"resultBean", rows({"b"})}}),
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto screen = open(c.action, c.firstPage);
    // Earlier cases are in the same log, so requests are counted from here.
    std::size_t before = pagesRequested().size();
    answerNext(c.secondPage);
    screen->tableView_->simulateDrag({0, -100}, false);
    env.runUntilIdle();
    // One second passes the 0.8 s end of the pull, which must be over before the table accepts
    // another pull-up.
    env.advance(1);
    EXPECT_EQ(names(*screen), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(pagesRequested().size(), before + 1);
    answerNext(c.secondPage);
    screen->tableView_->simulateDrag({0, -100}, false);
    env.runUntilIdle();
    env.advance(1);
    EXPECT_EQ(pagesRequested().size(), before + (c.thirdAsks ? 2 : 1));
    // A second after the pull the notice has been up for 0.2 s, so it is still there to be read.
    // It must appear exactly when no request was sent.
    EXPECT_EQ(!messages().empty() && messages().back() == "没有更多信息", !c.thirdAsks);
    env.advance(3);
  }
}

// A list of data-traffic records: its own answers go to the base's
// net-flow handling.
class NetflowListScreen : public ListScreen {
 public:
  NetflowListScreen() : ListScreen("QKNetflowQuery") {}
  // Takes its own answers and passes on the others, unreadable ones included. The comparison uses
  // the bare action although the answer carries ".Rsp", so it relies on parseRequest dropping that
  // ending.
  void requestFinished(const std::shared_ptr<net::Request>& request) override {
    auto answer = parseRequest(request);
    if (answer && platform::stringOf(*answer, "application") == "QKNetflowQuery") {
      handleQKNetflow(*answer);
    } else {
      ListScreen::requestFinished(request);
    }
  }
};

TEST_F(BaseListTest, NetflowAnswersAreReadByTheBase) {
  auto netflow = [](const Value& bean) { return answerBody("QKNetflowQuery", {{"resultBean", bean}}); };
  // Net-flow answers spell their keys differently: totalPage in lower case, rows under list, the
  // refusal text in RESULT_MSG, and no page number at all.
  answerNext(netflow({{"RESULT", "0"}, {"totalPage", "9"}, {"list", rows({"a", "b"})}}));
  auto screen = std::make_shared<NetflowListScreen>();
  window->setRootViewController(ui::NavigationController::withRoot(screen));
  env.runUntilIdle();
  EXPECT_EQ(names(*screen), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(screen->pageCount, 9);
  EXPECT_FALSE(screen->isLoading);
  EXPECT_TRUE(messages().empty());
  env.advance(0.8);
  EXPECT_FALSE(screen->tableView_->pullTableIsRefreshing()) << "the pull ends 0.8 s after the answer";

  // The cases run on one screen in this order, so rows and counters carry over: "c" from the first
  // case is expected in all later ones.
  struct Case {
    const char* what;
    std::string body;
    std::vector<std::string> rows;
    int pageCount;
    std::vector<std::string> shown;
  } cases[] = {
      // Each pull-up asks for the next page.
      {"next page", netflow({{"RESULT", "00"}, {"totalPage", "9"}, {"list", rows({"c"})}}),
       {"a", "b", "c"}, 9, {}},
      {"refused in the bean", netflow({{"RESULT", "1"}, {"RESULT_MSG", "流量查询失败"}}),
       {"a", "b", "c"}, 9, {"流量查询失败"}},
      {"no RESULT", netflow({{"totalPage", "5"}, {"list", rows({"x"})}}), {"a", "b", "c"}, 9, {""}},
      {"refused answer", answerBody("QKNetflowQuery", Value::object(), "9999", "系统繁忙"),
       {"a", "b", "c"}, 9, {"系统繁忙"}},
      {"no pages", netflow({{"RESULT", "0"}, {"totalPage", "0"}, {"list", Value::array()}}),
       {"a", "b", "c"}, 1, {}},
  };
  // Refused pages still step the counter. The fifth pull-up asks for page 5, and the count of 9
  // kept by the earlier answers is what lets it through requestData.
  for (const auto& c : cases) {
    answerNext(c.body);
    screen->tableView_->simulateDrag({0, -100}, false);
    env.runUntilIdle();
    EXPECT_EQ(names(*screen), c.rows) << c.what;
    EXPECT_EQ(screen->pageCount, c.pageCount) << c.what;
    EXPECT_EQ(messages(), c.shown) << c.what;
    env.advance(3);
  }
  EXPECT_EQ(screen->currentPage, 0) << "a list without pages starts again at page 0";
}

TEST_F(BaseListTest, UnreadableAnswerKeepsTheRowsAndEndsThePull) {
  auto screen = open("QKHotelSearchPub", answerBody("QKHotelSearchPub", hotelPage(rows({"a", "b"}), "3", "1")));
  auto table = screen->tableView_;
  answerNext("this is not an answer");
  table->simulateDrag({0, 100}, false);
  env.runUntilIdle();
  EXPECT_EQ(messages(), (std::vector<std::string>{"网络错误，请稍后重试"}));
  EXPECT_EQ(names(*screen), (std::vector<std::string>{"a", "b"}));
  // An unreadable answer still counts as an answer: the message is up at once, and the pull ends
  // 0.8 s later as after a good page.
  EXPECT_TRUE(table->pullTableIsRefreshing());
  env.advance(0.8);
  EXPECT_FALSE(table->pullTableIsRefreshing());
}

TEST_F(BaseListTest, AnUnreadableFirstAnswerShowsTheNoDataRow) {
  answerNext("this is not an answer");
  auto screen = std::make_shared<ListScreen>("QKHotelSearchPub");
  window->setRootViewController(ui::NavigationController::withRoot(screen));
  env.runUntilIdle();
  // Clearing isLoading matters as much as the message: while it is true the table would stay blank
  // and not show the no-data row.
  EXPECT_FALSE(screen->isLoading);
  auto shown = screen->tableView_->rowTexts();
  ASSERT_EQ(shown.size(), 1u) << driver.screen();
  EXPECT_EQ(shown[0].texts, (std::vector<std::string>{"暂无数据"}));
  EXPECT_EQ(messages(), (std::vector<std::string>{"网络错误，请稍后重试"}));
}

TEST_F(BaseListTest, FailedTransferLeavesThePullRunningUntilAReload) {
  auto screen = open("QKHotelSearchPub", answerBody("QKHotelSearchPub", hotelPage(rows({"a"}), "3", "1")));
  auto table = screen->tableView_;
  server.stop();
  table->simulateDrag({0, -100}, false);
  // No answer arrives at all, so nothing starts the 0.8 s end of the pull. Even 5 s later the
  // table is still loading, and the page keeps its step to 2.
  env.runUntilIdle();
  env.advance(5);
  EXPECT_TRUE(table->pullTableIsLoadingMore());
  EXPECT_EQ(names(*screen), (std::vector<std::string>{"a"}));
  EXPECT_EQ(screen->currentPage, 2);

  table->simulateDrag({0, -100}, false);
  env.runUntilIdle();
  EXPECT_EQ(screen->currentPage, 2) << "no second pull-up while one runs";

  ASSERT_TRUE(server.start()) << server.lastError();
  // The restarted server may have another address. Its log starts afresh too, which is why a
  // single "0" is expected at the end.
  PyConn::setBaseUrl(server.baseUrl());
  answerNext(answerBody("QKHotelSearchPub", hotelPage(rows({"b", "c"}), "3", "1")));
  table->simulateDrag({0, 200}, false);  // from the footer in sight down past the header
  // A reload takes over from the stuck pull-up, which is the way out of that state; its rows
  // replace the old one.
  EXPECT_FALSE(table->pullTableIsLoadingMore());
  EXPECT_TRUE(table->pullTableIsRefreshing());
  env.runUntilIdle();
  env.advance(0.8);
  EXPECT_FALSE(table->pullTableIsRefreshing());
  EXPECT_EQ(names(*screen), (std::vector<std::string>{"b", "c"}));
  EXPECT_EQ(pagesRequested(), (std::vector<std::string>{"0"}));
}

}  // namespace
