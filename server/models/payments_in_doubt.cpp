#include "server/models/payments_in_doubt.h"

#include <algorithm>
#include <utility>

#include "platform/foundation/format.h"
#include "platform/foundation/log.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/singleton.h"
#include "platform/foundation/text.h"
#include "platform/foundation/user_defaults.h"
#include "platform/net/http_client.h"
#include "platform/ui/alert.h"
#include "server/models/model_user_info.h"
#include "server/py_conn.h"
#include "server/shell_services.h"

using platform::Value;

namespace {

// The fields a stored payment leaves out: passwords, PINs and card
// records are never written down.
constexpr const char* kSecretFields[] = {"password", "newPassword", "cardPassword", "cardInfo"};
// Fields that only steer the phone (the loading text) are not sent again.
constexpr const char* kLocalFields[] = {"obj_loading"};

Value storedRequest(const Value& request) {
  Value stored = request.is_object() ? request : Value::object();
  for (const char* field : kSecretFields) stored.erase(field);
  for (const char* field : kLocalFields) stored.erase(field);
  return stored;
}

Value toValue(const PaymentInDoubt& p) {
  return Value{{"action", p.action},         {"payer", p.payer},
               {"orderId", p.orderId},       {"merchantId", p.merchantId},
               {"merchantName", p.merchantName}, {"productId", p.productId},
               {"amount", p.amount},         {"payType", p.payType},
               {"transLogNo", p.transLogNo}, {"page", p.page},
               {"request", p.request},       {"timeout", p.timeout}};
}

std::optional<PaymentInDoubt> fromValue(const Value& v) {
  if (!v.is_object()) return std::nullopt;
  PaymentInDoubt p;
  p.action = platform::stringOf(v, "action");
  p.payer = platform::stringOf(v, "payer");
  p.orderId = platform::stringOf(v, "orderId");
  p.merchantId = platform::stringOf(v, "merchantId");
  p.merchantName = platform::stringOf(v, "merchantName");
  p.productId = platform::stringOf(v, "productId");
  p.amount = platform::int64Of(v, "amount");
  p.payType = platform::stringOf(v, "payType");
  p.transLogNo = platform::stringOf(v, "transLogNo");
  p.page = platform::stringOf(v, "page");
  if (const Value* request = platform::member(v, "request"); request && request->is_object())
    p.request = *request;
  p.timeout = platform::doubleOf(v, "timeout");
  // A record without what names the payment cannot be asked about.
  if (p.action.empty() || p.payer.empty() || p.transLogNo.empty()) return std::nullopt;
  return p;
}

// The outcome of a payment whose request could not be built.
constexpr const char* kNotSentText = "交易请求未能发出，未扣款";

std::string yuan(std::int64_t fen) {
  return platform::format("￥%0.2f", static_cast<double>(fen) / 100.0);
}

// "支付￥25.00（手机充值，订单号 …）" or "提现￥100.00".
std::string describe(const PaymentInDoubt& p) {
  if (p.isWithdrawal()) return "提现" + yuan(p.amount);
  std::string what = p.merchantName;
  if (!p.orderId.empty()) what += (what.empty() ? "" : "，") + std::string("订单号") + p.orderId;
  return "支付" + yuan(p.amount) + (what.empty() ? "" : "（" + what + "）");
}

void showAlert(const std::string& title, const std::string& message) {
  std::make_shared<ui::AlertView>(title, message, std::weak_ptr<ui::AlertViewDelegate>(), "确定")->show();
}

}  // namespace

std::string PaymentInDoubt::key() const {
  return action + "|" + payer + "|" + orderId + "|" + transLogNo;
}

// The target of a payment's request: the answer goes to the record, the
// loading view to the screen that sent it, while there is one.
class PaymentsInDoubt::Target final : public PyConnRequestTarget {
 public:
  Target(std::weak_ptr<PaymentsInDoubt> owner, std::string key,
         const std::shared_ptr<PyConnRequestTarget>& screen)
      : owner_(std::move(owner)), key_(std::move(key)), screen_(screen) {}

  void requestFinished(const std::shared_ptr<net::Request>& request) override {
    if (auto owner = owner_.lock()) owner->answered(key_, request);
  }
  void requestFailed(const std::shared_ptr<net::Request>& request) override {
    if (auto owner = owner_.lock()) owner->failed(key_, !request || request->isStarted());
  }
  bool respondsToRequestFailed() const override { return true; }

