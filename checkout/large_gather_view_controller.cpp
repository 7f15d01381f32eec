/*
 * Fills the shared order from an amount and a picked reason. Touching the reason field opens the
 * picker, which asks this class for its title, list and current key and reports the choice to
 * customPickerViewKeysValues; that keeps the key in payReason and shows the value in the field.
 * nextBtnClick writes to the order only after both checks have passed, then opens the order
 * screen.
 */
#include "checkout/large_gather_view_controller.h"

#include "app/widgets/money_text_field.h"
#include "app/widgets/picker_shadow_view.h"
#include "checkout/order_entry_widgets.h"
#include "platform/foundation/value.h"
#include "platform/ui/controls.h"
#include "platform/ui/gesture.h"
#include "platform/ui/label.h"
#include "server/models/model_qk_order.h"

LargeGatherViewController::LargeGatherViewController() : OrinViewController("LargeGatherViewController") {
  declareOutlet("accountLabel", accountLabel);
  declareOutlet("moneyTextField", moneyTextField);
  declareOutlet("reasonTextField", reasonTextField);
  declareOutlet("nextBtn", nextBtn);
  declareAction("nextBtnClick:", &LargeGatherViewController::nextBtnClick);
}

void LargeGatherViewController::viewDidLoad() {
  // The key the picker starts from; the reason field is not filled from it here.
  payReason = "货款";
  setTitle(kMerchantName);
  OrinViewController::viewDidLoad();
  initBackTitle(*this, "back");
  initHelp("receipt");
  styleNextButton(*nextBtn);
  moneyTextField->setMaxNumber("100000");
  accountLabel->setText(signedInMobileNo());
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  view()->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>(
      this, "touchesBegan:withEvent:", [weak](ui::GestureRecognizer&) {
        if (auto self = std::static_pointer_cast<LargeGatherViewController>(weak.lock()))
          self->touchesBegan();
      }));
}

void LargeGatherViewController::touchesBegan() { view()->endEditing(true); }

bool LargeGatherViewController::textFieldShouldBeginEditing(ui::TextField&) {
  // Ends the editing of the amount first, so that its keyboard is not left up with the picker.
  view()->endEditing(true);
  showPicker();
  return false;
}

void LargeGatherViewController::showPicker() {
  showListPicker(*view(), pickerShadowView,
                 std::static_pointer_cast<LargeGatherViewController>(shared_from_this()));
}

std::optional<std::string> LargeGatherViewController::customPickerViewTitle(CustomPickerView&) {
  return std::string("收款理由");
}

platform::Value LargeGatherViewController::customPickerSourceArray(CustomPickerView&) {
  auto list = getDataList("PayReason");
  // One component, hence an array of one. A list that is absent or not an object becomes an empty
  // object, so the picker gets the same shape either way.
  return platform::Value::array({list && list->is_object() ? *list : platform::Value::object()});
}

std::optional<std::string> LargeGatherViewController::customPickerViewKeyInComponent(CustomPickerView&,
                                                                                     int) {
  return payReason;
}

std::optional<bool> LargeGatherViewController::customPickerViewItemIsIncrease(CustomPickerView&) {
  return true;
}

void LargeGatherViewController::customPickerViewKeysValues(CustomPickerView&,
                                                           const std::vector<std::string>& keys,
                                                           const platform::Value& values) {
  if (pickerShadowView) pickerShadowView->showContentView(false);
  // A choice without a key closes the picker and leaves the former reason in place.
  if (keys.empty()) return;
  // Without values the field is emptied, and nextBtnClick then asks for a reason although
  // payReason holds a key.
  reasonTextField->setText(values.is_array() && !values.empty() ? platform::asString(values[0]) : "");
  payReason = keys.front();
}

void LargeGatherViewController::customPickerViewHide(CustomPickerView&) {
  if (pickerShadowView) pickerShadowView->showContentView(false);
}

void LargeGatherViewController::nextBtnClick(ui::Control&) {
  if (moneyTextField->money() == 0) {
    showErrorMsg("请输入正确的金额!");
    return;
  }
  // Goes by the field and not by payReason, which is set from the start and would not show that
  // nothing was picked.
  if (reasonTextField->text().empty()) {
    showErrorMsg("请输入收款理由！");
    return;
  }
  // goOrderView takes no arguments, so the order has to be complete before that call.
  auto order = ModelQKOrder::shareModelOrder();
  order->setOrderType(1);
  order->setMobileNo(signedInMobileNo());
  order->setMerchantName(kMerchantName);
  order->setMerchantId(kMerchantId);
  order->setProductId(kProductId);
  order->setOrderAmount(moneyTextField->money());
  order->setOrderDesc(accountLabel->text());
  order->setOrderRemark(payReason);
  order->setNeedHandsign(true);
  order->setPayTypeDics({{"0000000", "刷卡支付"}});
  goOrderView();
}
