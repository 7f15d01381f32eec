/*
 * Adds the "order" and "page-result" commands. The first fills the shared ModelQKOrder and has the
 * front screen open the checkout; the second makes the bank page's web view load the link that
 * carries a payment result. Both find their screen with topScreen and make their checks before
 * they change anything, so a refused order leaves the shared one as it was.
 */
#include "tools/orin/checkout_commands.h"

#include <map>
#include <string>
#include <vector>

#include "app/shell/orin_app_delegate.h"
#include "checkout/no_card_pay_vc.h"
#include "checkout/request_order_view_controller.h"
#include "platform/foundation/value.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/web_view.h"
#include "server/models/model_qk_order.h"
#include "server/models/model_user_info.h"
#include "server/url_encoding_additions.h"
#include "tools/orin/host.h"

namespace {

// The labels of the pay types an order may offer.
const std::map<std::string, std::string>& payTypeLabels() {
  // Built once and returned by reference, so the iterator from find and the end it is compared
  // with in order belong to the same map.
  static const std::map<std::string, std::string> labels = {
      {RequestOrderViewController::kCardPay, "刷卡支付"},
      {RequestOrderViewController::kAccountPay, "账户支付"},
      {RequestOrderViewController::kAlipay, "支付宝支付"},
      {RequestOrderViewController::kNoCardWebPay, "网银无卡支付"},
      {RequestOrderViewController::kNoCardFormPay, "无卡支付"},
  };
  return labels;
}

// Null when the delegate, the navigation controller or the screen is missing. Callers pass the
// result straight to dynamic_pointer_cast, which turns null into null.
std::shared_ptr<ui::ViewController> topScreen() {
  auto app = OrinAppDelegate::defaultDelegate();
  auto nav = app ? app->navigationController() : nullptr;
  return nav ? nav->topViewController() : nullptr;
}

void order(const std::vector<std::string>& words, const orin::Host::Done& done) {
  const std::string& amount = words[0];
  // The length and digit tests come first because std::stoll throws on text it cannot read or
  // hold; 12 digits always fit. "1.50" fails the digit test, and "000" fails only the last one.
  if (amount.empty() || amount.size() > 12 ||
      amount.find_first_not_of("0123456789") != std::string::npos || std::stoll(amount) <= 0)
    return done("the amount is a whole number of fen above 0");
  platform::Value payTypes = platform::Value::object();
  for (std::size_t i = 1; i < words.size(); ++i) {
    auto label = payTypeLabels().find(words[i]);
    if (label == payTypeLabels().end()) {
      std::string known;
      for (const auto& [code, text] : payTypeLabels()) known += " " + code + " (" + text + ")";
      return done("unknown pay type " + words[i] + "; known:" + known);
    }
    // Keyed by code, so a pay type given twice is offered once.
    payTypes[label->first] = label->second;
  }
  auto mobileNo = ModelUserInfo::valueOfUserInfoDicForKey("mobileNo");
  if (!mobileNo || mobileNo->empty()) return done("nobody is signed in (sign-in MOBILE PASSWORD)");
  auto screen = topScreen();
  if (!std::dynamic_pointer_cast<OrinViewController>(screen))
    return done("the screen in front cannot hand an order to the checkout");
  // The order is filled in place before goOrderView, which takes no arguments. A field left unset
  // here could keep the value of an earlier order.
  auto current = ModelQKOrder::shareModelOrder();
  current->setOrderType(1);
  current->setMerchantId("0001000001");
  current->setProductId("0000000000");
  current->setMerchantName("演示商户");
  current->setMobileNo(*mobileNo);
  // Fen are hundredths of a yuan: 1250 stands for 12.50 yuan.
  current->setOrderAmount(std::stoll(amount));
  current->setOrderDesc(*mobileNo);
  current->setOrderRemark("");
  current->setPayTypeDics(payTypes);
  current->setNeedHandsign(false);
  current->setViewController(screen);
  // The static cast relies on the dynamic check above having passed for this same screen.
  std::static_pointer_cast<OrinViewController>(screen)->goOrderView();
  done("");
}

void pageResult(const std::vector<std::string>& words, const orin::Host::Done& done) {
  // Parsed only to check it: the request below carries the words as typed, so they must already be
  // a valid JSON object.
  auto result = platform::parseJson(words[0]);
  if (!result || !result->is_object()) return done("the page's result is a JSON object");
  auto page = std::dynamic_pointer_cast<NoCardPayVC>(topScreen());
  if (!page || !page->webViewRoot) return done("the bank's page is not in front");
  // What the page's qkpay.noCardPayResult(text) makes the browser load.
  const std::string request = "{\"function\":\"nvPayResult:\",\"argument\":" + words[0] + "}";
  // The request is URL-encoded because its quotes, braces and any & or # would otherwise break the
  // json parameter.
  page->webViewRoot->simulateNavigation("nvurl://?json=" + URLEncodedString(request),
                                        ui::NavigationType::Other, false);
  done("");
}

}  // namespace

void addCheckoutCommands(orin::Host& host) {
  host.addCommand(
      "order",
      {2, orin::Host::kAnyWords,
       {{"order FEN PAYTYPE...", "an order of the demo merchant with the pay types, to the checkout"}}},
      order);
  // The JSON has to arrive as a single word, since pageResult reads only words[0].
  host.addCommand("page-result",
                  {1, 1, {{"page-result JSON", "the bank's card-not-present page reports its result"}}}, pageResult);
}
