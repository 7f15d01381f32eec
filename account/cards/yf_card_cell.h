// The row of a prepaid card in the card list: a stretched background
// picture behind what the list puts on it. Built from the interface file
// "YFCardCell".
#pragma once

#include <memory>
#include <string>

#include "app/widgets/layout_cell.h"

namespace ui {
class ImageView;
}

class YFCardCell : public LayoutCell {
 public:
  explicit YFCardCell(std::string reuseIdentifier = "YFCardCell");

  std::shared_ptr<ui::ImageView> bgView;

  // The background shows "v2_label_bg.png", stretched past caps of 5.
  void awakeFromNib() override;
};

// Makes "YFCardCell" known to interface files.
void registerYFCardCellViewKind();
