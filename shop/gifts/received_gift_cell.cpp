/*
 * Fills one table row with up to two gift packs and passes touches on them to the list in `obj`.
 * setItemElement shows the item it fills but hides nothing, so a reused row needs hideItems first;
 * otherwise a position without a record would keep its previous pack.
 */
#include "shop/gifts/received_gift_cell.h"

#include "platform/ui/image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "shop/gifts/gift_list_vc.h"
#include "shop/gifts/gift_pack.h"
#include "shop/gifts/labelled_button.h"

ReceivedGiftCell::ReceivedGiftCell(std::string reuseIdentifier) : LayoutCell(std::move(reuseIdentifier)) {
  declarePart("item0", item0);
  declarePart("item1", item1);
  declarePart("imageView0", imageView0);
  declarePart("imageView1", imageView1);
  declarePart("money0", money0);
  declarePart("money1", money1);
  declarePart("name0", name0);
  declarePart("name1", name1);
  declarePart("tele0", tele0);
  declarePart("tele1", tele1);
  declarePart("date0", date0);
  declarePart("date1", date1);
}

void ReceivedGiftCell::awakeFromNib() {
  LayoutCell::awakeFromNib();
  setSelectionStyle(ui::TableViewCellSelectionStyle::None);
  // The handler holds the cell weakly because the cell owns the button and the button its handler;
  // a strong pointer would close a cycle. shared_from_this needs a cell already owned by a
  // shared_ptr, so this cannot move to the constructor.
  for (const auto& button : {item0, item1}) {
    std::weak_ptr<ReceivedGiftCell> weak =
        std::static_pointer_cast<ReceivedGiftCell>(shared_from_this());
    button->addTarget(this, "itemPressed:", ui::kTouchUpInside, [weak](ui::Control& sender) {
      auto cell = weak.lock();
      // A touch is dropped when the cell or its list no longer exists.
      if (auto list = cell ? cell->obj.lock() : nullptr) list->itemPressed(sender);
    });
  }
}

void ReceivedGiftCell::hideItems() {
  item0->setHidden(true);
  item1->setHidden(true);
}

void ReceivedGiftCell::setItemElement(int index, int position, const platform::Value& record) {
  // Any position other than 0 means the right item, as in item().
  const bool left = position == 0;
  const auto& picture = left ? imageView0 : imageView1;
  picture->setImage(ui::Image::named(GiftPack::packPicture(record)));
  (left ? money0 : money1)->setText("￥" + GiftPack::field(record, "bagamount"));
  (left ? name0 : name1)->setText(GiftPack::receivedStateText(record));
  (left ? tele0 : tele1)->setText(GiftPack::maskedMobile(GiftPack::field(record, "sender")));
  (left ? date0 : date1)->setText(GiftPack::dayText(GiftPack::field(record, "sendbagdate")));
  const auto& shown = item(position);
  // itemPressed receives just the control, so the tag is what carries the record's index.
  shown->setTag(index);
  shown->setHidden(false);
}
