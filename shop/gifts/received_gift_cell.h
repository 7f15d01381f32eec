// A row of the received gift packs: two packs side by side, each a
// touchable item with the pack's picture, the amount, its state, the
// masked sender and the day of sending. Built from the layout
// "ReceivedGiftCell", reused under "ReceiveTVCell".
#pragma once

#include <array>
#include <memory>
#include <string>

#include "app/widgets/layout_cell.h"
#include "platform/foundation/value_fwd.h"

class GiftListVC;
class LabelledButton;

namespace ui {
class ImageView;
class Label;
}  // namespace ui

class ReceivedGiftCell : public LayoutCell {
 public:
  static constexpr const char* kReuseIdentifier = "ReceiveTVCell";

  explicit ReceivedGiftCell(std::string reuseIdentifier = kReuseIdentifier);

  // The left (0) and right (1) item with their picture and labels.
  std::shared_ptr<LabelledButton> item0, item1;
  std::shared_ptr<ui::ImageView> imageView0, imageView1;
  std::shared_ptr<ui::Label> money0, money1;
  std::shared_ptr<ui::Label> name0, name1;
  std::shared_ptr<ui::Label> tele0, tele1;
  std::shared_ptr<ui::Label> date0, date1;
  // The list that hears the touches on the items.
  std::weak_ptr<GiftListVC> obj;

  // The items touch-up to itemPressed: of `obj`.
  void awakeFromNib() override;
  void hideItems();
  // Fills and shows the item at `position` (0 left, 1 right) with the
  // record at `index` of the whole list; the item's tag becomes the index.
  void setItemElement(int index, int position, const platform::Value& record);

  // The item at a position (0 or 1).
  std::shared_ptr<LabelledButton> item(int position) const { return position == 0 ? item0 : item1; }
};
