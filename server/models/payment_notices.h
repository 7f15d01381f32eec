// What the user is told of payments in doubt, in one place: the texts and
// the alerts and notices that carry them. Main thread.
#pragma once

#include <string>
#include <vector>

#include "server/models/payment_in_doubt.h"

class PaymentNotices {
 public:
  // What a refused payment is told when it was asked about without its
  // secrets (after a restart): the bank either never had it or refused
  // it then; either way nothing was charged.
  static constexpr const char* kNothingCharged = "未扣款，您可以重新支付";
  static constexpr const char* kNothingWithdrawn = "资金未转出，您可以重新提现";
  // An order that its payment in doubt had paid.
  static constexpr const char* kOrderPaid = "订单已支付";

  // "支付￥25.00（手机充值，订单号 …）" or "提现￥100.00"; what is not
  // known is left out.
  static std::string describe(const PaymentInDoubt& payment);
  // The outcome, naming the amount and what was paid.
  static std::string outcomeText(const PaymentInDoubt& payment, const PaymentOutcome& outcome);
  static std::string outcomeTitle(const PaymentInDoubt& payment, bool paid);
  // The outcome is not known yet, and what to do.
  static std::string unknownText(const PaymentInDoubt& payment, PaymentDoubt why);
  // Another payment of the same service waits for this one.
  static std::string waitingText(const PaymentInDoubt& payment);
  // The user left the screen: the outcome follows.
  static std::string outcomeFollowsText(const PaymentInDoubt& payment);
  // The stored record of the payment cannot be read whole; `payerSignedIn`:
  // it is being asked about now.
  static std::string unreadableText(const PaymentInDoubt& payment, bool payerSignedIn);
  // The mobile number with its middle four digits hidden.
  static std::string maskedMobile(const std::string& mobileNo);

  // The outcome in an alert naming the amount.
  static void tellOutcome(const PaymentInDoubt& payment, const PaymentOutcome& outcome);
  // What to do, for a doubt that is up to the user (the sign-in, the
  // phone's clock; the refusal's own text where the bank gave one).
  static void tellDoubt(const PaymentInDoubt& payment, PaymentDoubt why, const platform::Value* answer = nullptr);
  // A new payment waits for `payment`, which is being asked about, or
  // needs its payer to sign in.
  static void tellWaiting(const PaymentInDoubt& payment, bool needsPayer);
  // The user left the screen of `payment`: a notice that the outcome
  // follows, or whom to sign in as.
  static void tellOutcomeFollows(const PaymentInDoubt& payment, bool needsPayer);
  static void tellUnreadable(const PaymentInDoubt& payment, bool payerSignedIn);
  // Payments of another payer than the one signed in.
  static void tellOtherPayer(const std::string& payer, const std::vector<PaymentInDoubt>& payments);
};
