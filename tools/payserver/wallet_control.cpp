#include "tools/payserver/wallet_control.h"

#include "platform/foundation/value.h"
#include "tools/payserver/actions/wallet_records.h"

namespace payserver {

namespace {

HttpReply walletReply(int status, const platform::Value& body) {
  return HttpReply{status, body.dump(), "application/json; charset=UTF-8"};
}

HttpReply walletError(const std::string& message) {
  return walletReply(400, platform::Value{{"ok", false}, {"error", message}});
}

platform::Value cardJson(const PrepaidCard& card) {
  platform::Value json = card.toValue();
  json.erase("cardPassword");  // kept hashed, and no answer's business
  json["cardIdx"] = std::to_string(card.cardIdx);
  json["cardTag"] = card.cardTag();
  return json;
}

std::optional<HttpReply> listWallet(Model& model, const std::string& what,
                                    const std::string& mobile) {
  if (what == "prepaidCards") {
    platform::Value cards = platform::Value::array();
    for (const auto& card : boundPrepaidCards(model, mobile)) cards.push_back(cardJson(card));
    return walletReply(200, {{"ok", true}, {"prepaidCards", cards}});
  }
  if (what == "mergedAccount") {
    auto account = mergedAccount(model, mobile);
    platform::Value balance =
        account ? platform::Value(platform::int64Of(account->value, "balance")) : platform::Value();
    return walletReply(200, {{"ok", true}, {"balance", balance}});
  }
  if (what == "tradeRecords") {
    platform::Value list = platform::Value::array();
    for (auto& record : tradeRecords(model, mobile)) list.push_back(record);
    return walletReply(200, {{"ok", true}, {"tradeRecords", list}});
  }
  return std::nullopt;
}

}  // namespace

std::optional<HttpReply> walletControl(Model& model, const platform::Value& c) {
  const std::string mobile = platform::stringOf(c, "mobile");
  if (const auto* get = platform::member(c, "get"); get && get->is_string())
    return listWallet(model, get->get<std::string>(), mobile);

  if (const auto* card = platform::member(c, "prepaidCard")) {
    if (!card->is_object()) return walletError("prepaidCard must be an object");
    if (!mobile.empty() && !model.user(mobile)) return walletError("no user " + mobile);
    const auto* balance = platform::member(*card, "balance");
    if (balance && !balance->is_number_integer()) return walletError("balance must be whole fen");
    PrepaidCard issued;
    issued.owner = mobile;
    issued.cardNo = platform::stringOf(*card, "cardNo");
    issued.cardPassword = platform::stringOf(*card, "cardPassword");
    issued.cardType = platform::stringOf(*card, "cardType");
    issued.cardAlias = platform::stringOf(*card, "cardAlias");
    issued.balance = balance ? balance->get<std::int64_t>() : 0;
    std::string problem;
    Model::Transaction transaction(model);
    auto stored = issuePrepaidCard(model, issued, &problem);
    if (!stored) return walletError(problem);
    transaction.commit();
    return walletReply(200, {{"ok", true}, {"cardIdx", std::to_string(stored->cardIdx)}});
  }

  if (const auto* account = platform::member(c, "mergedAccount")) {
    const auto* balance = account->is_object() ? platform::member(*account, "balance") : nullptr;
    if (!balance || !balance->is_number_integer() || balance->get<std::int64_t>() < 0)
      return walletError("mergedAccount takes a balance in whole fen");
    if (!model.user(mobile)) return walletError("no user " + mobile);
    Model::Transaction transaction(model);
    model.updateServiceRecord(records::kMergedAccount, ensureMergedAccount(model, mobile).id,
                              {{"balance", *balance}});
    transaction.commit();
    return walletReply(200, {{"ok", true}});
  }

  if (const auto* list = platform::member(c, "tradeRecords")) {
    if (!list->is_array()) return walletError("tradeRecords must be a list of records");
    for (const auto& record : *list) {
      if (!record.is_object()) return walletError("a trade record must be an object of texts");
      for (const auto& [key, value] : record.items()) {
        if (!value.is_string()) return walletError("trade record field " + key + " must be a text");
      }
    }
    if (!model.user(mobile)) return walletError("no user " + mobile);
    Model::Transaction transaction(model);
    for (const auto& record : *list)
      model.addServiceRecord(records::kTradeRecord, mobile, platform::stringOf(record, "localDate"),
                             record);
    transaction.commit();
    return walletReply(200, {{"ok", true}, {"added", list->size()}});
  }
  return std::nullopt;
}

}  // namespace payserver
