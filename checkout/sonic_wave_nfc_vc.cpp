/*
 * Takes a payment by barcode or by sound wave and shows what the server answers. payType, which
 * has to be set before the view loads, selects the title, the visible controls and the request's
 * flag. A payment goes from rightAction through payment_, which decides whether it may start, and
 * comes back to payAnswered. The two order queries take another path: they are sent with this
 * screen as receiver, and requestFinished picks the next screen from the answer's application
 * name. The account text comes from the scanner, as typing into the field is refused.
 */
#include "checkout/sonic_wave_nfc_vc.h"

#include <utility>

#include "app/screens/global_info_ui.h"
#include "app/screens/msg_help.h"
#include "app/widgets/nv_bar_button_item.h"
#include "checkout/alipay_pay_request.h"
#include "checkout/request_order_view_controller.h"
#include "checkout/order_list_vc.h"
#include "checkout/order_status_vc.h"
#include "platform/foundation/value.h"
#include "platform/ui/controls.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "server/models/model_qk_order.h"
#include "server/models/model_user_info.h"

using platform::Value;

SonicWaveNFCVC::SonicWaveNFCVC()
    : OrinViewController("SonicWaveNFCVC"),
      // (Its calls run only while the screen lives.)
      payment_(*this, PaymentInProgress::Shows{
                          .outcome = [this](const PaymentInDoubt&, const PaymentOutcome& outcome, const std::any&,
                                            PaymentInProgress::Seen seen) { payAnswered(outcome, std::move(seen)); },
                          .doubt = {},
                          .busy = {},
                          .repeatsWithNewFields = false,
                      }) {
  declareOutlet("accountTextField", accountTextField);
  declareOutlet("btnBarCode", btnBarCode);
  declareOutlet("statusText", statusText);
  declareOutlet("btnStartReceive", btnStartReceive);
  declareOutlet("btnStopReceive", btnStopReceive);
  declareAction("barCodeAction:", &SonicWaveNFCVC::barCodeAction);
}

// Reads payType once, so changing it later does not alter the title or the controls. A value other
// than the two handled here leaves the title unset and hides nothing.
void SonicWaveNFCVC::viewDidLoad() {
  if (payType == kBarcode) setTitle("条码支付");
  if (payType == kSonicWave) setTitle("声波支付");
  OrinViewController::viewDidLoad();
  // The bar item's handler must not own the screen, which itself holds the item; hence the weak
  // pointer, cast back to this class when the handler runs.
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  auto run = [weak](void (SonicWaveNFCVC::*action)()) {
    return [weak, action](ui::BarButtonItem&) {
      if (auto self = std::static_pointer_cast<SonicWaveNFCVC>(weak.lock())) ((*self).*action)();
    };
  };
  initBackTitle(*this, "back");
  navigationItem().setRightBarButtonItem(NVBarButtonItem::withTitle(
      "下一步", ui::BarButtonItemStyle::Plain, "rightAction", run(&SonicWaveNFCVC::rightAction)));
  if (payType == kBarcode) {
    statusText->setHidden(true);
    btnStartReceive->setHidden(true);
    btnStopReceive->setHidden(true);
  } else if (payType == kSonicWave) {
    // Sound wave hides the barcode and stop buttons and leaves the start button and status text
    // visible.
    btnBarCode->setHidden(true);
    btnStopReceive->setHidden(true);
  }
}

void SonicWaveNFCVC::leftAction() {
  // Back goes to the root of the navigation stack, past any screens in between.
  if (auto nav = navigationController()) nav->popToRootViewController(true);
}

std::shared_ptr<SonicWaveNFCVC> SonicWaveNFCVC::self() {
  return std::static_pointer_cast<SonicWaveNFCVC>(shared_from_this());
}

void SonicWaveNFCVC::rightAction() {
  auto order = ModelQKOrder::shareModelOrder();
  // A missing mobile number becomes an empty string, so start still receives a value for the
  // payer.
  const std::string payer = ModelUserInfo::valueOfUserInfoDicForKey("mobileNo").value_or("");
  // One tap, one payment, none after a success; a payment of the order
  // whose outcome is not known goes again as it was; one of the same
  // service is settled first.
  if (!payment_.start(payer, order->merchantId(), order->orderId(), "TivoxAlipay1").go) return;
  Value params = alipayPayRequest("TivoxAlipay1", "HL0001", accountTextField->text());
  // The flag is "2" for barcode and "1" for sound wave; any other payType sends it empty.
  params["flag"] = payType == kBarcode ? "2" : payType == kSonicWave ? "1" : "";
  // (The user who has left the screen reads the outcome with its amount.)
  payment_.pay(std::move(params), {.merchantName = order->merchantName(),
                                   .payType = RequestOrderViewController::kAlipay,
                                   .timeout = kAlipayRequestSeconds});
}

