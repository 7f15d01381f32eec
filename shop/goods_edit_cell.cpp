/*
 * Fills name and price of a cart row and registers the builder for its kind of stepper. Quantity
 * text, stepper value and tag are left to the cart controller, which knows the row. The
 * registration has to run before a layout naming that kind is loaded.
 */
#include "shop/goods_edit_cell.h"

#include "platform/foundation/value.h"
#include "platform/ui/controls.h"
#include "platform/ui/label.h"
#include "platform/ui/layout.h"
#include "shop/goods_record.h"

GoodsEditCell::GoodsEditCell(std::string reuseIdentifier) : LayoutCell(std::move(reuseIdentifier)) {
  declarePart("nameLabel", nameLabel);
  declarePart("moneyLabel", moneyLabel);
  declarePart("countLabel", countLabel);
  declarePart("stepperBtn", stepperBtn);
}

std::shared_ptr<GoodsEditCell> GoodsEditCell::load() {
  return LayoutCell::fromLayout<GoodsEditCell>("GoodsEditCell");
}

void GoodsEditCell::setElements(const platform::Value& goods) {
  if (nameLabel) nameLabel->setText(platform::stringOf(goods, "commodityname"));
  if (moneyLabel) moneyLabel->setText(yuanText(goodsPrice(goods)));
}

void registerGoodsStepperKind() {
  ui::registerViewKind("GoodsStepper", [](const platform::Value& node) {
    auto stepper = std::make_shared<ui::Stepper>();
    // A node without these attributes gives a stepper from 0 to 100 in steps of 1.
    stepper->setMinimumValue(platform::doubleOf(node, "minimum", 0));
    stepper->setMaximumValue(platform::doubleOf(node, "maximum", 100));
    stepper->setStepValue(platform::doubleOf(node, "step", 1));
    return stepper;
  });
}
