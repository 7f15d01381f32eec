/*
 * Fills one row of the bought-voucher list from a server record. A row comes from load(), after
 * which setItemInfo can be called any number of times; the two static helpers check and convert
 * the password and the time and return nothing for text they do not accept.
 */
#include "services/vouchers/ticket_order_cell.h"

#include "app/screens/orin_view_controller.h"
#include "platform/foundation/bytes.h"
#include "platform/foundation/format.h"
#include "platform/foundation/value.h"
#include "platform/ui/label.h"
#include "services/record_text.h"

// The labels are bound by these names. setItemInfo uses them without a null test, so a row has to
// have its parts before it is filled.
TicketOrderCell::TicketOrderCell(std::string reuseIdentifier) : LayoutCell(std::move(reuseIdentifier)) {
  declarePart("orderNoLabel", orderNoLabel);
  declarePart("amtLabel", amtLabel);
  declarePart("cardNoLabel", cardNoLabel);
  declarePart("passWordLabel", passWordLabel);
  declarePart("orderTimeLabel", orderTimeLabel);
}

std::shared_ptr<TicketOrderCell> TicketOrderCell::load() {
  return LayoutCell::fromLayout<TicketOrderCell>("TicketOrderCell");
}

// "MTIz" decodes to the bytes 0x31 0x32 0x33 and gives "123". A single byte outside 0x20 to 0x7E,
// such as a line break, rejects the whole text, so no partial password is shown.
std::optional<std::string> TicketOrderCell::voucherPassword(const std::string& base64) {
  auto bytes = platform::bytes::base64Decode(base64);
  if (!bytes) return std::nullopt;
  std::string text;
  for (std::uint8_t b : *bytes) {
    if (b < 0x20 || b > 0x7E) return std::nullopt;
    text += static_cast<char>(b);
  }
  return text;
}

// "093005" becomes "09:30:05". The length is tested first, so the substr calls stay within the
// text.
std::optional<std::string> TicketOrderCell::orderTime(const std::string& HHmmss) {
  if (HHmmss.size() != 6 || HHmmss.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  return HHmmss.substr(0, 2) + ":" + HHmmss.substr(2, 2) + ":" + HHmmss.substr(4, 2);
}

// Writes all five labels on each call, so a reused row keeps nothing of its earlier record.
void TicketOrderCell::setItemInfo(const platform::Value& record) {
  orderNoLabel->setText(platform::format("订单号：%@", recordText(record, "bizTrackNo")));
  amtLabel->setText(platform::format("%@元", recordText(record, "amount")));
  cardNoLabel->setText(platform::format("卡号：%@", recordText(record, "cardNo")));
  // A password that does not decode, and a date or time that is not one,
  // leave their part of the label empty.
  passWordLabel->setText(
      platform::format("密码：%@", voucherPassword(platform::stringOf(record, "cardPass")).value_or("")));
  // Date and time are converted separately, so one of them can be shown when the other is
  // unusable.
  const std::string date =
      OrinViewController::stringToDateToStringFormat1(platform::stringOf(record, "ysdate")).value_or("");
  const std::string time = orderTime(platform::stringOf(record, "ystime")).value_or("");
  orderTimeLabel->setText(platform::format("订单时间：%@ %@", date, time));
}
