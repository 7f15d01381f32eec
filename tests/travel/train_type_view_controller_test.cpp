// The train type choice: one ticked row, "保存" hands back the text and
// the code, and every opening starts from "全部".
#include "travel/trains/train_type_view_controller.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/travel/travel_test_support.h"

namespace {

// Keeps each list the screen hands over, in order, so a test can tell one call from none or from
// several.
class HeardType : public TrainTypeViewDlegate {
 public:
  void didSelectedTyainType(const std::vector<std::string>& type) override { heard.push_back(type); }
  std::vector<std::vector<std::string>> heard;
};

class TrainTypeTest : public travel_test::TravelTest {
 protected:
  // Builds the screen by class name, as the application would, and runs the loop until idle after
  // the push so that a test reads a settled list. Returns null when the name gives no such screen,
  // which is why callers assert on the result.
  std::shared_ptr<TrainTypeViewController> openChoice() {
    auto screen = std::dynamic_pointer_cast<TrainTypeViewController>(ui::createScreen("TrainTypeViewController"));
    EXPECT_TRUE(screen) << "TrainTypeViewController is not registered";
    if (!screen) return nullptr;
    // Set before the push, so the screen has its receiver from the moment it appears.
    screen->delegate = receiver;
    nav->pushViewController(screen, false);
    env.runUntilIdle();
    return screen;
  }
  static std::vector<bool> ticks(TrainTypeViewController& screen) {
    std::vector<bool> out;
    for (int row = 0; row < 3; ++row) {
      auto cell = screen.trainTypeTableView->cellForRowAtIndexPath(ui::IndexPath::forRow(row, 0));
      // A row without a cell reads as unticked, so a missing row shows up as a failed comparison.
      out.push_back(cell && cell->accessoryType() == ui::TableViewCellAccessoryType::Checkmark);
    }
    return out;
  }

  std::shared_ptr<HeardType> receiver = std::make_shared<HeardType>();
};

TEST_F(TrainTypeTest, TheSavedChoiceIsHandedBackAndAReopenedListStartsFromAll) {
  auto screen = openChoice();
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->title(), "车次类型");
  EXPECT_EQ(ticks(*screen), (std::vector<bool>{true, false, false}));
  driver.select("D(动车)");
  // The second choice has to clear the first: row 2 loses its tick and row 1 gains one.
  driver.select("G(高铁)");
  EXPECT_EQ(ticks(*screen), (std::vector<bool>{false, true, false}));
  // The rows built again keep the choice.
  screen->trainTypeTableView->reloadData();
  EXPECT_EQ(ticks(*screen), (std::vector<bool>{false, true, false}));
  // Choosing the ticked row again must not untick it, so the index stays 1.
  driver.select("G(高铁)");
  EXPECT_EQ(screen->selectedIndex, 1);
  driver.tapBarItem("保存");
  ASSERT_EQ(receiver->heard.size(), 1u);
  EXPECT_EQ(receiver->heard[0], (std::vector<std::string>{"G(高铁)", "G"}));
  EXPECT_EQ(nav->topViewController(), starter);

  auto again = openChoice();
  ASSERT_TRUE(again);
  EXPECT_EQ(ticks(*again), (std::vector<bool>{true, false, false}));
  driver.tapBarItem("保存");
  EXPECT_EQ(receiver->heard.back(), (std::vector<std::string>{"全部", "G|D"}));
}

TEST_F(TrainTypeTest, GoingBackHandsNothing) {
  auto screen = openChoice();
  ASSERT_TRUE(screen);
  // The tick alone must not reach the delegate; only saving may.
  driver.select("D(动车)");
  driver.back();
  EXPECT_TRUE(receiver->heard.empty());
}

}  // namespace
