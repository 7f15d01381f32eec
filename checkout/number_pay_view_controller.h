// The order payment "订单支付": pays an order someone else registered with
// the payment server. The user types the order's number, which is looked
// up ("EnquiryOrder") and becomes the current order, or scans a code: a
// pay code becomes a pay URL of the application's "sdk" scheme and goes to
// the application's own URL handler; any other scanned text is taken as
// the order's number.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/device/zbar_scan_view_controller.h"
#include "app/screens/orin_view_controller.h"

class LongNumberField;
namespace ui {
class Button;
class Control;
}  // namespace ui

class NumberPayViewController : public OrinViewController, public ZbarViewDelegate {
 public:
  static constexpr const char* kMerchantName = "订单支付";
  // The product of the orders of three-part codes.
  static constexpr const char* kThreePartProduct = "00000000";
  // Shown when the order's amount cannot be paid.
  static constexpr const char* kBadOrderAmount = "订单金额有误，无法支付";

  NumberPayViewController();

  std::shared_ptr<LongNumberField> numberTxt;
  std::shared_ptr<ui::Button> nextBtn;

  // The pay URL a scanned text stands for: a web pay code of the pay-code
  // host with its leading "https" made the "sdk" scheme, an own pay code
  // unchanged, or the URL of a three-part code "A#B#C" (the parts escaped
  // for the URL); nothing for any other text.
  static std::optional<std::string> payURLForScannedText(const std::string& text,
                                                         const std::string& sdkScheme,
                                                         const std::string& payCodeHost,
                                                         const std::string& memberMobileNo);
  // An order amount of the answer: whole fen above zero, as a number or a
  // text of digits; nothing otherwise.
  static std::optional<std::int64_t> orderAmountOf(const platform::Value& amount);

  void viewDidLoad() override;

  void scanBtnClick(ui::Control& sender);
  void zbarcodeReaded(const std::string& text) override;
  void nextBtnClick(ui::Control& sender);

  void requestFinished(const std::shared_ptr<net::Request>& request) override;
  void handleEnquiryOrder(const platform::Value& answer);
};
