// The goods order row (65 points high): the other party (set by the list),
// "￥%0.2f" of the amount, "下单时间：yyyy-MM-dd HH:mm:ss" and the status
// picture. The goods-order record holds texts: orderno, buyersno,
// sellerno, commoditypriceamount (fen), orderstatus, orderdate
// (yyyyMMdd), ordertime (HHmmss), and in the detail paydate and paytime.
#pragma once

#include <memory>
#include <string>

#include "app/widgets/layout_cell.h"
#include "platform/foundation/value_fwd.h"

namespace ui {
class ImageView;
class Label;
}  // namespace ui

// Order status codes.
inline constexpr int kGoodsOrderWaiting = 2;
inline constexpr int kGoodsOrderPaid = 3;
inline constexpr int kGoodsOrderCancelled = 4;

// The picture of a status: "qkOrderPaying", "qkOrderPayed", "qkOrderCancel"
// for 2, 3, 4; nothing for any other status.
std::string goodsOrderStatusPicture(int status);
// "yyyy-MM-dd HH:mm:ss" of a date "yyyyMMdd" and a time "HHmmss"; a part
// that does not match its pattern is shown as it came.
std::string goodsOrderMoment(const std::string& yyyyMMdd, const std::string& HHmmss);

class GoodsOrderCell : public LayoutCell {
 public:
  static constexpr double kHeight = 65;

  explicit GoodsOrderCell(std::string reuseIdentifier = {});
  static std::shared_ptr<GoodsOrderCell> load();

  std::shared_ptr<ui::Label> sellerLabel;
  std::shared_ptr<ui::Label> moneyLabel;
  std::shared_ptr<ui::Label> dateLabel;
  std::shared_ptr<ui::ImageView> stateLabel;

  void setElements(const platform::Value& order);
  // The status picture (none for an unknown status).
  void orderState(int status);
};
