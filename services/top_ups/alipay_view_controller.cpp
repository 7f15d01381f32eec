/*
 * Checks an account typed twice, builds the order from it and the picked amount, and moves on to
 * the order view. AmountListPicking holds the choice in two forms, the key in chargeMoney and the
 * text in czMoney, and chargeFen converts the key when the order is made. viewDidLoad gives both a
 * starting value, so an order can be placed without opening the picker. The outlets declared in
 * the constructor must be bound before viewDidLoad uses them.
 */
#include "services/top_ups/alipay_view_controller.h"

#include "app/widgets/ui_view_extension.h"
#include "checkout/order_entry_widgets.h"
#include "platform/foundation/text.h"
#include "platform/foundation/value.h"
#include "platform/ui/class_registry.h"
#include "platform/ui/controls.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/scroll_view.h"
#include "server/models/order_hand_off.h"

namespace {

// The key is what gets charged and the text is only what is shown, so the two must be changed
// together: "100" becomes 10000 fen.
constexpr const char* kAlipayStartAmountKey = "100";
constexpr const char* kAlipayStartAmountText = "￥100元";

}  // namespace

AlipayViewController::AlipayViewController()
    : OrinViewController("AlipayViewController"), AmountListPicking("AliCharge") {
  declareOutlet("alipayNoTextField", alipayNoTextField);
  declareOutlet("alipayNoConfirmTextField", alipayNoConfirmTextField);
  // czMoney is a member of AmountListPicking, which is no view controller and so leaves the
  // binding to the screen.
  declareOutlet("czMoney", czMoney);
  declareOutlet("scroll", scroll);
  declareOutlet("back", back);
  declareOutlet("submitBtn", submitBtn);
  declareAction("buttonClick:", &AlipayViewController::buttonClick);
  declareAction("nextClick:", &AlipayViewController::nextClick);
  declareAction("registButtonAction:", &AlipayViewController::registButtonAction);
}

void AlipayViewController::viewDidLoad() {
  setTitle(kMerchantName);
  OrinViewController::viewDidLoad();
  initBackTitle(*this, "back");
  setCornerRadius(*back, 8);
  // With typing disabled the text changes only from code, which keeps it in step with chargeMoney.
  czMoney->setEnabled(false);
  czMoney->setText(kAlipayStartAmountText);
  chargeMoney = kAlipayStartAmountKey;
  initHelp("alipay");
  styleNextButton(*submitBtn);
  alipayNoTextField->setKeyboardType(ui::KeyboardType::EmailAddress);
  alipayNoConfirmTextField->setKeyboardType(ui::KeyboardType::EmailAddress);
}

void AlipayViewController::viewDidUnload() {
  // Once the outlets are released, nextStep must not run until the view is loaded again, since it
  // uses them unchecked. A reload also puts the amount back to its starting value.
  OrinViewController::viewDidUnload();
  alipayNoTextField.reset();
  alipayNoConfirmTextField.reset();
  czMoney.reset();
  scroll.reset();
  back.reset();
  submitBtn.reset();
}

void AlipayViewController::buttonClick(ui::Control& sender) {
  if (sender.tag() != kAmountRowTag) return;
  // The picker takes the screen as a weak pointer and so does not keep it alive. shared_from_this
  // requires that the screen itself is owned by a shared_ptr.
  showAmountPicker(*view(), std::static_pointer_cast<AlipayViewController>(shared_from_this()));
}

void AlipayViewController::nextClick(ui::Control&) { nextStep(); }

void AlipayViewController::registButtonAction(ui::Control&) {
  // Without a navigation controller the tap does nothing.
  if (auto nav = navigationController()) nav->pushViewController(ui::createScreen("RegisterViewController"), true);
}

void AlipayViewController::nextStep() {
  const std::string account = alipayNoTextField->text();
  // This check must come before the comparison, because two empty fields are equal and would pass
  // it. The field's placeholder doubles as the message.
  if (account.empty()) {
    showErrorMsg(alipayNoTextField->placeholder());
    return;
  }
  if (alipayNoConfirmTextField->text() != account) {
    showErrorMsg("请输入相同的支付宝账号!");
    return;
  }
  // The account travels as the order's description, and the order is handed off before goOrderView
  // opens the next screen.
  handOffOrder({.orderType = 1,
                .merchantId = kMerchantId,
                .merchantName = kMerchantName,
                .productId = kProductId,
                .mobileNo = signedInMobileNo(),
                .orderAmount = chargeFen(),
                .orderDesc = account,
                .orderRemark = "",
                .needHandsign = false,
                .payTypeDics = {{"0000000", "刷卡支付"}, {"0000001", "账户支付"}}});
  goOrderView();
}

bool AlipayViewController::textFieldShouldChangeCharactersInRange(ui::TextField&, ui::Range,
                                                                  const std::string& replacement) {
  return replacement != " ";
}

bool AlipayViewController::textFieldShouldReturn(ui::TextField& field) {
  field.resignFirstResponder();
  return true;
}
