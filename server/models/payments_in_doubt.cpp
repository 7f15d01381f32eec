#include "server/models/payments_in_doubt.h"

#include <algorithm>
#include <utility>

#include "platform/foundation/format.h"
#include "platform/foundation/log.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/singleton.h"
#include "platform/foundation/user_defaults.h"
#include "platform/net/http_client.h"
#include "server/models/model_user_info.h"
#include "server/models/payment_notices.h"
#include "server/py_conn.h"

using platform::Value;

namespace {

constexpr const char* kDoubtLogTag = "payments";

// The outcome of a payment whose request could not be built, or could not
// be written down: it never left the phone.
constexpr const char* kNotSentText = "交易请求未能发出，未扣款";
constexpr const char* kNotWrittenText = "支付记录无法保存，交易请求未发出，未扣款，请检查手机存储空间";

// The text of a value that is a text or a whole number, else nothing.
std::string fieldText(const Value& v, const char* key) {
  const Value* field = platform::member(v, key);
  if (!field) return {};
  if (field->is_string()) return field->get<std::string>();
  if (field->is_number_integer()) return std::to_string(field->get<std::int64_t>());
  return {};
}

// A payment as an earlier version kept it in the user defaults: what names
// it, from the record or else from its request. Nothing when not even its
// action is known.
std::optional<PaymentInDoubt> legacyPayment(const Value& entry) {
  if (!entry.is_object()) return std::nullopt;
  const Value* kept = platform::member(entry, "request");
  const Value& request = kept && kept->is_object() ? *kept : Value::object();
  auto either = [&](const char* field, const char* requestField) {
    std::string value = fieldText(entry, field);
    return value.empty() ? fieldText(request, requestField) : value;
  };
  PaymentInDoubt p;
  p.action = either("action", "application");
  p.payer = either("payer", "mobileNo");
  p.merchantId = either("merchantId", "merchantId");
  p.orderId = either("orderId", "orderId");
  p.transLogNo = either("transLogNo", "transLogNo");
  p.merchantName = fieldText(entry, "merchantName");
  p.payType = fieldText(entry, "payType");
  p.timeout = platform::doubleOf(entry, "timeout");
  p.amount = platform::int64Of(entry, "amount");
  if (p.amount <= 0) p.amount = platform::int64Of(request, p.isWithdrawal() ? "cashAmt" : "orderAmt");
  if (p.action.empty()) return std::nullopt;
  return p;
}

// Whoever waits for the payment hears its outcome; without a waiter, the
// user is told.
void tellOutcomeTo(const PaymentsInDoubt::Waiter& waiter, const PaymentInDoubt& payment,
                   const PaymentOutcome& outcome) {
  if (waiter.answered) {
    waiter.answered(payment, outcome);
  } else {
    PaymentNotices::tellOutcome(payment, outcome);
  }
}

}  // namespace

std::string PaymentInDoubt::key() const {
  // Each part with its "|" and "\\" escaped, so that no two payments share
  // a key whatever their fields hold.
  std::string key;
  for (const std::string* part : {&action, &payer, &orderId, &transLogNo, &firstSentAt}) {
    if (part != &action) key += '|';
    for (char c : *part) {
      if (c == '|' || c == '\\') key += '\\';
      key += c;
    }
  }
  return key;
}

bool PaymentInDoubt::askable() const {
  if (action.empty() || payer.empty() || transLogNo.empty()) return false;
  // A withdrawal is known by its first sending too; a payment by its order.
  return isWithdrawal() ? !firstSentAt.empty() : !orderId.empty();
}

