#include "checkout/request_order_view_controller.h"

#include "checkout/reader_screens.h"

#include <algorithm>
#include <numbers>
#include <utility>

#include "app/device/nv_location.h"
#include "app/screens/global_info_ui.h"
#include "app/screens/msg_help.h"
#include "app/shell/oem.h"
#include "app/shell/orin_app_delegate.h"
#include "app/web/order_pay_receiver.h"
#include "app/web/page_order.h"
#include "app/widgets/nv_bar_button_item.h"
#include "app/widgets/picker_shadow_view.h"
#include "app/widgets/sms_button.h"
#include "app/widgets/ui_navigation_item_item.h"
#include "checkout/account_pay_view_controller.h"
#include "checkout/card_reads.h"
#include "checkout/hx_no_card_view_controller.h"
#include "checkout/no_card_pay_vc.h"
#include "checkout/order_entry_screens.h"
#include "checkout/remote_pay_screens.h"
#include "checkout/swipe_view_controller.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/bytes.h"
#include "platform/foundation/format.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/text.h"
#include "platform/ui/application.h"
#include "platform/ui/class_registry.h"
#include "platform/ui/device.h"
#include "platform/ui/image.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/progress_hud.h"
#include "readers/facade/qk_pos_manager.h"
#include "server/models/model_qk_order.h"
#include "server/models/model_trade_control.h"
#include "server/models/model_user_info.h"
#include "server/models/payment_notices.h"
#include "server/py_conn.h"

using platform::Value;

namespace {

enum Row { kRowName, kRowAccount, kRowBalance, kRowOrderId, kRowAmount, kRowPayType, kRowCount };

constexpr const char* kPayTypeTitle = "支付方式";
constexpr const char* kAmountTitle = "订单金额";
constexpr const char* kResultSucceeded = "交易成功";
constexpr const char* kResultFailed = "交易失败";
// What the connection shows for an answer it cannot read.
constexpr const char* kNetworkError = "网络错误，请稍后重试";
// Shown instead of the shopping-card list when the accepted answer does
// not carry the track number, date and time of the cards.
constexpr const char* kShoppingCardInfoMissing = "支付成功，但未能获取购物卡信息";

std::string yuanSignText(std::int64_t fen) {
  return platform::format("￥%0.2f", static_cast<double>(fen) / 100.0);
}

// Fields whose value is missing are left out of a request.
void put(Value& params, const char* key, const std::string& value) {
  if (!value.empty()) params[key] = value;
}

std::optional<std::string> userMobile() { return ModelUserInfo::valueOfUserInfoDicForKey("mobileNo"); }

// The fields every payment of the order carries; nothing when the server
// has switched `action` off for the order's product and merchant (the user
// has been told why).
std::optional<Value> paymentParams(const std::string& action, const ModelQKOrder& order) {
  if (ModelTradeControl::skipByRequest(
          ModelTradeControl::keyFor(action, order.productId(), order.merchantId())))
    return std::nullopt;
  Value params = {{"application", action}};
  put(params, "mobileNo", userMobile().value_or(""));
  put(params, "merchantId", order.merchantId());
  put(params, "productId", order.productId());
  params["orderAmt"] = platform::format("%d", static_cast<long long>(order.orderAmount()));
  put(params, "orderId", order.orderId());
  return params;
}

bool isSwipePrompt(const std::shared_ptr<ui::ViewController>& screen) {
  return std::dynamic_pointer_cast<SwipeViewController>(screen) != nullptr;
}

// The reader takes the online result of the card read of a payment (one
// whose kind shows the reader's result), when that read is its latest, a
// refusal as well as a success, so that it ends its transaction either
// way; a success with a receipt is printed.
void tellReader(const PaidOrder& paid, bool succeeded, const std::string& receipt) {
  if (paid.cardRead == 0 || !isLatestCardRead(paid.cardRead)) return;
  auto reader = QKPOSManager::sharedQKPOSManager();
  reader->posPaySucceed(succeeded);
  if (succeeded && !receipt.empty()) reader->posPrint(receipt);
}

// The order's waiting plug-in and its starting screen hear the outcome of
// its payment: the outcome names that order, whatever order is current.
void tellOrderPage(const PaidOrder& paid, bool succeeded) {
  if (auto app = OrinAppDelegate::defaultDelegate()) app->orderPaySucceed(succeeded, paid.plugin.lock());
  if (auto receiver = std::dynamic_pointer_cast<OrderPayReceiver>(paid.starter.lock()))
    receiver->orderPaySucceed(paid.outcome(succeeded));
}

// The outcome of a payment whose checkout is gone, covered or was left:
// its page, its starting screen and the reader (for its latest card read)
// hear it (the user reads it with the amount). An order that is still the
// current one is finished.
void reportWithoutCheckout(const PaymentInDoubt& payment, const PaymentOutcome& outcome, const std::any& context) {
  if (const auto* paid = std::any_cast<PaidOrder>(&context)) {
    tellOrderPage(*paid, outcome.paid);
    tellReader(*paid, outcome.paid, platform::stringOf(outcome.answer, "printInfo"));
  }
  auto order = ModelQKOrder::shareModelOrder();
  if (!order->hasClear() && order->orderId() == payment.orderId) ModelQKOrder::clearOrder();
}

}  // namespace

