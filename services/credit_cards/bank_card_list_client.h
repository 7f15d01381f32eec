// The card-list contract with the payment server, for every list of bound
// bank cards (credit cards, transfer payees, the withdrawal card):
// "GetBankCardList2" lists the signed-in user's cards of one kind,
// "BankCardUnBind" removes one. Each request first asks the trade switch
// of its action (without an order); a switched-off action sends nothing.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/value_fwd.h"
#include "server/models/model_bank_card.h"

class OrinViewController;
class PyConnRequestTarget;

// The card kind, sent as `bindType`.
enum class BankCardBindType { Withdrawal, TransferPayee, CreditCard };

class BankCardListClient {
 public:
  static constexpr const char* kListAction = "GetBankCardList2";
  static constexpr const char* kUnbindAction = "BankCardUnBind";
  static constexpr const char* kListGate = "GetBankCardList2.Req_1111111111_1111111111";
  static constexpr const char* kUnbindGate = "BankCardUnBind.Req_1111111111_1111111111";
  // What a removal that did not go through says when the server gave no reason.
  static constexpr const char* kUnreadable = "网络错误，请稍后重试";

  // "01" withdrawal, "02" transfer payee, "04" credit card.
  static const char* bindTypeCode(BankCardBindType type);

  // Asks for the first `count` cards of the kind, the answer going to
  // `target` (its loading text "正在查询历史卡号"). False when the switch is
  // off and nothing was sent.
  static bool requestCards(const std::shared_ptr<PyConnRequestTarget>& target, BankCardBindType type,
                           int count);
  // The cards of an accepted list answer (respCode "0000"), in its order
  // (none without `resultBean`); nothing for a refused one.
  static std::optional<std::vector<ModelBankCard>> cardsOfAnswer(const platform::Value& answer);

  // The outcome of one removal: done, or not with the reason to show (the
  // server's text, else kUnreadable, also for an answer that cannot be
  // read or a transfer that failed).
  using UnbindCallback = std::function<void(bool removed, const std::string& reason)>;
  // Removes the card with the index; `screen` shows the loading text
  // "提交请求中" meanwhile and `done` runs once on the main thread with the
  // outcome of this request, whatever other requests answer in between.
  // False when the switch is off: nothing was sent and `done` never runs.
  static bool requestUnbind(const std::shared_ptr<OrinViewController>& screen, const std::string& cardIdx,
                            UnbindCallback done);
};
