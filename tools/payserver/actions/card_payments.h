// The card of a card payment and what the payment leaves behind: the card
// read out of its record, the PIN checked as the card's bank would, the
// wrong PINs and card passwords counted per card, and, for the books and
// tests to read, what each paid order keeps of its card payment: the
// record's kind, the card number masked, how its PIN was taken, "typed" on
// the phone or on the reader's own keypad ("reader": the marker "000000"),
// and the receipt text. The record itself (`cardInfo`), which for several
// reader families holds the card number and expiry, is not kept.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/value.h"
#include "tools/payserver/actions/actions.h"
#include "tools/payserver/cards/card_record.h"

namespace payserver {

inline constexpr const char* kCardPaymentRecord = "cardPayment";

// What a locked card is told (codes::kCardLocked).
inline constexpr const char* kCardLockedDesc = "密码错误次数超限，该卡已暂停使用，请24小时后再试";

// The card of the request's `cardInfo`, bound to its log number and order;
// nothing (the log says why) when it is no card record.
std::optional<cards::CardRecord> readPaidCard(const ActionContext& c);

// The refusal of a card whose wrong PINs or card passwords lock it now
// (Model::cardLocked), whatever is given; nothing when it is not locked.
// `card` is the card's whole number, or another name of the card that
// counts its tries.
std::optional<Answer> refuseLockedCard(const ActionContext& c, const std::string& card);
// The same for a card read out of a reader's record: only the test cards'
// PINs are checked here, so only they are counted and locked.
std::optional<Answer> refuseLockedCard(const ActionContext& c, const cards::CardRecord& card);
// Counts a check of the card's PIN or card password (Model::checkCardSecret):
// nothing when it was `right`, the refusal `wrongCode` with `wrongDesc`
// when it was wrong, and the lock's refusal once the card is locked.
std::optional<Answer> refuseCardSecret(const ActionContext& c, const std::string& card, bool right,
                                       std::string_view wrongCode, std::string wrongDesc);
// The bank's refusal when the card is a test card and the PIN keyed for it
// (`typedPin`, or the one in the reader's record) is not its PIN, counted;
// or when the test card is locked.
std::optional<Answer> refuseWrongPin(const ActionContext& c, const cards::CardRecord& card,
                                     const std::string& typedPin);

// Keeps the card payment of the order (tivox_card_pay.cpp): of its record
// (`cardInfo`), its kind and the card read out of it, masked.
void recordCardPayment(const ActionContext& c, const Order& order, const std::string& cardInfo,
                       const cards::CardRecord& card, const std::string& pin,
                       const std::string& printInfo);
// {"cardKind", "cardNumber", "pinKind", "printInfo"} of the order's card
// payment; nothing when it was not paid by card. (A payment kept by an
// earlier version whose record could not be read when the state was
// converted has "cardData" instead of "cardNumber": model.cpp.)
std::optional<platform::Value> cardPaymentOf(const Model& model, const std::string& orderId);

}  // namespace payserver
