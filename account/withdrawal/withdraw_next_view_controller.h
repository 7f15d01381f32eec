// The withdrawal confirmation "交易确认": the amount, the holder and the
// wallet account, the login password on the secure keypad and the
// text-message code (the shared SMS button, template "TivoxCash": a code
// for this withdrawal only, sent to the user's own number). Confirm sends
// "TivoxCash"; after a success the server's text shows and the stack
// returns to its root 2 s later. One confirmation sends one withdrawal:
// from the sending on, the confirm button rests until an answer gives it
// back; after a success it stays disabled.
//
// A withdrawal is a payment in doubt (PaymentsInDoubt) until an answer
// about it arrives: after a lost answer, confirming again sends the same
// withdrawal (its log number and first sending) with what the fields hold
// now, so that the server answers it with its outcome if it had it, and
// makes it with the code typed now if it never had it; leaving the screen
// asks for the outcome, which the user then reads; no other withdrawal of
// the user goes while one is in doubt.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/screens/orin_view_controller.h"
#include "app/screens/payment_in_progress.h"
#include "platform/ui/controls.h"
#include "server/models/model_bank_card.h"
#include "server/models/payments_in_doubt.h"

namespace ui {
class Label;
class ScrollView;
class TextField;
}  // namespace ui

class SecurityPasswordField;

class WithdrawNextViewController : public OrinViewController {
 public:
  static constexpr platform::TimeInterval kHomeAfterSeconds = 2;

  WithdrawNextViewController();

  ModelBankCard bankcard;
  std::string cashTypeKey;
  // Fen.
  std::int64_t transAmt = 0;
  void setBankcard(const ModelBankCard& card) { bankcard = card; }
  void setCashTypeKey(const std::string& key) { cashTypeKey = key; }
  void setTransAmt(std::int64_t fen) { transAmt = fen; }

  std::shared_ptr<SecurityPasswordField> passwordText;
  std::shared_ptr<ui::TextField> macText;
  std::shared_ptr<ui::Label> transAmtLabel;
  std::shared_ptr<ui::Label> transName;
  std::shared_ptr<ui::Label> tivoxAccount;
  std::shared_ptr<ui::Button> nextBtn;
  std::shared_ptr<ui::ScrollView> scrollV;

  void viewDidLoad() override;
  void viewDidUnload() override;

  // The checks, then "TivoxCash"; nothing while one is under way or done.
  void nextBtnClick(ui::Control& sender);
  void requestFinished(const std::shared_ptr<net::Request>& request) override;
  // The withdrawal did not reach the server's answer: it may be confirmed again.
  void requestFailed(const std::shared_ptr<net::Request>& request) override;
  bool respondsToRequestFailed() const override { return true; }
  // A code request's answer (the shared SMS button hears its own).
  void handleGetMobileMac(const platform::Value& answer);
  // Pops to the root, animated.
  void goHome();
  void handleTivoxCash(const PaymentOutcome& outcome);

 private:
  // Whether a withdrawal is under way or done: the confirm button shows it.
  void setWithdrawing(bool withdrawing);
  std::shared_ptr<WithdrawNextViewController> self();

  PaymentInProgress payment_;
};
