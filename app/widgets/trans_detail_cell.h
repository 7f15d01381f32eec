// The row of a transaction's details: a name and its value.
#pragma once

#include <memory>
#include <string>

#include "app/widgets/layout_cell.h"

namespace ui {
class Label;
class View;
}  // namespace ui

class TransDetailCell : public LayoutCell {
 public:
  explicit TransDetailCell(std::string reuseIdentifier = {});

  const std::shared_ptr<ui::Label>& nameLabel() const { return nameLabel_; }
  const std::shared_ptr<ui::Label>& valueLabel() const { return valueLabel_; }
  const std::shared_ptr<ui::View>& bgView() const { return bgView_; }

  // Name colour 84799a; value colour 3e2c5c.
  void awakeFromNib() override;

 private:
  std::shared_ptr<ui::Label> nameLabel_;
  std::shared_ptr<ui::Label> valueLabel_;
  std::shared_ptr<ui::View> bgView_;
};
