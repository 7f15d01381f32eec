// The numbers the paid services' records hold, kept as sealed_numbers.h
// says: a bound bank card's number, the card a repayment or transfer paid
// (its paid effect), the identity number of a frequent passenger and of
// each traveller of a train or flight booking, the number and password of
// a voucher and of each shopping card bought, and a prepaid card's
// number. Each is sealed in its record, bound to the record's owner, kind
// and number and to the field it stands in: the state keeps FIELDSealed in
// place of FIELD. The card's owner (and the control interface) reads the
// record with its numbers opened; nothing in any file gives them back
// without the key.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/foundation/value.h"

namespace payserver::bank_cards {

// The kinds of the paid services' records that hold a card's number.
inline constexpr const char* kBankCardKind = "bankCard";
inline constexpr const char* kWithdrawalKind = "withdrawal";
inline constexpr const char* kTradeRecordKind = "tradeRecord";
inline constexpr const char* kPrepaidCardKind = "prepaidCard";
// The payType of a member's transaction that merged a prepaid card, whose
// `account` names the card (masked).
inline constexpr const char* kPrepaidCardMergePayType = "预付卡";

// What a record's field holds in place of a number sealed under another
// key, for another place, or changed: "" (so that no card tag matches it),
// with FIELDUnreadable saying so, and FIELDSealed kept as it was.
inline constexpr const char* kUnreadableSuffix = "Unreadable";
inline constexpr const char* kSealedSuffix = "Sealed";

// Where a record is: its kind, its number and its owner.
struct RecordPlace {
  std::string_view kind;
  std::int64_t id = 0;
  std::string_view owner;
};

// Whether records of the kind hold numbers that are sealed, and whether
// this record value holds one (in clear or sealed).
bool sealsNumbers(std::string_view kind);
bool holdsNumbers(std::string_view kind, const platform::Value& value);

// Whether a number of this record value no longer opens (it reads "" and
// says so: kUnreadableSuffix).
bool holdsUnreadable(std::string_view kind, const platform::Value& value);

// A record value as the state keeps it: each number of its kind sealed in
// its place (a number that could not be opened stays sealed as it was).
// Records of other kinds as they are.
platform::Value keptRecordValue(std::string_view secretKey, std::string_view stateId, const RecordPlace& place,
                                const platform::Value& value);
// A record value as the actions read it: each number opened; one that
// cannot be opened reads "" and says so (kUnreadableSuffix).
platform::Value shownRecordValue(std::string_view secretKey, std::string_view stateId, const RecordPlace& place,
                                 platform::Value value);

// A record value an earlier version kept: numbers in clear, and a bound
// card's number sealed bound to nothing. Each is sealed in its place;
// `changed` tells whether anything was.
platform::Value upgradedRecordValue(std::string_view secretKey, std::string_view stateId, const RecordPlace& place,
                                    platform::Value value, bool* changed);

// A digit string as long as a card or account number, which the earlier
// versions kept in clear.
bool isClearNumber(const std::string& text);

}  // namespace payserver::bank_cards
