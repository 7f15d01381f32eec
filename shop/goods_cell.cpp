/*
 * Binds the parts of a goods row by name and fills them from a goods record, skipping a part that
 * is null. The short setElements passes the record's own id to the long one, so both fill the row
 * in the same way.
 */
#include "shop/goods_cell.h"

#include "app/widgets/image_download_cache.h"
#include "platform/foundation/value.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "shop/goods_record.h"

GoodsCell::GoodsCell(std::string reuseIdentifier) : LayoutCell(std::move(reuseIdentifier)) {
  declarePart("goodsImageView", goodsImageView);
  declarePart("nameLabel", nameLabel);
  declarePart("typeLabel", typeLabel);
  declarePart("priceLabel", priceLabel);
  declarePart("countLabel", countLabel);
}

std::shared_ptr<GoodsCell> GoodsCell::load() {
  return LayoutCell::fromLayout<GoodsCell>("GoodsCell");
}

void GoodsCell::setElements(const platform::Value& goods) {
  setElements(goods, platform::stringOf(goods, "id"));
}

// Only the picture depends on pictureId: for an order line with commodityid "42", passing "42"
// loads that picture while the texts still come from the line.
void GoodsCell::setElements(const platform::Value& goods, const std::string& pictureId) {
  if (goodsImageView)
    ImageDownloadCache::shared()->setImageWithURL(goodsImageView, goodsPictureURL(pictureId),
                                                  nullptr);
  if (nameLabel) nameLabel->setText(platform::stringOf(goods, "commodityname"));
  if (priceLabel) priceLabel->setText(yuanText(goodsPrice(goods)));
  if (typeLabel) typeLabel->setText(goodsTypeText(goods));
}
