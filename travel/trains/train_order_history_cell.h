// A row of the train order history: train, stations, times, travel day,
// order state and amount, coloured by the group of the state (waiting,
// ended, done) with the group's picture behind the row.
#pragma once

#include <memory>
#include <string>

#include "app/widgets/layout_cell.h"
#include "platform/foundation/value_fwd.h"

namespace ui {
class Label;
}  // namespace ui

class TrainOrderHistoryCell : public LayoutCell {
 public:
  explicit TrainOrderHistoryCell(std::string reuseIdentifier = {});

  std::shared_ptr<ui::Label> trainNo;
  std::shared_ptr<ui::Label> outCity;
  std::shared_ptr<ui::Label> arrayCity;
  std::shared_ptr<ui::Label> goTime;
  std::shared_ptr<ui::Label> toTime;
  std::shared_ptr<ui::Label> goDate;
  std::shared_ptr<ui::Label> state;
  std::shared_ptr<ui::Label> amount;

  // Fills and colours the row from a train order record.
  void initCellData(const platform::Value& order);
};
