// The row of one transaction record: name, status, signed amount, balance
// after it and the moment it was made. Built from the interface file
// "TradeListCell".
#pragma once

#include <memory>
#include <string>

#include "app/widgets/layout_cell.h"
#include "platform/foundation/value_fwd.h"

namespace ui {
class Label;
}

class TradeListCell : public LayoutCell {
 public:
  static constexpr const char* kReuseIdentifier = "TradeListCell";

  explicit TradeListCell(std::string reuseIdentifier = kReuseIdentifier);

  std::shared_ptr<ui::Label> nameLabel;
  std::shared_ptr<ui::Label> dateLabel;
  std::shared_ptr<ui::Label> statusLabel;
  std::shared_ptr<ui::Label> balanceLabel;
  std::shared_ptr<ui::Label> amountLabel;

  // Fills the row from a record: the amount signed and coloured by
  // `payTag` (0 income in green, 1 expense in red, else black), the balance
  // as the server wrote it, the date and time joined.
  void setItemInfo(const platform::Value& record);
};

// What the transaction screens show of a record.
namespace trade_text {
// The number a money text of yuan holds, with two decimals ("12.50");
// unreadable text reads as 0.
std::string yuan(const std::string& text);
// `localDate` and `localTime` as "yyyy-MM-dd HH:mm:ss"; empty when they
// do not read as yyyyMMdd and HHmmss.
std::string moment(const platform::Value& record);
}  // namespace trade_text

// Makes "TradeListCell" known to interface files.
void registerTradeListCellViewKind();