// The target of a payment's request: the answer goes to the record, the
// loading view to the screen that sent it, while there is one.
class PaymentsInDoubt::Target final : public PyConnRequestTarget {
 public:
  Target(std::weak_ptr<PaymentsInDoubt> owner, std::string key, const std::shared_ptr<PyConnRequestTarget>& screen)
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

namespace {
platform::Singleton<PaymentsInDoubt>& sharedPayments() {
  static platform::Singleton<PaymentsInDoubt> instance;
  return instance;
}
}  // namespace

void PaymentsInDoubt::dropShared() { sharedPayments().reset(); }

std::shared_ptr<PaymentsInDoubt> PaymentsInDoubt::shared() {
  return sharedPayments().get([] {
    auto payments = std::make_shared<PaymentsInDoubt>();
    // A user who signs in may be the payer of a payment in doubt.
    std::weak_ptr<PaymentsInDoubt> weak = payments;
    platform::NotificationCenter::defaultCenter()->addObserver(
        payments.get(), ModelUserInfo::kUserDidSignInNotification, [weak](const platform::Notification&) {
          platform::performOnMain([weak] {
            if (auto p = weak.lock()) p->settleAll();
          });
        });
    return payments;
  });
}

PaymentsInDoubt::PaymentsInDoubt(std::string folder) : journal_(std::move(folder)) { load(); }

PaymentsInDoubt::~PaymentsInDoubt() { platform::NotificationCenter::defaultCenter()->removeObserver(this); }

void PaymentsInDoubt::load() {
  records_.clear();
  takeLegacyRecords();
  for (auto& entry : journal_.load()) {
    // Two entries of one payment (one could be read only by its content):
    // the first is asked about, the other stays as it is.
    if (!entry.payment.action.empty() && record(entry.payment.key())) continue;
    records_.push_back(Record{std::move(entry.payment), std::move(entry.file), std::move(entry.outcome), true});
  }
}

void PaymentsInDoubt::takeLegacyRecords() {
  auto defaults = platform::UserDefaults::standard();
  const Value stored = defaults->objectForKey(kLegacyStoredKey);
  if (stored.is_null()) return;
  // What cannot be taken stays where it was, and is told.
  Value left = Value::array();
  if (!stored.is_array()) {
    left.push_back(stored);
  } else {
    for (const auto& entry : stored) {
      auto payment = legacyPayment(entry);
      if (!payment || !journal_.write(*payment)) left.push_back(entry);
    }
  }
  if (left.empty()) {
    defaults->removeObject(kLegacyStoredKey);
  } else {
    ORIN_LOG(Warning, kDoubtLogTag,
             std::to_string(left.size()) + " payments in doubt kept by an earlier version cannot be read; they "
                                           "stay in the user defaults as they were");
    defaults->setObject(kLegacyStoredKey, left);
    for (std::size_t i = 0; i < left.size(); ++i) {
      PaymentInDoubt unknown;
      unknown.unreadable = "kept by an earlier version, cannot be read";
      records_.push_back(Record{std::move(unknown), {}, std::nullopt, true});
    }
  }
  defaults->synchronize();
}

PaymentsInDoubt::Record* PaymentsInDoubt::record(const std::string& key) {
  for (auto& r : records_) {
    if (!r.payment.action.empty() && r.payment.key() == key) return &r;
  }
  return nullptr;
}

const PaymentsInDoubt::Record* PaymentsInDoubt::record(const std::string& key) const {
  return const_cast<PaymentsInDoubt*>(this)->record(key);
}

std::vector<PaymentInDoubt> PaymentsInDoubt::all() const {
  std::vector<PaymentInDoubt> out;
  for (const auto& r : records_) {
    if (!r.outcome) out.push_back(r.payment);
  }
  return out;
}

std::optional<PaymentInDoubt> PaymentsInDoubt::find(const std::string& key) const {
  const Record* r = record(key);
  if (!r || r->outcome) return std::nullopt;
  return r->payment;
}

std::optional<PaymentInDoubt> PaymentsInDoubt::ofOrder(const std::string& orderId) const {
  if (orderId.empty()) return std::nullopt;
  for (const auto& r : records_) {
    if (!r.outcome && r.payment.askable() && r.payment.orderId == orderId) return r.payment;
  }
  return std::nullopt;
}

std::optional<PaymentInDoubt> PaymentsInDoubt::blocking(const std::string& payer, const std::string& merchantId,
                                                        const std::string& orderId) const {
  if (auto own = ofOrder(orderId)) return own;
  if (merchantId.empty()) return std::nullopt;
  // A payment that cannot be asked about would hold the service for good:
  // it is told at every launch instead.
  for (const auto& r : records_) {
    if (!r.outcome && r.payment.askable() && r.payment.payer == payer && r.payment.merchantId == merchantId)
      return r.payment;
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
  if (!payment.askable()) {
    // A payment that could not be asked about again must not go at all.
    ORIN_LOG(Error, kDoubtLogTag, "a payment without what names it was not sent: " + key);
    tellOutcomeTo(waiter, payment, PaymentOutcome{false, kNotSentText, Value::object()});
    return nullptr;
  }
  if (!record(key)) {
    // Written down before it goes: from now on the bank may have it.
    if (!journal_.write(payment)) {
      tellOutcomeTo(waiter, payment, PaymentOutcome{false, kNotWrittenText, Value::object()});
      return nullptr;
    }
    const std::string file = PaymentJournal::fileName(payment);
    records_.push_back(Record{std::move(payment), file, std::nullopt, false});
  }
  requests_[key] = std::move(request);
  waiters_[key] = std::move(waiter);
  return start(*record(key), screen);
}

PaymentsInDoubt::Settling PaymentsInDoubt::settle(const std::string& key,
                                                  const std::shared_ptr<PyConnRequestTarget>& screen,
                                                  std::optional<Waiter> waiter) {
  const Record* r = record(key);
  if (!r || r->outcome || !r->payment.askable()) return Settling::Unknown;
  if (waiter) waiters_[key] = std::move(*waiter);
  if (asking_.count(key)) return Settling::Asking;
  // Asked under another user's session, the bank would answer about that
  // user and not about this payment.
  if (!payerSignedIn(r->payment)) return Settling::NotThePayer;
  start(*r, screen);
  return Settling::Sent;
}

void PaymentsInDoubt::settleAll() {
  // A copy: telling and asking change the records.
  const std::vector<Record> records = records_;
  // Outcomes known but not told when the last run ended.
  for (const auto& r : records) {
    if (r.outcome) tell(r.payment.key());
  }
  // Entries that cannot be read whole are named once in a run; those that
  // can never be asked about, at every launch.
  for (const auto& r : records) {
    if (r.outcome || (r.payment.unreadable.empty() && r.payment.askable())) continue;
    const std::string told = r.file.empty() ? r.payment.unreadable : r.file;
    if (!toldUnreadable_.insert(told).second) continue;
    PaymentNotices::tellUnreadable(r.payment, r.payment.askable() && payerSignedIn(r.payment));
  }
  std::map<std::string, std::vector<PaymentInDoubt>> othersByPayer;
  for (const auto& r : records) {
    const std::string key = r.payment.key();
    const Record* now = record(key);
    if (r.outcome || !now || now->outcome || !r.payment.askable() || asking_.count(key)) continue;
    if (payerSignedIn(r.payment)) {
      start(*now, nullptr);
    } else if (r.payment.unreadable.empty()) {
      othersByPayer[r.payment.payer].push_back(r.payment);
    }
  }
  for (const auto& [payer, payments] : othersByPayer) PaymentNotices::tellOtherPayer(payer, payments);
}

Value PaymentsInDoubt::requestOf(const Record& r) const {
  const PaymentInDoubt& p = r.payment;
  Value fields;
  if (auto kept = requests_.find(p.key()); kept != requests_.end()) {
    fields = kept->second;
  } else {
    // After a restart: what names the payment, and nothing secret.
    fields = Value{{"application", p.action}, {"mobileNo", p.payer}};
    if (!p.merchantId.empty()) fields["merchantId"] = p.merchantId;
    if (!p.orderId.empty()) fields["orderId"] = p.orderId;
    if (p.amount > 0) fields[p.isWithdrawal() ? "cashAmt" : "orderAmt"] = std::to_string(p.amount);
  }
  // A repeat goes under its own number and first sending, never under
  // numbers of its own.
  fields["transLogNo"] = p.transLogNo;
  if (!p.firstSentAt.empty()) fields["firstSentAt"] = p.firstSentAt;
  return fields;
}

std::shared_ptr<net::Request> PaymentsInDoubt::start(const Record& r,
                                                     const std::shared_ptr<PyConnRequestTarget>& screen) {
  if (!r.payment.askable()) return nullptr;
  const std::string key = r.payment.key();
  const double timeout = r.payment.timeout;
  const Value fields = requestOf(r);
  asking_.insert(key);
  auto target = std::make_shared<Target>(weak_from_this(), key, screen);
  auto request = PyConn::AsyncRequest(target, PyConn::baseUrl(), fields);
  if (request && timeout > 0) request->setTimeout(timeout);
  return request;
}

std::optional<PaymentDoubt> PaymentsInDoubt::doubtOf(const std::string& action, const std::optional<Value>& answer) {
  if (!answer || platform::stringOf(*answer, "application") != action) return PaymentDoubt::Unreadable;
  const std::string code = platform::stringOf(*answer, "respCode");
  // A session that is over, or a request under another user's session:
  // the bank did not look at the payment.
  if (code == "0001" || code == "0002") return PaymentDoubt::SignIn;
  if (code == "0005" && platform::stringOf(*answer, "respDesc") == "手机号码与登录用户不符") return PaymentDoubt::SignIn;
  // The request's time was too far from the bank's clock.
  if (code == "0092") return PaymentDoubt::Unexamined;
  return std::nullopt;
}

PaymentOutcome PaymentsInDoubt::outcomeOf(const PaymentInDoubt& payment, const Value& answer, bool doubted,
                                          bool withSecrets) {
  const std::string code = platform::stringOf(answer, "respCode");
  const std::string said = platform::stringOf(answer, "respDesc");
  if (code == "0000") return PaymentOutcome{true, said, answer};
  // The bank did not know the repeat (its number was lost, say), but its
  // order is paid: by the payment that was in doubt.
  if (code == "0012" && doubted && !payment.isWithdrawal())
    return PaymentOutcome{true, PaymentNotices::kOrderPaid, answer};
  if (withSecrets) return PaymentOutcome{false, said, answer};
  // Asked about without its secrets, a payment the bank had is answered
  // with its first answer: a refusal then, or one now because the bank
  // never had it. Either way nothing was charged, whatever the refusal
  // says of passwords or cards.
  return PaymentOutcome{false, payment.isWithdrawal() ? PaymentNotices::kNothingWithdrawn : PaymentNotices::kNothingCharged,
                        answer};
}

void PaymentsInDoubt::answered(const std::string& key, const std::shared_ptr<net::Request>& request) {
  asking_.erase(key);
  const Record* r = record(key);
  if (!r || r->outcome) return;
  auto answer = PyConn::parseRequest(request);
  if (auto doubt = doubtOf(r->payment.action, answer)) {
    doubted(key, *doubt, answer ? &*answer : nullptr);
    return;
  }
  settled(key, *answer);
}

void PaymentsInDoubt::settled(const std::string& key, const Value& answer) {
  Record* r = record(key);
  if (!r || r->outcome) return;
  const bool withSecrets = requests_.count(key) != 0;
  PaymentOutcome outcome = outcomeOf(r->payment, answer, r->doubted, withSecrets);
  // The bank's amount where the record could not keep one.
  if (r->payment.amount <= 0) {
    r->payment.amount = platform::int64Of(answer, r->payment.isWithdrawal() ? "cashAmt" : "orderAmt");
  }
  // An answer about the payment: it is settled, whatever it says. Written
  // down before it is told, so that a crash between the two tells it at
  // the next launch.
  r->outcome = outcome;
  journal_.write(r->payment, PaymentOutcome{outcome.paid, outcome.text, Value::object()}, r->file);
  requests_.erase(key);
  tell(key);
}

void PaymentsInDoubt::tell(const std::string& key) {
  Record* r = record(key);
  if (!r || !r->outcome) return;
  const PaymentInDoubt payment = r->payment;
  const PaymentOutcome outcome = *r->outcome;
  const std::string file = r->file;
  // Gone from the payments in doubt before anyone hears of it; its entry
  // goes once it has been told.
  std::erase_if(records_, [&key](const Record& each) { return !each.payment.action.empty() && each.payment.key() == key; });
  Waiter waiter;
  if (auto w = waiters_.find(key); w != waiters_.end()) {
    waiter = std::move(w->second);
    waiters_.erase(w);
  }
  tellOutcomeTo(waiter, payment, outcome);
  journal_.remove(file);
}

void PaymentsInDoubt::screenLeft(const std::string& key) {
  auto payment = find(key);
  if (!payment) return;
  const Settling settling = settle(key);
  PaymentNotices::tellOutcomeFollows(*payment, settling == Settling::NotThePayer);
}

void PaymentsInDoubt::failed(const std::string& key, bool sent) {
  asking_.erase(key);
  if (sent) {
    doubted(key, PaymentDoubt::Transport, nullptr);
    return;
  }
  // The request could not be built (a key to encrypt with is missing, say):
  // it never left the phone, so nothing was charged. That is its outcome.
  const Record* r = record(key);
  if (!r) return;
  settled(key, Value{{"application", r->payment.action}, {"respCode", ""}, {"respDesc", kNotSentText}});
}

void PaymentsInDoubt::doubted(const std::string& key, PaymentDoubt why, const Value* answer) {
  Record* r = record(key);
  if (!r || r->outcome) return;
  r->doubted = true;
  const PaymentInDoubt payment = r->payment;
  if (auto w = waiters_.find(key); w != waiters_.end() && w->second.doubted) {
    // A copy: the waiter may send the payment again, or replace itself.
    auto doubtedCall = w->second.doubted;
    doubtedCall(payment, why, answer);
    return;
  }
  // Nobody waits in this run: the user hears what to do where it is up to
  // them.
  PaymentNotices::tellDoubt(payment, why, answer);
}

bool PaymentsInDoubt::transLogNumberInDoubt(const std::string& number) {
  if (PaymentJournal::holdsLogNumber(PaymentJournal::defaultFolder(), number)) return true;
  // Not yet taken into the journal (the first start of this version).
  const Value stored = platform::UserDefaults::standard()->objectForKey(kLegacyStoredKey);
  if (!stored.is_array()) return false;
  return std::any_of(stored.begin(), stored.end(), [&number](const Value& entry) {
    auto payment = legacyPayment(entry);
    return payment && payment->transLogNo == number;
  });
}
