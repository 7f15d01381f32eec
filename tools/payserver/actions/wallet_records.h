// What the wallet actions share: the user's prepaid cards (bound by number
// and card password, merged into the one merged account, type "06") and the
// ledger of the user's transactions ("getTivoxDetailNew"), each as records
// of the model.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/value.h"
#include "tools/payserver/actions/actions.h"

namespace payserver {

namespace records {
// A prepaid card: owner the user it is bound to ("" while issued and not
// bound), key its number's keyed digest (sealed_numbers::prepaidCardDigest);
// value {cardNo (kept sealed in its place: bank_card_numbers.h),
// cardPassword (as kept: hashed as login passwords are, passwords.h),
// cardType, cardAlias, balance (fen)}. The record's number is its cardIdx.
inline constexpr const char* kPrepaidCard = "prepaidCard";
// The user's merged account, which every user has (made when first
// needed, with nothing in it): value {balance}.
inline constexpr const char* kMergedAccount = "mergedAccount";
// One transaction of the user's wallet as the record list sends it; key:
// the request's transaction log number.
inline constexpr const char* kTradeRecord = "tradeRecord";
}  // namespace records

// The type, alias and tag of the merged account in the card list.
inline constexpr const char* kMergedAccountType = "06";
inline constexpr const char* kMergedAccountAlias = "合并账户";
inline constexpr const char* kMergedAccountTag = "0000";
// The type of cards that cannot be merged.
inline constexpr const char* kNotMergeableType = "99";

// What the card list shows as the tag of a card whose number the bank can
// no longer read, and the refusal of anything asked of it but binding it
// again by its number and password (which keeps the number anew).
inline constexpr const char* kPrepaidBindAgainTag = "卡号无法读取，请输入卡号和密码重新绑定";
inline constexpr const char* kPrepaidBindAgainDesc = "预付卡卡号无法读取，请输入卡号和密码重新绑定";

struct PrepaidCard {
  std::int64_t cardIdx = 0;
  std::string owner;
  std::string cardNo;  // "" when its sealed number no longer opens (numberUnreadable)
  // The number as kept when it no longer opens: kept as it was until the
  // card is bound again by its number.
  bool numberUnreadable = false;
  std::string sealedNumber;
  std::string cardPassword;  // as kept (hashed); in clear only on its way to issuePrepaidCard
  std::string cardType;
  std::string cardAlias;
  std::int64_t balance = 0;  // fen

  // The last four digits of the number.
  std::string cardTag() const;
  platform::Value toValue() const;
  static PrepaidCard fromRecord(const ServiceRecord& record);
};

// Why a card cannot be issued (number, type or alias unfit for the card
// list); nothing when it can.
std::optional<std::string> prepaidCardProblem(const PrepaidCard& card);
// Stores a new card (bound to `card.owner`, or not bound); answers it
// with its cardIdx. A number issued before is not issued again.
std::optional<PrepaidCard> issuePrepaidCard(Model& model, const PrepaidCard& card,
                                            std::string* problem);
// The cards bound to the user, oldest binding first.
std::vector<PrepaidCard> boundPrepaidCards(const Model& model, const std::string& mobileNo);
// The card of the number, bound or not (found by the number's digest,
// even when its sealed number no longer opens).
std::optional<PrepaidCard> prepaidCardByNumber(const Model& model, const std::string& cardNo);
// Moves the card to another owner ("" unbinds it); answers it with its new cardIdx.
PrepaidCard rebindPrepaidCard(Model& model, const PrepaidCard& card, const std::string& owner);
// The user's merged account: its record, if it was made yet.
std::optional<ServiceRecord> mergedAccount(const Model& model, const std::string& mobileNo);
// The user's merged account, made now when it was not yet.
ServiceRecord ensureMergedAccount(Model& model, const std::string& mobileNo);
std::int64_t mergedAccountBalance(const Model& model, const std::string& mobileNo);

// The prepaid card of the signed-in user that `cardIdx` and `cardTag`
// name, or the refusal (codes::kCardToBindAgain, whatever the tag, for a
// card whose number no longer opens).
std::optional<Answer> findUsersPrepaidCard(const ActionContext& c, PrepaidCard& card);

// One transaction of the wallet's record list: what it was, its amount
// (fen), its direction (0 income, 1 expense, 2 neither), the balance after
// it (fen) and the two parties.
struct TradeEntry {
  std::string transName;
  std::string status;
  int payTag = 1;
  std::int64_t amount = 0;
  std::int64_t fee = 0;
  std::int64_t balanceAfter = 0;
  std::string account;  // paying account number
  std::string payType;
  std::string mobileno2;  // receiving account
  std::string account2;   // receiving account number
};
// Adds the entry to the signed-in user's records, dated by the request.
void recordTrade(const ActionContext& c, const TradeEntry& entry);
// A payment of an order (card or balance) among the user's records, named
// as the checkout named the order: after the service that sold it (a
// voucher after its product).
void recordPayment(const ActionContext& c, const Order& order, const std::string& payType,
                   const std::string& account);
// The user's records, newest first.
std::vector<platform::Value> tradeRecords(const Model& model, const std::string& mobileNo);

// The demo user's prepaid cards: a gift card bound to the user and a card
// of the number 8800000000000002 with the card password 123456, issued and
// not bound, for a person to bind.
void seedDemoPrepaidCards(Model& model, const std::string& mobileNo);
// The kept form `typed` is compared with for the card: its password's, or
// for a number without a card a password's nobody knows (compared as long,
// and matching nothing).
std::string keptPrepaidCardPassword(const std::optional<PrepaidCard>& card);
// Whether `typed` is the card password of the card (as compared ahead of
// the state's lock when it was, matchesKept); a number without a card
// matches nothing.
bool prepaidCardPasswordMatches(const ActionContext& c, const std::optional<PrepaidCard>& card,
                                const std::string& typed);

}  // namespace payserver