RequestOrderViewController::RequestOrderViewController()
    : OrinViewController("RequestOrderViewController"),
      // (Its calls run only while the checkout lives.)
      payment_(*this, PaymentInProgress::Shows{
                          .outcome =
                              [this](const PaymentInDoubt& payment, const PaymentOutcome& outcome,
                                     const std::any& context, PaymentInProgress::Seen seen) {
                                // A payment sent in an earlier run pays the
                                // checkout's order (it is its own).
                                const auto* paid = std::any_cast<PaidOrder>(&context);
                                payAnswered(paid ? *paid : paidOrder(payment.kind()), payment, outcome,
                                            std::move(seen));
                              },
                          .doubt = {},
                          .busy =
                              [this](const PaymentInDoubt& payment, bool busy) {
                                if (!busy) {
                                  hidePayIndicator();
                                } else if (payment.kind().payIndicator) {
                                  showPayIndicator();
                                }
                              },
                          .repeatsWithNewFields = false,
                      }) {
  declareOutlet("tableView_", tableView_);
}

std::shared_ptr<RequestOrderViewController> RequestOrderViewController::self() {
  return std::static_pointer_cast<RequestOrderViewController>(shared_from_this());
}

Value RequestOrderViewController::mutableDictionary(const std::string& title, const std::string& content) {
  return Value{{"title", title}, {"content", content}};
}

void RequestOrderViewController::setRowContent(std::size_t row, const std::string& content) {
  if (row < listArray.size()) listArray[row]["content"] = content;
}

// ---- Screen ----

void RequestOrderViewController::viewDidLoad() {
  setTitle("订单");
  OrinViewController::viewDidLoad();
  std::weak_ptr<RequestOrderViewController> weak = self();
  auto back = NVBarButtonItem::withImage(ui::Image::named("back@2x.png"), ui::BarButtonItemStyle::Plain,
                                         "leftAction", [weak](ui::BarButtonItem&) {
                                           if (auto s = weak.lock()) s->leftAction();
                                         });
  setLeftItem(navigationItem(), back);
  navigationItem().setRightBarButtonItem(NVBarButtonItem::withTitle(
      "下一步", ui::BarButtonItemStyle::Plain, "rightAction", [weak](ui::BarButtonItem&) {
        if (auto s = weak.lock()) s->rightAction();
      }));

  // No separator lines below the last row.
  auto footer = std::make_shared<ui::View>();
  footer->setBackgroundColor(ui::Color::clear());
  tableView_->setTableFooterView(footer);

  auto order = ModelQKOrder::shareModelOrder();
  orderId_ = order->orderId();
  listArray = Value::array({
      mutableDictionary("交易名称", order->merchantName()),
      mutableDictionary("我的账户", userMobile().value_or("")),
      mutableDictionary("账户余额", ""),
      mutableDictionary("订单号", order->orderId()),
      mutableDictionary(kAmountTitle, yuanSignText(order->realAmount())),
      mutableDictionary(kPayTypeTitle, ""),
  });

  Value payTypes = order->payTypeDics();
  if (payTypes.is_object() && payTypes.size() == 1) {
    payTypeCode = payTypes.begin().key();
    setRowContent(kRowPayType, platform::asString(payTypes.begin().value()));
    tableView_->reloadData();
  } else {
    payTypeCode.clear();
  }

  MsgHelp::defaultMsgHelp()->startHUDmessage("加载中...");
  ModelUserInfo::newAccountMoney([weak](std::int64_t, std::int64_t usable) {
    auto s = weak.lock();
    if (!s) return;
    s->setRowContent(kRowBalance, yuanSignText(usable));
    if (s->tableView_) s->tableView_->reloadData();
  });
}

void RequestOrderViewController::viewWillAppear(bool animated) {
  OrinViewController::viewWillAppear(animated);
  if (auto nav = navigationController()) nav->setNavigationBarHidden(false, animated);
}

void RequestOrderViewController::viewDidAppear(bool animated) {
  OrinViewController::viewDidAppear(animated);
  // A finished and cleared order, or another one in its place: leave at
  // once.
  if (!ownsCurrentOrder()) leftAction();
}

