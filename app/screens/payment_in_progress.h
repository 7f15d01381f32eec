// The payment a screen has in progress: the one object each paying screen
// holds (the checkout, the payer-code screen, the withdrawal). It asks the
// payments in doubt whether a new payment may go, writes the payment down
// and sends it, hears its answers and shows them the screen's way while
// the screen is on top (else the user reads the outcome with its amount),
// and asks for the outcome when the user leaves the screen. A kind of
// payment supplies only its fields and how it shows an outcome.
//
// Main thread only. The calls of `Shows` run only while the screen lives.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/value.h"
#include "server/models/payments_in_doubt.h"

class OrinViewController;

class PaymentInProgress {
 public:
  using OutcomeCall = std::function<void(const PaymentInDoubt&, const PaymentOutcome&)>;

  // How the screen shows what happens to its payment.
  struct Shows {
    // The outcome, while the screen is on top of its stack.
    OutcomeCall outcome;
    // An answer that left the payment in doubt for want of a connection
    // (Transport) or a readable answer (Unreadable), while the screen is on
    // top; by default "网络连接失败" over the screen, and "网络错误，请稍后重试".
    // (A doubt that is up to the user is told as one.)
    std::function<void(PaymentDoubt)> doubt;
    // The screen's payment is under way (true), or no longer.
    std::function<void(const PaymentInDoubt&, bool)> busy;
  };

  enum class Gate {
    Free,     // a new payment may go
    Own,      // the screen's own payment is in doubt: send it again
    Waiting,  // another of the same service is in doubt: it is asked about, and the user told
  };
  struct GateAnswer {
    Gate gate = Gate::Free;
    std::optional<PaymentInDoubt> own;
  };

  PaymentInProgress(OrinViewController& screen, Shows shows);

  // Whether a new payment of `payer` to `merchantId` for `orderId` may go
  // now. A payment in doubt of the order (of `action`, or of any action
  // when it is empty) or the one sent last from here is the screen's own;
  // any other of the same payer and merchant makes the new one wait.
  GateAnswer gate(const std::string& payer, const std::string& merchantId, const std::string& orderId,
                  const std::string& action = {});
  // Writes the payment down and sends it; the payment of the same key in
  // doubt goes again with these fields. `elsewhere`: how its outcome is
  // told when the screen is closed or covered (by default, the alert
  // naming the amount).
  void begin(PaymentInDoubt payment, platform::Value request, OutcomeCall elsewhere = {});
  // Sends the screen's own payment in doubt again, as it was sent.
  void resend(const PaymentInDoubt& payment);
  // The user left the screen: the outcome of its payment in doubt is asked
  // for, and follows.
  void left();
  // The screen's payment is under way.
  bool isPaying() const;
  // The key of the payment sent last from the screen.
  const std::string& key() const { return state_->key; }

 private:
  struct State {
    Shows shows;
    std::string key;
  };
  PaymentsInDoubt::Waiter waiter(OutcomeCall elsewhere) const;
  void setBusy(const PaymentInDoubt& payment, bool busy) const;

  OrinViewController& screen_;
  // Shared with the waiters, which outlive the screen.
  std::shared_ptr<State> state_;
  bool left_ = false;
};
