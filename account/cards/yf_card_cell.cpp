/*
 * Registers a cell kind that interface files can name and gives each cell built from one its
 * stretched background once its parts are loaded.
 */
#include "account/cards/yf_card_cell.h"

#include "platform/foundation/value.h"
#include "platform/ui/image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/layout.h"

YFCardCell::YFCardCell(std::string reuseIdentifier) : LayoutCell(std::move(reuseIdentifier)) {
  declarePart("bgView", bgView);
}

void YFCardCell::awakeFromNib() {
  LayoutCell::awakeFromNib();
  // A missing picture leaves bgView as the interface file set it up.
  if (auto background = ui::Image::named("v2_label_bg.png"))
    bgView->setImage(background->stretchable(5, 5));
}

void registerYFCardCellViewKind() {
  ui::registerViewKind("YFCardCell", [](const platform::Value& node) {
    return std::make_shared<YFCardCell>(platform::stringOf(node, "reuseIdentifier"));
  });
}