bool RequestOrderViewController::ownsCurrentOrder() const {
  auto order = ModelQKOrder::shareModelOrder();
  return !order->hasClear() && order->orderId() == orderId_;
}

bool RequestOrderViewController::isTopScreen() { return isTopOfNavigationStack(); }

void RequestOrderViewController::viewDidUnload() {
  OrinViewController::viewDidUnload();
  encryTrack.clear();
  password.clear();
  tableView_.reset();
}

void RequestOrderViewController::leftAction() {
  if (auto nav = navigationController()) nav->popViewController(true);
}

void RequestOrderViewController::rightAction() { nextStep(); }

namespace {

// The order's starting screen knows an earlier order of the same page
// order number and amount paid (OrderPayReceiver::orderKnownPaid): this
// one is that purchase again, as when the page ordered again while the
// first payment's answer was lost.
bool paidBefore(const ModelQKOrder& order) {
  auto receiver = std::dynamic_pointer_cast<OrderPayReceiver>(order.viewController());
  return receiver && receiver->orderKnownPaid(order.orderDesc(), order.orderAmount());
}

}  // namespace

void RequestOrderViewController::nextStep() {
  // One tap, one flow: a tap while a screen is being pushed over the
  // checkout does nothing, as does one while a payment is under way (the
  // pay indicator shows it) or once the order is paid (the payment's
  // start).
  if (!isTopScreen()) return;
  // The order was cleared or replaced under the checkout: nothing of it
  // is left to pay here.
  if (!ownsCurrentOrder()) {
    leftAction();
    return;
  }
  if (platform::text::utf16Length(payTypeCode) <= 6) {
    MsgHelp::alertTitle("提示", "请先选择支付方式");
    return;
  }
  auto order = ModelQKOrder::shareModelOrder();
  // A payment of the order whose outcome is not known goes again as it
  // was, so that the server answers it with its outcome; no other payment
  // of the order starts before that outcome is known. An earlier payment
  // of the same service whose outcome is not known (the same top-up
  // started again, say) is settled first.
  if (!payment_.start(userMobile().value_or(""), order->merchantId(), orderId_).go) return;
  // The page's order is paid already (by an earlier order of the same
  // number and amount, whose outcome may have come only now): nothing is
  // sent, and the user learns why.
  if (paidBefore(*order)) {
    MsgHelp::alertTitle("提示", pageOrderPaidText(order->orderDesc(), order->orderAmount()));
    return;
  }
  if (payTypeCode == kAccountPay &&
      order->realAmount() > ModelUserInfo::shareModelUserInfo()->availableAmount()) {
    MsgHelp::alertTitle("提示", "账户余额不足");
    return;
  }
  if (payTypeCode == kCardPay) {
    // The location object tells the user why when there is no fix.
    if (NVLocation::sharedNVLocation()->located()) showSwipeView();
    return;
  }
  if (payTypeCode == kAccountPay) {
    showAccountPayView();
  } else if (payTypeCode == kAlipay) {
    showAlipayPayView();
  } else if (payTypeCode == kNoCardWebPay) {
    showNoCardPayView();
  } else if (payTypeCode == kNoCardFormPay) {
    showHXNoCardCode();
  }
  // kNoAction and any other code: nothing.
}

// ---- Table ----

int RequestOrderViewController::tableViewNumberOfRowsInSection(ui::TableView&, int) {
  return static_cast<int>(listArray.size());
}

std::shared_ptr<ui::TableViewCell> RequestOrderViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& indexPath) {
  auto cell = table.dequeueReusableCellWithIdentifier("cellId");
  if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Value1, "cellId");
  const Value& row = listArray.at(static_cast<std::size_t>(indexPath.row));
  std::string title = platform::stringOf(row, "title");
  cell->textLabel()->setText(title);
  auto detail = cell->detailTextLabel();
  detail->setText(platform::stringOf(row, "content"));
  if (title == kPayTypeTitle) {
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::Gray);
    cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
    cell->textLabel()->setFont(ui::Font::system(14));
  } else {
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    cell->setAccessoryType(ui::TableViewCellAccessoryType::None);
  }
  if (title == kAmountTitle) {
    detail->setFont(ui::Font::boldSystem(16));
    detail->setTextColor(ui::Color::blackColor());
  } else {
    detail->setFont(ui::Font::system(14));
    detail->setTextColor(ui::Color::white(0.5));
  }
  return cell;
}

void RequestOrderViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& table,
                                                                  const ui::IndexPath& indexPath) {
  const Value& row = listArray.at(static_cast<std::size_t>(indexPath.row));
  if (platform::stringOf(row, "title") != kPayTypeTitle) return;
  showPickerView();
  table.deselectRowAtIndexPath(indexPath, true);
}

