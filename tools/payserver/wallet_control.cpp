/*
 * Answers the control commands that seed and read wallet state kept in the bank's model. The table
 * at the end pairs a command's key with a handler, which gets the value under that key and then
 * the whole command, where "mobile" names the user. Handlers that write check the shape of their
 * input first, then open a transaction and commit it just before the 200 reply, so a refusal
 * returns with nothing committed.
 */
#include "tools/payserver/wallet_control.h"

#include "platform/foundation/value.h"
#include "tools/payserver/actions/wallet_records.h"

namespace payserver {

namespace {

platform::Value cardJson(const PrepaidCard& card) {
  platform::Value json = card.toValue();
  json.erase("cardPassword");  // kept hashed, and no answer's business
  if (card.numberUnreadable) {
    // The assignment replaces the whole object, so nothing else that toValue gave survives for an
    // unreadable card.
    json = {{"cardNo", ""}, {"cardType", card.cardType}, {"cardAlias", card.cardAlias}, {"balance", card.balance}};
    json["bindAgain"] = "1";
  }
  // Set after the replacement above, which would discard them; both forms of the answer carry
  // them.
  json["cardIdx"] = std::to_string(card.cardIdx);
  json["cardTag"] = card.cardTag();
  return json;
}

// Like the other two readers, this does not check that "mobile" names a user. Starting from
// array() makes the answer an empty list, not null, when no card is found.
HttpReply listPrepaidCards(const ControlContext& bank, const platform::Value&,
                           const platform::Value& c) {
  platform::Value cards = platform::Value::array();
  for (const auto& card : boundPrepaidCards(bank.model, platform::stringOf(c, "mobile")))
    cards.push_back(cardJson(card));
  return controlReply(200, {{"ok", true}, {"prepaidCards", cards}});
}

HttpReply readMergedAccount(const ControlContext& bank, const platform::Value&,
                            const platform::Value& c) {
  auto account = mergedAccount(bank.model, platform::stringOf(c, "mobile"));
  // Null tells a user without an account from one whose balance is 0.
  platform::Value balance =
      account ? platform::Value(platform::int64Of(account->value, "balance")) : platform::Value();
  return controlReply(200, {{"ok", true}, {"balance", balance}});
}

HttpReply listTradeRecords(const ControlContext& bank, const platform::Value&,
                           const platform::Value& c) {
  platform::Value list = platform::Value::array();
  for (auto& record : tradeRecords(bank.model, platform::stringOf(c, "mobile")))
    list.push_back(record);
  return controlReply(200, {{"ok", true}, {"tradeRecords", list}});
}

HttpReply issueCard(const ControlContext& bank, const platform::Value& card,
                    const platform::Value& c) {
  Model& model = bank.model;
  const std::string mobile = platform::stringOf(c, "mobile");
  if (!card.is_object()) return controlError("prepaidCard must be an object");
  // An empty mobile is let through, and the card is then issued with an empty owner.
  if (!mobile.empty() && !model.users().user(mobile)) return controlError("no user " + mobile);
  const auto* balance = platform::member(card, "balance");
  // A balance of 12.5 or "100" is refused here, while a missing one becomes 0 below.
  if (balance && !balance->is_number_integer()) return controlError("balance must be whole fen");
  PrepaidCard issued;
  issued.owner = mobile;
  issued.cardNo = platform::stringOf(card, "cardNo");
  issued.cardPassword = platform::stringOf(card, "cardPassword");
  issued.cardType = platform::stringOf(card, "cardType");
  issued.cardAlias = platform::stringOf(card, "cardAlias");
  issued.balance = balance ? balance->get<std::int64_t>() : 0;
  std::string problem;
  Model::Transaction transaction(model);
  auto stored = issuePrepaidCard(model, issued, &problem);
  // Leaves before the commit, passing on the reason issuePrepaidCard gave.
  if (!stored) return controlError(problem);
  transaction.commit();
  return controlReply(200, {{"ok", true}, {"cardIdx", std::to_string(stored->cardIdx)}});
}

HttpReply setMergedAccount(const ControlContext& bank, const platform::Value& account,
                           const platform::Value& c) {
  Model& model = bank.model;
  const std::string mobile = platform::stringOf(c, "mobile");
  // A value that is not an object counts as a missing balance, so the one test below refuses both;
  // its null check must come first, as the rest dereferences the pointer. A balance of 0 passes,
  // -1 does not.
  const auto* balance = account.is_object() ? platform::member(account, "balance") : nullptr;
  if (!balance || !balance->is_number_integer() || balance->get<std::int64_t>() < 0)
    return controlError("mergedAccount takes a balance in whole fen");
  if (!model.users().user(mobile)) return controlError("no user " + mobile);
  Model::Transaction transaction(model);
  // The account is obtained inside the transaction, so whatever ensureMergedAccount writes is
  // committed together with the balance.
  model.records().updateServiceRecord(records::kMergedAccount, ensureMergedAccount(model, mobile).id,
                            {{"balance", *balance}});
  transaction.commit();
  return controlReply(200, {{"ok", true}});
}

HttpReply addTradeRecords(const ControlContext& bank, const platform::Value& list,
                          const platform::Value& c) {
  Model& model = bank.model;
  const std::string mobile = platform::stringOf(c, "mobile");
  if (!list.is_array()) return controlError("tradeRecords must be a list of records");
  // The whole list is checked before anything is written: a bad third record also keeps the first
  // two out. An empty list passes and answers "added" 0.
  for (const auto& record : list) {
    if (!record.is_object()) return controlError("a trade record must be an object of texts");
    for (const auto& [key, value] : record.items()) {
      if (!value.is_string()) return controlError("trade record field " + key + " must be a text");
    }
  }
  if (!model.users().user(mobile)) return controlError("no user " + mobile);
  Model::Transaction transaction(model);
  for (const auto& record : list)
    model.records().addServiceRecord(records::kTradeRecord, mobile, platform::stringOf(record, "localDate"),
                           record);
  transaction.commit();
  return controlReply(200, {{"ok", true}, {"added", list.size()}});
}

// The "get" rows share a key and differ by the name in the third column, which the writing
// commands leave empty.
constexpr ControlCommand kWalletCommands[] = {
    {"get", ControlTakes::Text, "prepaidCards", listPrepaidCards},
    {"get", ControlTakes::Text, "mergedAccount", readMergedAccount},
    {"get", ControlTakes::Text, "tradeRecords", listTradeRecords},
    {"prepaidCard", ControlTakes::Anything, {}, issueCard},
    {"mergedAccount", ControlTakes::Anything, {}, setMergedAccount},
    {"tradeRecords", ControlTakes::Anything, {}, addTradeRecords},
};

}  // namespace

// The span only views the table, which has static storage, so it stays valid for the whole run.
std::span<const ControlCommand> walletCommands() { return kWalletCommands; }

}  // namespace payserver