  std::shared_ptr<ui::View> getLoaddingView(const std::string& text) override {
    auto screen = screen_.lock();
    return screen && screen->respondsToGetLoaddingView() ? screen->getLoaddingView(text) : nullptr;
  }
  bool respondsToGetLoaddingView() const override { return !screen_.expired(); }
  void removeLoadding() override {
    if (auto screen = screen_.lock(); screen && screen->respondsToRemoveLoadding()) screen->removeLoadding();
  }
  bool respondsToRemoveLoadding() const override { return !screen_.expired(); }
  std::shared_ptr<ui::View> targetView() override {
    auto screen = screen_.lock();
    return screen ? screen->targetView() : nullptr;
  }

 private:
  std::weak_ptr<PaymentsInDoubt> owner_;
  std::string key_;
  std::weak_ptr<PyConnRequestTarget> screen_;
};

std::shared_ptr<PaymentsInDoubt> PaymentsInDoubt::shared() {
  static platform::Singleton<PaymentsInDoubt> instance;
  return instance.get([] { return std::make_shared<PaymentsInDoubt>(); });
}

PaymentsInDoubt::PaymentsInDoubt() { load(); }

void PaymentsInDoubt::load() {
  payments_.clear();
  Value stored = platform::UserDefaults::standard()->objectForKey(kStoredKey);
  if (!stored.is_array()) return;
  for (const auto& entry : stored) {
    auto payment = fromValue(entry);
    if (!payment) {
      ORIN_LOG(Warning, "payments", "a stored payment in doubt cannot be read: " + entry.dump());
      continue;
    }
    if (!find(payment->key())) payments_.push_back(std::move(*payment));
  }
}

void PaymentsInDoubt::store() const {
  Value list = Value::array();
  for (const auto& payment : payments_) list.push_back(toValue(payment));
  auto defaults = platform::UserDefaults::standard();
  if (!defaults->setObject(kStoredKey, list) || !defaults->synchronize())
    ORIN_LOG(Error, "payments", "the payments in doubt could not be stored");
}

std::optional<PaymentInDoubt> PaymentsInDoubt::find(const std::string& key) const {
  for (const auto& payment : payments_) {
    if (payment.key() == key) return payment;
  }
  return std::nullopt;
}

std::optional<PaymentInDoubt> PaymentsInDoubt::ofOrder(const std::string& orderId) const {
  if (orderId.empty()) return std::nullopt;
  for (const auto& payment : payments_) {
    if (payment.orderId == orderId) return payment;
  }
  return std::nullopt;
}

std::optional<PaymentInDoubt> PaymentsInDoubt::ofService(const std::string& payer, const std::string& action,
                                                         const std::string& merchantId,
                                                         const std::string& exceptOrderId) const {
  const bool withdrawal = action == "TivoxCash";
  for (const auto& payment : payments_) {
    if (payment.payer != payer || payment.isWithdrawal() != withdrawal) continue;
    if (!withdrawal && (payment.merchantId != merchantId ||
                        (!exceptOrderId.empty() && payment.orderId == exceptOrderId)))
      continue;
    return payment;
  }
  return std::nullopt;
}

void PaymentsInDoubt::setWaiter(const std::string& key, Waiter waiter) {
  if (find(key)) waiters_[key] = std::move(waiter);
}

bool PaymentsInDoubt::payerSignedIn(const PaymentInDoubt& payment) const {
  return ModelUserInfo::userDidLogin() &&
         ModelUserInfo::valueOfUserInfoDicForKey("mobileNo").value_or("") == payment.payer;
}

std::shared_ptr<net::Request> PaymentsInDoubt::send(PaymentInDoubt payment, Value request, Waiter waiter,
                                                    const std::shared_ptr<PyConnRequestTarget>& screen) {
  const std::string key = payment.key();
  if (asking_.count(key)) return nullptr;
  if (!find(key)) {
    payment.request = storedRequest(request);
    payments_.push_back(std::move(payment));
    // Written down before it goes: from now on the bank may have it.
    store();
  }
  requests_[key] = std::move(request);
  waiters_[key] = std::move(waiter);
  return start(*find(key), screen);
}

