// The bank-card grid tile: its card, the choice it reports, and remove
// mode by a long press.
#include "account/bank/card_cell.h"

#include <gtest/gtest.h>

#include "account/centre/trade_list_cell.h"
#include "platform/foundation/value.h"
#include "platform/ui/animation.h"
#include "platform/ui/control.h"
#include "platform/ui/gesture.h"
#include "platform/ui/image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/layout.h"
#include "server/models/model_bank_card.h"
#include "tests/support/orin_test.h"

namespace {

// Stands in for the screen that owns the tile. The tests build a tile from its layout, send it
// taps and presses directly, then compare the two lists kept here, so a missing or repeated report
// shows up. The tile sits in no grid, hence the null grid expected with a choice.
class TileOwner : public CardCellParent {
 public:
  void collectionViewDidSelectCell(GridView* grid, GridViewCell&, int index) override {
    EXPECT_EQ(grid, nullptr);
    chosen.push_back(index);
  }
  void remove(CardCell& cell) override { removed.push_back(&cell); }
  std::vector<int> chosen;
  std::vector<CardCell*> removed;
};

class CardCellTest : public OrinTest {
 protected:
  void SetUp() override {
    // Both kinds are registered before a tile is built; the trade list's is there for the last
    // test, which loads that cell's layout.
    registerCardCellViewKind();
    registerTradeListCellViewKind();
    cell = CardCell::create();
    ASSERT_TRUE(cell);
    // The tag is the index the tile reports, so a tap has to yield 3.
    cell->setTag(3);
    cell->parentView = owner;
  }
  // Looks the recognizer up by its dynamic type, so its place in the list does not matter; null
  // when the tile has none.
  std::shared_ptr<ui::LongPressGestureRecognizer> longPress() const {
    for (const auto& r : cell->gestureRecognizers()) {
      if (auto press = std::dynamic_pointer_cast<ui::LongPressGestureRecognizer>(r)) return press;
    }
    return nullptr;
  }
  std::shared_ptr<TileOwner> owner = std::make_shared<TileOwner>();
  std::shared_ptr<CardCell> cell;
};

TEST_F(CardCellTest, TheTileShowsTheHolderTheMaskedNumberAndTheBanksIcon) {
  ModelBankCard card = ModelBankCard::cardWithDictionary(
      {{"name", "张三"}, {"bankId", "102"}, {"accountNo", "6222021234567890123"}});
  cell->setcardInfo(card);
  EXPECT_EQ(cell->nameLbl->text(), "张三");
  // Four asterisks stand for the eleven digits between the first four and the last four.
  EXPECT_EQ(cell->cardNoLbl->text(), "6222****0123");
  auto icon = cell->bankIconImg->image();
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->name(), "bank_102.jpg");
  const ui::Rect frame = cell->bankIconImg->frame();
  EXPECT_EQ(frame.origin, (ui::Point{20, 10})) << "the icon keeps its origin";
  // The width is fixed and the height follows the image's proportions up to 60: a 120 by 60 image
  // gives 30, while a 60 by 90 one would give 90 and is cut to 60.
  EXPECT_EQ(frame.size.width, 60);
  EXPECT_DOUBLE_EQ(frame.size.height,
                   std::min(60.0, icon->size().height / icon->size().width * 60));

  // A bank id without an icon of its own falls back to the default image.
  cell->setICon(ModelBankCard::cardWithDictionary({{"bankId", "999"}}));
  EXPECT_EQ(cell->bankIconImg->image()->name(), "bank_default.jpg");
}

TEST_F(CardCellTest, ATapTellsTheOwnerTheTilesIndex) {
  EXPECT_TRUE(ui::GestureRecognizer::dispatch(*cell, ui::GestureKind::Tap).recognizer);
  EXPECT_EQ(owner->chosen, (std::vector<int>{3}));
  for (const auto& r : cell->gestureRecognizers()) {
    EXPECT_FALSE(r->cancelsTouchesInView());
    EXPECT_EQ(r->delegate().get(), cell.get());
  }
}

TEST_F(CardCellTest, ALongPressWithRemovingEnabledStartsRemoveModeAndATapLeavesIt) {
  auto press = longPress();
  ASSERT_TRUE(press);
  EXPECT_DOUBLE_EQ(press->minimumPressDuration(), 1.0);

  ui::GestureRecognizer::dispatch(*cell, ui::GestureKind::LongPress);
  EXPECT_FALSE(cell->inRemove) << "removing is not enabled";
  EXPECT_FALSE(ui::layerAnimationForKey(*cell, "position"));

  cell->enableRemove = true;
  ui::GestureRecognizer::dispatch(*cell, ui::GestureKind::LongPress);
  EXPECT_TRUE(cell->inRemove);
  EXPECT_FALSE(cell->removeBtn->isHidden());
  EXPECT_FALSE(cell->removeBtnMock->isHidden());
  auto wobble = ui::layerAnimationForKey(*cell, "position");
  ASSERT_TRUE(wobble);
  // The wobble runs 5 points to either side of the centre; out and back takes 0.1 seconds, so four
  // repeats last 0.4.
  const ui::Point centre = cell->center();
  EXPECT_EQ(wobble->keyPath, "position");
  EXPECT_EQ(wobble->fromValue, (ui::Point{centre.x - 5, centre.y}));
  EXPECT_EQ(wobble->toValue, (ui::Point{centre.x + 5, centre.y}));
  EXPECT_DOUBLE_EQ(wobble->duration, 0.05);
  EXPECT_EQ(wobble->repeatCount, 4);
  EXPECT_TRUE(wobble->autoreverses);

  // The button reports the tile and leaves remove mode on, which is why the next tap is spent on
  // leaving it and chooses nothing.
  cell->removeBtn->simulateTap();
  ASSERT_EQ(owner->removed.size(), 1u);
  EXPECT_EQ(owner->removed[0], cell.get());

  ui::GestureRecognizer::dispatch(*cell, ui::GestureKind::Tap);
  EXPECT_FALSE(cell->inRemove);
  EXPECT_TRUE(cell->removeBtn->isHidden());
  EXPECT_TRUE(cell->removeBtnMock->isHidden());
  EXPECT_TRUE(owner->chosen.empty()) << "the tap only left remove mode";
}

TEST_F(CardCellTest, AFileOfAnotherKindGivesNoTileAndAMissingFileThrows) {
  // Two failures a caller must tell apart: a layout whose cell is of another class gives null, a
  // layout that does not exist throws.
  EXPECT_FALSE(GridViewCell::fromLayout<CardCell>("TradeListCell"));
  EXPECT_THROW(GridViewCell::fromLayout<CardCell>("NoSuchTile"), ui::InterfaceError);
}

}  // namespace