// Ends a payment on screen. An unpaid outcome shows its text and calls seen at once, if there is
// one, and the user stays here. A paid outcome hands seen to the alert instead, so it is reported
// on closing, and the alert's button then leads back to the root screen.
void SonicWaveNFCVC::payAnswered(const PaymentOutcome& outcome, PaymentInProgress::Seen seen) {
  if (!outcome.paid) {
    // The screen's own result.
    showErrorMsg(outcome.text);
    if (seen) seen();
    return;
  }
  // Seen once its alert is closed.
  auto alert = std::make_shared<ui::ClosingAlertView>("", outcome.text, "确定", std::move(seen), self());
  // The tag is how alertViewClickedButtonAtIndex tells this alert from others that report to the
  // screen; without it, closing the alert would not leave the screen.
  alert->setTag(kPaidAlertTag);
  alert->show();
}

void SonicWaveNFCVC::barCodeAction(ui::Control&) { openScanner(); }

void SonicWaveNFCVC::openScanner() {
  // Cleared before scanning, so backing out of the scanner leaves an empty field and not the
  // previous code.
  accountTextField->setText("");
  auto scanner = std::make_shared<ZbarScanViewController>();
  scanner->setDelegate(std::static_pointer_cast<SonicWaveNFCVC>(shared_from_this()));
  scanner->setHidesBottomBarWhenPushed(true);
  if (auto nav = navigationController()) nav->pushViewController(scanner, true);
}

// Asks for the state of the shared order. The result arrives in requestFinished, which recognises
// it by the same application name, so the two strings must stay equal.
void SonicWaveNFCVC::checkOrderState() {
  sendAlipayRequest(std::static_pointer_cast<SonicWaveNFCVC>(shared_from_this()),
                    {{"application", "HomeLifeHL0005"},
                     {"outTradeNo", ModelQKOrder::shareModelOrder()->orderId()},
                     {"obj_loading", kAlipayLoadingText}});
}

// Asks for the orders under the shared order's mobile number; requestFinished matches this
// application name too and opens the list.
void SonicWaveNFCVC::checkOrderList() {
  sendAlipayRequest(std::static_pointer_cast<SonicWaveNFCVC>(shared_from_this()),
                    {{"application", "HomeLifeHL0006"},
                     {"cmobile", ModelQKOrder::shareModelOrder()->mobileNo()},
                     {"flag", "0"},
                     {"page", "0"},
                     {"obj_loading", kAlipayLoadingText}});
}

void SonicWaveNFCVC::zbarcodeReaded(const std::string& text) {
  // The scanner is popped first, then the field is filled; the text is stored even when there is
  // no navigation controller.
  if (auto nav = navigationController()) nav->popViewController(true);
  accountTextField->setText(text);
}

// Returns false for any field, so no keyboard editing starts; for the account field the tap opens
// the scanner instead.
bool SonicWaveNFCVC::textFieldShouldBeginEditing(ui::TextField& field) {
  if (&field == accountTextField.get()) openScanner();
  return false;
}

void SonicWaveNFCVC::textFieldDidEndEditing(ui::TextField& field) {
  if (&field != accountTextField.get()) return;
  std::string text;
  // Drops plain spaces and keeps everything else: "28 76 54" becomes "287654". Going byte by byte
  // does not damage UTF-8 text, because the space byte does not occur inside a multibyte
  // character.
  for (char c : field.text()) {
    if (c != ' ') text += c;
  }
  field.setText(text);
}

// Handles the answers to both order queries. An answer that cannot be parsed gives the network
// message and stops, so the code below can rely on a value.
void SonicWaveNFCVC::requestFinished(const std::shared_ptr<net::Request>& request) {
  auto answer = parseRequest(request);
  if (!answer) {
    showInfo("网络错误，请稍后重试");
    return;
  }
  const std::string action = platform::stringOf(*answer, "application");
  const bool accepted = platform::stringOf(*answer, "respCode") == "0000";
  if (accepted && action == "HomeLifeHL0005") {
    auto status = std::make_shared<OrderStatusVC>();
    status->setReponseData(*answer);
    if (auto nav = navigationController()) nav->pushViewController(status, true);
  } else if (accepted && action == "HomeLifeHL0006") {
    auto list = std::make_shared<OrderListVC>();
    // The list sits two levels down, in orderList inside resultBean.
    list->setReponseData(answerMember(answerMember(*answer, "resultBean"), "orderList"));
    if (auto nav = navigationController()) nav->pushViewController(list, true);
  } else {
    // Reached by refused answers, and also by accepted ones whose application name matches neither
    // query.
    showErrorMsg(platform::stringOf(*answer, "respDesc"));
  }
}

void SonicWaveNFCVC::alertViewClickedButtonAtIndex(ui::AlertView& alert, int) {
  // Other alerts are ignored here. The button index is not looked at, so any button of the paid
  // alert returns to the root.
  if (alert.tag() != kPaidAlertTag) return;
  if (auto nav = navigationController()) nav->popToRootViewController(true);
}
