// The row of a frequent passenger: name, mobile number, document number
// (the middle eight characters of one longer than 14 masked) and document
// type; the edit affordance is shown or hidden by the list that owns it.
#pragma once

#include <memory>
#include <string>

#include "app/widgets/layout_cell.h"
#include "platform/foundation/value_fwd.h"

namespace ui {
class Button;
class ImageView;
class Label;
}  // namespace ui

class TrainPassengerCell : public LayoutCell {
 public:
  explicit TrainPassengerCell(std::string reuseIdentifier = {});

  std::shared_ptr<ui::Label> name;
  std::shared_ptr<ui::Label> mobileNo;
  std::shared_ptr<ui::Label> pid;
  std::shared_ptr<ui::Label> pidType;
  std::shared_ptr<ui::Button> updateBtn;
  std::shared_ptr<ui::ImageView> updateImageView;
  // The record's CID.
  std::string linkManNum;

  void initCellData(const platform::Value& passenger);

  // "110101199001017777" as "110101********7777"; 14 characters or fewer unchanged.
  static std::string maskedDocumentNumber(const std::string& number);
};
