// The traffic-fine query: the form's rows, the city list with its search,
// the checks by the city's rules in their order, the query as sent, and
// its answers.
#include "services/bills_and_fines/traffic_fines_view_controller.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/controls.h"
#include "platform/ui/label.h"
#include "platform/ui/text_input.h"
#include "services/bills_and_fines/traffic_list_view_controller.h"
#include "tests/services/bills_and_fines/bills_and_fines_test_support.h"
#include "travel/common/text_edit_view_controller.h"

namespace {

using platform::Value;

// Builds one city record as the server stores it. codeLength is the rule for the frame number and
// engineLength the one for the engine number; both go in as text, such as "6", and the tests below
// show which values are enforced.
Value city(const std::string& id, const std::string& name, const std::string& initials, const std::string& prefix,
           const Value& codeLength, const Value& engineLength) {
  return {{"cityID", id},         {"cityName", name},           {"name", initials},
          {"carNumberPrefix", prefix}, {"carCodeLen", codeLength}, {"carEngineLen", engineLength}};
}

// Each city stands for one mix of rules. 北京 checks the frame length alone, 宝鸡 the engine length
// alone, 无锡 neither and has no prefix, 上海 both. "BJ" and "bj" differ in case for the search test,
// and the order here differs from the order in which the list shows the cities.
const Value kCities = Value::array({city("110100", "北京", "BJ", "京A", "6", "0"),
                                    city("610300", "宝鸡", "bj", "陕C", "99", "6"),
                                    city("320200", "无锡", "WX", "", "0", "-1"),
                                    city("310100", "上海", "SH", "沪", "6", "6")});

class TrafficFinesTest : public bills_and_fines_test::BillsAndFinesTest {
 protected:
  // A skip or fatal failure in the base SetUp returns from that function alone, so it has to be
  // looked at here before the cities are seeded.
  void SetUp() override {
    BillsAndFinesTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    seed({{"trafficCities", kCities}});
  }
  std::shared_ptr<TrafficFinesViewController> openForm() {
    return open<TrafficFinesViewController>("TrafficFinesViewController");
  }
  // Goes through the real city list, so the form gets the whole city with its rules and not just a
  // name. The ASSERT leaves this helper but not the calling test.
  void chooseCity(const std::string& name) {
    driver.select("城市");
    auto cities = std::dynamic_pointer_cast<TrafficCityListViewController>(nav->topViewController());
    ASSERT_TRUE(cities) << driver.screen();
    driver.select(name);
  }
  // Replaces the row's text: the entry screen starts empty, and Done stores what was typed.
  // Entering a row twice therefore leaves the second text.
  void enter(const std::string& row, const std::string& text) {
    driver.select(row);
    ASSERT_TRUE(std::dynamic_pointer_cast<TextEditViewController>(nav->topViewController())) << driver.screen();
    driver.type("@textView", text);
    driver.tapBarItem("Done");
  }
  // A whole form for Beijing; the rows can be changed afterwards.
  void fillBeijing() {
    // The values just satisfy 北京's rules: the plate starts with 京A, the frame number has exactly 6
    // characters, "E1" passes because engine length "0" sets no length, and the owner has two
    // characters.
    chooseCity("北京");
    enter("违章车牌号", "京A5K78X");
    enter("违章车架号", "A5K7Z8");
    enter("违章发动机号", "E1");
    enter("违章车辆所有人", "王五");
  }
  // Submits the form; answers the message it shows.
  std::string query() {
    driver.select("确 定");
    return takeMessage();
  }
};

TEST_F(TrafficFinesTest, TheUntouchedFormAsksForTheCity) {
  auto form = openForm();
  ASSERT_TRUE(form);
  EXPECT_EQ(form->title(), "交罚办理");
  EXPECT_EQ(query(), "城市不能为空");
  // The check stops the form before a request is sent.
  EXPECT_TRUE(requestsOf("TrafficSeaFiOrder").empty());
}

TEST_F(TrafficFinesTest, TheChecksFollowTheCitysRulesInOrder) {
  auto form = openForm();
  ASSERT_TRUE(form);
  chooseCity("北京");
  EXPECT_EQ(query(), "违章车牌号不能为空");
  // The cases build on each other, since the form keeps its rows between them. Each one changes a
  // single row, and the message names the first check that still fails, so the cases can't be
  // reordered. "京a" shows that the prefix is compared with case, "A5K7Z" is one character short of
  // 6, and the text "(null)" counts as empty.
  struct Case {
    const char* row;
    const char* text;
    const char* message;
  } cases[] = {
      {"违章车牌号", "京B5K78X", "车牌号与所选城市不匹配"},
      {"违章车牌号", "京a5K78X", "车牌号与所选城市不匹配"},
      {"违章车牌号", "京A5K78X", "违章车架号不能为空"},
      {"违章车架号", "A5K7Z", "请输入违章车架号后6位"},
      {"违章车架号", "A5K7Z8", "违章发动机号不能为空"},
      {"违章发动机号", "(null)", "违章发动机号不能为空"},
      {"违章发动机号", "E1", "违章车辆所有人不能为空"},
      {"违章车辆所有人", "王", "请输入完整的违章车辆所有人"},
  };
  for (const auto& c : cases) {
    enter(c.row, c.text);
    EXPECT_EQ(query(), c.message) << c.row << " " << c.text;
  }
  // Nine refused attempts, counting the one before the table, and none of them reached the server.
  EXPECT_TRUE(requestsOf("TrafficSeaFiOrder").empty());
}

TEST_F(TrafficFinesTest, RuleLengthsOutsideOneToNinetyEightAndAnEmptyPrefixLetAnythingPass) {
  auto form = openForm();
  ASSERT_TRUE(form);
  // 无锡 has an empty prefix and the lengths "0" and "-1". A plate from 苏B, a frame number of one
  // character and an engine number of twelve all pass, though each row still has to be filled.
  chooseCity("无锡");
  enter("违章车牌号", "苏B12345");
  enter("违章车架号", "X");
  enter("违章发动机号", "YYYYYYYYYYYY");
  enter("违章车辆所有人", "王五");
  // This answer comes from the server, as no violation is seeded, so it proves that the checks
  // were passed.
  EXPECT_EQ(query(), "暂无违章记录");
  ASSERT_EQ(requestsOf("TrafficSeaFiOrder").size(), 1u);

  // Only the city changes. 宝鸡 wants the prefix 陕C, so the kept plate 苏B12345 now fails.
  chooseCity("宝鸡");
  EXPECT_EQ(query(), "车牌号与所选城市不匹配") << "the other rows stay and meet the new city's rules";
}

TEST_F(TrafficFinesTest, TextsAreStoredWithoutBlanksAndTheQueryCarriesTheRows) {
  auto form = openForm();
  ASSERT_TRUE(form);
  fillBeijing();
  // Eight characters are typed, but the length check sees the stored six, "A5K7Z8". Counting the
  // blanks would refuse the query.
  enter("违章车架号", "A 5K7 Z8");
  enter("违章发动机号", "A 1 2");
  EXPECT_EQ(platform::stringOf(form->listArray[TrafficFinesViewController::kFrameRow], "content"), "A5K7Z8");
  EXPECT_EQ(platform::stringOf(form->listArray[TrafficFinesViewController::kEngineRow], "content"), "A12");
  EXPECT_EQ(query(), "暂无违章记录");
  ASSERT_EQ(requestsOf("TrafficSeaFiOrder").size(), 1u);
  // The city travels as its ID, not as the name shown in the row.
  EXPECT_EQ(lastFields("TrafficSeaFiOrder"), (Value{{"cityId", "110100"}, {"carNumber", "京A5K78X"}, {"carCode", "A5K7Z8"},
                                      {"carDriveNumber", "A12"}, {"carOwner", "王五"}}));
  EXPECT_EQ(nav->topViewController(), form);
}

TEST_F(TrafficFinesTest, FrameAndEngineAreTypedOnTheLettersKeyboard) {
  openForm();
  const struct {
    const char* row;
    ui::KeyboardType keyboard;
  } rows[] = {{"违章车牌号", ui::KeyboardType::Default},
              {"违章车架号", ui::KeyboardType::ASCIICapable},
              {"违章发动机号", ui::KeyboardType::ASCIICapable},
              {"违章车辆所有人", ui::KeyboardType::Default}};
  for (const auto& r : rows) {
    driver.select(r.row);
    auto entry = std::dynamic_pointer_cast<TextEditViewController>(nav->topViewController());
    ASSERT_TRUE(entry) << driver.screen();
    EXPECT_EQ(entry->textView->traits().keyboardType, r.keyboard) << r.row;
    EXPECT_EQ(entry->textView->text(), "") << "the entry starts empty";
    // Leaves the entry without Done, so the form is on top again for the next row.
    driver.back();
  }
}

TEST_F(TrafficFinesTest, FoundViolationsOpenTheirList) {
  // The car's five fields must equal what fillBeijing enters, because the server matches a
  // violation by them.
  seed({{"violation", {{"cityId", "110100"}, {"carNumber", "京A5K78X"}, {"carCode", "A5K7Z8"},
                       {"carDriveNumber", "E1"}, {"carOwner", "王五"}, {"fineTime", "2024-04-01 08:00:00"},
                       {"degree", "3"}, {"fineAmt", "200"}, {"latefine", "0"}, {"place", "长安街"},
                       {"reason", "闯红灯"}, {"secondaryUnicode", "V1"}}}});
  auto form = openForm();
  ASSERT_TRUE(form);
  fillBeijing();
  driver.select("确 定");
  auto list = std::dynamic_pointer_cast<TrafficListViewController>(nav->topViewController());
  ASSERT_TRUE(list) << driver.screen();
  // The list receives the query's own fields; it needs them again to order a fine.
  EXPECT_EQ(list->argDic, (Value{{"cityId", "110100"}, {"carNumber", "京A5K78X"}, {"carCode", "A5K7Z8"},
                                 {"carDriveNumber", "E1"}, {"carOwner", "王五"}}));
  ASSERT_EQ(list->listArray.size(), 1u);
  EXPECT_EQ(list->listArray[0]["secondaryUnicode"], "V1");

  // Back on the form, everything stays; the server's refusal is shown.
  driver.back();
  // The plate is still known to the server but the owner no longer fits it, which gives a refusal
  // and not the answer for no violations.
  enter("违章车辆所有人", "李四");
  EXPECT_EQ(query(), "车辆信息与车牌号不符，请核对后再查");
}

TEST_F(TrafficFinesTest, AFailedAnswerShowsWhy) {
  auto form = openForm();
  ASSERT_TRUE(form);
  driver.select("城市");
  auto cities = std::dynamic_pointer_cast<TrafficCityListViewController>(nav->topViewController());
  ASSERT_TRUE(cities) << driver.screen();
  // The two answers fail at different levels. The first has a bad respCode around a RESULT of
  // "0000", so looking at RESULT alone would take it for a success; the second has a good respCode
  // around a failed RESULT.
  const Value refused = {{"respCode", "9999"}, {"respDesc", "系统繁忙"}, {"resultBean", {{"RESULT", "0000"}}}};
  const Value failed = {{"respCode", "0000"}, {"resultBean", {{"RESULT", "0001"}, {"ERROR_MSG", "查询失败"}}}};
  // The answers are handed straight to the handlers, so no server fault has to be staged. The city
  // list is on top of the form all the while.
  form->handelTrafficSeaFiOrder(refused);
  EXPECT_EQ(takeMessage(), "系统繁忙");
  form->handelTrafficSeaFiOrder(failed);
  EXPECT_EQ(takeMessage(), "查询失败");
  cities->handelTrafficSeachCity(refused);
  EXPECT_EQ(takeMessage(), "系统繁忙");
  cities->handelTrafficSeachCity(failed);
  EXPECT_EQ(takeMessage(), "获取数据失败！") << "the city list shows its own text, not the server's";
  EXPECT_EQ(nav->topViewController(), cities);
}

TEST_F(TrafficFinesTest, TheCityListFindsCitiesByEitherNameInAnyCase) {
  openForm();
  driver.select("城市");
  auto cities = std::dynamic_pointer_cast<TrafficCityListViewController>(nav->topViewController());
  ASSERT_TRUE(cities) << driver.screen();
  EXPECT_EQ(cities->title(), "城市列表");
  // The names come in the order of their characters' code points, not in the order seeded.
  EXPECT_EQ(rowLines(*cities->tableView), (std::vector<std::string>{"上海", "北京", "宝鸡", "无锡"}));
  driver.type("@searchBar", "b j");
  EXPECT_EQ(cities->searchBar->text(), "bj") << "a blank cannot be typed";
  EXPECT_EQ(rowLines(*cities->tableView), (std::vector<std::string>{"北京", "宝鸡"}));
  // Typing adds to the text already there, so the search is for "bjx". An "x" alone would find 无锡
  // by its initials WX.
  driver.type("@searchBar", "x");
  EXPECT_TRUE(rowLines(*cities->tableView).empty());
  driver.clear("@searchBar");
  EXPECT_EQ(cities->listArray.size(), 4u);
  driver.type("@searchBar", "无");
  EXPECT_EQ(rowLines(*cities->tableView), std::vector<std::string>{"无锡"});
  // Typed literally: no pattern characters.
  cities->updateList("*");
  // Read as a wildcard, "*" would match all four cities.
  EXPECT_TRUE(cities->listArray.empty());
}

TEST_F(TrafficFinesTest, AChosenCityFillsTheFirstRowAndKeepsTheOthers) {
  auto form = openForm();
  ASSERT_TRUE(form);
  // The plate is entered before there is a city, which works because the rules are applied on
  // submitting and not on entry.
  enter("违章车牌号", "沪A12345");
  chooseCity("上海");
  EXPECT_EQ(nav->topViewController(), form);
  EXPECT_EQ(rowLines(*form->tableView)[0], "城市|上海");
  EXPECT_EQ(rowLines(*form->tableView)[1], "违章车牌号|沪A12345");
}

}  // namespace
