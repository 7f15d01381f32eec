// The row of a transaction list: description, date and result.
#pragma once

#include <memory>
#include <string>

#include "app/widgets/layout_cell.h"

namespace ui {
class Label;
class View;
}  // namespace ui

class TransCell : public LayoutCell {
 public:
  explicit TransCell(std::string reuseIdentifier = {});

  const std::shared_ptr<ui::Label>& descLabel() const { return descLabel_; }
  const std::shared_ptr<ui::Label>& dateLabel() const { return dateLabel_; }
  const std::shared_ptr<ui::Label>& resultLabel() const { return resultLabel_; }
  const std::shared_ptr<ui::View>& bgview() const { return bgview_; }

  // Description colour 3e2c5c; date and result colour 84799a.
  void awakeFromNib() override;

 private:
  std::shared_ptr<ui::Label> descLabel_;
  std::shared_ptr<ui::Label> dateLabel_;
  std::shared_ptr<ui::Label> resultLabel_;
  std::shared_ptr<ui::View> bgview_;
};
