// A payment whose outcome is not known, and what an answer says of one.
#pragma once

#include <cstdint>
#include <string>

#include "platform/foundation/value.h"

// One payment (or withdrawal) in doubt: what names it at the bank and
// what the user is told of it. Nothing secret is kept here.
struct PaymentInDoubt {
  std::string action;  // "TivoxCardPay", "TivoxAcctPay", "HXNoCardPay", "TivoxAlipay1", "TivoxCash"
  std::string payer;   // the mobile number of the user who sent it
  std::string merchantId;
  std::string orderId;  // empty for a withdrawal
  std::string transLogNo;
  // A withdrawal's first sending, "yyyyMMddHHmmss", sent with every
  // repeat (the log number alone does not tell one withdrawal from
  // another); empty for a payment, which its order tells apart.
  std::string firstSentAt;
  std::string merchantName;
  std::int64_t amount = 0;  // fen; 0 when not known
  std::string payType;      // the checkout's pay-type code, where there is one
  // How long a request waits for its answer; 0: the connection's own.
  double timeout = 0;
  // Its stored record could not be read whole (damaged, cut short, or of
  // a later version): only what its name tells is known. Why, for the log.
  std::string unreadable;

  // What tells this payment from every other.
  std::string key() const;
  bool isWithdrawal() const { return action == "TivoxCash"; }
  // Enough is known to ask the bank about it again under its own log
  // number (a repeat never goes with a number of its own).
  bool askable() const;
};

// Why an answer left a payment in doubt.
enum class PaymentDoubt {
  Transport,   // no answer: no connection, a time-out, or not sent
  Unreadable,  // an answer that cannot be read, or another action's
  SignIn,      // the session is over, or another user is signed in
  Unexamined,  // refused before the bank looked at it (the phone's clock)
};

// What an answer about a payment says of it.
struct PaymentOutcome {
  bool paid = false;
  // What the user reads: the bank's text, or what is true where the
  // bank's text would mislead (an order the payment in doubt had paid; a
  // payment asked about without its secrets, which the bank never had).
  std::string text;
  platform::Value answer = platform::Value::object();
};
