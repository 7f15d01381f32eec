// Payments in doubt. A pay request may reach the bank and be carried out
// while its answer is lost: the connection fails or times out, the answer
// cannot be read, or the server answers that the session or the sign-in
// is not right, which says nothing about the payment. Until an answer
// about that very payment arrives, nobody may be told it failed, and
// nothing may pay its order again.
//
// Every payment, withdrawal and payer-code payment is written to the
// journal (PaymentJournal) before it is sent and stays there until the
// user has seen its outcome; so it outlives the screen that sent it,
// another order, a change of user, a crash and a restart. It is settled by
// sending it again under the payer's own session and its own log number:
// the bank knows a repeat by who pays which order (a withdrawal: which
// first sending) with which log number, and answers it with the answer of
// the first. That happens whenever the app can: when the screen asks
// again, when the user leaves that screen, before the same service's next
// payment, when the payer signs in and at the launch. The outcome is
// written down with the payment, then told once: to whoever waits for it
// in this run (the paying screen, which shows it), else in an alert naming
// the amount. It is seen when the screen showed it or the alert was
// closed; only then is the payment taken out of the journal, so that an
// outcome the user never saw (the app ended first) is told at the next
// launch, and one seen is never told again. A notice of the payment's
// doubt still shown when its outcome is told is taken away.
//
// Within a run a payment goes again as it was sent, secrets and all.
// After a restart only what names it is left: the bank answers a repeat
// before it looks at secrets, and a payment it never had is refused for
// want of them, which says what is true: nothing was charged.
//
// Entries of the journal that name one payment (a copy, a name spelt with
// another escape) are that one payment: asked about once, told once, and
// every one of them removed once it is seen. An entry that cannot be read
// whole is kept as it is and the user told at the launch; what its name
// tells is enough to ask the bank, and its service waits as for any
// payment in doubt. A journal whose folder cannot be read is told at the
// launch too, and no payment goes until it can be read.
//
// Main thread only, but for transLogNumberInDoubt.
#pragma once

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/value.h"
#include "server/models/payment_in_doubt.h"
#include "server/models/payment_journal.h"
#include "server/models/payment_notices.h"
#include "server/py_conn_request_target.h"

class PaymentsInDoubt : public std::enable_shared_from_this<PaymentsInDoubt> {
 public:
  // Who waits for a payment's outcome in this run of the app.
  struct Waiter {
    // Runs once, with what an answer about the payment says and the
    // context its screen gave it. Answers whether the user saw the outcome
    // there (the paying screen showed it); when not (and without a waiter)
    // the user reads it in an alert naming the amount.
    std::function<bool(const PaymentInDoubt&, const PaymentOutcome&, const std::any& context)> answered;
    // Runs each time an answer leaves it in doubt, with the answer when
    // there is one.
    std::function<void(const PaymentInDoubt&, PaymentDoubt, const platform::Value* answer)> doubted;
  };

  // How a request to settle a payment went.
  enum class Settling {
    Sent,         // asked again
    Asking,       // its request is under way already
    NotThePayer,  // the payer is not signed in: nothing was sent
    Unknown,      // no such payment in doubt, or one that cannot be asked about
  };

  // Where an earlier version of the app kept its payments in doubt (a user
  // default): taken into the journal at the first start, then removed.
  static constexpr const char* kLegacyStoredKey = "PaymentsInDoubt";

  static std::shared_ptr<PaymentsInDoubt> shared();
  // The next shared() reads the journal anew and knows nothing of this
  // run's requests, waiters and alerts, as at the next launch of the app
  // (for the tests of a restart within one process).
  static void dropShared();
  // The payments of the journal in `folder`, told of through `presenter`.
  explicit PaymentsInDoubt(std::string folder = PaymentJournal::defaultFolder(),
                           std::shared_ptr<PaymentPresenter> presenter = PaymentPresenter::alerts());
  ~PaymentsInDoubt();
  PaymentsInDoubt(const PaymentsInDoubt&) = delete;
  PaymentsInDoubt& operator=(const PaymentsInDoubt&) = delete;

  // Writes the payment down, then sends `request` (its fields with the
  // secrets, kept in memory only). `context` is the screen's own of the
  // payment, handed back with its outcome; `screen` lends the request its
  // loading view. A payment of the same key in doubt is sent again with
  // these fields (a withdrawal confirmed again goes with what the user
  // typed now). Nothing is sent when the payment cannot be written down,
  // nor while the journal cannot be read: the waiter then hears that
  // nothing was charged.
  std::shared_ptr<net::Request> send(PaymentInDoubt payment, platform::Value request, Waiter waiter,
                                     std::any context = {},
                                     const std::shared_ptr<PyConnRequestTarget>& screen = nullptr);
  // Sends the payment again, only under its payer's session. `screen` as
  // for send; a waiter given takes the place of the one it had, and a
  // context given is kept where the payment has none (sent in an earlier
  // run).
  Settling settle(const std::string& key, const std::shared_ptr<PyConnRequestTarget>& screen = nullptr,
                  std::optional<Waiter> waiter = std::nullopt, std::any context = {});
  // Tells a journal that cannot be read (once in a run) and the outcomes
  // the user has not seen (the app ended first), names once in a run the
  // entries that cannot be read whole, settles every payment of the
  // signed-in user that is not being asked about already, and tells of
  // the others (another payer's), once for each payer. Runs at the launch
  // and when a user signs in.
  void settleAll();

