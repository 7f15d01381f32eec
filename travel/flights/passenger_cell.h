// The row of a frequent passenger in the flight passenger picker: name,
// mobile number and document number, set by the picker.
#pragma once

#include <memory>
#include <string>

#include "app/widgets/layout_cell.h"

namespace ui {
class Label;
}

class PassengerCell : public LayoutCell {
 public:
  explicit PassengerCell(std::string reuseIdentifier = {});

  std::shared_ptr<ui::Label> nameLabel;
  std::shared_ptr<ui::Label> phoneLabel;
  std::shared_ptr<ui::Label> idLabel;
};
