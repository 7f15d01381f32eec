// Payments in doubt. A pay request may reach the bank and be carried out
// while its answer is lost: the connection fails or times out, the answer
// cannot be read, or the server answers that the session or the sign-in
// is not right, which says nothing about the payment. Until an answer
// about that very payment arrives, nobody may be told it failed, and
// nothing may pay its order again.
//
// Every payment, withdrawal and payer-code payment is written here before
// it is sent and stays until an answer about it arrives; the record lives
// in the app's stored data, so it outlives the screen that sent it,
// another order, a change of user and a restart. It is settled by sending
// the same request again under the payer's own session: the bank knows a
// repeat by who pays which order with which transaction log number and
// answers it with the answer of the first. That happens whenever the app
// can: when the screen asks again, when the user leaves that screen,
// before the same service's next payment, when the payer signs in and at
// the launch. The outcome is told once: to whoever waits for it in this
// run of the app (the screen that sent it, its order's page and starting
// screen), else to the user as a message naming the amount and the
// outcome.
//
// Passwords, PINs and card records are never stored: a payment sent again
// after a restart carries only what names it. The bank answers a repeat
// before it looks at them; a payment that never reached it is refused for
// want of them, which is its true outcome (nothing was charged).
//
// Main thread only, but for transLogNumberInDoubt.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/value.h"
#include "server/py_conn_request_target.h"

// One payment whose outcome is not known. Everything but `request` is
// kept for what it tells the user and for finding the payment again.
struct PaymentInDoubt {
  std::string action;      // "TivoxCardPay", "TivoxAcctPay", "HXNoCardPay", "TivoxAlipay1", "TivoxCash"
  std::string payer;       // the mobile number of the user who sent it
  std::string orderId;     // empty for a withdrawal
  std::string merchantId;  // the service it pays
  std::string merchantName;
  std::string productId;
  std::int64_t amount = 0;  // fen
  std::string payType;      // the checkout's pay-type code, where there is one
  std::string transLogNo;
  // The title of the screen that started it (the page waiting for it).
  std::string page;
  // The request's fields as sent, without its secrets.
  platform::Value request = platform::Value::object();
  // How long a request waits for its answer; 0: the connection's own.
  double timeout = 0;

  // What tells this payment from every other: the action, the payer, the
  // order and the log number.
  std::string key() const;
  bool isWithdrawal() const { return action == "TivoxCash"; }
};

// Why an answer left a payment in doubt.
enum class PaymentDoubt {
  Transport,   // no answer: no connection, a time-out, or not sent
  Unreadable,  // an answer that cannot be read, or another action's
  SignIn,      // the session is over, or another user is signed in
  Unexamined,  // refused before the bank looked at it (the phone's clock)
};

class PaymentsInDoubt : public std::enable_shared_from_this<PaymentsInDoubt> {
 public:
  // Who waits for a payment's outcome in this run of the app. `answered`
  // runs once, with the answer about the payment (settled: the record is
  // gone); `doubted` runs each time an answer leaves it in doubt, with
  // the answer when there is one. Without a waiter the user is told.
  struct Waiter {
    std::function<void(const PaymentInDoubt&, const platform::Value& answer)> answered;
    std::function<void(const PaymentInDoubt&, PaymentDoubt, const platform::Value* answer)> doubted;
  };

  // How a request to settle a payment went.
  enum class Settling {
    Sent,        // asked again
    Asking,      // its request is under way already
    NotThePayer, // the payer is not signed in: nothing was sent
    Unknown,     // no such payment in doubt
  };

  // The user-defaults key of the stored payments.
  static constexpr const char* kStoredKey = "PaymentsInDoubt";

  static std::shared_ptr<PaymentsInDoubt> shared();
  PaymentsInDoubt();

