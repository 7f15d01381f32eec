// Payments in doubt. A pay request may reach the bank and be carried out
// while its answer is lost: the connection fails or times out, the answer
// cannot be read, or the bank refuses the request itself (its session, its
// signature or form, its time) without a word about the payment. Until an
// answer about that very payment arrives, nobody may be told it failed,
// and nothing may pay its order again.
//
// Every payment, withdrawal and payer-code payment is written to the
// journal (PaymentJournal) before it is sent and stays there until its
// payer has seen its outcome; so it outlives the screen that sent it,
// another order, a change of user, a crash and a restart. It is settled by
// sending it again under the payer's own session and its own numbering:
// the bank knows a repeat by who pays which order (a withdrawal: which
// first sending) with which log number, and answers it with the answer of
// the first (pay_kinds.h says how each kind is repeated and asked for).
// That happens whenever the app can: when the screen asks again, when the
// user leaves that screen, before the same service's next payment, when
// the payer signs in and at the launch. What each answer of the bank means
// is decided in one place, meaningOf. The outcome is written down with the
// payment, then told: to whoever waits for it in this run (the paying
// screen, which shows it), else in an alert naming the amount. It is seen
// when the alert that shows it is closed by its payer, or when a screen
// shows it as its own result; only then is the payment taken out of the
// journal, so that an outcome the payer never saw (the app ended first,
// or another user was signed in) is told again at the next launch or at
// the payer's sign-in, and one seen is never told again. A notice of the
// payment's doubt still shown when its outcome is told is taken away.
//
// Entries of the journal that name one payment (a copy, a name spelt with
// another escape) are that one payment: asked about once, told once, and
// every one of them removed once it is seen. An entry that cannot be read
// whole is kept as it is and the user told at the launch; what its name
// tells is enough to ask the bank, and its service waits as for any
// payment in doubt. A foreign entry (a link, a folder in an entry's place;
// PaymentJournal) is such a payment too, but is never written or removed:
// its outcome, its referral and, once it is seen, the word "seen" go into
// an entry of the journal's own beside it, and that "seen" entry is kept
// as long as a foreign entry of the payment stays, which it keeps from
// being told again. A journal whose folder cannot be read is told at the
// launch too, and no payment goes until it can be read; once it can, what
// it holds, and what an earlier version kept, is settled before a new
// payment goes.
//
// Main thread only, but for transLogNumberInDoubt.
#pragma once

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/foundation/value.h"
#include "server/models/payment_in_doubt.h"
#include "server/models/payment_journal.h"
#include "server/models/payment_notices.h"
#include "server/py_conn_request_target.h"

class PaymentsInDoubt : public std::enable_shared_from_this<PaymentsInDoubt> {
 public:
  // Tells that the user has seen an outcome a screen shows; runs once.
  using Seen = std::function<void()>;

  // Who waits for a payment's outcome in this run of the app.
  struct Waiter {
    // Runs once, with what an answer about the payment says and the
    // context its screen gave it. Answers whether the screen shows the
    // outcome; when it does, it calls `seen` once the user has seen it (at
    // once when the screen shows it as its own result, when the alert that
    // shows it is closed). When not (and without a waiter) the user reads
    // it in an alert naming the amount.
    std::function<bool(const PaymentInDoubt&, const PaymentOutcome&, const std::any& context, Seen seen)> answered;
    // Runs each time an answer leaves it in doubt, with the answer when
    // there is one.
    std::function<void(const PaymentInDoubt&, PaymentDoubt, const platform::Value* answer)> doubted;
  };

  // How a new payment went.
  enum class Sending {
    Sent,     // written down and sent
    Waits,    // a payment in doubt comes first (it is asked about and the
              // user told), or its own request is under way: nothing sent
    NotSent,  // nothing was sent (the waiter heard that nothing was
              // charged), or its outcome is known already
  };

  // How a request to settle a payment went.
  enum class Settling {
    Sent,         // asked again
    Asking,       // its request is under way already
    NotThePayer,  // the payer is not signed in: nothing was sent
    Unknown,      // no such payment in doubt, or one that cannot be asked about
  };

  // Where an earlier version of the app kept its payments in doubt (a user
  // default): taken into the journal whenever the journal is read (at the
  // first start, or once it can be read), then removed.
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