  // The payments in doubt, oldest first.
  std::vector<PaymentInDoubt> all() const;
  std::optional<PaymentInDoubt> find(const std::string& key) const;
  // The payment in doubt of the order, of any action.
  std::optional<PaymentInDoubt> ofOrder(const std::string& orderId) const;
  // The payment in doubt a new payment of the payer for the merchant must
  // wait for: the order's own, else the oldest of the same payer and
  // merchant (withdrawals have one merchant). The one decision of which
  // payment waits for which.
  std::optional<PaymentInDoubt> blocking(const std::string& payer, const std::string& merchantId,
                                         const std::string& orderId) const;
  // Its request is under way.
  bool isAsking(const std::string& key) const;
  // Someone in this run waits for the payment's outcome.
  bool hasWaiter(const std::string& key) const;

  // A new payment waits for the payment in doubt of `key`, which is being
  // asked about, or needs its payer to sign in: the user is told.
  void tellWaiting(const std::string& key, bool needsPayer);
  // What to do, for a doubt of the payment that is up to the user (the
  // sign-in, the phone's clock; the refusal's own text where the bank gave
  // one).
  void tellDoubt(const std::string& key, PaymentDoubt why, const platform::Value* answer = nullptr);
  // The user left the screen that sent the payment while its outcome is
  // not known: it is asked for now (under the payer's session), and a
  // notice says the outcome will follow (or whom to sign in as).
  void screenLeft(const std::string& key);

  // What the answer says about the payment: its outcome, or why it says
  // nothing (nothing read, another action's answer, a sign-in answer, a
  // refusal before the bank looked at it).
  static std::optional<PaymentDoubt> doubtOf(const std::string& action,
                                             const std::optional<platform::Value>& answer);
  // The outcome an answer about the payment tells. `doubted`: the payment
  // had been in doubt before (then an answer that its order is paid means
  // it paid it); `withSecrets`: it was sent with its secrets (else a
  // refusal means nothing was charged).
  static PaymentOutcome outcomeOf(const PaymentInDoubt& payment, const platform::Value& answer, bool doubted,
                                  bool withSecrets);

  // Whether the transaction log number is that of a payment in doubt
  // (the counter never hands it out again). Safe from any thread.
  static bool transLogNumberInDoubt(const std::string& number);

 private:
  class Target;
  friend class Target;

  // One payment of the journal, and everything this run knows of it.
  struct Record {
    PaymentInDoubt payment;
    // Its entries in the journal, the one its outcome is written to first
    // (none: kept by an earlier version where it could not be taken).
    std::vector<std::string> files;
    // Its outcome, once settled, until the user has seen it.
    std::optional<PaymentOutcome> outcome;
    // Its outcome is before the user in this run, not yet seen.
    bool beingTold = false;
    // An answer about it was lost before (this run, or an earlier one).
    bool doubted = false;
    // Its request as sent in this run, with its secrets (memory only).
    std::optional<platform::Value> request;
    Waiter waiter;
    // Its request is under way.
    bool asking = false;
    // What the paying screen keeps with it.
    std::any context;
    // Its stored record, which cannot be read whole, was told in this run.
    bool toldUnreadable = false;
    // The notices of its doubt shown, taken away when its outcome is told.
    std::vector<std::shared_ptr<PaymentPresenter::Shown>> notices;
  };

  Record* record(const std::string& key);
  const Record* record(const std::string& key) const;
  std::shared_ptr<net::Request> start(const std::string& key, const std::shared_ptr<PyConnRequestTarget>& screen);
  void answered(const std::string& key, const std::shared_ptr<net::Request>& request);
  // The payment's outcome is known: written down, then told.
  void settled(const std::string& key, const platform::Value& answer);
  void tell(const std::string& key);
  // The user has seen the outcome: the payment and its entries go.
  void seen(const std::string& key);
  // The transfer failed; `sent`: the request was given to the connection
  // (a request that could not even be built never left the phone).
  void failed(const std::string& key, bool sent);
  void doubted(const std::string& key, PaymentDoubt why, const platform::Value* answer);
  // Whoever waits hears the outcome; when it was not shown there, the user
  // reads it in an alert naming the amount (and the payer, when another
  // user is signed in). `seen` runs once the user has seen it.
  void tellOutcome(const PaymentInDoubt& payment, const PaymentOutcome& outcome, const Waiter& waiter,
                   const std::any& context, const std::function<void()>& seen);
  // Shows a notice of the doubt of the payments of `keys`, kept with each
  // to be taken away.
  void showNotice(const std::vector<std::string>& keys, const std::string& text);
  // Reads the journal; entries already known are not taken twice (a
  // journal that could not be read is read again later).
  void load();
  void take(PaymentJournal::Entry entry);
  // Takes the payments an earlier version kept in the user defaults into
  // the journal.
  void takeLegacyRecords();
  bool payerSignedIn(const PaymentInDoubt& payment) const;

  PaymentJournal journal_;
  std::shared_ptr<PaymentPresenter> presenter_;
  std::vector<Record> records_;
  // Why the journal's folder could not be read whole (empty when it
  // could), and whether the user was told in this run.
  std::string journalUnreadable_;
  bool toldJournalUnreadable_ = false;
};
