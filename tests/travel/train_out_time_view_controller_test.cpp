// The departure band picker: the whole day ticked at first, one tick that
// a tap moves, and "保存" handing the ticked band to the form.
#include "travel/trains/train_out_time_view_controller.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/travel/travel_test_support.h"

namespace {

class HeardBand : public TrainOutTimeViewDlegate {
 public:
  // Every hand-over is appended instead of replacing the last, so a test can also prove that the
  // band was handed over exactly once.
  void didSelectedTyainOutTime(const std::vector<std::string>& band) override {
    heard.push_back(band);
  }
  std::vector<std::vector<std::string>> heard;
};

class TrainOutTimeTest : public travel_test::TravelTest {
 protected:
  std::shared_ptr<TrainOutTimeViewController> openPicker() {
    auto picker = open<TrainOutTimeViewController>("TrainOutTimeViewController");
    // The fixture holds the receiver for the whole test, so it is still there after the picker has
    // left the stack.
    if (picker) picker->delegate = receiver;
    return picker;
  }
  // Gathers every ticked row, not just the first, so a tick left behind by a move would show up as
  // a second entry.
  std::vector<int> ticked(TrainOutTimeViewController& picker) {
    std::vector<int> rows;
    for (int row = 0; row < 5; ++row) {
      auto cell = picker.tableView->cellForRowAtIndexPath({0, row});
      if (cell && cell->accessoryType() == ui::TableViewCellAccessoryType::Checkmark)
        rows.push_back(row);
    }
    return rows;
  }
  std::shared_ptr<HeardBand> receiver = std::make_shared<HeardBand>();
};

TEST_F(TrainOutTimeTest, SavingUntouchedHandsTheWholeDayAndLeaves) {
  auto picker = openPicker();
  ASSERT_TRUE(picker);
  EXPECT_EQ(picker->title(), "出发时段");
  EXPECT_EQ(picker->tableView->rowTexts().size(), 5u);
  EXPECT_EQ(ticked(*picker), (std::vector<int>{0}));
  driver.tapBarItem("保存");
  ASSERT_EQ(receiver->heard.size(), 1u);
  // A band is two texts: the row's label, then the bare range without spaces or the name of the
  // time of day.
  EXPECT_EQ(receiver->heard[0], (std::vector<std::string>{"00:00 - 24:00 (整天)", "00:00-24:00"}));
  EXPECT_EQ(nav->topViewController(), starter);
}

TEST_F(TrainOutTimeTest, ATapMovesTheOneTick) {
  auto picker = openPicker();
  ASSERT_TRUE(picker);
  driver.select("12:00 - 18:00 (下午)");
  // A second tap on the ticked row must leave its tick in place; it does not toggle.
  driver.select("12:00 - 18:00 (下午)");
  EXPECT_EQ(ticked(*picker), (std::vector<int>{3}));
  driver.select("06:00 - 12:00 (上午)");
  driver.select("18:00 - 24:00 (晚上)");
  EXPECT_EQ(ticked(*picker), (std::vector<int>{4}));
  driver.select("12:00 - 18:00 (下午)");
  driver.tapBarItem("保存");
  // Several taps still give one hand-over, made on saving and carrying the last ticked band.
  ASSERT_EQ(receiver->heard.size(), 1u);
  EXPECT_EQ(receiver->heard[0], (std::vector<std::string>{"12:00 - 18:00 (下午)", "12:00-18:00"}));
}

TEST_F(TrainOutTimeTest, BackHandsNothing) {
  ASSERT_TRUE(openPicker());
  // A band other than the initial one is ticked first, so leaving by back is shown to drop a real
  // change.
  driver.select("00:00 - 06:00 (早晨)");
  driver.back();
  EXPECT_TRUE(receiver->heard.empty());
  EXPECT_EQ(nav->topViewController(), starter);
}

}  // namespace
