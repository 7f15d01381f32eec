/*
 * Fills and colours one credit-card row. The constructor ties the named layout parts to their
 * fields, awakeFromNib puts on the stretched label picture and the unmarked look, and setcardInfo
 * writes the text and the icon. Selection and highlighting both end in applyLook, which alone
 * picks the colours and the arrow. A part the layout lacks stays null and is skipped.
 */
#include "services/credit_cards/jx_card_cell.h"

#include "app/widgets/utils.h"
#include "platform/foundation/format.h"
#include "platform/ui/image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "server/models/model_bank_card.h"
#include "services/credit_cards/credit_card_cell.h"

JXCardCell::JXCardCell(std::string reuseIdentifier) : LayoutCell(std::move(reuseIdentifier)) {
  declarePart("bgView", bgView);
  declarePart("titleLabel", titleLabel);
  declarePart("checkImageView", checkImageView);
  declarePart("imageBg", imageBg);
  declarePart("iconView", iconView);
}

void JXCardCell::awakeFromNib() {
  LayoutCell::awakeFromNib();
  if (imageBg) {
    auto background = ui::Image::named("v2_label_bg.png");
    imageBg->setImage(background ? background->stretchable(5, 5) : nullptr);
  }
  applyLook(false);
}

void JXCardCell::setcardInfo(const ModelBankCard& card) {
  if (titleLabel)
    titleLabel->setText(platform::format("%@ %@", card.cardUserName(), Utils::newCardString(card.cardCardNo())));
  setICon(card.bankId());
}

void JXCardCell::setICon(const std::string& bankId) {
  if (iconView) iconView->setImage(ui::Image::named(bankIconName(bankId)));
}

void JXCardCell::setSelected(bool selected, bool animated) {
  LayoutCell::setSelected(selected, animated);
  // The row stays marked while either state holds: when a touch ends on a selected row,
  // highlighted turns false but isSelected() keeps the look.
  applyLook(selected || isHighlighted());
}

void JXCardCell::setHighlighted(bool highlighted, bool animated) {
  LayoutCell::setHighlighted(highlighted, animated);
  applyLook(highlighted || isSelected());
}

void JXCardCell::applyLook(bool marked) {
  if (bgView) bgView->setBackgroundColor(marked ? *Utils::colorWithHexString("2147d4") : ui::Color::clear());
  if (titleLabel)
    titleLabel->setTextColor(marked ? ui::Color::whiteColor() : *Utils::colorWithHexString("6f7278"));
  if (checkImageView)
    checkImageView->setImage(
        ui::Image::named(marked ? "v2_right_arrow_selected.png" : "v2_right_arrow_narmal.png"));
}
