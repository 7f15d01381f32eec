// The QR screen "支付宝二维码": the picture of the pre-order's QR code for the
// payer to scan with their own wallet, and a refresh button that asks the
// server for the order's state. Nothing polls: the state is asked for only
// when the button is pressed.
#pragma once

#include <memory>
#include <string>

#include "app/screens/orin_view_controller.h"
#include "platform/foundation/value.h"
#include "platform/ui/alert.h"

namespace ui {
class ImageView;
}

class QRViewController : public OrinViewController, public ui::AlertViewDelegate {
 public:
  // The state alert's tag.
  static constexpr int kStateAlertTag = 100;

  QRViewController();

  // The pre-order's answer; its pic_url is the picture's address.
  platform::Value responseData = platform::Value::object();
  // The last answer this screen received.
  platform::Value respData = platform::Value::object();
  std::shared_ptr<ui::ImageView> imageView;

  void viewDidLoad() override;
  // Back to the root screen.
  void leftAction();
  void gotoBackEx() override { leftAction(); }
  void refreshBtnClick();
  // The order's state ("HomeLifeHL0005").
  void checkOrderState();
  // The order list of the order's number ("HomeLifeHL0006", first page);
  // no control of the screen asks for it.
  void checkOrderList();

  void requestFinished(const std::shared_ptr<net::Request>& request) override;
  // "查看交易状态" of the state alert opens the order's state.
  void alertViewClickedButtonAtIndex(ui::AlertView& alert, int buttonIndex) override;
};
