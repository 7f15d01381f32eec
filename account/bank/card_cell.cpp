/*
 * Runs one card tile that is either in its normal state or in remove mode, as recorded by
 * inRemove. Creation loads the layout, connects the remove button as the tile awakes, and then
 * attaches the gestures. A long press enters remove mode and a tap leaves it; other taps and the
 * remove button are passed to the owner. The tile holds its owner weakly and does nothing when the
 * owner is gone.
 */
#include "account/bank/card_cell.h"

#include <algorithm>

#include "app/widgets/utils.h"
#include "platform/foundation/value.h"
#include "platform/ui/animation.h"
#include "platform/ui/control.h"
#include "platform/ui/image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/layout.h"
#include "server/models/model_bank_card.h"
#include "services/credit_cards/credit_card_cell.h"

CardCell::CardCell(ui::Rect frame) {
  setFrame(frame);
  declarePart("bankIconImg", bankIconImg);
  declarePart("nameLbl", nameLbl);
  declarePart("cardNoLbl", cardNoLbl);
  declarePart("removeBtn", removeBtn);
  declarePart("removeBtnMock", removeBtnMock);
}

std::shared_ptr<CardCell> CardCell::create() {
  auto cell = GridViewCell::fromLayout<CardCell>("CardCell");
  // Recognisers are added only once the tile has a shared owner, because addRecognizers calls
  // shared_from_this(). A null tile is returned as it is.
  if (cell) cell->addRecognizers();
  return cell;
}

void CardCell::awakeFromNib() {
  GridViewCell::awakeFromNib();
  if (!removeBtn) return;
  // The tile owns the button, so a strong capture in the button's handler would form a cycle and
  // keep the tile alive.
  std::weak_ptr<ui::View> weak = weak_from_this();
  removeBtn->addTarget(this, "removeBtnTapped:", ui::kTouchUpInside, [weak](ui::Control& sender) {
    if (auto self = std::static_pointer_cast<CardCell>(weak.lock())) self->removeBtnTapped(sender);
  });
}

void CardCell::addRecognizers() {
  std::weak_ptr<ui::View> weak = weak_from_this();
  auto tap = std::make_shared<ui::TapGestureRecognizer>(
      this, "myCellTapPressed:", [weak](ui::GestureRecognizer& r) {
        if (auto self = std::static_pointer_cast<CardCell>(weak.lock())) self->myCellTapPressed(r);
      });
  auto press = std::make_shared<ui::LongPressGestureRecognizer>(
      this, "myCellLongPressed:", [weak](ui::GestureRecognizer& r) {
        if (auto self = std::static_pointer_cast<CardCell>(weak.lock())) self->myCellLongPressed(r);
      });
  press->setMinimumPressDuration(kLongPressSeconds);
  auto self = std::static_pointer_cast<CardCell>(shared_from_this());
  for (const std::shared_ptr<ui::GestureRecognizer>& recognizer :
       {std::static_pointer_cast<ui::GestureRecognizer>(tap),
        std::static_pointer_cast<ui::GestureRecognizer>(press)}) {
    recognizer->setDelegate(std::static_pointer_cast<ui::GestureRecognizerDelegate>(self));
    // Recognising a gesture must not cancel the touch, or controls inside the tile, such as the
    // remove button, could miss their touch-up.
    recognizer->setCancelsTouchesInView(false);
    addGestureRecognizer(recognizer);
  }
}

void CardCell::setcardInfo(const ModelBankCard& card) {
  nameLbl->setText(card.cardUserName());
  cardNoLbl->setText(Utils::newCardString(card.cardCardNo()));
  setICon(card);
}

void CardCell::setICon(const ModelBankCard& card) {
  auto icon = ui::Image::named(bankIconName(card.bankId()));
  bankIconImg->setImage(icon);
  const ui::Rect frame = bankIconImg->frame();
  double height = 60;
  // A 120 x 90 picture gives 90 / 120 * 60 = 45 points; a 100 x 200 one gives 120, cut to 60. A
  // missing picture or zero width keeps 60 and avoids the division.
  if (icon && icon->size().width > 0)
    height = std::min(60.0, icon->size().height / icon->size().width * 60);
  bankIconImg->setFrame({frame.origin.x, frame.origin.y, 60, height});
}

void CardCell::removeBtnTapped(ui::Control&) {
  if (auto parent = parentView.lock()) parent->remove(*this);
}

void CardCell::myCellTapPressed(ui::GestureRecognizer&) {
  // This tap is used up by leaving remove mode: the owner is not told, and it takes another tap to
  // choose the tile.
  if (inRemove) {
    inRemove = false;
    removeBtn->setHidden(true);
    removeBtnMock->setHidden(true);
    return;
  }
  if (auto parent = parentView.lock()) parent->collectionViewDidSelectCell(nullptr, *this, tag());
}

void CardCell::myCellLongPressed(ui::GestureRecognizer& recognizer) {
  // A long press also reports later states as the finger moves and lifts; acting only on Began
  // starts the wobble once per press.
  if (!enableRemove || recognizer.state() != ui::GestureRecognizerState::Began) return;
  // The flag and both hidden states change together here and in myCellTapPressed, so the flag
  // keeps matching what shows.
  inRemove = true;
  removeBtn->setHidden(false);
  removeBtnMock->setHidden(false);
  const ui::Point centre = center();
  // The ends lie 5 points either side of the centre: x = 100 runs between 95 and 105, with y
  // unchanged.
  ui::addLayerAnimation(
      shared_from_this(), "position",
      ui::LayerAnimation{
          "position", {centre.x - 5, centre.y}, {centre.x + 5, centre.y}, 0.05, 4, true});
}

void registerCardCellViewKind() {
  ui::registerViewKind("CardCell",
                       [](const platform::Value&) { return std::make_shared<CardCell>(); });
}
