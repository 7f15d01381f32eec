// A payment whose outcome is not known, and what an answer says of one.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "platform/foundation/value.h"

// One payment (or withdrawal) in doubt: what names it at the bank and
// what the user is told of it. Nothing secret is kept here.
struct PaymentInDoubt {
  // What names it at the bank (kPaymentName lists these fields).
  std::string action;  // "TivoxCardPay", "TivoxAcctPay", "HXNoCardPay", "TivoxAlipay1", "TivoxCash"
  std::string payer;   // the mobile number of the user who sent it
  std::string merchantId;
  std::string orderId;  // empty for a withdrawal
  std::string transLogNo;
  // A withdrawal's first sending, "yyyyMMddHHmmss", sent with every
  // repeat (the log number alone does not tell one withdrawal from
  // another); empty for a payment, which its order tells apart.
  std::string firstSentAt;
  // What the user is told of it, and how it is asked about (kPaymentDetails).
  std::string merchantName;
  // Fen: what its request asks the bank for (a repeat asks for the same);
  // 0 when not known.
  std::int64_t amount = 0;
  std::string payType;  // the checkout's pay-type code, where there is one
  // What else its request asked the bank for that is no secret (a
  // withdrawal's card and cash type; kPaymentAsked), as the request's
  // fields carried it: every repeat carries it unchanged, so that a repeat
  // asks for just what the first sending asked. A payment's card data and
  // passwords are secrets, never kept: a repeat after a restart leaves
  // them out, asking the bank only what became of the first sending.
  platform::Value asked = platform::Value::object();
  // How long a request waits for its answer; 0: the connection's own.
  double timeout = 0;
  // Its stored record could not be read whole (damaged, cut short, or of
  // a later version): only what its name tells is known. Why, for the log.
  std::string unreadable;

  // The payment a pay request makes: what names it and the amount, read
  // from the request's own fields, so that it is always what the request
  // asked the bank for. The one way a paying screen makes its record.
  static PaymentInDoubt ofRequest(const platform::Value& request);
  // The fields that ask the bank about it again without its secrets (after
  // a restart): what names it, the amount and what else it asked, as its
  // request carried them.
  platform::Value requestFields() const;

  // What tells this payment from every other: every field of its name.
  std::string key() const;
  // Both name the same payment.
  bool sameName(const PaymentInDoubt& other) const;
  bool isWithdrawal() const { return action == "TivoxCash"; }
  // The request's field of the amount.
  const char* amountField() const { return isWithdrawal() ? "cashAmt" : "orderAmt"; }
  // Enough is known to ask the bank about it again under its own log
  // number (a repeat never goes with a number of its own).
  bool askable() const;
};

// What names a payment at the bank, each field once: the key, the
// journal's file names and bodies, the comparison and the fields of a pay
// request all go by this list, in this order.
struct PaymentNameField {
  std::string PaymentInDoubt::*member;
  const char* stored;  // its name in the journal's body
  const char* wire;    // its field in a pay request
};
inline constexpr PaymentNameField kPaymentName[] = {
    {&PaymentInDoubt::action, "action", "application"},
    {&PaymentInDoubt::payer, "payer", "mobileNo"},
    {&PaymentInDoubt::merchantId, "merchantId", "merchantId"},
    {&PaymentInDoubt::orderId, "orderId", "orderId"},
    {&PaymentInDoubt::transLogNo, "transLogNo", "transLogNo"},
    {&PaymentInDoubt::firstSentAt, "firstSentAt", "firstSentAt"},
};

// The rest of what the journal keeps of a payment: what the user is told
// of it and how it is asked about.
struct PaymentDetailField {
  std::variant<std::string PaymentInDoubt::*, std::int64_t PaymentInDoubt::*, double PaymentInDoubt::*> member;
  const char* stored;  // its name in the journal's body
};
inline constexpr PaymentDetailField kPaymentDetails[] = {
    {&PaymentInDoubt::merchantName, "merchantName"},
    {&PaymentInDoubt::amount, "amount"},
    {&PaymentInDoubt::payType, "payType"},
    {&PaymentInDoubt::timeout, "timeout"},
};

// The request fields kept in `asked` when the request carries them.
inline constexpr const char* kPaymentAsked[] = {"cardIdx", "cardTag", "cashType"};

// Why an answer left a payment in doubt.
enum class PaymentDoubt {
  Transport,   // no answer: no connection, a time-out, or not sent
  Unreadable,  // an answer that cannot be read, another action's, or one about
               // a repeat that differed from its first sending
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
