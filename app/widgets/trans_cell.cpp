/*
 * Names the row's parts for the layout to fill, then colours the labels once it has loaded.
 */
#include "app/widgets/trans_cell.h"

#include "app/widgets/utils.h"
#include "platform/ui/label.h"

TransCell::TransCell(std::string reuseIdentifier) : LayoutCell(std::move(reuseIdentifier)) {
  declarePart("descLabel", descLabel_);
  declarePart("dateLabel", dateLabel_);
  declarePart("resultLabel", resultLabel_);
  declarePart("bgview", bgview_);
}

void TransCell::awakeFromNib() {
  LayoutCell::awakeFromNib();
  // Each label is checked first, so a layout without one of them still loads.
  if (descLabel_) descLabel_->setTextColor(*Utils::colorWithHexString("3e2c5c"));
  auto muted = *Utils::colorWithHexString("84799a");
  if (dateLabel_) dateLabel_->setTextColor(muted);
  if (resultLabel_) resultLabel_->setTextColor(muted);
}
