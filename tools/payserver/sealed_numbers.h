// The numbers the bank keeps of its members and their cards: card numbers,
// card passwords it must give back and identity numbers, kept as a bank
// keeps them. A number the member is shown again (a bound card's, a
// repayment's or transfer's payee card, the member's and travellers'
// identity numbers, the number and password of each voucher and shopping
// card bought, a prepaid card's number, the cards bound to a reader) is
// sealed: AES-256-GCM under a key drawn from the bank's secret key (never
// the key of its digests), a fresh nonce for each value, and bound by its
// additional data to its place: the state (an id each state draws at its
// first opening and keeps in its `meta` table, so that one key serving
// several states of a user opens each state's numbers in that state only),
// its owner (the member), its row and its field. A sealed number copied
// into another member's row, another row of the same member, another
// field or another state does not open. A number the bank only compares
// or looks up by (a credit card told to be repaid in real time, a prepaid
// card bound by its number) is kept as a keyed digest
// (Model::keyedDigest), which gives nothing back.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace payserver {

class Book;

namespace sealed_numbers {

// Where a sealed number belongs besides its state: its owner (a member's
// mobile number, "" for the bank's own), its row ("bankCard 12",
// "order 2024...", "users") and its field ("accountNo", "PASSENGERS.0.PID").
struct Place {
  std::string owner;
  std::string row;
  std::string field;
};

// What a sealed number is written as: the prefix, then the hex of nonce,
// cipher text and tag.
inline constexpr std::string_view kPrefix = "aes-256-gcm-bound$";

// The number sealed under the key drawn from `secretKey`, bound to the
// state `stateId` and the place.
std::string sealed(std::string_view secretKey, std::string_view stateId, const Place& place,
                   std::string_view number);
// The number a sealed text holds; nothing when it was sealed under another
// key, for another state or place, was changed, or is no sealed text.
std::optional<std::string> opened(std::string_view secretKey, std::string_view stateId,
                                  const Place& place, std::string_view sealed);
// Whether the text is written as a sealed number (whether or not it opens).
bool isSealed(std::string_view text);

// A bound card's number as earlier versions sealed it ("aes-256-gcm$",
// bound to no place): opened to be sealed again in its place.
std::optional<std::string> openedEarlierForm(std::string_view secretKey, std::string_view sealed);
bool isEarlierForm(std::string_view text);

// The state's id (hex of 16 random bytes), kept in its `meta` table; made
// when the state has none yet (its first opening, or an earlier version's
// state).
std::string stateId(const Book& db);
void makeStateId(const Book& db);

// What the state keeps of a number the bank only compares or looks a
// record up by: its keyed digest, 64 hex digits. A credit card's number
// (the key of a "creditPayMode" record) and a prepaid card's (the key of a
// "prepaidCard" record, whose value keeps the number sealed).
// (`model`: what keeps the state's digests, Model::keyedDigest.)
template <class Digests>
std::string creditCardDigest(const Digests& model, std::string_view number) {
  return model.keyedDigest("credit card number", number);
}
template <class Digests>
std::string prepaidCardDigest(const Digests& model, std::string_view number) {
  return model.keyedDigest("prepaid card number", number);
}
// Whether records of the kind are looked up by a number's digest.
bool keyedByNumber(std::string_view kind);
// The key a record of the kind keeps for the number it is looked up by:
// the number's digest; nothing for a kind not keyed by a number.
template <class Digests>
std::optional<std::string> recordKeyDigest(const Digests& model, std::string_view kind, std::string_view number) {
  if (kind == "creditPayMode") return creditCardDigest(model, number);
  if (kind == "prepaidCard") return prepaidCardDigest(model, number);
  return std::nullopt;
}
bool isNumberDigest(std::string_view kept);

// A digit string as long as a card number (12 to 19 digits): what earlier
// versions kept in clear, and an order's description that names the card
// a repayment or transfer pays.
bool isCardNumber(std::string_view text);

}  // namespace sealed_numbers
}  // namespace payserver