std::optional<double> RequestOrderViewController::tableViewHeightForFooterInSection(ui::TableView&, int) {
  return ModelQKOrder::shareModelOrder()->merchantId() == kReaderFeeMerchant ? 60.0 : 0.0;
}

std::shared_ptr<ui::View> RequestOrderViewController::tableViewViewForFooterInSection(ui::TableView& table,
                                                                                      int) {
  if (ModelQKOrder::shareModelOrder()->merchantId() != kReaderFeeMerchant) return nullptr;
  auto footer = std::make_shared<ui::View>(ui::Rect{0, 0, table.frame().width(), 60});
  std::string appName = platform::asString(platform::Bundle::main()->infoValue("CFBundleDisplayName"));
  auto note = std::make_shared<ui::Label>();
  note->setNumberOfLines(0);
  note->setFont(ui::Font{14, false, "Arial"});
  note->setText(platform::format(
      "注：%@终端至付款开通T+90天止，便民缴费刷满30万的用户可享有300元的现金返还奖励。", appName));
  ui::Size size = ui::measureText(note->text(), note->font(), 300);
  note->setFrame({10, 0, size.width, size.height});
  footer->addSubview(note);
  return footer;
}

// ---- Pay-type picker ----

void RequestOrderViewController::showPickerView() {
  view()->endEditing(true);
  // The order may be paid already by the payment whose answer was lost:
  // another pay type would pay it twice or be refused as paid.
  if (PaymentsInDoubt::shared()->ofOrder(orderId_)) {
    MsgHelp::alertTitle("提示", PaymentNotices::kCheckoutOutcomeUnknown);
    return;
  }
  if (!pickerShadowView) {
    pickerShadowView = std::make_shared<PickerShadowView>(view()->bounds());
    pickerShadowView->setDelegate(self());
    view()->addSubview(pickerShadowView);
  }
  pickerShadowView->setPickerType(0);
  pickerShadowView->setAnimationType(1);
  pickerShadowView->showContentView(true);
}

std::optional<std::string> RequestOrderViewController::customPickerViewTitle(CustomPickerView&) {
  return std::string(kPayTypeTitle);
}

Value RequestOrderViewController::customPickerSourceArray(CustomPickerView&) {
  Value payTypes = ModelQKOrder::shareModelOrder()->payTypeDics();
  return Value::array({payTypes.is_object() ? payTypes : Value::object()});
}

std::optional<std::string> RequestOrderViewController::customPickerViewKeyInComponent(CustomPickerView&,
                                                                                     int) {
  return payTypeCode;
}

std::optional<bool> RequestOrderViewController::customPickerViewItemIsIncrease(CustomPickerView&) {
  return true;
}

void RequestOrderViewController::customPickerViewKeysValues(CustomPickerView&,
                                                            const std::vector<std::string>& keys,
                                                            const Value& values) {
  if (pickerShadowView) pickerShadowView->showContentView(false);
  if (keys.empty()) return;
  payTypeCode = keys.front();
  setRowContent(kRowPayType, values.is_array() && !values.empty() ? platform::asString(values[0]) : "");
  tableView_->reloadData();
}

void RequestOrderViewController::customPickerViewHide(CustomPickerView&) {
  if (pickerShadowView) pickerShadowView->showContentView(false);
}

// ---- Card payment ----

void RequestOrderViewController::showSwipeView() {
  auto swipe = ui::createScreen("SwipeViewController");
  auto order = ModelQKOrder::shareModelOrder();
  // Taken before the reader is asked, so that the reader and the pay
  // request use the same number.
  order->setTransLogo(QKPOSManager::getTransLogo());
  // Only this read is waited for from now on: whatever an earlier one
  // still reports is ignored.
  const unsigned read = takeCardReadNumber();
  waitingRead_ = read;
  std::weak_ptr<RequestOrderViewController> weak = self();
  auto main = platform::RunLoop::main();
  QKPOSManager::sharedQKPOSManager()->getCardData(
      [weak, swipe, main, read](const std::string& message, int state) {
        main->perform([weak, swipe, read, message, state] {
          if (auto s = weak.lock()) s->cardReadState(read, swipe, message, state);
        });
      },
      [weak, main, read](const std::string& dataOrMessage, const std::optional<std::string>& pin,
                         bool succeeded) {
        main->perform([weak, read, dataOrMessage, pin, succeeded] {
          if (auto s = weak.lock()) s->cardReadResult(read, dataOrMessage, pin, succeeded);
        });
      });
}

