// A row of the bought vouchers (95 points high): order number, amount, the
// voucher's card number and password, the order's date and time. The
// record's texts: bizTrackNo, amount (yuan as the server writes it),
// cardNo, cardPass (the password in standard Base64), ysdate (yyyyMMdd),
// ystime (HHmmss).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/widgets/layout_cell.h"
#include "platform/foundation/value_fwd.h"

namespace ui {
class Label;
}

class TicketOrderCell : public LayoutCell {
 public:
  static constexpr double kHeight = 95;

  explicit TicketOrderCell(std::string reuseIdentifier = {});
  // A new row from its interface file.
  static std::shared_ptr<TicketOrderCell> load();

  std::shared_ptr<ui::Label> orderNoLabel;
  std::shared_ptr<ui::Label> amtLabel;
  std::shared_ptr<ui::Label> cardNoLabel;
  std::shared_ptr<ui::Label> passWordLabel;
  std::shared_ptr<ui::Label> orderTimeLabel;

  void setItemInfo(const platform::Value& record);

  // The password of a voucher: the Base64 text decoded, when it decodes
  // to printable ASCII; nothing for any other text.
  static std::optional<std::string> voucherPassword(const std::string& base64);
  // "HH:mm:ss" of six digits; nothing for any other text.
  static std::optional<std::string> orderTime(const std::string& HHmmss);
};
