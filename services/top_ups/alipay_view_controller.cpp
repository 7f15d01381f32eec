#include "services/top_ups/alipay_view_controller.h"

#include "app/widgets/picker_shadow_view.h"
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

constexpr const char* kAlipayStartAmountKey = "100";
constexpr const char* kAlipayStartAmountText = "￥100元";

}  // namespace

AlipayViewController::AlipayViewController() : OrinViewController("AlipayViewController") {
  declareOutlet("alipayNoTextField", alipayNoTextField);
  declareOutlet("alipayNoConfirmTextField", alipayNoConfirmTextField);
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
  czMoney->setEnabled(false);
  czMoney->setText(kAlipayStartAmountText);
  chargeMoney = kAlipayStartAmountKey;
  initHelp("alipay");
  styleNextButton(*submitBtn);
  alipayNoTextField->setKeyboardType(ui::KeyboardType::EmailAddress);
  alipayNoConfirmTextField->setKeyboardType(ui::KeyboardType::EmailAddress);
}

void AlipayViewController::viewDidUnload() {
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
  showListPicker(*view(), pickerShadowView, std::static_pointer_cast<AlipayViewController>(shared_from_this()));
}

void AlipayViewController::nextClick(ui::Control&) { nextStep(); }

void AlipayViewController::registButtonAction(ui::Control&) {
  if (auto nav = navigationController()) nav->pushViewController(ui::createScreen("RegisterViewController"), true);
}

void AlipayViewController::nextStep() {
  const std::string account = alipayNoTextField->text();
  if (account.empty()) {
    showErrorMsg(alipayNoTextField->placeholder());
    return;
  }
  if (alipayNoConfirmTextField->text() != account) {
    showErrorMsg("请输入相同的支付宝账号!");
    return;
  }
  handOffOrder({.orderType = 1,
                .merchantId = kMerchantId,
                .merchantName = kMerchantName,
                .productId = kProductId,
                .mobileNo = signedInMobileNo(),
                // The leading whole number of the key: "30.5" is 30 yuan.
                .orderAmount = platform::text::longLongValue(chargeMoney) * 100,
                .orderDesc = account,
                .orderRemark = "",
                .needHandsign = false,
                .payTypeDics = {{"0000000", "刷卡支付"}, {"0000001", "账户支付"}}});
  goOrderView();
}

std::optional<std::string> AlipayViewController::customPickerViewTitle(CustomPickerView&) {
  return std::string("充值金额");
}

platform::Value AlipayViewController::customPickerSourceArray(CustomPickerView&) {
  auto list = getDataList("AliCharge");
  return platform::Value::array({list && list->is_object() ? *list : platform::Value::object()});
}

std::optional<std::string> AlipayViewController::customPickerViewKeyInComponent(CustomPickerView&, int) {
  return chargeMoney;
}

void AlipayViewController::customPickerViewKeysValues(CustomPickerView&, const std::vector<std::string>& keys,
                                                      const platform::Value& values) {
  if (pickerShadowView) pickerShadowView->showContentView(false);
  if (keys.empty() || !values.is_array() || values.empty()) return;
  czMoney->setText(platform::asString(values[0]));
  chargeMoney = keys.front();
}

void AlipayViewController::customPickerViewHide(CustomPickerView&) {
  if (pickerShadowView) pickerShadowView->showContentView(false);
}

bool AlipayViewController::textFieldShouldChangeCharactersInRange(ui::TextField&, ui::Range,
                                                                  const std::string& replacement) {
  return replacement != " ";
}

bool AlipayViewController::textFieldShouldReturn(ui::TextField& field) {
  field.resignFirstResponder();
  return true;
}
