/*
 * Turns a typed number or a scanned code into something payable. A typed number goes out in
 * nextBtnClick, and its answer passes through requestFinished to handleEnquiryOrder, which fills
 * the shared ModelQKOrder and opens the order view. A scanned text goes through
 * payURLForScannedText: a resulting URL is opened, and any other text lands in the number field
 * for the user to send. The shared order is written only after the answer's codes and amount have
 * passed their checks.
 */
#include "checkout/number_pay_view_controller.h"

#include <charconv>

#include "app/shell/orin_app_delegate.h"
#include "app/shell/pay_url.h"
#include "app/widgets/long_number_field.h"
#include "checkout/order_entry_widgets.h"
#include "platform/foundation/text.h"
#include "platform/foundation/value.h"
#include "platform/ui/application.h"
#include "platform/ui/controls.h"
#include "platform/ui/navigation_controller.h"
#include "server/models/model_qk_order.h"
#include "server/models/model_trade_control.h"
#include "server/py_conn.h"

NumberPayViewController::NumberPayViewController() : OrinViewController("NumberPayViewController") {
  declareOutlet("numberTxt", numberTxt);
  declareOutlet("nextBtn", nextBtn);
  declareAction("scanBtnClick:", &NumberPayViewController::scanBtnClick);
  declareAction("nextBtnClick:", &NumberPayViewController::nextBtnClick);
}

void NumberPayViewController::viewDidLoad() {
  setTitle(kMerchantName);
  OrinViewController::viewDidLoad();
  initBackTitle(*this, "back");
  initHelp("orderid_pay");
  styleNextButton(*nextBtn);
}

std::optional<std::string> NumberPayViewController::payURLForScannedText(
    const std::string& text, const std::string& sdkScheme, const std::string& payCodeHost,
    const std::string& memberMobileNo) {
  // Without the scheme no pay URL can be built, so every scanned text is then treated as an order
  // number.
  if (sdkScheme.empty()) return std::nullopt;
  if (!payCodeHost.empty()) {
    // The closing slash makes the whole host match: a longer host that merely begins with the same
    // letters is not taken for a pay code.
    const std::string web = "https://" + payCodeHost + "/";
    // Only the leading "https" changes: an address inside the query stays.
    if (text.starts_with(web)) return sdkScheme + "://" + text.substr(std::string("https://").size());
    if (text.starts_with(sdkScheme + "://" + payCodeHost + "/")) return text;
  }
  const std::vector<std::string> parts = platform::text::split(text, "#");
  // Exactly three parts are needed; "A#B" gives two and so ends up in the number field.
  if (parts.size() != 3) return std::nullopt;
  // For "A#B#100" the partner is A, the trade number B and the fee 100. Escaping keeps a "&" or
  // "=" inside a part from adding or changing a parameter.
  return sdkScheme + "://" + payCodeHost + "/pay?partner_id=" + payURLEscaped(parts[0]) +
         "&product_id=" + kThreePartProduct + "&out_trade_no=" + payURLEscaped(parts[1]) +
         "&phone=" + payURLEscaped(memberMobileNo) + "&total_fee=" + payURLEscaped(parts[2]);
}

void NumberPayViewController::scanBtnClick(ui::Control&) {
  auto scanner = std::make_shared<ZbarScanViewController>();
  // The delegate has to share ownership with the existing screen, so the pointer comes from
  // shared_from_this and is cast back to this class.
  scanner->setDelegate(std::static_pointer_cast<NumberPayViewController>(shared_from_this()));
  scanner->setHidesBottomBarWhenPushed(true);
  if (auto nav = navigationController()) nav->pushViewController(scanner, true);
}

void NumberPayViewController::zbarcodeReaded(const std::string& text) {
  auto app = OrinAppDelegate::defaultDelegate();
  std::string sdk, host;
  if (app) {
    auto scheme = app->schemes().find("sdk");
    if (scheme != app->schemes().end()) sdk = scheme->second;
    host = app->deployment().payCodeHost;
  }
  auto url = payURLForScannedText(text, sdk, host, signedInMobileNo());
  auto self = shared_from_this();
  auto nav = navigationController();
  if (!url) {
    numberTxt->setText(text);
    // The user stays on this screen to check the number; nothing is sent until the next button is
    // tapped.
    if (nav) nav->popToViewController(self, true);
    return;
  }
  // The scanner is removed without animation, so that this screen is on top again before the URL
  // is handed over.
  if (nav) nav->popToViewController(self, false);
  ui::Application::shared()->openURL(*url);
}