  // Writes the payment down, then sends `request` (its fields with the
  // secrets, kept in memory only). `screen` lends the request its loading
  // view; the answer comes here, and the waiter hears it. A payment of the
  // same key already in doubt is sent again instead.
  std::shared_ptr<net::Request> send(PaymentInDoubt payment, platform::Value request, Waiter waiter,
                                     const std::shared_ptr<PyConnRequestTarget>& screen = nullptr);
  // Sends the payment again, only under its payer's session. `screen` as
  // for send; a waiter given takes the place of the one it had.
  Settling settle(const std::string& key, const std::shared_ptr<PyConnRequestTarget>& screen = nullptr,
                  std::optional<Waiter> waiter = std::nullopt);
  // Settles every payment of the signed-in user that is not being asked
  // about already; tells the user of the others (another payer's), once
  // for each payer. Run at the launch and when a user signs in.
  void settleAll();

  // The payments in doubt, oldest first.
  std::vector<PaymentInDoubt> all() const { return payments_; }
  std::optional<PaymentInDoubt> find(const std::string& key) const;
  // The payment in doubt of the order, of any action.
  std::optional<PaymentInDoubt> ofOrder(const std::string& orderId) const;
  // The oldest payment in doubt of the payer for the service (a payment of
  // the merchant; for withdrawals, any withdrawal), except `except`'s order.
  std::optional<PaymentInDoubt> ofService(const std::string& payer, const std::string& action,
                                          const std::string& merchantId,
                                          const std::string& exceptOrderId = {}) const;
  // Its request is under way.
  bool isAsking(const std::string& key) const { return asking_.count(key) != 0; }
  // Replaces the waiter of a payment (nothing for one not in doubt).
  void setWaiter(const std::string& key, Waiter waiter);

  // What the answer says about the payment: its outcome, or why it says
  // nothing (nothing read, another action's answer, a sign-in answer, a
  // refusal before the bank looked at it).
  static std::optional<PaymentDoubt> doubtOf(const std::string& action,
                                             const std::optional<platform::Value>& answer);

  // The user left the screen that sent the payment while its outcome is
  // not known: it is asked for now (under the payer's session), and a
  // notice says the outcome will follow (or whom to sign in as).
  void screenLeft(const std::string& key);

  // What the user is told where nobody else waits: the outcome in an
  // alert naming the amount, and, for a doubt that is up to the user (the
  // sign-in, the phone's clock), what to do.
  static void tellOutcome(const PaymentInDoubt& payment, const platform::Value& answer);
  // (The refusal's own text where the bank gave one.)
  static void tellDoubt(const PaymentInDoubt& payment, PaymentDoubt why,
                        const platform::Value* answer = nullptr);

  // Texts for the user.
  // The outcome, naming the amount and what was paid.
  static std::string outcomeText(const PaymentInDoubt& payment, bool succeeded,
                                 const std::string& respDesc);
  // The outcome is not known yet and what to do.
  static std::string unknownText(const PaymentInDoubt& payment, PaymentDoubt why);
  // Another payment of the same service waits for this one.
  static std::string waitingText(const PaymentInDoubt& payment);
  // The user left the screen: the outcome follows.
  static std::string outcomeFollowsText(const PaymentInDoubt& payment);
  // The mobile number with its middle four digits hidden.
  static std::string maskedMobile(const std::string& mobileNo);

  // Whether the transaction log number is that of a payment in doubt
  // (the counter never hands it out again). Safe from any thread.
  static bool transLogNumberInDoubt(const std::string& number);

 private:
  class Target;
  friend class Target;

  std::shared_ptr<net::Request> start(const PaymentInDoubt& payment,
                                      const std::shared_ptr<PyConnRequestTarget>& screen);
  void answered(const std::string& key, const std::shared_ptr<net::Request>& request);
  // The payment's outcome is known: its record goes, and it is told.
  void settled(const std::string& key, const platform::Value& answer);
  // The transfer failed; `sent`: the request was given to the connection
  // (a request that could not even be built never left the phone).
  void failed(const std::string& key, bool sent);
  void doubted(const std::string& key, PaymentDoubt why, const platform::Value* answer);
  void store() const;
  void load();
  bool payerSignedIn(const PaymentInDoubt& payment) const;

  std::vector<PaymentInDoubt> payments_;
  // In memory only: the requests with their secrets and the waiters.
  std::map<std::string, platform::Value> requests_;
  std::map<std::string, Waiter> waiters_;
  std::set<std::string> asking_;
};
