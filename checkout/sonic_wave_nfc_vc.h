// The payer-code screen, "条码支付" (pay type 0) or "声波支付" (pay type 1):
// the payer's dynamic payment code comes from the barcode scanner (the
// field never opens a keyboard) and goes to the server with "TivoxAlipay1";
// the answer's text is shown and the user returns to the root screen.
//
// The payment is a payment in doubt (PaymentsInDoubt) until an answer
// about it arrives: one tap sends one payment, none follows a success; a
// lost answer reports nothing and "下一步" asks again with the same request;
// leaving the screen asks for the outcome, which the user then reads.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/device/zbar_scan_view_controller.h"
#include "app/screens/orin_view_controller.h"
#include "app/screens/payment_in_progress.h"
#include "platform/ui/alert.h"
#include "platform/ui/text_input.h"
#include "server/models/payments_in_doubt.h"

namespace ui {
class Button;
class Control;
class Label;
}  // namespace ui

class SonicWaveNFCVC : public OrinViewController,
                       public ZbarViewDelegate,
                       public ui::TextFieldDelegate,
                       public ui::AlertViewDelegate {
 public:
  static constexpr std::int64_t kBarcode = 0;
  static constexpr std::int64_t kSonicWave = 1;
  // The success alert's tag.
  static constexpr int kPaidAlertTag = 100;

  SonicWaveNFCVC();

  // Set by the opener: 0 barcode, 1 sonic wave.
  std::int64_t payType = kBarcode;
  std::shared_ptr<ui::TextField> accountTextField;
  std::shared_ptr<ui::Button> btnBarCode;
  std::shared_ptr<ui::Label> statusText;
  std::shared_ptr<ui::Button> btnStartReceive;
  std::shared_ptr<ui::Button> btnStopReceive;

  void viewDidLoad() override;
  // Back to the root screen; "下一步" sends the payment.
  void leftAction();
  void gotoBackEx() override { leftAction(); }
  void rightAction();
  // Empties the field and opens the scanner.
  void barCodeAction(ui::Control& sender);
  // The order's state ("HomeLifeHL0005") and the order list of the order's
  // number ("HomeLifeHL0006"); no control of the screen asks for them.
  void checkOrderState();
  void checkOrderList();

  void zbarcodeReaded(const std::string& text) override;
  bool textFieldShouldBeginEditing(ui::TextField& field) override;
  void textFieldDidEndEditing(ui::TextField& field) override;

  void requestFinished(const std::shared_ptr<net::Request>& request) override;
  // Closing the success alert returns to the root screen.
  void alertViewClickedButtonAtIndex(ui::AlertView& alert, int buttonIndex) override;

  // The answer about the payment while the screen is on top; `seen` runs
  // once the user has seen it.
  void payAnswered(const PaymentOutcome& outcome, PaymentInProgress::Seen seen = {});
  // The payment is under way.
  bool isPaying() const { return payment_.isPaying(); }

 private:
  void openScanner();
  std::shared_ptr<SonicWaveNFCVC> self();

  PaymentInProgress payment_;
};
