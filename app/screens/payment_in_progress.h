// The payment a screen has in progress: the one object each paying screen
// holds (the checkout, the payer-code screen, the withdrawal). It decides
// whether the user's tap may start a payment (none is under way or went
// through here; the screen's own payment in doubt goes again first;
// another of the same service is asked about, and the new one waits). It
// makes the payment's record from its request and kind (pay_kinds.h),
// numbering it where the request brings no number of its own, and hands it
// to the payments in doubt, which write it down, ask the gate again and
// send it in one step. It hears the payment's answers and shows them the
// screen's way while the screen is on top (else the user reads the
// outcome with its amount), and asks for the outcome when the user leaves
// the screen. A kind of payment supplies only its request and how it
// shows an outcome.
//
// Main thread only. The calls of `Shows` run only while the screen lives.
#pragma once

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/value.h"
#include "server/models/payments_in_doubt.h"

class OrinViewController;

class PaymentInProgress {
 public:
  using Seen = PaymentsInDoubt::Seen;
  // The payment, its outcome and the context the screen sent it with
  // (empty for one sent in an earlier run).
  using OutcomeCall = std::function<void(const PaymentInDoubt&, const PaymentOutcome&, const std::any& context)>;

  // How the screen shows what happens to its payment.
  struct Shows {
    // The outcome, while the screen is on top of its stack: the user sees
    // it there. The screen calls `seen` once the user has seen it: at once
    // for a result it shows as its own, when the alert that shows it is
    // closed; until then the outcome is kept and told again at the next
    // launch.
    std::function<void(const PaymentInDoubt&, const PaymentOutcome&, const std::any& context, Seen seen)> outcome;
    // An answer that left the payment in doubt for want of a connection
    // (Transport) or a readable answer (Unreadable), while the screen is on
    // top; by default "网络连接失败" over the screen, and "网络错误，请稍后重试".
    // (A doubt the user must know of is told as one.)
    std::function<void(PaymentDoubt)> doubt;
    // The screen's payment is under way (true), or no longer.
    std::function<void(const PaymentInDoubt&, bool)> busy;
    // The screen's own payment in doubt goes again with what the user typed
    // now (the withdrawal's password and code), not as it was sent.
    bool repeatsWithNewFields = false;
  };

  // What the user's tap may do.
  struct Start {
    // A payment may be made and sent now.
    bool go = false;
    // With `go`, on a screen that repeats with new fields: its own payment
    // in doubt, to be sent again (as that payment) with the fields typed now.
    std::optional<PaymentInDoubt> own;
  };

  // What the user is told of a payment besides what its request names.
  struct Details {
    std::string merchantName;
    // The checkout's pay-type code, where there is one.
    std::string payType;
    // How long its request waits for an answer; 0: the connection's own.
    double timeout = 0;
  };

  // Learns from the screen when the user leaves it.
  PaymentInProgress(OrinViewController& screen, Shows shows);

  // The user taps to pay `payer`'s payment to `merchantId` for `orderId`.
  // Nothing while the screen's payment is under way or went through. A
  // payment in doubt of the order (of `action`, or of any action when it
  // is empty), or the one sent last from here, is the screen's own: it
  // goes again as it was sent (or, on a screen that repeats with new
  // fields, is handed back to go with them); any other of the same payer
  // and merchant is asked about, the user is told, and the new payment
  // waits. While the journal of payments cannot be read, the user is told
  // and nothing goes.
  Start start(const std::string& payer, const std::string& merchantId, const std::string& orderId,
              const std::string& action = {});
  // Makes the payment of `request`, whose action names its kind: where the
  // request brings no numbering of its own, the next log number (and, for
  // a kind numbered by its first sending, the time now) is taken for it,
  // so that every repeat carries the same; a request that goes again as
  // the screen's own payment in doubt (`repeating`, from start) goes under
  // that payment's numbering. Then it is written down, the
  // gate asked again and the payment sent, in one step; the payment of the
  // same key in doubt goes again with these fields. `context` is handed
  // back with its outcome. `elsewhere`: what else hears the outcome when
  // the screen is closed or covered (the order's page, the reader),
  // whether or not the screen lives; the user then reads it in the alert
  // naming the amount. Answers whether it was sent.
  bool pay(platform::Value request, const Details& details, std::any context = {}, OutcomeCall elsewhere = {},
           const std::optional<PaymentInDoubt>& repeating = std::nullopt);
  // The screen's payment is under way.
  bool isPaying() const;
  // A payment of the screen's went through: nothing more is paid here.
  bool hasPaid() const { return state_->paid; }
  // One went through outside the journal (on the bank's own page).
  void notePaid() { state_->paid = true; }
  // The key of the payment sent last from the screen.
  const std::string& key() const { return state_->key; }

 private:
  struct State {
    Shows shows;
    std::string key;
    // The user left the screen since its payment was sent.
    bool left = false;
    bool paid = false;
  };
  // Sends the screen's own payment in doubt again, as it was sent.
  void resend(const PaymentInDoubt& payment);
  PaymentsInDoubt::Waiter waiter(OutcomeCall elsewhere) const;
  void setBusy(const PaymentInDoubt& payment, bool busy) const;

  OrinViewController& screen_;
  // Shared with the waiters, which outlive the screen.
  std::shared_ptr<State> state_;
};
