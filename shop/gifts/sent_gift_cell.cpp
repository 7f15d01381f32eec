/*
 * Binds the parts of a sent-pack row to its layout and fills them from a record.
 */
#include "shop/gifts/sent_gift_cell.h"

#include "platform/ui/image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "shop/gifts/gift_pack.h"

SentGiftCell::SentGiftCell(std::string reuseIdentifier) : LayoutCell(std::move(reuseIdentifier)) {
  declarePart("tele", tele);
  declarePart("money", money);
  declarePart("date", date);
  declarePart("giftLogoView", giftLogoView);
}

void SentGiftCell::awakeFromNib() {
  LayoutCell::awakeFromNib();
  setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
}

// Each call sets all four parts, so a reused row keeps nothing of its previous record. The parts
// are not tested for null and must have been bound from the layout before.
void SentGiftCell::setItem(const platform::Value& record) {
  tele->setText(GiftPack::maskedMobile(GiftPack::field(record, "recever")));
  money->setText(GiftPack::field(record, "bagamount") + "元");
  date->setText(GiftPack::dayText(GiftPack::field(record, "sendbagdate")));
  giftLogoView->setImage(ui::Image::named(GiftPack::packPicture(record)));
}
