#include "server/models/payments_in_doubt.h"

#include <algorithm>
#include <array>
#include <map>
#include <set>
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
  PaymentInDoubt p;
  for (const auto& field : kPaymentName) {
    std::string value = fieldText(entry, field.stored);
    p.*field.member = value.empty() ? fieldText(request, field.wire) : value;
  }
  p.merchantName = fieldText(entry, "merchantName");
  p.payType = fieldText(entry, "payType");
  p.timeout = platform::doubleOf(entry, "timeout");
  p.amount = platform::int64Of(entry, "amount");
  if (p.amount <= 0) p.amount = platform::int64Of(request, p.kind().amountField);
  if (p.action.empty()) return std::nullopt;
  return p;
}

}  // namespace

// The target of a payment's request: the answer goes to the record, the
// loading view to the screen that sent it, while there is one.
class PaymentsInDoubt::Target final : public PyConnRequestTarget {
 public:
  Target(std::weak_ptr<PaymentsInDoubt> owner, std::string key, const std::shared_ptr<PyConnRequestTarget>& screen)
      : owner_(std::move(owner)), key_(std::move(key)), screen_(screen) {}

  void requestFinished(const std::shared_ptr<net::Request>& request) override {
    if (auto owner = owner_.lock()) owner->answered(key_, request, screen_.lock());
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
    auto payments = std::make_shared<PaymentsInDoubt>(PaymentJournal::defaultFolder(), PaymentPresenter::alerts());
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

PaymentsInDoubt::PaymentsInDoubt(std::string folder, std::shared_ptr<PaymentPresenter> presenter)
    : journal_(std::move(folder)), presenter_(std::move(presenter)) {
  load();
}

PaymentsInDoubt::~PaymentsInDoubt() { platform::NotificationCenter::defaultCenter()->removeObserver(this); }

void PaymentsInDoubt::load() {
  // What an earlier version kept goes into the journal first, whenever it
  // is read: the journal may not have been readable the first time.
  const bool legacyTaken = takeLegacyRecords();
  auto contents = journal_.load();
  journalUnreadable_ = std::move(contents.unreadable);
  // Not all it should hold is in it: as if it could not be read, it is
  // read again (and what an earlier version kept taken in) before a
  // payment goes.
  if (journalUnreadable_.empty() && !legacyTaken)
    journalUnreadable_ = "payments in doubt an earlier version kept could not be written into it";
  // Payments whose outcome was seen, and those that have foreign entries.
  std::set<std::string> seenKeys;
  std::set<std::string> foreignKeys;
  for (const auto& entry : contents.entries) {
    if (entry.payment.action.empty()) continue;
    if (entry.seen) seenKeys.insert(entry.payment.key());
    if (entry.foreign) foreignKeys.insert(entry.payment.key());
  }
  for (auto& entry : contents.entries) {
    const std::string key = entry.payment.action.empty() ? std::string() : entry.payment.key();
    if (entry.seen || (entry.foreign && seenKeys.contains(key))) {
      // Seen: never told again. An entry of its own that says so goes,
      // but while a foreign entry of the payment stays, which it keeps
      // from being told.
      if (!entry.foreign && !foreignKeys.contains(key)) journal_.remove(entry.file);
      continue;
    }
    take(std::move(entry));
  }
}

void PaymentsInDoubt::take(PaymentJournal::Entry entry) {
  auto known = [&entry](const Record& r) {
    return std::find(r.files.begin(), r.files.end(), entry.file) != r.files.end() ||
           std::find(r.foreign.begin(), r.foreign.end(), entry.file) != r.foreign.end();
  };
  if (std::any_of(records_.begin(), records_.end(), known)) return;
  auto entries = [&entry](Record& r) -> std::vector<std::string>& { return entry.foreign ? r.foreign : r.files; };
  Record* r = entry.payment.action.empty() ? nullptr : record(entry.payment.key());
  if (!r) {
    Record fresh;
    fresh.payment = std::move(entry.payment);
    entries(fresh) = {std::move(entry.file)};
    if (entry.outcome) fresh.stage = Settled{std::move(*entry.outcome)};
    records_.push_back(std::move(fresh));
    return;
  }
  // Another entry of the same payment (a copy, another spelling of its
  // name, a link or a folder in an entry's place): one payment, with every
  // entry of it. What an entry read whole tells takes the place of what
  // only a name told, and what one of its own tells that of a foreign
  // one (written down later, its referral, say); its entry is the one
  // written to.
  const bool whole = entry.payment.unreadable.empty();
  if (whole && (!r->payment.unreadable.empty() || (!entry.foreign && r->files.empty()))) {
    r->payment = std::move(entry.payment);
    entries(*r).insert(entries(*r).begin(), std::move(entry.file));
  } else {
    entries(*r).push_back(std::move(entry.file));
  }
  if (entry.outcome && std::holds_alternative<InDoubt>(r->stage)) r->stage = Settled{std::move(*entry.outcome)};
}

bool PaymentsInDoubt::takeLegacyRecords() {
  auto defaults = platform::UserDefaults::standard();
  const Value stored = defaults->objectForKey(kLegacyStoredKey);
  if (stored.is_null()) return true;
  // What cannot be taken stays where it was, and is told. An entry of the
  // journal is never written over: a payment it has already is written
  // beside it.
  Value left = Value::array();
  std::size_t unreadable = 0;
  bool allTaken = true;
  if (!stored.is_array()) {
    left.push_back(stored);
    ++unreadable;
  } else {
    for (const auto& entry : stored) {
      auto payment = legacyPayment(entry);
      if (payment && journal_.add(*payment)) continue;
      left.push_back(entry);
      if (payment) {
        allTaken = false;
      } else {
        ++unreadable;
      }
    }
  }
  if (left.empty()) {
    defaults->removeObject(kLegacyStoredKey);
  } else {
    ORIN_LOG(Warning, kDoubtLogTag,
             std::to_string(left.size()) + " payments in doubt kept by an earlier version could not be taken into "
                                           "the journal; they stay in the user defaults as they were");
    if (left != stored) defaults->setObject(kLegacyStoredKey, left);
  }
  defaults->synchronize();
  // One record for each that cannot be read, however often the journal is
  // read.
  const auto made = static_cast<std::size_t>(std::count_if(records_.begin(), records_.end(), [](const Record& r) {
    return r.payment.action.empty() && r.files.empty() && r.foreign.empty();
  }));
  for (std::size_t i = made; i < unreadable; ++i) {
    Record unknown;
    unknown.payment.unreadable = "kept by an earlier version, cannot be read";
    records_.push_back(std::move(unknown));
  }
  return allTaken;
}

bool PaymentsInDoubt::Record::underWay() const {
  return std::holds_alternative<FirstSending>(stage) || std::holds_alternative<Asking>(stage);
}

const PaymentOutcome* PaymentsInDoubt::Record::outcome() const {
  if (const auto* settled = std::get_if<Settled>(&stage)) return &settled->outcome;
  if (const auto* told = std::get_if<Told>(&stage)) return &told->outcome;
  return nullptr;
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
    if (!r.outcome()) out.push_back(r.payment);
  }
  return out;
}

std::optional<PaymentInDoubt> PaymentsInDoubt::find(const std::string& key) const {
  const Record* r = record(key);
  if (!r || r->outcome()) return std::nullopt;
  return r->payment;
}

std::optional<PaymentInDoubt> PaymentsInDoubt::ofOrder(const std::string& orderId) const {
  if (orderId.empty()) return std::nullopt;
  for (const auto& r : records_) {
    if (!r.outcome() && r.payment.askable() && r.payment.orderId == orderId) return r.payment;
  }
  return std::nullopt;
}

std::optional<PaymentInDoubt> PaymentsInDoubt::blocking(const std::string& payer, const std::string& merchantId,
                                                        const std::string& orderId) {
  if (reread()) settleAll();
  // Its own order's payment in doubt, whatever the bank could tell of it:
  // another payment would pay the order twice.
  if (auto own = ofOrder(orderId)) return own;
  if (merchantId.empty()) return std::nullopt;
  // A payment that cannot be asked about, or that only the bank can tell
  // of, would hold the service for good: it is told instead.
  for (const auto& r : records_) {
    if (!r.outcome() && r.payment.askable() && !r.payment.referred && r.payment.payer == payer &&
        r.payment.merchantId == merchantId)
      return r.payment;
  }
  return std::nullopt;
}

bool PaymentsInDoubt::journalReadable() {
  if (reread()) settleAll();
  return journalUnreadable_.empty();
}

bool PaymentsInDoubt::isAsking(const std::string& key) const {
  const Record* r = record(key);
  return r && r->underWay();
}

bool PaymentsInDoubt::hasWaiter(const std::string& key) const {
  const Record* r = record(key);
  return r && (r->waiter.answered || r->waiter.doubted);
}

bool PaymentsInDoubt::payerSignedIn(const PaymentInDoubt& payment) const {
  return ModelUserInfo::userDidLogin() &&
         ModelUserInfo::valueOfUserInfoDicForKey("mobileNo").value_or("") == payment.payer;
}

PaymentsInDoubt::Sending PaymentsInDoubt::send(PaymentInDoubt payment, Value request, Waiter waiter,
                                               std::any context,
                                               const std::shared_ptr<PyConnRequestTarget>& screen) {
  const std::string key = payment.key();
  // Nothing was charged: the request never leaves the phone.
  auto notSent = [&](const char* why) {
    tellOutcome(payment, PaymentOutcome{false, why, Value::object()}, waiter, context, {});
    return Sending::NotSent;
  };
  // The journal may hold a payment in doubt of this service, or of this
  // very order: nothing goes until it can be read, and what it held is
  // asked about before the gate is asked again.
  if (!journalReadable()) return notSent(PaymentNotices::kJournalNotRead);
  if (!payment.askable()) {
    // A payment that could not be asked about again must not go at all.
    ORIN_LOG(Error, kDoubtLogTag, "a payment without what names it was not sent: " + key);
    return notSent(PaymentNotices::kNotSent);
  }
  if (const Record* known = record(key)) {
    if (known->underWay()) return Sending::Waits;
    if (known->outcome()) {
      ORIN_LOG(Error, kDoubtLogTag, "a payment whose outcome is known was not sent again: " + key);
      return Sending::NotSent;
    }
  }
  // The gate, in the same step as the send: a payment in doubt of the
  // order, or of the payer's same service, comes first.
  if (auto first = blocking(payment.payer, payment.merchantId, payment.orderId); first && first->key() != key) {
    const Settling settling = settle(first->key());
    tellWaiting(first->key(), settling == Settling::NotThePayer);
    return Sending::Waits;
  }
  if (!record(key)) {
    // Written down before it goes: from now on the bank may have it.
    auto file = journal_.add(payment);
    if (!file) return notSent(PaymentNotices::kNotWritten);
    Record fresh;
    fresh.payment = std::move(payment);
    fresh.files = {std::move(*file)};
    fresh.stage = FirstSending{};
    records_.push_back(std::move(fresh));
  }
  Record* r = record(key);
  r->request = std::move(request);
  r->waiter = std::move(waiter);
  if (context.has_value()) r->context = std::move(context);
  start(key, Form::AsSent, screen);
  return Sending::Sent;
}

PaymentsInDoubt::Settling PaymentsInDoubt::settle(const std::string& key,
                                                  const std::shared_ptr<PyConnRequestTarget>& screen,
                                                  std::optional<Waiter> waiter, std::any context) {
  Record* r = record(key);
  if (!r || r->outcome() || !r->payment.askable()) return Settling::Unknown;
  if (waiter) r->waiter = std::move(*waiter);
  if (context.has_value() && !r->context.has_value()) r->context = std::move(context);
  if (r->underWay()) return Settling::Asking;
  // Asked under another user's session, the bank would answer about that
  // user and not about this payment.
  if (!payerSignedIn(r->payment)) return Settling::NotThePayer;
  start(key, r->request ? Form::AsSent : Form::Kept, screen);
  return Settling::Sent;
}

bool PaymentsInDoubt::reread() {
  if (journalUnreadable_.empty()) return false;
  load();
  return journalUnreadable_.empty();
}

void PaymentsInDoubt::settleAll() {
  reread();
  if (!journalUnreadable_.empty() && !toldJournalUnreadable_) {
    toldJournalUnreadable_ = true;
    presenter_->alert("提示", PaymentNotices::journalUnreadableText());
  }
  // Telling and asking change the records: each is looked up again.
  std::vector<std::string> keys;
  for (const auto& r : records_) {
    if (!r.payment.action.empty()) keys.push_back(r.payment.key());
  }
  // Outcomes the payer has not seen: the last run ended first, or another
  // user was signed in when they were told.
  for (const auto& key : keys) {
    if (const Record* r = record(key); r && r->outcome()) tell(key);
  }
  // Entries that cannot be read whole are named once in a run; those that
  // can never be asked about, at every launch.
  for (std::size_t i = 0; i < records_.size(); ++i) {
    Record& r = records_[i];
    if (r.outcome() || r.toldUnreadable || (r.payment.unreadable.empty() && r.payment.askable())) continue;
    r.toldUnreadable = true;
    const std::string text =
        PaymentNotices::unreadableText(r.payment, r.payment.askable() && payerSignedIn(r.payment));
    if (r.payment.action.empty()) {
      presenter_->alert("提示", text);
    } else {
      showNotice({r.payment.key()}, text);
    }
  }
  std::map<std::string, std::vector<std::string>> othersByPayer;
  for (const auto& key : keys) {
    const Record* r = record(key);
    if (!r || r->outcome() || !r->payment.askable() || r->underWay()) continue;
    if (payerSignedIn(r->payment)) {
      start(key, r->request ? Form::AsSent : Form::Kept, nullptr);
    } else if (r->payment.unreadable.empty()) {
      othersByPayer[r->payment.payer].push_back(key);
    }
  }
  for (const auto& [payer, ofPayer] : othersByPayer) {
    std::vector<PaymentInDoubt> payments;
    for (const auto& key : ofPayer) {
      if (const Record* r = record(key)) payments.push_back(r->payment);
    }
    showNotice(ofPayer, PaymentNotices::otherPayerText(payer, payments));
  }
}

void PaymentsInDoubt::start(const std::string& key, Form form, const std::shared_ptr<PyConnRequestTarget>& screen) {
  Record* r = record(key);
  if (!r || !r->payment.askable()) return;
  if (form == Form::AsSent && !r->request) form = Form::Kept;
  Value fields = form == Form::AsSent ? *r->request
                 : form == Form::Kept ? r->payment.repeatFields()
                                      : r->payment.enquiryFields();
  // Always under its own numbering, never under numbers of its own.
  r->payment.putNumbering(fields);
  const double timeout = r->payment.timeout;
  if (!std::holds_alternative<FirstSending>(r->stage)) r->stage = Asking{form};
  // (The request may fail at once, which settles the record: it is not
  // touched again here.)
  auto target = std::make_shared<Target>(weak_from_this(), key, screen);
  auto request = PyConn::AsyncRequest(target, PyConn::baseUrl(), fields);
  if (request && timeout > 0) request->setTimeout(timeout);
}

namespace {

// What a refusal of the request (bank_codes::Refusal) leaves of a payment.
struct RefusalMeaning {
  bank_codes::Refusal refusal;
  PaymentDoubt doubt;
  // On the payment's only sending, the refusal means nothing was charged:
  // the request never reached the payment, and no other did. (The
  // session's end and the phone's clock are up to the user, who sends it
  // again once they are put right; a request the bank had seen before may
  // have been carried out then.)
  bool settlesAnOnlySending;
};
constexpr RefusalMeaning kRefusals[] = {
    {bank_codes::Refusal::NoSession, PaymentDoubt::SignIn, false},
    {bank_codes::Refusal::SessionOver, PaymentDoubt::SignIn, false},
    {bank_codes::Refusal::RepeatDiffers, PaymentDoubt::Differs, false},
    {bank_codes::Refusal::Stale, PaymentDoubt::Unexamined, false},
    {bank_codes::Refusal::Replayed, PaymentDoubt::Refused, false},
    {bank_codes::Refusal::ShopSignature, PaymentDoubt::Refused, true},
    {bank_codes::Refusal::Signature, PaymentDoubt::Refused, true},
    {bank_codes::Refusal::Malformed, PaymentDoubt::Refused, true},
    {bank_codes::Refusal::UnknownAction, PaymentDoubt::Refused, true},
};

// The answer names no other payment than `payment`: every field of the
// payment's name that the answer carries is the payment's own.
bool namesNoOther(const PaymentInDoubt& payment, const Value& answer) {
  const Value ownFields = payment.repeatFields();
  for (const auto& field : kPaymentName) {
    if (field.member == &PaymentInDoubt::action) continue;
    const std::string text = platform::stringOf(answer, field.wire);
    const std::string_view said = bank_codes::trimmed(text);
    if (!said.empty() && said != platform::stringOf(ownFields, field.wire)) return false;
  }
  return true;
}

}  // namespace

std::variant<PaymentOutcome, PaymentDoubt> PaymentsInDoubt::meaningOf(const PaymentInDoubt& payment,
                                                                      const std::optional<Value>& answer,
                                                                      bool firstSending) {
  if (!answer || platform::stringOf(*answer, "application") != payment.action) return PaymentDoubt::Unreadable;
  // An answer about another payment says nothing of this one, whatever
  // its code.
  if (!namesNoOther(payment, *answer)) return PaymentDoubt::Silent;
  const bank_codes::Code* code = bank_codes::find(platform::stringOf(*answer, "respCode"));
  // No code, an empty one, or one the bank never gives about a payment.
  if (!code) return PaymentDoubt::Silent;
  const std::string said = platform::stringOf(*answer, "respDesc");
  const PayKind& kind = payment.kind();
  switch (code->forPayment) {
    case bank_codes::ForPayment::Accepted:
      return PaymentOutcome{true, said, *answer};
    case bank_codes::ForPayment::Declined:
      return PaymentOutcome{false, said, *answer};
    case bank_codes::ForPayment::NeverReceived:
      return PaymentOutcome{false, std::string(kind.nothingMoved), *answer};
    case bank_codes::ForPayment::OrderPaid:
      // The bank did not know the repeat, but its order is paid: by the
      // payment that was in doubt (a repeat is sent before any other
      // payment of its order may go).
      if (!firstSending && !kind.numberedByFirstSending())
        return PaymentOutcome{true, PaymentNotices::kOrderPaid, *answer};
      return PaymentOutcome{false, said, *answer};
    case bank_codes::ForPayment::RequestRefused:
      break;
  }
  for (const auto& refusal : kRefusals) {
    if (refusal.refusal != code->refusal) continue;
    if (firstSending && refusal.settlesAnOnlySending) return PaymentOutcome{false, said, *answer};
    return refusal.doubt;
  }
  return PaymentDoubt::Refused;
}

void PaymentsInDoubt::answered(const std::string& key, const std::shared_ptr<net::Request>& request,
                               const std::shared_ptr<PyConnRequestTarget>& screen) {
  Record* r = record(key);
  if (!r || !r->underWay()) return;
  const bool firstSending = std::holds_alternative<FirstSending>(r->stage);
  const Form form = firstSending ? Form::AsSent : std::get<Asking>(r->stage).form;
  r->stage = InDoubt{};
  auto answer = PyConn::parseRequest(request);
  auto meaning = meaningOf(r->payment, answer, firstSending);
  if (auto* outcome = std::get_if<PaymentOutcome>(&meaning)) {
    // Asked by its numbering alone, the bank did not compare the amount
    // kept with what it had.
    settled(key, std::move(*outcome), form == Form::ByNumbering);
    return;
  }
  PaymentDoubt why = std::get<PaymentDoubt>(meaning);
  if (why == PaymentDoubt::Differs || why == PaymentDoubt::Silent) {
    // What the journal keeps of it (an earlier version's, or a damaged but
    // whole entry) is not what was sent, or the answer said nothing of it:
    // the bank is asked by its numbering alone, which it answers with the
    // payment's first answer, or that it never received it.
    if (form != Form::ByNumbering) {
      start(key, Form::ByNumbering, screen);
      return;
    }
    // Not even so: only the bank can tell. It is kept and asked again
    // later, and holds back only its own order meanwhile.
    why = why == PaymentDoubt::Differs ? PaymentDoubt::Referred : PaymentDoubt::Unanswered;
    if (!r->payment.referred) {
      r->payment.referred = true;
      // (An entry that cannot be read whole is never written over while
      // the payment is in doubt: it is referred again at the next launch.)
      if (r->payment.unreadable.empty()) writeDown(*r, std::nullopt);
    }
  }
  doubted(key, why, answer ? &*answer : nullptr);
}

void PaymentsInDoubt::settled(const std::string& key, PaymentOutcome outcome, bool amountUnconfirmed) {
  Record* r = record(key);
  if (!r || r->outcome()) return;
  // What the bank says it was for, where its answer says it. Where it does
  // not and the amount kept was never compared with what the bank has, no
  // amount is told: the kept one may not be what was sent.
  if (const std::int64_t amount = platform::int64Of(outcome.answer, r->payment.kind().amountField); amount > 0) {
    r->payment.amount = amount;
  } else if (amountUnconfirmed) {
    r->payment.amount = 0;
  }
  // An answer about the payment: it is settled, whatever it says. Written
  // down before it is told, so that an outcome the payer has not seen when
  // the app ends is told at the next launch.
  r->request.reset();
  writeDown(*r, PaymentOutcome{outcome.paid, outcome.text, Value::object()});
  r->stage = Settled{std::move(outcome)};
  tell(key);
}

void PaymentsInDoubt::tell(const std::string& key) {
  Record* r = record(key);
  if (!r || !r->outcome()) return;
  const bool toPayer = payerSignedIn(r->payment);
  if (auto* told = std::get_if<Told>(&r->stage)) {
    // Before whoever is signed in as it should be: its payer, or another
    // user once in this run.
    if (told->toPayer == toPayer) return;
    // Another user signed in meanwhile, or its payer: it is told again, to
    // whoever is signed in now.
    if (told->alert) told->alert->withdraw();
  }
  // What was said of its doubt is no longer true.
  for (const auto& notice : std::exchange(r->notices, {})) notice->withdraw();
  const PaymentInDoubt payment = r->payment;
  const PaymentOutcome outcome = *r->outcome();
  const std::any context = r->context;
  const Waiter waiter = std::exchange(r->waiter, {});
  r->stage = Told{outcome, toPayer, nullptr};
  std::weak_ptr<PaymentsInDoubt> weak = weak_from_this();
  auto alert = tellOutcome(payment, outcome, waiter, context, [weak, key] {
    if (auto self = weak.lock()) self->seen(key);
  });
  if (Record* still = record(key)) {
    if (auto* told = std::get_if<Told>(&still->stage)) told->alert = std::move(alert);
  }
}

std::shared_ptr<PaymentPresenter::Shown> PaymentsInDoubt::tellOutcome(const PaymentInDoubt& payment,
                                                                      const PaymentOutcome& outcome,
                                                                      const Waiter& waiter, const std::any& context,
                                                                      const Seen& seen) {
  if (waiter.answered && waiter.answered(payment, outcome, context, seen ? seen : Seen([] {}))) return nullptr;
  return presenter_->alert(PaymentNotices::outcomeTitle(payment, outcome.paid),
                           PaymentNotices::outcomeText(payment, outcome, !payerSignedIn(payment)), seen);
}

void PaymentsInDoubt::writeDown(Record& r, const std::optional<PaymentOutcome>& outcome) {
  if (!r.files.empty()) {
    journal_.write(r.files.front(), r.payment, outcome);
    return;
  }
  // Known by foreign entries only, which are never written: an entry of
  // its own beside them.
  if (auto file = journal_.add(r.payment, outcome)) r.files.push_back(std::move(*file));
}

void PaymentsInDoubt::seen(const std::string& key) {
  Record* r = record(key);
  auto* told = r ? std::get_if<Told>(&r->stage) : nullptr;
  if (!told) return;
  // Closed while another user is signed in: its payer has not seen it. It
  // is kept, and told again at the payer's sign-in.
  if (!payerSignedIn(r->payment)) {
    told->toPayer = false;
    told->alert.reset();
    return;
  }
  // Its own entries go. An entry that cannot be removed says that it was
  // seen, so that it is never told again; so does one of its own while
  // anything else of it stays (a foreign entry, an entry in whose place
  // something else came since): written beside it where none is left.
  bool stays = !r->foreign.empty();
  bool marked = false;
  for (const auto& file : r->files) {
    if (stays && !marked && journal_.markSeen(file, r->payment)) {
      marked = true;
    } else if (!journal_.remove(file)) {
      if (journal_.markSeen(file, r->payment)) {
        marked = true;
      } else {
        stays = true;
      }
    }
  }
  if (stays && !marked) journal_.addSeen(r->payment);
  std::erase_if(records_, [&key](const Record& each) { return !each.payment.action.empty() && each.payment.key() == key; });
}

void PaymentsInDoubt::showNotice(const std::vector<std::string>& keys, const std::string& text) {
  auto shown = presenter_->alert("提示", text);
  for (const auto& key : keys) {
    if (Record* r = record(key)) r->notices.push_back(shown);
  }
}

void PaymentsInDoubt::tellWaiting(const std::string& key, bool needsPayer) {
  auto payment = find(key);
  if (!payment) return;
  showNotice({key}, needsPayer ? PaymentNotices::unknownText(*payment, PaymentDoubt::SignIn)
                             : PaymentNotices::waitingText(*payment));
}

void PaymentsInDoubt::tellDoubt(const std::string& key, PaymentDoubt why, const Value* answer) {
  auto payment = find(key);
  if (!payment || PaymentNotices::telling(why).told != DoubtTold::Notice) return;
  const std::string said = answer ? platform::stringOf(*answer, "respDesc") : std::string();
  showNotice({key}, PaymentNotices::unknownText(*payment, why, said));
}

void PaymentsInDoubt::screenLeft(const std::string& key) {
  auto payment = find(key);
  if (!payment) return;
  const Settling settling = settle(key);
  presenter_->notice(settling == Settling::NotThePayer ? PaymentNotices::unknownText(*payment, PaymentDoubt::SignIn)
                                                       : PaymentNotices::outcomeFollowsText(*payment));
}

void PaymentsInDoubt::failed(const std::string& key, bool sent) {
  Record* r = record(key);
  if (!r || !r->underWay()) return;
  const bool firstSending = std::holds_alternative<FirstSending>(r->stage);
  r->stage = InDoubt{};
  // The first sending could not be built (a key to encrypt with is
  // missing, say): it never left the phone, and no other did, so nothing
  // was charged. That is its outcome. A repeat that could not be built
  // says nothing of the sendings before it.
  if (!sent && firstSending) {
    settled(key, PaymentOutcome{false, PaymentNotices::kNotSent,
                                Value{{"application", r->payment.action}, {"respCode", ""},
                                      {"respDesc", PaymentNotices::kNotSent}}});
    return;
  }
  doubted(key, PaymentDoubt::Transport, nullptr);
}

void PaymentsInDoubt::doubted(const std::string& key, PaymentDoubt why, const Value* answer) {
  Record* r = record(key);
  if (!r || r->outcome()) return;
  const PaymentInDoubt payment = r->payment;
  if (r->waiter.doubted) {
    // A copy: the waiter may send the payment again, or replace itself.
    auto doubtedCall = r->waiter.doubted;
    doubtedCall(payment, why, answer);
    return;
  }
  // Nobody waits in this run: the user hears what to do where it is up to
  // them, or what they must know.
  tellDoubt(key, why, answer);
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
