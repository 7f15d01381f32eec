/*
 * Lets the user pick one of the Alipay pay ways and routes on the picked text. Focusing the
 * pay-way field opens a picker whose choice is written back into that field, and the bar button
 * then reads the field to decide between a server request and the payer-code screen. The QR way
 * continues in requestFinished, which opens the next screen only on a matching positive answer.
 * The order number and amount come from the shared order, so it has to be filled before this
 * screen loads.
 */
#include "checkout/aplipay_view_controller.h"

#include "app/widgets/nv_bar_button_item.h"
#include "app/widgets/picker_shadow_view.h"
#include "checkout/alipay_pay_request.h"
#include "checkout/qr_view_controller.h"
#include "checkout/sonic_wave_nfc_vc.h"
#include "platform/foundation/format.h"
#include "platform/foundation/value.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "server/models/model_qk_order.h"

using platform::Value;

namespace {

// These are compared with the field's text, so the values in the "AlipayPayType" list must match
// them exactly, or the next step does nothing.
constexpr const char* kQRPayWay = "二维码支付";
constexpr const char* kSonicWavePayWay = "声波支付";
constexpr const char* kBarcodePayWay = "条码支付";

}  // namespace

AplipayViewController::AplipayViewController() : OrinViewController("AplipayViewController") {
  declareOutlet("orderIdLbl", orderIdLbl);
  declareOutlet("realAmtLbl", realAmtLbl);
  declareOutlet("txtFieldPayType", txtFieldPayType);
}

void AplipayViewController::viewDidLoad() {
  setTitle("支付宝支付");
  OrinViewController::viewDidLoad();
  // The bar button belongs to this screen; a strong reference in its handler would form a cycle
  // and keep the screen alive.
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  auto run = [weak](void (AplipayViewController::*action)()) {
    return [weak, action](ui::BarButtonItem&) {
      if (auto self = std::static_pointer_cast<AplipayViewController>(weak.lock()))
        ((*self).*action)();
    };
  };
  initBackTitle(*this, "back");
  navigationItem().setRightBarButtonItem(
      NVBarButtonItem::withTitle("下一步", ui::BarButtonItemStyle::Plain, "rightAction",
                                 run(&AplipayViewController::rightAction)));
  textFeildIndent(*txtFieldPayType);
  auto order = ModelQKOrder::shareModelOrder();
  orderIdLbl->setText(order->orderId());
  realAmtLbl->setText(
      platform::format("%0.2f元", static_cast<double>(order->realAmount()) / 100.0));
}

void AplipayViewController::leftAction() {
  if (auto nav = navigationController()) nav->popViewController(true);
}

void AplipayViewController::rightAction() {
  const std::string payWay = txtFieldPayType->text();
  if (payWay.empty()) {
    showErrorMsg("请选择支付宝支付方式");
  } else if (payWay == kQRPayWay) {
    toQR();
  } else if (payWay == kSonicWavePayWay) {
    toSonicWaveNFC(1);
  } else if (payWay == kBarcodePayWay) {
    toSonicWaveNFC(0);
  }
}

// The order number serves as the dynamic id, and the answer comes back through requestFinished.
void AplipayViewController::toQR() {
  auto self = std::static_pointer_cast<AplipayViewController>(shared_from_this());
  sendAlipayRequest(
      self, alipayPayRequest("TivoxAlipay2", "HL0002", ModelQKOrder::shareModelOrder()->orderId()));
}

void AplipayViewController::toSonicWaveNFC(std::int64_t payType) {
  auto screen = std::make_shared<SonicWaveNFCVC>();
  // Set before the push, so that the new screen knows its pay way when it loads.
  screen->payType = payType;
  if (auto nav = navigationController()) nav->pushViewController(screen, true);
}

// ---- Pay-way picker ----

void AplipayViewController::textFieldDidBeginEditing(ui::TextField& field) {
  if (&field == txtFieldPayType.get()) showPickerView();
}

void AplipayViewController::showPickerView() {
  // Ends the editing that opened the picker, as the value comes from the list and not from the
  // keyboard.
  view()->endEditing(true);
  // Built on first use and kept; later openings reuse the same view and just show it again.
  if (!pickerShadowView) {
    pickerShadowView = std::make_shared<PickerShadowView>(view()->bounds());
    pickerShadowView->setDelegate(
        std::static_pointer_cast<AplipayViewController>(shared_from_this()));
    view()->addSubview(pickerShadowView);
  }
  pickerShadowView->setPickerType(0);
  pickerShadowView->setAnimationType(1);
  pickerShadowView->showContentView(true);
}

std::optional<std::string> AplipayViewController::customPickerViewTitle(CustomPickerView&) {
  return std::string("支付宝支付方式");
}

Value AplipayViewController::customPickerSourceArray(CustomPickerView&) {
  // The picker gets a single component; a missing list becomes an empty object, so the array still
  // has one element.
  return Value::array({getDataList("AlipayPayType").value_or(Value::object())});
}

std::optional<std::string> AplipayViewController::customPickerViewKeyInComponent(CustomPickerView&,
                                                                                 int) {
  return std::nullopt;
}

std::optional<bool> AplipayViewController::customPickerViewItemIsIncrease(CustomPickerView&) {
  return true;
}

void AplipayViewController::customPickerViewKeysValues(CustomPickerView&,
                                                       const std::vector<std::string>&,
                                                       const Value& values) {
  if (pickerShadowView) pickerShadowView->showContentView(false);
  // With one component the choice is the first value; an empty or non-array result leaves the
  // field as it was.
  if (values.is_array() && !values.empty()) txtFieldPayType->setText(platform::asString(values[0]));
}

void AplipayViewController::customPickerViewHide(CustomPickerView&) {
  if (pickerShadowView) pickerShadowView->showContentView(false);
}

// ---- Answers ----

void AplipayViewController::requestFinished(const std::shared_ptr<net::Request>& request) {
  auto answer = parseRequest(request);
  if (!answer) {
    showInfo("网络错误，请稍后重试");
    return;
  }
  // Both checks must hold: a "0000" answer for another application also ends at the message below.
  if (platform::stringOf(*answer, "respCode") == "0000" &&
      platform::stringOf(*answer, "application") == "TivoxAlipay2") {
    handeleQR(*answer);
    return;
  }
  showErrorMsg(platform::stringOf(*answer, "respDesc"));
}

void AplipayViewController::handeleQR(const Value& answer) {
  auto screen = std::make_shared<QRViewController>();
  screen->responseData = answer;
  if (auto nav = navigationController()) nav->pushViewController(screen, true);
}
