// The numbers of the bank cards members bind for withdrawals, kept as a
// bank keeps a card number: sealed with AES-256-GCM under a key drawn from
// the bank's secret key (never the key of its digests), a fresh nonce for
// each value, bound to its use. The state keeps only "aes-256-gcm$" and
// the hex of nonce, ciphertext and tag; the card's owner is shown the
// number again, and nothing in any file gives it back without the key.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/value.h"

namespace payserver::bank_cards {

// The kinds of the paid services' records that hold a card's number.
inline constexpr const char* kBankCardKind = "bankCard";
inline constexpr const char* kWithdrawalKind = "withdrawal";
inline constexpr const char* kTradeRecordKind = "tradeRecord";

// The number sealed under the key drawn from `secretKey`.
std::string sealedNumber(std::string_view secretKey, std::string_view number);
// The number a sealed text holds; nothing when it was sealed under
// another key, was changed, or is no sealed text.
std::optional<std::string> openedNumber(std::string_view secretKey, std::string_view sealed);

// A digit string as long as a card or account number, which the earlier
// versions kept in clear.
bool isClearNumber(const std::string& text);

// A bound card's record value as the state keeps it: "accountNo" replaced
// by "accountNoSealed"; a number that could not be opened stays sealed as
// it was. Records of other kinds as they are.
platform::Value keptRecordValue(std::string_view secretKey, const std::string& kind,
                                const platform::Value& value);
// A bound card's record value as the actions read it: "accountNo" opened.
// One that cannot be opened keeps its sealed text and says so
// ("accountNoUnreadable"); its number is empty, so that no card tag
// matches it.
platform::Value shownRecordValue(std::string_view secretKey, const std::string& kind,
                                 platform::Value value);

}  // namespace payserver::bank_cards
