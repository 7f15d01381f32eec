/*
 * Builds the list and removal requests for bound bank cards and turns their answers into values
 * the screens can use. Both requests pass their trade switch first and return false without
 * sending when it is off. A list answer goes to the caller's own target, which hands it to
 * cardsOfAnswer for decoding. A removal gets a private target of its own, which borrows the
 * screen's loading view and reduces the answer or the failure to a single callback.
 */
#include "services/credit_cards/bank_card_list_client.h"

#include "app/screens/orin_view_controller.h"
#include "checkout/order_entry_widgets.h"
#include "platform/foundation/value.h"
#include "server/models/model_trade_control.h"
#include "server/py_conn.h"

namespace {

// The target of one removal: it lends the screen's loading view and hears
// this request's answer alone.
class UnbindRequest : public PyConnRequestTarget {
 public:
  UnbindRequest(std::weak_ptr<OrinViewController> screen, BankCardListClient::UnbindCallback done)
      : screen_(std::move(screen)), done_(std::move(done)) {}

  // Three outcomes end here: an unreadable answer, respCode "0000" as success, and a refusal. A
  // refusal with an empty respDesc falls back to kUnreadable, so a failed removal always has a
  // text to show.
  void requestFinished(const std::shared_ptr<net::Request>& request) override {
    auto answer = PyConn::parseRequest(request);
    if (!answer) return finish(false, BankCardListClient::kUnreadable);
    if (platform::stringOf(*answer, "respCode") == "0000") return finish(true, "");
    std::string reason = platform::stringOf(*answer, "respDesc");
    finish(false, reason.empty() ? BankCardListClient::kUnreadable : reason);
  }
  void requestFailed(const std::shared_ptr<net::Request>&) override {
    finish(false, BankCardListClient::kUnreadable);
  }
  bool respondsToRequestFailed() const override { return true; }

  // The screen is held weakly, so a request does not keep a closed screen alive; with the screen
  // gone there is no loading view, but the outcome is still delivered.
  std::shared_ptr<ui::View> getLoaddingView(const std::string& text) override {
    auto screen = screen_.lock();
    return screen ? screen->getLoaddingView(text) : nullptr;
  }
  bool respondsToGetLoaddingView() const override { return true; }
  void removeLoadding() override {
    if (auto screen = screen_.lock()) screen->removeLoadding();
  }
  bool respondsToRemoveLoadding() const override { return true; }
  std::shared_ptr<ui::View> targetView() override {
    auto screen = screen_.lock();
    return screen ? screen->view() : nullptr;
  }

 private:
  void finish(bool removed, const std::string& reason) {
    // The callback is moved out and the member cleared before the call, so a second finish, even
    // one made from inside `done`, finds nothing to run. The explicit nullptr matters because a
    // moved-from std::function is not guaranteed to be empty.
    auto done = std::move(done_);
    done_ = nullptr;
    if (done) done(removed, reason);
  }

  std::weak_ptr<OrinViewController> screen_;
  BankCardListClient::UnbindCallback done_;
};

}  // namespace

const char* BankCardListClient::bindTypeCode(BankCardBindType type) {
  switch (type) {
    case BankCardBindType::Withdrawal:
      return "01";
    case BankCardBindType::TransferPayee:
      return "02";
    case BankCardBindType::CreditCard:
      return "04";
  }
  // Reached only by a value outside the enumeration, which is then sent as a credit card.
  return "04";
}

bool BankCardListClient::requestCards(const std::shared_ptr<PyConnRequestTarget>& target,
                                      BankCardBindType type, int count) {
  if (ModelTradeControl::skipByRequest(kListGate)) return false;
  // cardIdx is fixed at "0" and only cardNum varies, so a caller wanting more cards asks again
  // with a larger count.
  PyConn::AsyncRequest(target, PyConn::baseUrl(),
                       {{"application", kListAction},
                        {"mobileNo", signedInMobileNo()},
                        {"bindType", bindTypeCode(type)},
                        {"cardIdx", "0"},
                        {"cardNum", std::to_string(count)},
                        {"obj_loading", "正在查询历史卡号"}});
  return true;
}

std::optional<std::vector<ModelBankCard>> BankCardListClient::cardsOfAnswer(const platform::Value& answer) {
  if (platform::stringOf(answer, "respCode") != "0000") return std::nullopt;
  std::vector<ModelBankCard> cards;
  // An accepted answer whose resultBean is absent or not an array gives an empty list, which
  // callers can tell from the nullopt of a refusal.
  if (const platform::Value* bean = platform::member(answer, "resultBean"); bean && bean->is_array()) {
    for (const auto& item : *bean) cards.push_back(ModelBankCard::cardWithDictionary(item));
  }
  return cards;
}

bool BankCardListClient::requestUnbind(const std::shared_ptr<OrinViewController>& screen,
                                       const std::string& cardIdx, UnbindCallback done) {
  if (ModelTradeControl::skipByRequest(kUnbindGate)) return false;
  // A new target for each removal keeps two overlapping removals from getting each other's
  // outcome. It is made after the switch test, so a false return leaves nothing that could run
  // `done`.
  auto target = std::make_shared<UnbindRequest>(screen, std::move(done));
  PyConn::AsyncRequest(target, PyConn::baseUrl(),
                       {{"application", kUnbindAction},
                        {"mobileNo", signedInMobileNo()},
                        {"cardIdx", cardIdx},
                        {"obj_loading", "提交请求中"}});
  return true;
}
