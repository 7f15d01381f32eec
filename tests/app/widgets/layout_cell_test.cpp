/*
 * Tests cells that LayoutCell::fromLayout builds, where the template argument is the cell class
 * and the string names the layout file. A test loads a cell, makes sure that its parts are
 * connected, and then reads colours, images and texts from them. The two failures differ: a file
 * describing another cell gives a null result, while a file that does not exist throws.
 */
#include "app/widgets/layout_cell.h"

#include <gtest/gtest.h>

#include "app/widgets/more_cell.h"
#include "app/widgets/trans_cell.h"
#include "app/widgets/trans_detail_cell.h"
#include "platform/ui/image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/layout.h"
#include "tests/support/orin_test.h"

namespace {

class LayoutCellTest : public OrinTest {};

TEST_F(LayoutCellTest, MoreCellConnectsItsPartsAndGetsItsLook) {
  auto cell = LayoutCell::fromLayout<MoreCell>("MoreCell");
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->reuseIdentifier(), "MoreCell");
  ASSERT_TRUE(cell->titleLabel());
  ASSERT_TRUE(cell->bgView());
  EXPECT_EQ(cell->titleLabel()->textColor(), ui::Color::rgb255(0x6f, 0x72, 0x78));
  auto background = cell->bgView()->image();
  ASSERT_TRUE(background);
  EXPECT_EQ(background->name(), "v2_label_bg.png");
  EXPECT_EQ(background->leftCapWidth(), 5);
  EXPECT_EQ(background->topCapHeight(), 5);

  // The parts are the cell's content: a person reads the title on the row.
  cell->titleLabel()->setText("关于我们");
  EXPECT_EQ(cell->titleLabel()->superview(), cell->contentView());
  EXPECT_EQ(cell->visibleTexts(), std::vector<std::string>{"关于我们"});
}

TEST_F(LayoutCellTest, TransactionCellsColourTheirLabels) {
  // Both cells use the same two colours but not in the same order: the transaction cell has its
  // first label dark, the detail cell its value.
  const ui::Color dark = ui::Color::rgb255(0x3e, 0x2c, 0x5c);
  const ui::Color muted = ui::Color::rgb255(0x84, 0x79, 0x9a);

  auto trans = LayoutCell::fromLayout<TransCell>("TransCell");
  ASSERT_TRUE(trans);
  // A part that was not connected would be null, so this has to stop the test before the colours
  // are read.
  ASSERT_TRUE(trans->descLabel() && trans->dateLabel() && trans->resultLabel() && trans->bgview());
  EXPECT_EQ(trans->descLabel()->textColor(), dark);
  EXPECT_EQ(trans->dateLabel()->textColor(), muted);
  EXPECT_EQ(trans->resultLabel()->textColor(), muted);

  auto detail = LayoutCell::fromLayout<TransDetailCell>("TransDetailCell");
  ASSERT_TRUE(detail);
  ASSERT_TRUE(detail->nameLabel() && detail->valueLabel() && detail->bgView());
  EXPECT_EQ(detail->nameLabel()->textColor(), muted);
  EXPECT_EQ(detail->valueLabel()->textColor(), dark);
}

TEST_F(LayoutCellTest, AFileOfAnotherCellGivesNothingAndAMissingFileThrows) {
  // The file exists and loads as a MoreCell above, so only the class asked for is wrong.
  EXPECT_FALSE(LayoutCell::fromLayout<TransCell>("MoreCell"));
  EXPECT_THROW(LayoutCell::fromLayout<MoreCell>("NoSuchCell"), ui::InterfaceError);
}

}  // namespace
