/*
 * Turns an order record into the texts and the status picture of an order row. Amount and status
 * are read as text and parsed to numbers first, and parts that are null are skipped. The picture
 * name and the order time come from free functions, which work without a cell.
 */
#include "shop/goods_order_cell.h"

#include "app/screens/orin_view_controller.h"
#include "app/widgets/ui_image_size.h"
#include "platform/foundation/format.h"
#include "platform/foundation/text.h"
#include "platform/foundation/value.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "shop/goods_record.h"

std::string goodsOrderStatusPicture(int status) {
  switch (status) {
    case kGoodsOrderWaiting:
      return "qkOrderPaying";
    case kGoodsOrderPaid:
      return "qkOrderPayed";
    case kGoodsOrderCancelled:
      return "qkOrderCancel";
    default:
      // An unknown status gives an empty name, which orderState takes as no picture.
      return {};
  }
}

std::string goodsOrderMoment(const std::string& yyyyMMdd, const std::string& HHmmss) {
  // Date and time fall back separately, so a date that cannot be converted appears as received
  // beside a converted time.
  return platform::format(
      "%@ %@", OrinViewController::stringToDateToStringFormat1(yyyyMMdd).value_or(yyyyMMdd),
      OrinViewController::stringToTimeToString(HHmmss).value_or(HHmmss));
}

GoodsOrderCell::GoodsOrderCell(std::string reuseIdentifier)
    : LayoutCell(std::move(reuseIdentifier)) {
  declarePart("sellerLabel", sellerLabel);
  declarePart("moneyLabel", moneyLabel);
  declarePart("dateLabel", dateLabel);
  declarePart("stateLabel", stateLabel);
}

std::shared_ptr<GoodsOrderCell> GoodsOrderCell::load() {
  return LayoutCell::fromLayout<GoodsOrderCell>("GoodsOrderCell");
}

void GoodsOrderCell::orderState(int status) {
  const std::string picture = goodsOrderStatusPicture(status);
  // Setting null for an unknown status also removes a picture left by an earlier call on the same
  // cell.
  if (stateLabel) stateLabel->setImage(picture.empty() ? nullptr : imageName(picture));
}

void GoodsOrderCell::setElements(const platform::Value& order) {
  if (moneyLabel)
    moneyLabel->setText(yuanTextWithoutUnit(
        platform::text::longLongValue(platform::stringOf(order, "commoditypriceamount"))));
  orderState(platform::text::intValue(platform::stringOf(order, "orderstatus")));
  if (dateLabel)
    dateLabel->setText("下单时间：" + goodsOrderMoment(platform::stringOf(order, "orderdate"),
                                                       platform::stringOf(order, "ordertime")));
}