void RequestOrderViewController::cardReadState(unsigned read,
                                               const std::shared_ptr<ui::ViewController>& prompt,
                                               const std::string& message, int state) {
  if (read != waitingRead_) return;
  auto nav = navigationController();
  auto top = nav ? nav->topViewController() : nullptr;
  if (state == 1) {
    if (nav && prompt && !isSwipePrompt(top)) nav->pushViewController(prompt, true);
  } else if (state == 2) {
    // Cancelled or failed: the checkout no longer waits for this card.
    waitingRead_ = 0;
    if (nav && isSwipePrompt(top)) nav->popToViewController(self(), false);
    MsgHelp::alertTitle("提示", message);
  }
}

void RequestOrderViewController::cardReadResult(unsigned read, const std::string& dataOrMessage,
                                                const std::optional<std::string>& pin,
                                                bool succeeded) {
  if (read != waitingRead_) return;
  waitingRead_ = 0;
  auto me = self();
  auto nav = navigationController();
  if (nav && nav->topViewController() != me) nav->popToViewController(me, false);
  if (!succeeded) {
    MsgHelp::alertTitle("提示", dataOrMessage);
    return;
  }
  encryTrack = dataOrMessage;
  password = pin.value_or("");
  cardDataRead_ = read;
  showSignatureView();
}

void RequestOrderViewController::showSignatureView() {
  if (!ModelQKOrder::shareModelOrder()->needHandsign()) {
    startPayAction();
    return;
  }
  auto window = ui::Application::shared()->keyWindow();
  if (!window) return;
  auto pad = std::make_shared<SignatureViewController>();
  auto padView = pad->view();
  padView->setTransform(ui::AffineTransform::rotation(-std::numbers::pi / 2));
  padView->setFrame(ui::Device::current().screenBounds);
  pad->setDelegate(self());
  // The pad keeps itself while its view is in the window.
  window->addSubview(padView);
}

void RequestOrderViewController::signatureViewDidGetImage(const std::shared_ptr<const ui::Image>& image) {
  sigImage = image;
  uploadSignImage();
}

void RequestOrderViewController::uploadSignImage() {
  auto order = ModelQKOrder::shareModelOrder();
  if (ModelTradeControl::skipByRequest(
          ModelTradeControl::keyFor("UserSignatureUpload", order->productId(), order->merchantId())))
    return;
  if (!sigImage) return;
  ui::Image::Bytes png = sigImage->pngData();
  auto location = NVLocation::sharedNVLocation();
  Value params = {{"application", "UserSignatureUpload"}};
  put(params, "mobileNo", userMobile().value_or(""));
  put(params, "longitude", location->longitudeStr());
  put(params, "latitude", location->latitudeStr());
  put(params, "merchantId", order->merchantId());
  put(params, "orderId", order->orderId());
  params["signPicAscii"] = platform::bytes::hexEncode(png, true);
  params["picSign"] = platform::bytes::hexEncode(platform::bytes::md5(png), true);
  params["obj_loading"] = "发送请求中,请稍候...";
  PyConn::AsyncRequest(self(), PyConn::baseUrl(), params);
}

void RequestOrderViewController::startPayAction() {
  if (!mayPay()) return;
  auto order = ModelQKOrder::shareModelOrder();
  const std::string merchantId = order->merchantId();
  auto request = paymentParams("TivoxCardPay", *order);
  if (!request) return;
  Value& params = *request;
  put(params, "cardInfo", encryTrack);
  put(params, "cardPassword", password);
  put(params, "transLogNo", order->transLogo());
  params["encodetype"] = "bankpassword";
  if (merchantId == "0002000007") {
    put(params, "blesstype", order->blesstype());
    put(params, "sendword", order->sendWord());
  } else if (merchantId == "0014000004" || merchantId == "0010000002" ||
             merchantId == kShoppingCardMerchant) {
    put(params, "blesstype", order->blesstype());
  } else if (merchantId == "0003000015") {
    params["blesstype"] = platform::format("%@,%@", order->orderDesc(), order->blesstype());
  }
  put(params, "cardPayType", order->cardPayType());
  put(params, "c2corderid", order->c2corderid());
  sendPay(kCardPay, std::move(params));
}

bool RequestOrderViewController::isPaying() const { return payment_.isPaying(); }

bool RequestOrderViewController::mayPay() const {
  // (Whether a payment in doubt comes first is asked in the same step as
  // the send.)
  return !payment_.hasPaid() && !payment_.isPaying() && ownsCurrentOrder() &&
         !paidBefore(*ModelQKOrder::shareModelOrder());
}