  // In one step: asks the gate under what the journal holds now (read
  // again when it could not be read, and what came back settled first),
  // writes the payment down, then sends `request` (its fields with the
  // secrets, kept in memory only). `context` is the screen's own of the
  // payment, handed back with its outcome; `screen` lends the request its
  // loading view. A payment of the same key in doubt is sent again with
  // these fields (a withdrawal confirmed again goes with what the user
  // typed now). Nothing is sent when the payment cannot be written down,
  // nor while the journal cannot be read: the waiter then hears that
  // nothing was charged.
  Sending send(PaymentInDoubt payment, platform::Value request, Waiter waiter, std::any context = {},
               const std::shared_ptr<PyConnRequestTarget>& screen = nullptr);
  // Sends the payment again, only under its payer's session. `screen` as
  // for send; a waiter given takes the place of the one it had, and a
  // context given is kept where the payment has none (sent in an earlier
  // run).
  Settling settle(const std::string& key, const std::shared_ptr<PyConnRequestTarget>& screen = nullptr,
                  std::optional<Waiter> waiter = std::nullopt, std::any context = {});
  // Tells a journal that cannot be read (once in a run) and the outcomes
  // its payer has not seen, names once in a run the entries that cannot be
  // read whole, settles every payment of the signed-in user that is not
  // being asked about already, and tells of the others (another payer's),
  // once for each payer. Runs at the launch and when a user signs in.
  void settleAll();

  // The payments in doubt, oldest first.
  std::vector<PaymentInDoubt> all() const;
  std::optional<PaymentInDoubt> find(const std::string& key) const;
  // The payment in doubt of the order, of any action.
  std::optional<PaymentInDoubt> ofOrder(const std::string& orderId) const;
  // The gate: the payment in doubt a new payment of the payer for the
  // merchant must wait for: the order's own, else the oldest of the same
  // payer and merchant (withdrawals have one merchant). A journal that
  // could not be read is read again first, and what came back settled.
  // The one decision of which payment waits for which.
  std::optional<PaymentInDoubt> blocking(const std::string& payer, const std::string& merchantId,
                                         const std::string& orderId);
  // The journal can be read (read again when it could not), so that a
  // payment may go.
  bool journalReadable();
  // Its request is under way.
  bool isAsking(const std::string& key) const;
  // Someone in this run waits for the payment's outcome.
  bool hasWaiter(const std::string& key) const;

  // A new payment waits for the payment in doubt of `key`, which is being
  // asked about, or needs its payer to sign in: the user is told.
  void tellWaiting(const std::string& key, bool needsPayer);
  // What to do, for a doubt of the payment that is up to the user or that
  // the user must know of (the sign-in, the phone's clock, a request the
  // bank did not take, a payment only the bank can tell of).
  void tellDoubt(const std::string& key, PaymentDoubt why, const platform::Value* answer = nullptr);
  // The user left the screen that sent the payment while its outcome is
  // not known: it is asked for now (under the payer's session), and a
  // notice says the outcome will follow (or whom to sign in as).
  void screenLeft(const std::string& key);

  // What an answer to a request of the payment means, for every kind of
  // payment: its outcome (an answer about the payment: its first answer,
  // or the bank's word that it never received it), or why it says nothing
  // of it. `firstSending`: the request answered is the payment's first
  // sending and no other sending of it can have reached the bank; then a
  // refusal of the request's form (its signature, an unreadable request,
  // an action the bank does not know) means that nothing was charged.
  static std::variant<PaymentOutcome, PaymentDoubt> meaningOf(const PaymentInDoubt& payment,
                                                              const std::optional<platform::Value>& answer,
                                                              bool firstSending);

  // Whether the transaction log number is that of a payment in doubt
  // (the counter never hands it out again). Safe from any thread.
  static bool transLogNumberInDoubt(const std::string& number);

 private:
  class Target;
  friend class Target;

  // How a payment is asked again (pay_kinds.h).
  enum class Form {
    AsSent,       // its request as sent in this run, secrets and all
    Kept,         // what the journal keeps of it, as an enquiry
    ByNumbering,  // an enquiry by its numbering alone
  };
  // The life of a payment in this run, one stage at a time.
  struct FirstSending {};  // its first sending is under way
  struct InDoubt {};       // an answer about it was lost (now or in an earlier run)
  struct Asking {          // asked again: its request is under way
    Form form;
  };
  struct Settled {  // the bank answered about it: written down, not yet told
    PaymentOutcome outcome;
  };
  struct Told {  // its outcome is before the user, not yet seen by its payer
    PaymentOutcome outcome;
    // Told while its payer was signed in. Closed by another user (signed
    // in when it was told, or since), it is told again to its payer.
    bool toPayer = false;
    // The alert that tells it, when this object shows one.
    std::shared_ptr<PaymentPresenter::Shown> alert;
  };
  using Stage = std::variant<FirstSending, InDoubt, Asking, Settled, Told>;

