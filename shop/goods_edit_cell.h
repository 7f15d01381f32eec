// The cart row: name, "￥%0.2f元" of the unit price, the quantity and a
// stepper that changes it (its range and step are the interface file's).
#pragma once

#include <memory>
#include <string>

#include "app/widgets/layout_cell.h"
#include "platform/foundation/value_fwd.h"

namespace ui {
class Label;
class Stepper;
}  // namespace ui

class GoodsEditCell : public LayoutCell {
 public:
  static constexpr double kHeight = 60;

  explicit GoodsEditCell(std::string reuseIdentifier = {});
  // A fresh row from the interface file "GoodsEditCell".
  static std::shared_ptr<GoodsEditCell> load();

  std::shared_ptr<ui::Label> nameLabel;
  std::shared_ptr<ui::Label> moneyLabel;
  std::shared_ptr<ui::Label> countLabel;
  std::shared_ptr<ui::Stepper> stepperBtn;

  void setElements(const platform::Value& goods);
};

// The view kind "GoodsStepper" of the interface files: a stepper with the
// node's "minimum", "maximum" and "step".
void registerGoodsStepperKind();