PaidOrder RequestOrderViewController::paidOrder(const PayKind& kind) {
  auto order = ModelQKOrder::shareModelOrder();
  PaidOrder paid{.merchantId = order->merchantId(),
                 .orderId = order->orderId(),
                 .amount = order->orderAmount(),
                 .orderDesc = order->orderDesc(),
                 .starter = order->viewController(),
                 .plugin = {},
                 .handOffNumber = order->handOffNumber(),
                 .cardRead = 0};
  if (kind.shown == PayResultShown::CardResult) paid.cardRead = cardDataRead_;
  // The form's payment tells nobody of its outcome: the plug-in waits on.
  auto app = OrinAppDelegate::defaultDelegate();
  if (app && kind.shown != PayResultShown::FormAnswer) paid.plugin = app->takeCdvPlugin();
  return paid;
}

void RequestOrderViewController::sendPay(const std::string& payType, Value params) {
  const std::string merchantName = ModelQKOrder::shareModelOrder()->merchantName();
  const PayKind& kind = payKindOrNone(platform::stringOf(params, "application"));
  // Where the checkout is gone or covered, the order's page, starting
  // screen, reader and the user hear it.
  payment_.pay(std::move(params), {.merchantName = merchantName, .payType = payType, .timeout = 0},
               paidOrder(kind), reportWithoutCheckout);
}

void RequestOrderViewController::showPayIndicator() {
  auto hud = ui::ProgressHUD::forView(view());
  hud->setMode(ui::ProgressHUDMode::Text);
  hud->setLabelText("正在支付，请稍候...");
  hud->setUserInteractionEnabled(false);
  hud->setRemoveFromSuperViewOnHide(true);
  view()->addSubview(hud);
  hud->show(true);
  payIndicator_ = hud;
}

void RequestOrderViewController::hidePayIndicator() {
  if (!payIndicator_) return;
  payIndicator_->hide(true);
  payIndicator_.reset();
}

// ---- Account-balance payment ----

void RequestOrderViewController::showAccountPayView() {
  auto screen = std::make_shared<AccountPayViewController>();
  auto checkout = self();
  screen->getPayInfo([checkout](const std::string& pwd, const std::string& code) {
    checkout->sendAccountPay(pwd, code);
  });
  if (auto nav = navigationController()) nav->pushViewController(screen, true);
}

void RequestOrderViewController::sendAccountPay(const std::string& pwd, const std::string& code) {
  if (!mayPay()) return;
  auto order = ModelQKOrder::shareModelOrder();
  const std::string merchantId = order->merchantId();
  auto request = paymentParams("TivoxAcctPay", *order);
  if (!request) return;
  Value& params = *request;
  put(params, "password", pwd);
  put(params, "mobileMac", code);
  params["acctType"] = "00";
  params["encodetype"] = "userpassword";
  params["obj_loading"] = "";
  if (merchantId == "0014000004" || merchantId == kShoppingCardMerchant) {
    put(params, "blesstype", order->blesstype());
  } else if (merchantId == "0003000015") {
    params["blesstype"] = platform::format("%@,%@", order->orderDesc(), order->blesstype());
  }
  sendPay(kAccountPay, std::move(params));
}

void RequestOrderViewController::showAlipayPayView() {
  auto screen = ui::createScreen("AplipayViewController");
  if (auto nav = navigationController(); nav && screen) nav->pushViewController(screen, true);
}

// ---- Card-not-present payments ----

void RequestOrderViewController::showNoCardPayView() {
  auto order = ModelQKOrder::shareModelOrder();
  Value params = {{"application", "NoCardPay"}};
  put(params, "mobileNo", userMobile().value_or(""));
  put(params, "orderDesc", order->orderDesc());
  put(params, "merchantId", order->merchantId());
  put(params, "productId", order->productId());
  params["orderAmt"] = platform::format("%d", static_cast<long long>(order->orderAmount()));
  put(params, "orderId", order->orderId());
  MsgHelp::defaultMsgHelp()->startHUDmessage("加载中，请稍后...");
  PyConn::AsyncRequest(self(), PyConn::baseUrl(), params);
}

void RequestOrderViewController::handleNoCardPay(const Value& answer) {
  MsgHelp::defaultMsgHelp()->stopHUDmessage();
  if (platform::stringOf(answer, "respCode") != "0000") {
    MsgHelp::alertTitle("提示", platform::stringOf(answer, "respDesc"));
    return;
  }
  if (platform::stringOf(answer, "RESULT") != "0000") {
    MsgHelp::alertTitle("提示", platform::stringOf(answer, "RESULT_MSG"));
    return;
  }
  Value params = {{"application", "NoCardNC0002"}};
  put(params, "bankId", platform::stringOf(answer, "id"));
  MsgHelp::defaultMsgHelp()->startHUDmessage("加载中，请稍后...");
  PyConn::AsyncRequest(self(), PyConn::baseUrl(), params);
}

