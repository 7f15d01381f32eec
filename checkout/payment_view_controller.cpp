/*
 * Adds a payment purpose and a reason to the payee number screen and fills the shared order from
 * them. One picker serves both choices: pickType is set before it opens, and the picker callbacks
 * read it to select the title, the list and the field to update. Editions that need no purpose
 * hide those controls and start with a fixed product, which lets the same final check pass for
 * them.
 */
#include "checkout/payment_view_controller.h"

#include "app/shell/oem.h"
#include "app/widgets/money_text_field.h"
#include "app/widgets/picker_shadow_view.h"
#include "checkout/order_entry_widgets.h"
#include "platform/foundation/value.h"
#include "platform/ui/controls.h"
#include "platform/ui/image_view.h"
#include "platform/ui/scroll_view.h"
#include "server/models/model_qk_order.h"

namespace {

constexpr const char* kNoPurpose = "请选择付款用途！";

// The picker's first column: its chosen label.
std::string firstPickedLabel(const platform::Value& values) {
  // Anything but a non-empty array gives an empty text.
  return values.is_array() && !values.empty() ? platform::asString(values[0]) : std::string();
}

}  // namespace

PaymentViewController::PaymentViewController() : PayeeNumberViewController("PaymentViewController") {
  declareOutlet("createPaySv", createPaySv);
  declareOutlet("reasonTxt", reasonTxt);
  declareOutlet("methodTxt", methodTxt);
  declareOutlet("payTypeBtn", payTypeBtn);
  declareOutlet("payTypeImage", payTypeImage);
  declareAction("pickSelf:", &PaymentViewController::pickSelf);
  declareAction("pickReasonClick:", &PaymentViewController::pickReasonClick);
  declareAction("pickMethodClick:", &PaymentViewController::pickMethodClick);
}

bool PaymentViewController::isPurposeFreeEdition(const std::string& editionCode) {
  return editionCode == "vmx" || editionCode == "qkzf" || editionCode == "lumenzf";
}

void PaymentViewController::viewDidLoad() {
  setFor7();
  setTitle(kMerchantName);
  OrinViewController::viewDidLoad();
  initBackTitle(*this, "back");
  initHelp("credit_pay");
  // Has to be known before the lines below, which derive both the hidden controls and the starting
  // product from it; ownNextStepProblem reads it again later.
  purposeFree_ = isPurposeFreeEdition(platform::asString(OEM::valueFor("englishName")));
  methodTxt->setHidden(purposeFree_);
  payTypeBtn->setHidden(purposeFree_);
  payTypeImage->setHidden(purposeFree_);
  payMethods = purposeFree_ ? kNoPurposeProduct : "";
  payReason.clear();
  setUpPayeeFields("50000");
}

void PaymentViewController::pickSelf(ui::Control&) {
  const std::string own = memberMobileNo();
  recvPhoneTxt->setText(own);
  recvPhoneTxt2->setText(own);
  // Ends editing on the second field, so the early return for the first field's tag can't stop the
  // lookup. With nobody signed in both texts are empty, and the number check asks for a payee
  // number.
  textFieldDidEndEditing(*recvPhoneTxt2);
}

void PaymentViewController::pickReasonClick(ui::Control&) {
  pickType = 1;
  showPicker();
}

void PaymentViewController::pickMethodClick(ui::Control&) {
  pickType = 2;
  showPicker();
}

void PaymentViewController::showPicker() {
  showListPicker(*view(), pickerShadowView,
                 std::static_pointer_cast<PaymentViewController>(shared_from_this()));
}

std::optional<std::string> PaymentViewController::customPickerViewTitle(CustomPickerView&) {
  return std::string(pickType == 1 ? "付款理由" : "付款用途");
}

platform::Value PaymentViewController::customPickerSourceArray(CustomPickerView&) {
  auto list = getDataList(pickType == 1 ? "PayReason" : "PayType");
  // One object in the array makes one picker column. A missing or malformed list becomes an empty
  // object, so the column count stays the same.
  return platform::Value::array({list && list->is_object() ? *list : platform::Value::object()});
}

std::optional<std::string> PaymentViewController::customPickerViewKeyInComponent(CustomPickerView&, int) {
  return pickType == 1 ? payReason : payMethods;
}

std::optional<bool> PaymentViewController::customPickerViewItemIsIncrease(CustomPickerView&) {
  return true;
}

void PaymentViewController::customPickerViewKeysValues(CustomPickerView&,
                                                       const std::vector<std::string>& keys,
                                                       const platform::Value& values) {
  if (pickerShadowView) pickerShadowView->showContentView(false);
  // With no key chosen the picker just closes and the earlier choice stays. Otherwise the label
  // goes into the visible field and its key is stored; for the purpose, that key becomes the
  // order's product id.
  if (keys.empty()) return;
  if (pickType == 1) {
    reasonTxt->setText(firstPickedLabel(values));
    payReason = keys.front();
  } else {
    methodTxt->setText(firstPickedLabel(values));
    payMethods = keys.front();
  }
}

void PaymentViewController::customPickerViewHide(CustomPickerView&) {
  if (pickerShadowView) pickerShadowView->showContentView(false);
}

std::optional<std::string> PaymentViewController::ownNextStepProblem() {
  if (payMethods.empty()) return kNoPurpose;
  // Purpose-free editions skip this test because their hidden field is never filled; for the
  // others both the key and its visible label must be present.
  if (!purposeFree_ && methodTxt->text().empty()) return kNoPurpose;
  return std::nullopt;
}

void PaymentViewController::fillOrder() {
  auto order = ModelQKOrder::shareModelOrder();
  order->setOrderType(1);
  order->setMerchantId(kMerchantId);
  order->setMerchantName(kMerchantName);
  order->setMobileNo(memberMobileNo());
  order->setProductId(payMethods);
  // The amount is in fen, the unit the confirmation alert converts to yuan.
  order->setOrderAmount(moneyTxt->money());
  // The payee's number travels as the order description, while the mobile number set above is the
  // signed-in payer's.
  order->setOrderDesc(recvPhoneTxt->text());
  order->setOrderRemark("备注");
  order->setNeedHandsign(true);
  order->setPayTypeDics({{"0000000", "刷卡支付"}});
}
