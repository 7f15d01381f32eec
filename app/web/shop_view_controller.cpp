/*
 * Exchanges signed messages with a mall page: user information out, an order in, the payment
 * result out. makeOrder checks the order's user, then its digest and amount, and only then passes
 * it to the checkout through handOver; tellPage later signs the outcome. Both directions use an
 * md5 over joined fields ending in kMallSigningKey, so the order of the fields is part of the
 * protocol with the page.
 */
#include "app/web/shop_view_controller.h"

#include <cstdio>

#include "app/device/nv_location.h"
#include "app/screens/msg_help.h"
#include "app/web/page_order.h"
#include "platform/foundation/value.h"
#include "platform/ui/navigation_controller.h"
#include "server/models/model_user_info.h"
#include "server/models/order_hand_off.h"
#include "server/string_encryption.h"

using platform::Value;

// The result names and signs the server's order number.
ShopViewController::ShopViewController()
    : OrderPage(*this, OrderDocuments::ResultNames::ServerOrder) {}

void ShopViewController::viewDidLoad() {
  QKBaseWebViewController::viewDidLoad();
  view()->setBackgroundColor(screenColor());
}

void ShopViewController::viewWillAppear(bool animated) {
  QKBaseWebViewController::viewWillAppear(animated);
  // Root tabs set the bar again on each appearance; a pushed page leaves it as it finds it.
  if (isRootView) {
    if (auto nav = navigationController()) nav->setNavigationBarHidden(hideNavBar, false);
  }
}

// Without a signed-in user the identifier is sent as empty text and the digest covers the signing
// key alone.
void ShopViewController::userInfoBack() {
  const std::string userIdentify = ModelUserInfo::valueOfUserInfoDicForKey("userIdentify").value_or("");
  Value answer = Value::object();
  answer["netWorkState"] = "3G";
  answer["location"] = NVLocation::sharedNVLocation()->address();
  answer["userIdentify"] = userIdentify;
  answer["key"] = md5(userIdentify + kMallSigningKey);
  sendAnswer("getUserInfoBack", answer, false);
}

void ShopViewController::makeOrder(const Value& order) {
  const auto userIdentify = ModelUserInfo::valueOfUserInfoDicForKey("userIdentify");
  const Value* pageUser = platform::member(order, "userIdentify");
  // A missing sign-in, a missing or non-text user and a different user are refused alike. The
  // screen passes itself as the alert's delegate so that dismissal reloads the page.
  if (!userIdentify || !pageUser || !pageUser->is_string() ||
      pageUser->get<std::string>() != *userIdentify) {
    MsgHelp::alertTitle(kOtherUsersOrderTitle, kOtherUsersOrderMessage,
                        std::dynamic_pointer_cast<ShopViewController>(shared_from_this()));
    return;
  }
  const Value* amtValue = platform::member(order, "amt");
  const Value* orderIdValue = platform::member(order, "orderId");
  // The digest is taken over the text form of amt, while the amount paid comes from its numeric
  // value: 12.5 * 100 gives wholeFen 1250.
  const std::string amt = platform::textOf(amtValue ? *amtValue : Value());
  const std::string orderId = platform::textOf(orderIdValue ? *orderIdValue : Value());
  const std::string key = platform::stringOf(order, "key");
  const std::string check = md5(amt + *userIdentify + orderId + kMallSigningKey);
  const auto fen = wholeFen((amtValue ? platform::asDouble(*amtValue) : 0) * 100);
  // Testing fen here is what allows it to be dereferenced for orderAmount below.
  if (check != key || !fen) {
    MsgHelp::alertTitle("提示", "订单校验失败");
    return;
  }

  handOver({.orderType = 1,
            .merchantId = "0008000002",
            .merchantName = "商品支付",
            .productId = "0000000000",
            .mobileNo = ModelUserInfo::valueOfUserInfoDicForKey("mobileNo").value_or(""),
            .orderAmount = *fen,
            .orderDesc = orderId,
            .orderRemark = *userIdentify,
            .needHandsign = false,
            .payTypeDics = {{"0000000", "刷卡支付"}, {"0000001", "账户支付"}}});
}

void ShopViewController::goHome() {
  // The page's own reload: it loads in place, not as a new page.
  hasLoaded = false;
  loadUrl();
}

// Turns fen back into text with two decimals before signing, so 1250 is signed as "12.50". The
// fields are joined in the same order as in makeOrder: amount, user, order number, key.
void ShopViewController::tellPage(const OrderOutcome& outcome) {
  const std::string userIdentify = ModelUserInfo::valueOfUserInfoDicForKey("userIdentify").value_or("");
  char amount[64];
  std::snprintf(amount, sizeof amount, "%0.2f", static_cast<double>(outcome.amount) / 100);
  Value answer = Value::object();
  answer["status"] = outcome.succeeded ? "0000" : "-1";
  answer["orderId"] = outcome.orderId;
  answer["key"] = md5(std::string(amount) + userIdentify + outcome.orderId + kMallSigningKey);
  sendAnswer("makeOrderBack", answer, true);
}

void ShopViewController::alertViewDidDismissWithButtonIndex(ui::AlertView& alert, int) {
  // The title tells the alerts apart: just the one about another user's order leads to a reload.
  // Clearing hasLoaded first makes a root page load in place instead of pushing a new one.
  if (alert.title() != kOtherUsersOrderTitle) return;
  hasLoaded = false;
  loadUrl();
}
