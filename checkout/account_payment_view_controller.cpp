/*
 * Turns the payee-number screen into a transfer from the account balance by supplying its title,
 * its lookup switch and the order's fields.
 */
#include "checkout/account_payment_view_controller.h"

#include "app/widgets/money_text_field.h"
#include "server/models/model_qk_order.h"
#include "server/models/model_trade_control.h"

AccountPaymentViewController::AccountPaymentViewController()
    : PayeeNumberViewController("AccountPaymentViewController") {}

void AccountPaymentViewController::viewDidLoad() {
  setTitle(kMerchantName);
  OrinViewController::viewDidLoad();
  initBackTitle(*this, "back");
  setUpPayeeFields("100000");
  initHelp("mobile_pay");
}

bool AccountPaymentViewController::lookupAllowed() {
  // The sense is inverted: a true skip means no lookup.
  return !ModelTradeControl::skipByRequest("UserInfoQuery.Req_1111111111_1111111111");
}

// Overwrites the shared current order. The typed payee number is stored as both description and
// remark, and "0000001" is the single payment type offered.
void AccountPaymentViewController::fillOrder() {
  auto order = ModelQKOrder::shareModelOrder();
  order->setOrderType(1);
  order->setMobileNo(memberMobileNo());
  order->setMerchantName(kMerchantName);
  order->setMerchantId(kMerchantId);
  order->setProductId("0000000000");
  order->setOrderAmount(moneyTxt->money());
  order->setOrderDesc(recvPhoneTxt->text());
  order->setOrderRemark(recvPhoneTxt->text());
  order->setNeedHandsign(false);
  order->setPayTypeDics({{"0000001", "账户支付"}});
}
