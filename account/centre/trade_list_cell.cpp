/*
 * Turns a transaction record into the texts and colours of one table row, and registers the row's
 * class so that interface files can create it by name. The money and time formatting stands apart
 * from the cell, so other screens can use it too.
 */
#include "account/centre/trade_list_cell.h"

#include <cstdio>

#include "app/screens/orin_view_controller.h"
#include "platform/foundation/text.h"
#include "platform/foundation/value.h"
#include "platform/ui/color.h"
#include "platform/ui/label.h"
#include "platform/ui/layout.h"

namespace trade_text {

std::string yuan(const std::string& text) {
  // snprintf never writes past the buffer; a longer result would be cut to 63 characters.
  char out[64];
  std::snprintf(out, sizeof out, "%0.2f", platform::text::doubleValue(text));
  return out;
}

std::string moment(const platform::Value& record) {
  return OrinViewController::stringToDateToString(platform::stringOf(record, "localDate"),
                                                  platform::stringOf(record, "localTime"))
      .value_or("");
}

}  // namespace trade_text

TradeListCell::TradeListCell(std::string reuseIdentifier) : LayoutCell(std::move(reuseIdentifier)) {
  declarePart("nameLabel", nameLabel);
  declarePart("dateLabel", dateLabel);
  declarePart("statusLabel", statusLabel);
  declarePart("balanceLabel", balanceLabel);
  declarePart("amountLabel", amountLabel);
}

void TradeListCell::setItemInfo(const platform::Value& record) {
  nameLabel->setText(platform::stringOf(record, "transName"));
  balanceLabel->setText("余额：" + platform::stringOf(record, "balance") + "元");
  statusLabel->setText(platform::stringOf(record, "status"));
  const std::string amount = trade_text::yuan(platform::stringOf(record, "amount"));
  // With amount "12.5", payTag "0" gives "+12.50元", "1" gives "-12.50元" and "2" gives "12.50元".
  // Each branch sets both text and colour, since a reused cell would otherwise keep the colour of
  // its previous record.
  switch (platform::text::intValue(platform::stringOf(record, "payTag"))) {
    case 0:
      amountLabel->setText("+" + amount + "元");
      amountLabel->setTextColor(ui::Color::rgb255(0, 201, 87));
      break;
    case 1:
      amountLabel->setText("-" + amount + "元");
      amountLabel->setTextColor(ui::Color::rgb255(255, 99, 71));
      break;
    default:
      amountLabel->setText(amount + "元");
      amountLabel->setTextColor(ui::Color::blackColor());
  }
  dateLabel->setText(trade_text::moment(record));
}

// Has to run before an interface file that uses this kind is read. The identifier comes from the
// file's node, not from the constructor's default.
void registerTradeListCellViewKind() {
  ui::registerViewKind("TradeListCell", [](const platform::Value& node) {
    return std::make_shared<TradeListCell>(platform::stringOf(node, "reuseIdentifier"));
  });
}
