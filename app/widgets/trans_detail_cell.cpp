/*
 * Names the row's three parts for the layout to fill, then gives the name and value labels their
 * colours after loading, skipping a label that is absent.
 */
#include "app/widgets/trans_detail_cell.h"

#include "app/widgets/utils.h"
#include "platform/ui/label.h"

TransDetailCell::TransDetailCell(std::string reuseIdentifier)
    : LayoutCell(std::move(reuseIdentifier)) {
  declarePart("nameLabel", nameLabel_);
  declarePart("valueLabel", valueLabel_);
  declarePart("bgView", bgView_);
}

void TransDetailCell::awakeFromNib() {
  LayoutCell::awakeFromNib();
  if (nameLabel_) nameLabel_->setTextColor(*Utils::colorWithHexString("84799a"));
  if (valueLabel_) valueLabel_->setTextColor(*Utils::colorWithHexString("3e2c5c"));
}
