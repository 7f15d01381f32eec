/*
 * Shows the QR picture of a pre-order and, when asked, the state of the current order.
 * responseData has to be filled before the view loads, because viewDidLoad reads pic_url from it
 * once. A tap on the refresh button goes through checkOrderState to the server; requestFinished
 * takes the answer, keeps it in respData and tells the kinds of answer apart by their application
 * field. The state alert then leads on to the status screen, which is handed respData.
 */
#include "checkout/qr_view_controller.h"

#include "app/widgets/image_download_cache.h"
#include "app/widgets/nv_bar_button_item.h"
#include "app/widgets/ui_view_extension.h"
#include "checkout/alipay_pay_request.h"
#include "checkout/order_list_vc.h"
#include "checkout/order_status_vc.h"
#include "platform/foundation/text.h"
#include "platform/ui/controls.h"
#include "platform/ui/image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/navigation_controller.h"
#include "server/models/model_qk_order.h"

using platform::Value;

namespace {

constexpr double kRefreshButtonSide = 22;
constexpr double kQRPictureSide = 300;

// Pictures are fetched from web addresses only.
bool isWebPictureAddress(const std::string& url) {
  // Without "://" the whole string becomes the scheme, so a bare "http" would match; the second
  // search for the separator in the return refuses it. Lower-casing lets "HTTPS" through as
  // "https".
  std::string scheme = url.substr(0, url.find("://"));
  for (char& c : scheme) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return url.find("://") != std::string::npos && (scheme == "http" || scheme == "https");
}

}  // namespace

QRViewController::QRViewController() = default;

void QRViewController::viewDidLoad() {
  setTitle("支付宝二维码");
  OrinViewController::viewDidLoad();
  initBackTitle(*this, "back");
  // The button belongs to this screen's navigation item, so its handler holds the screen weakly; a
  // strong pointer would form a cycle and keep the screen alive.
  std::weak_ptr<ui::ViewController> weak = weak_from_this();

  const ui::Rect bounds = view()->bounds();
  auto refresh = std::make_shared<ui::Button>();
  refresh->setFrame(
      {bounds.width() - kRefreshButtonSide, 0, kRefreshButtonSide, kRefreshButtonSide});
  refresh->setBackgroundImage(ui::Image::named("refresh.png"));
  refresh->setBackgroundImage(ui::Image::named("refresh_a.png"), ui::kStateHighlighted);
  refresh->setName("refresh");
  refresh->addTarget(this, "refreshBtnClick:", ui::kTouchUpInside, [weak](ui::Control&) {
    if (auto self = std::static_pointer_cast<QRViewController>(weak.lock()))
      self->refreshBtnClick();
  });
  navigationItem().setRightBarButtonItem(NVBarButtonItem::withCustomView(refresh));

  respData = Value::object();
  // The vertical position reckons with a height of 400 although the picture is 300 high, so it
  // sits 50 points above the middle: in a 320 by 480 view it starts at x 10, y 40.
  imageView = std::make_shared<ui::ImageView>(ui::Rect{(bounds.width() - kQRPictureSide) / 2,
                                                       (bounds.height() - 400) / 2, kQRPictureSide,
                                                       kQRPictureSide});
  setCornerRadius(*imageView, 5);
  imageView->setBackgroundColor(ui::Color::white(0.5));
  imageView->setName("qrPicture");
  view()->addSubview(imageView);
  // Downloaded off the main thread; the grey view shows until it arrives.
  const std::string url = platform::stringOf(responseData, "pic_url");
  if (isWebPictureAddress(url))
    ImageDownloadCache::shared()->setImageWithURL(imageView, url, nullptr);
}

void QRViewController::leftAction() {
  if (auto nav = navigationController()) nav->popToRootViewController(true);
}

void QRViewController::refreshBtnClick() { checkOrderState(); }

void QRViewController::checkOrderState() {
  auto self = std::static_pointer_cast<QRViewController>(shared_from_this());
  // The number comes from the shared current order at the moment of the tap, not from
  // responseData.
  sendAlipayRequest(self, {{"application", "HomeLifeHL0005"},
                           {"outTradeNo", ModelQKOrder::shareModelOrder()->orderId()},
                           {"obj_loading", kAlipayLoadingText}});
}

void QRViewController::checkOrderList() {
  auto self = std::static_pointer_cast<QRViewController>(shared_from_this());
  sendAlipayRequest(self, {{"application", "HomeLifeHL0006"},
                           {"cmobile", ModelQKOrder::shareModelOrder()->orderDesc()},
                           {"flag", "0"},
                           {"page", "0"},
                           {"obj_loading", kAlipayLoadingText}});
}

void QRViewController::requestFinished(const std::shared_ptr<net::Request>& request) {
  auto answer = parseRequest(request);
  // An unreadable answer: the connection has said so.
  respData = answer ? *answer : Value::object();
  if (!answer) return;
  const std::string action = platform::stringOf(respData, "application");
  // An accepted answer with another application value also ends in the last branch, which shows
  // its respDesc.
  const bool accepted = platform::stringOf(respData, "respCode") == "0000";
  if (accepted && action == "HomeLifeHL0005") {
    auto alert = std::make_shared<ui::AlertView>(
        "", platform::stringOf(answerMember(respData, "resultBean"), "RESULT_MSG"),
        std::static_pointer_cast<QRViewController>(shared_from_this()), "确定",
        std::vector<std::string>{"查看交易状态"});
    // The tag is how the click handler recognises this alert.
    alert->setTag(kStateAlertTag);
    alert->show();
  } else if (accepted && action == "HomeLifeHL0006") {
    auto list = std::make_shared<OrderListVC>();
    list->setReponseData(answerMember(answerMember(respData, "resultBean"), "orderList"));
    if (auto nav = navigationController()) nav->pushViewController(list, true);
  } else {
    showErrorMsg(platform::stringOf(respData, "respDesc"));
  }
}

void QRViewController::alertViewClickedButtonAtIndex(ui::AlertView& alert, int buttonIndex) {
  // Index 0 is the closing button "确定"; 1 is the extra button "查看交易状态".
  if (alert.tag() != kStateAlertTag || buttonIndex != 1) return;
  auto status = std::make_shared<OrderStatusVC>();
  status->setReponseData(respData);
  if (auto nav = navigationController()) nav->pushViewController(status, true);
}
