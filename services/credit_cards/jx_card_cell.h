// The row of a credit card in the list with the edit button: the bank
// icon and "holder masked-number" on a label background, blue with a
// white title and the selected arrow while selected or highlighted.
#pragma once

#include <memory>
#include <string>

#include "app/widgets/layout_cell.h"

class ModelBankCard;
namespace ui {
class ImageView;
class Label;
class View;
}  // namespace ui

class JXCardCell : public LayoutCell {
 public:
  explicit JXCardCell(std::string reuseIdentifier = {});

  std::shared_ptr<ui::View> bgView;
  std::shared_ptr<ui::Label> titleLabel;
  std::shared_ptr<ui::ImageView> checkImageView;
  std::shared_ptr<ui::ImageView> imageBg;
  std::shared_ptr<ui::ImageView> iconView;

  // The label background, then the look of an unselected row.
  void awakeFromNib() override;
  // "%@ %@": the holder and the masked number; the bank icon.
  void setcardInfo(const ModelBankCard& card);
  // The bank icon of the bank code.
  void setICon(const std::string& bankId);

  void setSelected(bool selected, bool animated = false) override;
  void setHighlighted(bool highlighted, bool animated = false) override;

 private:
  void applyLook(bool marked);
};
