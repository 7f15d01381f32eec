// The kinds of payment the app makes, one row per pay action, as the bank
// keeps one row per action it answers. Everything the app does with a
// payment that depends on its kind reads it here: the field of its amount,
// what numbers it at the bank, what else its request asks that every
// repeat carries unchanged, the merchant a kind pays whatever the order,
// and how its result is shown and told.
//
// A payment is sent three ways. Its first sending carries everything,
// secrets included. A repeat in the same run goes as it was sent: the bank
// answers it with its first answer, or carries it out when it never had
// it. After a restart its secrets are gone (they are never kept), so a
// repeat carries what the journal kept and is marked as an enquiry: the
// bank answers it with its first answer, or says that it never received
// it, and never carries it out. A repeat the bank refuses as unlike its
// first sending (the kept amount or merchant is not what was sent) is
// followed by an enquiry by its numbering alone, which asks for nothing
// the bank could compare.
#pragma once

#include <span>
#include <string_view>

#include "server/models/bank_codes.h"

// How the screens show the result of a kind of payment.
enum class PayResultShown {
  // The checkout's result: its alert, the order's page and starting screen.
  OrderResult,
  // The same, and the reader's online result and receipt.
  CardResult,
  // The card-not-present form's: the bank's words, then the root screen.
  FormAnswer,
  // The payer-code screen's.
  PayerCode,
  // The withdrawal screen's.
  Withdrawal,
};

struct PayKind {
  std::string_view action;
  // The request's field of the amount, in fen.
  std::string_view amountField;
  // What numbers a payment of the kind at the bank, besides its payer's
  // session: its order and log number, or (a withdrawal, which has no
  // order) its log number and the time of its first sending
  // (kOrderIdField, kTransLogNoField, kFirstSentAtField).
  std::span<const std::string_view> numbering;
  // What else its request asks that is no secret and every repeat carries
  // unchanged (a withdrawal's card and kind).
  std::span<const std::string_view> asked;
  // The merchant every payment of the kind pays, whatever its request
  // names; empty: its order's.
  std::string_view merchantId;
  PayResultShown shown;
  // The checkout covers itself with its pay indicator while the request
  // runs (the card and the card-not-present form; the balance payment has
  // a screen of its own over it).
  bool payIndicator;
  // What the user is told: what it is ("支付"), the titles of its outcome,
  // and what is true when the bank never received it.
  std::string_view what;
  std::string_view paidTitle;
  std::string_view refusedTitle;
  std::string_view nothingMoved;

  bool numberedByFirstSending() const;
};

// The fields that number payments at the bank, each named once here.
inline constexpr std::string_view kOrderIdField = "orderId";
inline constexpr std::string_view kTransLogNoField = "transLogNo";
inline constexpr std::string_view kFirstSentAtField = "firstSentAt";

// The field that marks a request as an enquiry, and its value.
inline constexpr std::string_view kEnquiryField = "enquiry";
inline constexpr std::string_view kEnquiryValue = "1";

// The kind of a pay action; nothing for an action that is no payment.
const PayKind* payKindOf(std::string_view action);
// The kind a name found in stored data stands for, however a tool that
// folds case has spelt its action; nothing when it names no payment.
const PayKind* payKindNamed(std::string_view action);
// The kind of an action, or, for one that is no payment, a kind that tells
// it as a payment (its action empty).
const PayKind& payKindOrNone(std::string_view action);
// Every kind, in the table's order.
std::span<const PayKind> payKinds();
