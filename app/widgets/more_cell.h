// The row of the "more" lists: a title over a stretched label background.
#pragma once

#include <memory>
#include <string>

#include "app/widgets/layout_cell.h"

namespace ui {
class ImageView;
class Label;
}  // namespace ui

class MoreCell : public LayoutCell {
 public:
  explicit MoreCell(std::string reuseIdentifier = {});

  const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
  const std::shared_ptr<ui::ImageView>& bgView() const { return bgView_; }

  // Title colour 6f7278; background "v2_label_bg.png" stretched with
  // caps of 5 points.
  void awakeFromNib() override;

 private:
  std::shared_ptr<ui::Label> titleLabel_;
  std::shared_ptr<ui::ImageView> bgView_;
};
