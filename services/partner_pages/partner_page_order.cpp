/*
 * Turns what a partner's web page sends into an order for the checkout, and builds the JSON
 * objects told back to the page. The amount passes through pageAmount and then partnerPageFen, so
 * a bad one stops partnerOrderHandOff before an order exists. Nothing is kept between calls: the
 * user's place and number are read afresh each time.
 */
#include "services/partner_pages/partner_page_order.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "app/device/nv_location.h"
#include "app/screens/orin_view_controller.h"
#include "app/web/page_order.h"
#include "checkout/order_entry_widgets.h"

namespace {

// The number a page amount stands for; nothing for anything else.
std::optional<double> pageAmount(const platform::Value& amt) {
  if (amt.is_number()) return amt.get<double>();
  if (!amt.is_string()) return std::nullopt;
  const std::string& text = amt.get_ref<const std::string&>();
  // The character check comes before strtod because strtod alone would also take leading blanks,
  // "inf", "nan" and hexadecimal. An exponent is allowed: "1e2" reads as 100.
  if (text.empty() || text.find_first_not_of("0123456789.-+eE") != std::string::npos) return std::nullopt;
  // strtod sets errno only on trouble such as the overflow of "1e999", so an older value has to be
  // cleared first.
  errno = 0;
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  // The end pointer catches texts that pass the character check but are only partly a number: for
  // "1.2.3" strtod stops after "1.2".
  if (errno != 0 || end != text.c_str() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

platform::Value partnerUserInfo() {
  platform::Value info{{"netWorkState", "3G"}};
  const std::string address = NVLocation::sharedNVLocation()->address();
  if (!address.empty()) info["location"] = address;
  const std::string mobileNo = signedInMobileNo();
  if (!mobileNo.empty()) info["userName"] = mobileNo;
  return info;
}

std::optional<std::int64_t> partnerPageFen(const platform::Value& amt, double fenPerUnit) {
  auto amount = pageAmount(amt);
  if (!amount || !std::isfinite(*amount)) return std::nullopt;
  auto fen = wholeFen(*amount * fenPerUnit);
  // The sign is checked after rounding, so an amount too small to charge is refused too: 0.001
  // yuan times 100 is 0.1, which rounds to 0 fen.
  if (!fen || *fen <= 0) return std::nullopt;
  return fen;
}

std::optional<OrderHandOff> partnerOrderHandOff(OrinViewController& screen,
                                                const platform::Value& pageOrder,
                                                const PartnerService& service) {
  const platform::Value* amt = platform::member(pageOrder, "amt");
  auto fen = amt ? partnerPageFen(*amt, service.fenPerUnit) : std::nullopt;
  if (!fen) {
    screen.showErrorMsg(kPartnerAmountRefused);
    return std::nullopt;
  }
  const platform::Value* orderid = platform::member(pageOrder, "orderid");
  const platform::Value* userName = platform::member(pageOrder, "userName");
  // Only the amount can refuse an order; a missing orderid or userName just becomes an empty text.
  return OrderHandOff{.orderType = 1,
                      .merchantId = service.merchantId,
                      .merchantName = service.merchantName,
                      .productId = "0000000000",
                      .mobileNo = signedInMobileNo(),
                      .orderAmount = *fen,
                      .orderDesc = orderid ? platform::textOf(*orderid) : std::string(),
                      .orderRemark = userName ? platform::textOf(*userName) : std::string(),
                      .needHandsign = false,
                      .payTypeDics = {{"0000000", "刷卡支付"}, {"0000001", "账户支付"}}};
}

platform::Value partnerPaymentResult(bool paid, const std::string& orderDesc) {
  return {{"status", paid ? "0000" : "-1"}, {"orderId", orderDesc}};
}
