// The row of one flight order: amount, airports, times, day, the order's
// state as the server words it, and the flight with its airline's name.
#pragma once

#include <memory>
#include <string>

#include "app/widgets/layout_cell.h"
#include "platform/foundation/value_fwd.h"

namespace ui {
class Label;
}

class OrderListCell : public LayoutCell {
 public:
  explicit OrderListCell(std::string reuseIdentifier = {});

  std::shared_ptr<ui::Label> startCityLabel;
  std::shared_ptr<ui::Label> endCityLabel;
  std::shared_ptr<ui::Label> airNameLabel;
  std::shared_ptr<ui::Label> startTimeLabel;
  std::shared_ptr<ui::Label> endTimeLabel;
  std::shared_ptr<ui::Label> dateLabel;
  std::shared_ptr<ui::Label> priceLabel;
  std::shared_ptr<ui::Label> seatLabel;

  // The flight order record.
  void setItemInfo(const platform::Value& order);
};
