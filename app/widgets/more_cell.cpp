/*
 * Names the cell's parts in the constructor, because loading looks them up later, and styles them
 * in awakeFromNib once they are connected. Parts not found are skipped.
 */
#include "app/widgets/more_cell.h"

#include "app/widgets/utils.h"
#include "platform/ui/image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"

MoreCell::MoreCell(std::string reuseIdentifier) : LayoutCell(std::move(reuseIdentifier)) {
  declarePart("titleLabel", titleLabel_);
  declarePart("bgView", bgView_);
}

void MoreCell::awakeFromNib() {
  LayoutCell::awakeFromNib();
  if (titleLabel_) titleLabel_->setTextColor(*Utils::colorWithHexString("6f7278"));
  if (bgView_) {
    auto background = ui::Image::named("v2_label_bg.png");
    // If the picture cannot be found, the background is cleared.
    bgView_->setImage(background ? background->stretchable(5, 5) : nullptr);
  }
}
