// The header of one flight in the flight list: departure and arrival
// times, airline and flight number, aircraft, non-stop or not, and the
// lowest fare. A tap on it opens or closes the flight's cabins.
#pragma once

#include <memory>
#include <string>

#include "app/widgets/layout_cell.h"
#include "platform/foundation/value_fwd.h"

namespace ui {
class Label;
}

class AirRouteHeaderCell : public LayoutCell {
 public:
  explicit AirRouteHeaderCell(std::string reuseIdentifier = {});

  std::shared_ptr<ui::Label> startTimeLabel;
  std::shared_ptr<ui::Label> endTimeLabel;
  std::shared_ptr<ui::Label> airNameLabel;
  std::shared_ptr<ui::Label> airTypeLabel;
  std::shared_ptr<ui::Label> remarkLabel;
  std::shared_ptr<ui::Label> priceLabel;
};