PaymentsInDoubt::Settling PaymentsInDoubt::settle(const std::string& key,
                                                  const std::shared_ptr<PyConnRequestTarget>& screen,
                                                  std::optional<Waiter> waiter) {
  auto payment = find(key);
  if (!payment) return Settling::Unknown;
  if (waiter) waiters_[key] = std::move(*waiter);
  if (asking_.count(key)) return Settling::Asking;
  // Asked under another user's session, the bank would answer about that
  // user and not about this payment.
  if (!payerSignedIn(*payment)) return Settling::NotThePayer;
  start(*payment, screen);
  return Settling::Sent;
}

void PaymentsInDoubt::settleAll() {
  std::map<std::string, std::vector<PaymentInDoubt>> othersByPayer;
  for (const auto& payment : all()) {
    if (!find(payment.key()) || asking_.count(payment.key())) continue;
    if (payerSignedIn(payment)) {
      start(payment, nullptr);
    } else {
      othersByPayer[payment.payer].push_back(payment);
    }
  }
  for (const auto& [payer, payments] : othersByPayer) {
    std::string what;
    for (const auto& payment : payments) what += (what.empty() ? "" : "、") + describe(payment);
    showAlert("提示", platform::format("%@的结果尚未获知，请以付款账户%@登录，登录后将告知结果", what,
                                       maskedMobile(payer)));
  }
}

std::shared_ptr<net::Request> PaymentsInDoubt::start(const PaymentInDoubt& payment,
                                                     const std::shared_ptr<PyConnRequestTarget>& screen) {
  const std::string key = payment.key();
  auto kept = requests_.find(key);
  // Within this run the request goes again as it was; after a restart
  // only what was written down is left.
  const Value& fields = kept != requests_.end() ? kept->second : payment.request;
  asking_.insert(key);
  auto target = std::make_shared<Target>(weak_from_this(), key, screen);
  auto request = PyConn::AsyncRequest(target, PyConn::baseUrl(), fields);
  if (request && payment.timeout > 0) request->setTimeout(payment.timeout);
  return request;
}

std::optional<PaymentDoubt> PaymentsInDoubt::doubtOf(const std::string& action,
                                                     const std::optional<Value>& answer) {
  if (!answer || platform::stringOf(*answer, "application") != action) return PaymentDoubt::Unreadable;
  const std::string code = platform::stringOf(*answer, "respCode");
  // A session that is over, or a request under another user's session:
  // the bank did not look at the payment.
  if (code == "0001" || code == "0002") return PaymentDoubt::SignIn;
  if (code == "0005" && platform::stringOf(*answer, "respDesc") == "手机号码与登录用户不符")
    return PaymentDoubt::SignIn;
  // The request's time was too far from the bank's clock.
  if (code == "0092") return PaymentDoubt::Unexamined;
  return std::nullopt;
}

void PaymentsInDoubt::answered(const std::string& key, const std::shared_ptr<net::Request>& request) {
  asking_.erase(key);
  auto payment = find(key);
  if (!payment) return;
  auto answer = PyConn::parseRequest(request);
  if (auto doubt = doubtOf(payment->action, answer)) {
    doubted(key, *doubt, answer ? &*answer : nullptr);
    return;
  }
  settled(key, *answer);
}

void PaymentsInDoubt::settled(const std::string& key, const Value& answer) {
  auto payment = find(key);
  if (!payment) return;
  // An answer about the payment: it is settled, whatever it says.
  std::erase_if(payments_, [&key](const PaymentInDoubt& p) { return p.key() == key; });
  store();
  requests_.erase(key);
  Waiter waiter;
  if (auto w = waiters_.find(key); w != waiters_.end()) {
    waiter = std::move(w->second);
    waiters_.erase(w);
  }
  if (waiter.answered) {
    waiter.answered(*payment, answer);
  } else {
    tellOutcome(*payment, answer);
  }
}

void PaymentsInDoubt::tellOutcome(const PaymentInDoubt& payment, const Value& answer) {
  const bool succeeded = platform::stringOf(answer, "respCode") == "0000";
  showAlert(payment.isWithdrawal() ? (succeeded ? "提现成功" : "提现失败")
                                   : (succeeded ? "交易成功" : "交易失败"),
            outcomeText(payment, succeeded, platform::stringOf(answer, "respDesc")));
}

