// The row of one cabin in the flight list: its standard fare, the seats
// left ("充足" when the server gives no count) and the cabin.
#pragma once

#include <memory>
#include <string>

#include "app/widgets/layout_cell.h"
#include "platform/foundation/value_fwd.h"

namespace ui {
class Label;
}

class AirRouteCell : public LayoutCell {
 public:
  explicit AirRouteCell(std::string reuseIdentifier = {});

  std::shared_ptr<ui::Label> priceLabel;
  std::shared_ptr<ui::Label> seatLabel;
  std::shared_ptr<ui::Label> leftCountLabel;

  // The cabin record: PRICE_STAND, COUNT and SEAT.
  void setItemInfo(const platform::Value& cabin);
};
