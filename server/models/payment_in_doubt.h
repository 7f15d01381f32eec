// A payment whose outcome is not known, and what an answer says of one.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "platform/foundation/value.h"
#include "server/models/pay_kinds.h"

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
  // The bank could not tell its outcome, not even by its numbering: the
  // user was told how to reach the bank, and it holds no other payment
  // back while it is still asked about.
  bool referred = false;
  // Its stored record could not be read whole (damaged, cut short, or of
  // a later version): only what its name tells is known. Why, for the log.
  std::string unreadable;

  // The payment a pay request makes: what names it and the amount, read
  // from the request's own fields, so that it is always what the request
  // asked the bank for (a kind that pays one merchant names it whatever
  // the request says). The one way a payment's record is made.
  static PaymentInDoubt ofRequest(const platform::Value& request);
  // Its kind (pay_kinds.h); a payment of an action that is no pay kind
  // (kept by an earlier version, or a name that cannot be read) is told as
  // a payment and never asked about.
  const PayKind& kind() const;
  // The fields of a repeat without its secrets (after a restart): what
  // names it, the amount and what else it asked, as its request carried
  // them, marked as an enquiry.
  platform::Value repeatFields() const;
  // The fields of an enquiry by its numbering alone: nothing the bank
  // could compare with its first sending.
  platform::Value enquiryFields() const;
  // Puts its numbering into a request of it: every sending of a payment
  // goes under the numbers of its first.
  void putNumbering(platform::Value& request) const;
  // Numbers a new payment's request where it brings no numbering of its
  // own: the next log number and, for a kind numbered by its first
  // sending, the time now.
  static void numberNew(platform::Value& request);

  // What tells this payment from every other: every field of its name.
  std::string key() const;
  // Both name the same payment.
  bool sameName(const PaymentInDoubt& other) const;
  // Enough is known to ask the bank about it again under its own
  // numbering (a repeat never goes with a number of its own).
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
    {&PaymentInDoubt::orderId, "orderId", kOrderIdField.data()},
    {&PaymentInDoubt::transLogNo, "transLogNo", kTransLogNoField.data()},
    {&PaymentInDoubt::firstSentAt, "firstSentAt", kFirstSentAtField.data()},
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

// Why an answer left a payment in doubt: it says nothing of the payment.
enum class PaymentDoubt {
  Transport,   // no answer: no connection, a time-out, or not sent
  Unreadable,  // an answer that cannot be read, or another action's
  SignIn,      // the session is over: the bank did not look at the payment
  Unexamined,  // the request's time was too far from the bank's clock
  Refused,     // the bank refused the request before it looked at the
               // payment (its signature, its form, an action it does not
               // know, a request it had seen before)
  Differs,     // the bank took the repeat for one asking something else
               // than its first sending (the kept details are not what was
               // sent): it is asked for by its numbering alone
  Silent,      // an answer that says nothing of the payment: no code, an
               // empty one or one the bank never gives, or one that names
               // another payment: it is asked for by its numbering alone
  Referred,    // not even by its numbering could the bank tell (its
               // records are not the phone's): the user is told what is
               // known and how to reach the bank
  Unanswered,  // asked by its numbering, the bank's answer still said
               // nothing of it: told as Referred
};

// What an answer about a payment says of it.
struct PaymentOutcome {
  bool paid = false;
  // What the user reads: the bank's text, or what is true where the
  // bank's text would mislead (an order the payment in doubt had paid; a
  // payment the bank never received).
  std::string text;
  platform::Value answer = platform::Value::object();
};