void RequestOrderViewController::handleNoCardNC0002(const Value& answer) {
  MsgHelp::defaultMsgHelp()->stopHUDmessage();
  if (platform::stringOf(answer, "respCode") != "0000") {
    MsgHelp::alertTitle("提示", platform::stringOf(answer, "respDesc"));
    return;
  }
  const Value* bean = platform::member(answer, "resultBean");
  const Value& resultBean = bean ? *bean : Value::object();
  if (platform::stringOf(resultBean, "RESULT") != "0000") {
    MsgHelp::alertTitle("提示", platform::stringOf(resultBean, "RESULT_MSG"));
    return;
  }
  auto page = std::make_shared<NoCardPayVC>();
  page->setRootUrl(platform::stringOf(resultBean, "url"));
  page->hideNavBar = false;
  page->urlNotEncode = true;
  std::weak_ptr<RequestOrderViewController> weak = self();
  page->getPayResult([weak](bool succeeded, const std::string& msg) {
    // The page lies over the checkout: its order is the current one.
    if (auto checkout = weak.lock()) checkout->paySucceed(checkout->paidOrder(payKindOrNone({})), succeeded, msg);
  });
  if (auto nav = navigationController()) nav->pushViewController(page, true);
}

void RequestOrderViewController::showHXNoCardCode() {
  auto form = std::make_shared<HXNoCardViewController>();
  auto checkout = self();
  form->setHxNoCardPayInfo([checkout](const std::string& cardInfo) { checkout->sendHXNoCardPay(cardInfo); });
  if (auto nav = navigationController()) nav->pushViewController(form, true);
}

void RequestOrderViewController::sendHXNoCardPay(const std::string& cardInfo) {
  if (!mayPay()) return;
  auto order = ModelQKOrder::shareModelOrder();
  if (ModelTradeControl::skipByRequest(
          ModelTradeControl::keyFor("HXNoCardPay", order->productId(), order->merchantId())))
    return;
  // The card's password travels only inside the encrypted card text.
  Value params = {{"application", "HXNoCardPay"}};
  put(params, "cardInfo", cardInfo);
  put(params, "merchantId", order->merchantId());
  put(params, "productId", order->productId());
  params["orderAmt"] = platform::format("%d", static_cast<long long>(order->orderAmount()));
  put(params, "orderId", order->orderId());
  put(params, "appUser", platform::asString(OEM::valueFor("englishName")));
  put(params, "mobileNo", userMobile().value_or(""));
  sendPay(kNoCardFormPay, std::move(params));
}

void RequestOrderViewController::handleHXNoCardNC0002(const PaymentOutcome& outcome, PaymentInProgress::Seen seen) {
  MsgHelp::alertUntilClosed("提示", outcome.text, std::move(seen));
  if (auto nav = navigationController()) nav->popToRootViewController(true);
}

// ---- Answers ----

void RequestOrderViewController::requestFinished(const std::shared_ptr<net::Request>& request) {
  auto answer = parseRequest(request);
  if (!answer) {
    MsgHelp::defaultMsgHelp()->showHUDmessage(kNetworkError);
    return;
  }
  std::string action = platform::stringOf(*answer, "application");
  if (action == "UserSignatureUpload") {
    handleUserSignatureUpload(*answer);
  } else if (action == "NoCardPay") {
    handleNoCardPay(*answer);
  } else if (action == "NoCardNC0002") {
    handleNoCardNC0002(*answer);
  } else {
    MsgHelp::defaultMsgHelp()->showHUDmessage(platform::stringOf(*answer, "respDesc"));
  }
}

void RequestOrderViewController::payAnswered(const PaidOrder& paid, const PaymentInDoubt& payment,
                                             const PaymentOutcome& outcome, PaymentInProgress::Seen seen) {
  switch (payment.kind().shown) {
    case PayResultShown::CardResult:
      handleTivoxCardPay(paid, outcome, std::move(seen));
      break;
    case PayResultShown::FormAnswer:
      handleHXNoCardNC0002(outcome, std::move(seen));
      break;
    case PayResultShown::OrderResult:
    case PayResultShown::PayerCode:
    case PayResultShown::Withdrawal:
      handleTivoxAcctPay(paid, outcome, std::move(seen));
      break;
  }
}

void RequestOrderViewController::handleUserSignatureUpload(const Value& answer) {
  if (platform::stringOf(answer, "respCode") == "0000") {
    startPayAction();
    return;
  }
  std::make_shared<ui::AlertView>("提示", platform::stringOf(answer, "respDesc"),
                                  std::weak_ptr<ui::AlertViewDelegate>(), "确定")
      ->show();
}