  // One payment of the journal, and everything this run knows of it.
  struct Record {
    PaymentInDoubt payment;
    // Its entries of the journal's own, the one its outcome is written to
    // first (none: kept by an earlier version where it could not be taken,
    // or known by foreign entries only).
    std::vector<std::string> files;
    // Its foreign entries (a link, a folder in an entry's place): read,
    // never written or removed.
    std::vector<std::string> foreign;
    Stage stage = InDoubt{};
    // Its request as sent in this run, with its secrets (memory only).
    std::optional<platform::Value> request;
    Waiter waiter;
    // What the paying screen keeps with it.
    std::any context;
    // Its stored record, which cannot be read whole, was told in this run.
    bool toldUnreadable = false;
    // The notices of its doubt shown, taken away when its outcome is told.
    std::vector<std::shared_ptr<PaymentPresenter::Shown>> notices;

    bool underWay() const;
    // Its outcome, once the bank answered about it.
    const PaymentOutcome* outcome() const;
  };

  Record* record(const std::string& key);
  const Record* record(const std::string& key) const;
  void start(const std::string& key, Form form, const std::shared_ptr<PyConnRequestTarget>& screen);
  void answered(const std::string& key, const std::shared_ptr<net::Request>& request,
                const std::shared_ptr<PyConnRequestTarget>& screen);
  // The payment's outcome is known: written down, then told.
  // `amountUnconfirmed`: the answer came to a request that did not carry
  // the amount kept (an enquiry by its numbering alone).
  void settled(const std::string& key, PaymentOutcome outcome, bool amountUnconfirmed = false);
  void tell(const std::string& key);
  // Writes down what became of the payment (its outcome, once settled) in
  // an entry of its own: the first of its files, else a new one beside
  // its foreign entries.
  void writeDown(Record& r, const std::optional<PaymentOutcome>& outcome);
  // The payer has seen the outcome: the payment and its entries go.
  void seen(const std::string& key);
  // The transfer failed; `sent`: the request was given to the connection
  // (a request that could not even be built never left the phone).
  void failed(const std::string& key, bool sent);
  void doubted(const std::string& key, PaymentDoubt why, const platform::Value* answer);
  // Whoever waits hears the outcome; when it was not shown there, the user
  // reads it in an alert naming the amount (and the payer, when another
  // user is signed in), which is answered. `seen` runs once the user has
  // seen it.
  std::shared_ptr<PaymentPresenter::Shown> tellOutcome(const PaymentInDoubt& payment, const PaymentOutcome& outcome,
                                                       const Waiter& waiter, const std::any& context,
                                                       const Seen& seen);
  // Shows a notice of the doubt of the payments of `keys`, kept with each
  // to be taken away.
  void showNotice(const std::vector<std::string>& keys, const std::string& text);
  // Reads the journal, what an earlier version kept taken in first;
  // entries already known are not taken twice, and an entry whose outcome
  // was seen (or a foreign one of a payment seen) is not taken at all.
  void load();
  // Reads the journal again when it could not be read; true when it has
  // just come back (what it holds is then to be settled).
  bool reread();
  void take(PaymentJournal::Entry entry);
  // Takes the payments an earlier version kept in the user defaults into
  // the journal; those that cannot be read stay there, each a record that
  // cannot be asked about (made once in a run). False when one that can
  // be read could not be written (it stays in the defaults too, until the
  // next time the journal is read).
  bool takeLegacyRecords();
  bool payerSignedIn(const PaymentInDoubt& payment) const;

  PaymentJournal journal_;
  std::shared_ptr<PaymentPresenter> presenter_;
  std::vector<Record> records_;
  // Why the journal's folder could not be read whole (empty when it
  // could), and whether the user was told in this run.
  std::string journalUnreadable_;
  bool toldJournalUnreadable_ = false;
};
