// A row of the sent gift packs: the masked recipient, the amount, the day
// of sending and the pack's picture, with a disclosure indicator. Built
// from the layout "SentGiftCell", reused under "SentGiftTVCell".
#pragma once

#include <memory>
#include <string>

#include "app/widgets/layout_cell.h"
#include "platform/foundation/value_fwd.h"

namespace ui {
class ImageView;
class Label;
}  // namespace ui

class SentGiftCell : public LayoutCell {
 public:
  static constexpr const char* kReuseIdentifier = "SentGiftTVCell";

  explicit SentGiftCell(std::string reuseIdentifier = kReuseIdentifier);

  std::shared_ptr<ui::Label> tele;
  std::shared_ptr<ui::Label> money;
  std::shared_ptr<ui::Label> date;
  std::shared_ptr<ui::ImageView> giftLogoView;

  void awakeFromNib() override;
  // Fills the row from a gift-pack record.
  void setItem(const platform::Value& record);
};
