// The row of a train: its texts, the lowest fare trimmed, the kind of
// train, the bookable seat classes marked purple and the sold-out mark.
#include "travel/trains/train_number_cell.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/test_environment.h"
#include "platform/foundation/value.h"
#include "platform/ui/control.h"
#include "platform/ui/image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "travel/travel_screens.h"

namespace {

using platform::Value;

// Fills the train cell from hand-made records and reads its labels, button images and sold-out
// picture directly, with no server or navigation. The two builders make a record in the shape the
// cell reads, and the fixture loads the cell from its layout once the travel screens are
// registered. Button images are reduced to names, so a whole row of class marks can be compared as
// one list.
Value seat(const char* name, const char* price, const char* reserve) {
  return {{"NAME", name}, {"PRICE", price}, {"RESERVE", reserve}};
}

// Null seats leave the SEAT key out altogether, while an empty array keeps the key with nothing in
// it. The sold-out cases need both forms.
Value train(const std::string& number, const Value& seats) {
  Value record = {{"TRAIN_NO", number},      {"GO_TIME", "07:00"},        {"TO_TIME", "12:35"},
                  {"DEP_STATION", "北京南"}, {"ARR_STATION", "上海虹桥"}, {"FULL_TIME", "05:35"}};
  if (!seats.is_null()) record["SEAT"] = seats;
  return record;
}

class TrainNumberCellTest : public ::testing::Test {
 protected:
  void SetUp() override { registerTravelScreens(); }

  // A failed load is recorded here, but the function has to return a value, so it hands back null
  // and the tests assert on it.
  std::shared_ptr<TrainNumberCell> filled(const Value& record) {
    auto cell = LayoutCell::fromLayout<TrainNumberCell>("TrainNumberCell");
    EXPECT_TRUE(cell);
    if (cell) cell->initCellData(record);
    return cell;
  }
  // Gives the image name only if the normal and highlighted states carry the same one. A button
  // with no image for either state also yields "(differs)", so it cannot pass as grey or purple.
  static std::string mark(const std::shared_ptr<ui::Button>& button) {
    auto normal = button->backgroundImageForState(ui::kStateNormal);
    auto highlighted = button->backgroundImageForState(ui::kStateHighlighted);
    const std::string name = normal ? normal->name() : "";
    return highlighted && highlighted->name() == name ? name : "(differs)";
  }
  // The order is business, first, second, sleeper; the expected lists in the tests follow it.
  static std::vector<std::string> marks(const TrainNumberCell& cell) {
    return {mark(cell.businessBtn), mark(cell.firstClassBtn), mark(cell.secondClassBtn),
            mark(cell.sleeperBtn)};
  }

  platform::TestEnvironment env;
};

TEST_F(TrainNumberCellTest, TheRowShowsTheTrainAndItsLowestFareTrimmed) {
  // The cheapest seat stands between the two dearer ones, so neither taking the first nor taking
  // the last would give the right fare.
  auto cell = filled(
      train("G7", Value::array({seat("商务座", "1748.50", "1"), seat("二等座", "553.50", "1"),
                                seat("一等座", "933.00", "1")})));
  ASSERT_TRUE(cell);
  EXPECT_TRUE(cell->soldOutImageView->isHidden());
  EXPECT_EQ(cell->trainNoLabel->text(), "G7");
  EXPECT_EQ(cell->goTimeLabel->text(), "07:00");
  EXPECT_EQ(cell->toTimeLabel->text(), "12:35");
  EXPECT_EQ(cell->depStationLabel->text(), "北京南");
  EXPECT_EQ(cell->arrStationLabel->text(), "上海虹桥");
  EXPECT_EQ(cell->fullTimeLabel->text(), "05:35");
  // The lowest of 1748.50, 553.50 and 933.00 is 553.50, and its closing zero is dropped.
  EXPECT_EQ(cell->minPrice->text(), "￥553.5起");
  // Equal fares: the first seat's text stays.
  EXPECT_EQ(TrainNumberCell::lowestPrice(train(
                "G7", Value::array({seat("一等座", "933.0", "1"), seat("二等座", "933.00", "1")}))),
            "933.0");
}

TEST_F(TrainNumberCellTest, TheKindOfTrainFollowsTheFirstLetterOfItsNumber) {
  // G and D have a kind of their own; K511 stands for the other case, where the label repeats the
  // train number.
  for (const auto& [number, kind] :
       {std::pair{"K511", "K511"}, std::pair{"G7", "(高铁)"}, std::pair{"D310", "(动车)"}}) {
    auto cell = filled(train(number, Value::array({seat("硬座", "100", "1")})));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->trainTypeLabel->text(), kind) << number;
  }
}

TEST_F(TrainNumberCellTest, BookableClassesAreMarkedPurpleAndATrainWithoutSeatsLeftIsSoldOut) {
  const std::string grey = TrainNumberCell::kGreyMark;
  const std::string purple = TrainNumberCell::kPurpleMark;
  // A class is purple if one of its seats has RESERVE "1", and one bookable seat of whatever class
  // keeps the train from being sold out. In the first case 商务座 turns purple, 二等座 with "0" stays
  // grey, and the sold-out picture stays hidden.
  const struct {
    const char* what;
    Value seats;
    std::vector<std::string> marks;
    bool soldOut;
  } cases[] = {
      {"business bookable, second sold out",
       Value::array({seat("商务座", "1748.50", "1"), seat("二等座", "553.50", "0")}),
       {purple, grey, grey, grey},
       false},
      {"special and first",
       Value::array({seat("特等座", "900", "1"), seat("一等座", "700", "1")}),
       {purple, purple, grey, grey},
       false},
      {"a sleeper", Value::array({seat("硬卧", "300", "1")}), {grey, grey, grey, purple}, false},
      {"seats without a class mark",
       Value::array({seat("硬座", "100", "1"), seat("无座", "100", "1")}),
       {grey, grey, grey, grey},
       false},
      {"nothing left",
       Value::array({seat("二等座", "553.50", "0")}),
       {grey, grey, grey, grey},
       true},
      {"no seats", Value::array(), {grey, grey, grey, grey}, true},
      {"no SEAT at all", Value(), {grey, grey, grey, grey}, true},
  };
  // One cell for all: a reused row keeps nothing of its former train.
  auto cell = LayoutCell::fromLayout<TrainNumberCell>("TrainNumberCell");
  ASSERT_TRUE(cell);
  // The order matters, because purple rows come before grey ones in the same cell: a mark left
  // over from the case before would show up.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    cell->initCellData(train("G7", c.seats));
    EXPECT_EQ(marks(*cell), c.marks);
    EXPECT_EQ(cell->soldOutImageView->isHidden(), !c.soldOut);
  }
  // Without seats there is no lowest fare, so nothing stands between the currency sign and 起.
  cell->initCellData(train("G7", Value()));
  EXPECT_EQ(cell->minPrice->text(), "￥起");
}

}  // namespace