void RequestOrderViewController::handleTivoxCardPay(const PaidOrder& paid, const PaymentOutcome& outcome,
                                                    PaymentInProgress::Seen seen) {
  if (!outcome.paid) {
    paySucceed(paid, false, outcome.text, std::move(seen));
    return;
  }
  if (paid.merchantId == kShoppingCardMerchant) {
    handleOFKMOrderDetailInfo(paid, platform::stringOf(outcome.answer, "printInfo"), std::move(seen));
    return;
  }
  printInfo = platform::stringOf(outcome.answer, "printInfo");
  paySucceed(paid, true, outcome.text, std::move(seen));
}

void RequestOrderViewController::handleTivoxAcctPay(const PaidOrder& paid, const PaymentOutcome& outcome,
                                                    PaymentInProgress::Seen seen) {
  if (!outcome.paid) {
    paySucceed(paid, false, outcome.text, std::move(seen));
    return;
  }
  if (paid.merchantId == kShoppingCardMerchant) {
    handleOFKMOrderDetailInfo(paid, platform::stringOf(outcome.answer, "printInfo"), std::move(seen));
    return;
  }
  paySucceed(paid, true, outcome.text, std::move(seen));
}

void RequestOrderViewController::handleOFKMOrderDetailInfo(const PaidOrder& paid, const std::string& text,
                                                           PaymentInProgress::Seen seen) {
  std::vector<std::string> parts = platform::text::split(text, "#");
  auto screen = ui::createScreen("ShoppingCardRecordDetailViewController");
  auto receiver = std::dynamic_pointer_cast<OrderProductReceiver>(screen);
  auto nav = navigationController();
  // The payment went through; without the track number, date and time the
  // cards cannot be listed, so the user learns that the payment succeeded
  // and that the card details are missing. The reader is not told, as on
  // the list's path.
  if (parts.size() < 3 || parts[0].empty() || !receiver || !nav) {
    reportResult(paid, true, kShoppingCardInfoMissing, false, std::move(seen));
    return;
  }
  receiver->setProduct(Value{{"bizTrackNo", parts[0]}, {"ysdate", parts[1]}, {"ystime", parts[2]},
                             {"sign", "pay"}});
  nav->pushViewController(screen, true);
  // The card list is the payment's own result.
  if (seen) seen();
}

void RequestOrderViewController::paySucceed(const PaidOrder& paid, bool succeeded, const std::string& msg,
                                            PaymentInProgress::Seen seen) {
  if (succeeded) payment_.notePaid();
  reportResult(paid, succeeded, msg, true, std::move(seen));
}

void RequestOrderViewController::reportResult(const PaidOrder& paid, bool succeeded, const std::string& msg,
                                              bool toReader, PaymentInProgress::Seen seen) {
  tellOrderPage(paid, succeeded);
  // The alert keeps its checkout until it is closed, so that closing it
  // finishes that payment even when the user has left the checkout
  // meanwhile; closed, its outcome is seen.
  resultPaid_ = paid;
  std::make_shared<ui::ClosingAlertView>(succeeded ? kResultSucceeded : kResultFailed, msg, "确定",
                                         [checkout = self(), seen = std::move(seen)] {
                                           static_cast<void>(checkout);  // kept until closed
                                           if (seen) seen();
                                         },
                                         self())
      ->show();
  // (A payment in doubt has no result: it never comes here.)
  if (toReader) tellReader(paid, succeeded, printInfo);
}

void RequestOrderViewController::alertViewClickedButtonAtIndex(ui::AlertView& alert, int) {
  // Only a result alert has the checkout as its delegate.
  if (alert.title() != kResultSucceeded && alert.title() != kResultFailed) return;
  auto keep = self();
  // A checkout the user has left is on no stack: nothing to go back from.
  if (auto nav = navigationController()) {
    auto starter = resultPaid_.starter.lock();
    const auto& stack = nav->viewControllers();
    if (starter && std::find(stack.begin(), stack.end(), starter) != stack.end()) {
      nav->popToViewController(starter, true);
    } else {
      nav->popToRootViewController(true);
    }
  }
  // Another order may have taken this one's place meanwhile; it stays.
  if (ownsCurrentOrder()) ModelQKOrder::clearOrder();
}

void registerCheckoutScreens() {
  registerRemotePayScreens();
  registerSignatureViewKinds();
  registerSMSButtonViewKind();
  registerReaderScreens();
  ui::registerScreen<RequestOrderViewController>("RequestOrderViewController");
  ui::registerScreen<SignatureViewController>("SignatureViewController");
  ui::registerScreen<AccountPayViewController>("AccountPayViewController");
  registerOrderEntryScreens();
}
