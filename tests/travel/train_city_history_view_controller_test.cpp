// The searched pairs of stations: kept once each in the order first
// searched (the reverse pair is another), listed one a section, and the
// ticked one handed back by "确定".
#include "travel/trains/train_city_history_view_controller.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/travel/travel_test_support.h"

namespace {

using platform::Value;

// Adds pairs through the static history functions, opens the screen over what they stored, and
// reads back three things: the rows, the pairs the delegate heard, and the stored list itself. The
// recorder appends each pair it is given, so its size shows how often the screen reported as well
// as what. Pairs have to be added before the screen is opened, since the tests read the rows
// straight after opening.
class HeardPair : public TrainCityHistoryDelegate {
 public:
  void didSelectedCity(const Value& pair) override { heard.push_back(pair); }
  std::vector<Value> heard;
};

class TrainCityHistoryTest : public travel_test::TravelTest {
 protected:
  // The recorder is attached once the screen is open. A failed open gives null, so callers assert
  // on the result before using it.
  std::shared_ptr<TrainCityHistoryViewController> openHistory() {
    auto history = open<TrainCityHistoryViewController>("TrainCityHistoryViewController");
    if (history) history->historyDelegate = receiver;
    return history;
  }
  // A row without texts gives an empty string instead of being skipped, so the size still equals
  // the number of rows.
  static std::vector<std::string> rows(TrainCityHistoryViewController& history) {
    std::vector<std::string> out;
    for (const auto& row : history.myTableView->rowTexts())
      out.push_back(row.texts.empty() ? "" : row.texts[0]);
    return out;
  }
  std::shared_ptr<HeardPair> receiver = std::make_shared<HeardPair>();
};

TEST_F(TrainCityHistoryTest, WithNothingStoredConfirmingAsksForAChoice) {
  auto history = openHistory();
  ASSERT_TRUE(history);
  EXPECT_EQ(history->title(), "历史查询");
  EXPECT_TRUE(rows(*history).empty());
  // With nothing ticked the screen shows a message, stays on top and tells the delegate nothing.
  driver.tapBarItem("确定");
  EXPECT_TRUE(showsMessage("请选择数据!")) << driver.screen();
  EXPECT_EQ(nav->topViewController(), history);
  EXPECT_TRUE(receiver->heard.empty());
}

TEST_F(TrainCityHistoryTest, PairsAreKeptOnceInTheOrderFirstAddedAndTheReversePairIsAnother) {
  TrainCityHistoryViewController::addTrainCityToHistory("A", "B");
  TrainCityHistoryViewController::addTrainCityToHistory("C", "D");
  TrainCityHistoryViewController::addTrainCityToHistory("A", "B");
  TrainCityHistoryViewController::addTrainCityToHistory("B", "A");
  // The second A to B adds no entry and does not move the first one, while B to A goes to the end.
  EXPECT_EQ(TrainCityHistoryViewController::storedHistory(),
            Value::array({{{"OUT_CITY_KEY", "A"}, {"ARRAY_CITY_KEY", "B"}},
                          {{"OUT_CITY_KEY", "C"}, {"ARRAY_CITY_KEY", "D"}},
                          {{"OUT_CITY_KEY", "B"}, {"ARRAY_CITY_KEY", "A"}}}));
  auto history = openHistory();
  ASSERT_TRUE(history);
  EXPECT_EQ(rows(*history),
            (std::vector<std::string>{"A -------- B", "C -------- D", "B -------- A"}));
}

TEST_F(TrainCityHistoryTest, TheTickedPairIsHandedBackAndTheListStaysAsItWas) {
  for (int n = 0; n < 30; ++n)
    TrainCityHistoryViewController::addTrainCityToHistory("站" + std::to_string(n), "终点");
  const Value before = TrainCityHistoryViewController::storedHistory();
  auto history = openHistory();
  ASSERT_TRUE(history);
  // A long list scrolls, each row showing its own pair.
  const auto shown = rows(*history);
  ASSERT_EQ(shown.size(), 30u);
  EXPECT_EQ(shown[29], "站29 -------- 终点");
  // Two ticks in turn: the second has to replace the first, so a single pair is heard below.
  driver.select("站2 -------- 终点");
  driver.select("站29 -------- 终点");
  // Section 2 is scrolled back into view so that its cell can be asked for its tick, which has to
  // be gone.
  history->myTableView->scrollToRowAtIndexPath({2, 0}, ui::TableViewScrollPosition::Middle, false);
  EXPECT_EQ(history->myTableView->cellForRowAtIndexPath({2, 0})->accessoryType(),
            ui::TableViewCellAccessoryType::None);
  driver.tapBarItem("确定");
  ASSERT_EQ(receiver->heard.size(), 1u);
  EXPECT_EQ(receiver->heard[0], (Value{{"OUT_CITY_KEY", "站29"}, {"ARRAY_CITY_KEY", "终点"}}));
  EXPECT_EQ(nav->topViewController(), starter);
  EXPECT_EQ(TrainCityHistoryViewController::storedHistory(), before);
}

}  // namespace
