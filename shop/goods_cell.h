// The goods row of every micro-shop list (60 points high): picture, name,
// type text and "￥%0.2f元" of the unit price. The count label is left to
// the screens that show quantities.
#pragma once

#include <memory>
#include <string>

#include "app/widgets/layout_cell.h"
#include "platform/foundation/value_fwd.h"

namespace ui {
class ImageView;
class Label;
}  // namespace ui

class GoodsCell : public LayoutCell {
 public:
  static constexpr double kHeight = 60;

  explicit GoodsCell(std::string reuseIdentifier = {});

  // A fresh row from the interface file "GoodsCell".
  static std::shared_ptr<GoodsCell> load();

  std::shared_ptr<ui::ImageView> goodsImageView;
  std::shared_ptr<ui::Label> nameLabel;
  std::shared_ptr<ui::Label> typeLabel;
  std::shared_ptr<ui::Label> priceLabel;
  std::shared_ptr<ui::Label> countLabel;

  // Fills the row from a goods record; the picture of its `id` comes
  // through the image download cache, without a placeholder.
  void setElements(const platform::Value& goods);
  // The same, the picture of another goods identifier (order lines name
  // their goods by `commodityid`).
  void setElements(const platform::Value& goods, const std::string& pictureId);
};
