// Merges one of the signed-in user's prepaid cards (`cardIdx`, `cardTag`)
// into the user's merged account, confirmed by the login password (the
// encrypted `password`): the card's balance moves into the account, the
// card is used up, and the merge is recorded among the user's transactions
// (the card masked). Cards of type "99" cannot be merged.
#include "tools/payserver/actions/wallet_records.h"
#include "tools/payserver/bank_card_numbers.h"
#include "tools/payserver/cards/card_record.h"

namespace payserver {

Answer userCardMerger(ActionContext& c) {
  PrepaidCard card;
  if (auto refused = findUsersPrepaidCard(c, card)) return *refused;
  auto password = c.passwords.find("password");
  if (password == c.passwords.end()) return c.answer(codes::kBadSecret, "密码未加密");
  if (!password->second.ok) return c.answer(codes::kBadSecret, "密码信息有误");
  if (auto refused = refuseLoginPassword(c, c.user->mobileNo, password->second.password, "登录密码错误"))
    return *refused;
  if (card.cardType == kNotMergeableType) return c.answer(codes::kBadField, "该预付卡不能合并");

  const std::string& mobileNo = c.user->mobileNo;
  const ServiceRecord account = ensureMergedAccount(c.model, mobileNo);
  const std::int64_t balance = platform::int64Of(account.value, "balance") + card.balance;
  c.model.records().updateServiceRecord(records::kMergedAccount, account.id, {{"balance", balance}});
  c.model.records().removeServiceRecord(records::kPrepaidCard, card.cardIdx, mobileNo);

  TradeEntry entry;
  entry.transName = "预付卡合并";
  entry.status = "合并成功";
  entry.payTag = 0;
  entry.amount = card.balance;
  entry.balanceAfter = balance;
  entry.account = cards::maskedCardNumber(card.cardNo);
  entry.payType = bank_cards::kPrepaidCardMergePayType;
  entry.mobileno2 = mobileNo;
  entry.account2 = kMergedAccountAlias;
  recordTrade(c, entry);
  return c.answer(codes::kOk, "合并成功");
}

}  // namespace payserver
