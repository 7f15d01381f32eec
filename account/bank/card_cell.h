// A bank card as a tile of a grid: the bank's icon, the holder and the
// masked number. Its owner may let a long press put it into remove mode
// (the remove button shows and the tile wobbles); a tap then leaves remove
// mode, otherwise a tap tells the owner the tile was chosen. Built from
// the interface file "CardCell".
#pragma once

#include <memory>

#include "app/widgets/grid_view_cell.h"
#include "platform/ui/gesture.h"

class ModelBankCard;
namespace ui {
class Button;
class Control;
class ImageView;
class Label;
}  // namespace ui

class CardCell;

// The owner of tiles: hears that one was chosen, and that one asks to go.
class CardCellParent : public GridViewDelegate {
 public:
  virtual void remove(CardCell& cell) = 0;
};

class CardCell : public GridViewCell, public ui::GestureRecognizerDelegate {
 public:
  static constexpr double kLongPressSeconds = 1.0;

  explicit CardCell(ui::Rect frame = {});

  // A tile from the interface file, with its tap and long-press recognisers.
  static std::shared_ptr<CardCell> create();

  std::shared_ptr<ui::ImageView> bankIconImg;
  std::shared_ptr<ui::Label> nameLbl;
  std::shared_ptr<ui::Label> cardNoLbl;
  std::shared_ptr<ui::Button> removeBtn;
  std::shared_ptr<ui::View> removeBtnMock;
  // Set by the owner: a long press may start remove mode.
  bool enableRemove = false;
  // Remove mode is on.
  bool inRemove = false;
  std::weak_ptr<CardCellParent> parentView;

  // Holder, the number as "6222****0123" and the bank's icon.
  void setcardInfo(const ModelBankCard& card);
  // The icon "bank_<bankId>.jpg" (else "bank_default.jpg"), 60 points wide
  // and as high as its proportions give, at most 60.
  void setICon(const ModelBankCard& card);
  // Asks the owner to remove the tile.
  void removeBtnTapped(ui::Control& sender);
  // Leaves remove mode, or tells the owner the tile (its tag the index) was chosen.
  void myCellTapPressed(ui::GestureRecognizer& recognizer);
  // As the press begins, with removing enabled: remove mode and the wobble.
  void myCellLongPressed(ui::GestureRecognizer& recognizer);

  void awakeFromNib() override;

 private:
  void addRecognizers();
};

// Makes "CardCell" known to interface files.
void registerCardCellViewKind();