void PaymentsInDoubt::tellDoubt(const PaymentInDoubt& payment, PaymentDoubt why, const Value* answer) {
  // A transfer that failed is asked again at the next chance.
  if (why == PaymentDoubt::SignIn) showAlert("提示", unknownText(payment, why));
  if (why == PaymentDoubt::Unexamined) {
    const std::string said = answer ? platform::stringOf(*answer, "respDesc") : std::string();
    showAlert("提示", said.empty() ? unknownText(payment, why) : said);
  }
}

void PaymentsInDoubt::screenLeft(const std::string& key) {
  auto payment = find(key);
  if (!payment) return;
  const Settling settling = settle(key);
  if (auto notice = shellServices().showHUDmessage)
    notice(settling == Settling::NotThePayer ? unknownText(*payment, PaymentDoubt::SignIn)
                                             : outcomeFollowsText(*payment));
}

void PaymentsInDoubt::failed(const std::string& key, bool sent) {
  asking_.erase(key);
  if (sent) {
    doubted(key, PaymentDoubt::Transport, nullptr);
    return;
  }
  // The request could not be built (a key to encrypt with is missing, say):
  // it never left the phone, so nothing was charged. That is its outcome.
  auto payment = find(key);
  if (!payment) return;
  settled(key, Value{{"application", payment->action}, {"respCode", ""}, {"respDesc", kNotSentText}});
}

void PaymentsInDoubt::doubted(const std::string& key, PaymentDoubt why, const Value* answer) {
  auto payment = find(key);
  if (!payment) return;
  if (auto w = waiters_.find(key); w != waiters_.end() && w->second.doubted) {
    // A copy: the waiter may send the payment again, or replace itself.
    auto doubtedCall = w->second.doubted;
    doubtedCall(*payment, why, answer);
    return;
  }
  // Nobody waits in this run: the user hears what to do where it is up to
  // them.
  tellDoubt(*payment, why, answer);
}

std::string PaymentsInDoubt::outcomeText(const PaymentInDoubt& payment, bool succeeded,
                                         const std::string& respDesc) {
  std::string outcome = payment.isWithdrawal() ? (succeeded ? "提现成功" : "提现失败")
                                               : (succeeded ? "交易成功" : "交易失败");
  if (!succeeded && !respDesc.empty()) outcome += "，" + respDesc;
  return describe(payment) + "：" + outcome;
}

std::string PaymentsInDoubt::unknownText(const PaymentInDoubt& payment, PaymentDoubt why) {
  switch (why) {
    case PaymentDoubt::SignIn:
      return platform::format("%@的结果尚未获知，请以付款账户%@重新登录，登录后将告知结果",
                              describe(payment), maskedMobile(payment.payer));
    case PaymentDoubt::Unexamined:
      return describe(payment) + "的结果尚未获知，请校准手机时间后再获取结果";
    case PaymentDoubt::Transport:
    case PaymentDoubt::Unreadable:
      break;
  }
  return describe(payment) + "的结果尚未获知，网络恢复后将再次获取";
}

std::string PaymentsInDoubt::waitingText(const PaymentInDoubt& payment) {
  return "上一笔" + describe(payment) + "的结果尚未获知，正在获取，获知结果后才能再次" +
         (payment.isWithdrawal() ? "提现" : "支付");
}

std::string PaymentsInDoubt::outcomeFollowsText(const PaymentInDoubt& payment) {
  return describe(payment) + "的结果尚未获知，获知后将告知您";
}

std::string PaymentsInDoubt::maskedMobile(const std::string& mobileNo) {
  if (mobileNo.size() != 11) return mobileNo;
  return mobileNo.substr(0, 3) + "****" + mobileNo.substr(7);
}

bool PaymentsInDoubt::transLogNumberInDoubt(const std::string& number) {
  Value stored = platform::UserDefaults::standard()->objectForKey(kStoredKey);
  if (!stored.is_array()) return false;
  return std::any_of(stored.begin(), stored.end(), [&number](const Value& entry) {
    return platform::stringOf(entry, "transLogNo") == number;
  });
}