void NumberPayViewController::nextBtnClick(ui::Control&) {
  if (ModelTradeControl::skipByRequest("EnquiryOrder.Req_1111111111_1111111111")) return;
  const std::string number = numberTxt->numberText();
  if (number.empty()) {
    // The field's hint doubles as the error text for an empty number.
    showErrorMsg(numberTxt->placeholder());
    return;
  }
  PyConn::AsyncRequest(std::static_pointer_cast<NumberPayViewController>(shared_from_this()),
                       PyConn::baseUrl(),
                       {{"application", "EnquiryOrder"},
                        {"mobileNo", signedInMobileNo()},
                        {"orderId", number},
                        {"obj_loading", "正在查询,请稍候..."}});
}

void NumberPayViewController::requestFinished(const std::shared_ptr<net::Request>& request) {
  auto answer = parseRequest(request);
  // No readable answer is reported as a network failure; an answer to another operation only has
  // its respDesc shown.
  if (!answer) {
    showErrorMsg("网络错误，请稍后重试");
    return;
  }
  if (platform::stringOf(*answer, "application") == "EnquiryOrder") {
    handleEnquiryOrder(*answer);
    return;
  }
  showErrorMsg(platform::stringOf(*answer, "respDesc"));
}

std::optional<std::int64_t> NumberPayViewController::orderAmountOf(const platform::Value& amount) {
  std::int64_t fen = 0;
  if (amount.is_number_integer()) {
    fen = amount.get<std::int64_t>();
  } else if (amount.is_string()) {
    const std::string& text = amount.get_ref<const std::string&>();
    // Signs, spaces and decimal points are refused: "12.50" gives nothing instead of being read as
    // 12.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), fen);
    // Digits alone can still overflow: "9223372036854775808" is one above the largest 64-bit
    // value, so from_chars reports an error and no amount is returned.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  } else {
    return std::nullopt;
  }
  if (fen <= 0) return std::nullopt;
  return fen;
}

void NumberPayViewController::handleEnquiryOrder(const platform::Value& answer) {
  if (platform::stringOf(answer, "respCode") != "0000") return;
  const platform::Value* result = platform::member(answer, "result");
  // The lookup carries a second code inside result; both codes must be "0000" before the order is
  // used.
  if (!result || platform::stringOf(*result, "resultCode") != "0000") {
    showErrorMsg(result ? platform::stringOf(*result, "message") : std::string());
    return;
  }
  const platform::Value* bean = platform::member(answer, "resultBean");
  const platform::Value* amountValue = bean ? platform::member(*bean, "orderAmt") : nullptr;
  auto amount = amountValue ? orderAmountOf(*amountValue) : std::nullopt;
  // Checked before the shared order is touched, so a bad amount leaves the current order as it
  // was. An amount also proves that bean is not null, which the lines below rely on.
  if (!amount) {
    showErrorMsg(kBadOrderAmount);
    return;
  }
  auto order = ModelQKOrder::shareModelOrder();
  order->setOrderType(1);
  order->setMerchantId(platform::stringOf(*bean, "merchantId"));
  order->setMerchantName(kMerchantName);
  order->setMobileNo(signedInMobileNo());
  order->setProductId(platform::stringOf(*bean, "productId"));
  order->setOrderAmount(*amount);
  // The names shift here: the order's number is kept as the description, and the order's own
  // description as the remark.
  order->setOrderDesc(platform::stringOf(*bean, "orderId"));
  order->setOrderRemark(platform::stringOf(*bean, "orderDesc"));
  order->setNeedHandsign(false);
  order->setPayTypeDics({{"0000001", "账户支付"}, {"0000000", "刷卡支付"}});
  goOrderView();
}
