/*
 * Takes a screen's payment from the tap to its outcome. A tap goes to start, which lets it
 * through, sends an earlier payment again or holds the new one back; after a go, the screen calls
 * pay, which numbers, records and sends the request. Both ways of sending can register a waiter,
 * whose two calls bring back an outcome or a doubt. The waiters and the leaving call share one
 * State, so they still work after the screen has gone, and its key tells which payment counts as
 * the screen's latest.
 */
#include "app/screens/payment_in_progress.h"

#include <utility>

#include "app/screens/global_info_ui.h"
#include "app/screens/msg_help.h"
#include "app/screens/orin_view_controller.h"
#include "server/models/payment_notices.h"

namespace {

// Empty when the screen has been destroyed or is not an OrinViewController, so callers must check
// the result.
std::shared_ptr<OrinViewController> screenOf(const std::weak_ptr<ui::ViewController>& weak) {
  return std::dynamic_pointer_cast<OrinViewController>(weak.lock());
}

// An answer ends the screen's own payment's being under way, while the
// screen lives.
template <class State>
void endBusy(const State& state, const std::shared_ptr<OrinViewController>& screen, const PaymentInDoubt& payment) {
  // The key check keeps a late answer to an earlier payment from ending the busy display of the
  // one sent since. State is a template parameter because the real type is private to
  // PaymentInProgress and cannot be named here.
  if (screen && payment.key() == state.key && state.shows.busy) state.shows.busy(payment, false);
}

}  // namespace

// The leaving call captures the shared state and not this object, so it does not depend on this
// object's lifetime.
PaymentInProgress::PaymentInProgress(OrinViewController& screen, Shows shows)
    : screen_(screen), state_(std::make_shared<State>(State{std::move(shows), {}, false, false})) {
  // The user left while the outcome is not known: it is asked for, and
  // follows wherever the user goes.
  screen.whenLeft([state = state_] {
    // Reports one leaving per sending: `left` is set here and cleared by pay and resend. An empty
    // key means nothing was sent from this screen.
    if (state->left || state->key.empty()) return;
    state->left = true;
    PaymentsInDoubt::shared()->screenLeft(state->key);
  });
}

PaymentInProgress::Start PaymentInProgress::start(const std::string& payer, const std::string& merchantId,
                                                  const std::string& orderId, const std::string& action) {
  // One tap, one payment; none after one went through.
  if (isPaying() || hasPaid()) return {};
  // Every return of {} below means go is false: the tap starts no new payment.
  auto payments = PaymentsInDoubt::shared();
  if (!payments->journalReadable()) {
    MsgHelp::alertTitle("提示", PaymentNotices::kJournalNotRead);
    return {};
  }
  auto earlier = payments->blocking(payer, merchantId, orderId);
  if (!earlier) return {.go = true, .own = std::nullopt};
  // The order comparison needs a non-empty id, or two payments without an order would match as ""
  // == "". With order "A1" and no action, any blocking payment of "A1" is the screen's own; with
  // action "X", it must also be "X".
  const bool own = earlier->key() == state_->key ||
                   (!orderId.empty() && earlier->orderId == orderId && (action.empty() || earlier->action == action));
  // Its outcome is being asked for already: it comes.
  if (own && payments->isAsking(earlier->key())) return {};
  // Comes after the isAsking check, so new fields are not sent while an answer to the same payment
  // is still awaited.
  if (own && state_->shows.repeatsWithNewFields) return {.go = true, .own = earlier};
  if (own) {
    resend(*earlier);
    return {};
  }
  // Another payment of the same service: its outcome first.
  const auto settling = payments->settle(earlier->key());
  // The flag tells the notice whether settling was refused because the payer is not the one signed
  // in.
  payments->tellWaiting(earlier->key(), settling == PaymentsInDoubt::Settling::NotThePayer);
  return {};
}

// Does not itself check for a payment under way or already made; call it after start has answered
// go, passing on the `own` it returned as `repeating`.
bool PaymentInProgress::pay(platform::Value request, const Details& details, std::any context,
                            OutcomeCall elsewhere, const std::optional<PaymentInDoubt>& repeating) {
  // Numbered once, here, so that every repeat goes under the same numbers.
  if (repeating) {
    repeating->putNumbering(request);
  } else {
    PaymentInDoubt::numberNew(request);
  }
  // The record is made after numbering, so it carries the numbers the request goes out with, and
  // before the request is moved away below.
  PaymentInDoubt payment = PaymentInDoubt::ofRequest(request);
  payment.merchantName = details.merchantName;
  payment.payType = details.payType;
  payment.timeout = details.timeout;
  // Key and flag are set before sending, because the waiter's calls compare an answer's key with
  // this one.
  state_->key = payment.key();
  state_->left = false;
  setBusy(payment, true);
  const auto sending = PaymentsInDoubt::shared()->send(payment, std::move(request), waiter(std::move(elsewhere)),
                                                       std::move(context), screenOf(screen_.weak_from_this()));
  if (sending == PaymentsInDoubt::Sending::Sent) return true;
  // Not simply false: a payment with this key may already be under way from elsewhere, and then
  // the screen stays busy.
  setBusy(payment, isPaying());
  return false;
}

void PaymentInProgress::resend(const PaymentInDoubt& payment) {
  state_->key = payment.key();
  state_->left = false;
  auto payments = PaymentsInDoubt::shared();
  // Whoever waits for it in this run keeps waiting (the checkout's waiter
  // knows its order's page); one sent in an earlier run gets this screen's.
  std::optional<PaymentsInDoubt::Waiter> ours;
  if (!payments->hasWaiter(payment.key())) ours = waiter({});
  // Busy is shown just when the request really went out. A payment already being asked for, or one
  // no longer known, leaves the display as it is.
  switch (payments->settle(payment.key(), screenOf(screen_.weak_from_this()), std::move(ours))) {
    case PaymentsInDoubt::Settling::Sent:
      setBusy(payment, true);
      break;
    case PaymentsInDoubt::Settling::NotThePayer:
      payments->tellDoubt(payment.key(), PaymentDoubt::SignIn);
      break;
    case PaymentsInDoubt::Settling::Asking:
    case PaymentsInDoubt::Settling::Unknown:
      break;
  }
}

// Asks the shared payments each time instead of keeping a flag, so it cannot drift from what is
// really being asked.
bool PaymentInProgress::isPaying() const {
  return !state_->key.empty() && PaymentsInDoubt::shared()->isAsking(state_->key);
}

void PaymentInProgress::setBusy(const PaymentInDoubt& payment, bool busy) const {
  if (state_->shows.busy) state_->shows.busy(payment, busy);
}

// The screen is held weakly and the state strongly: a waiter does not keep a closed screen alive,
// yet can still record the result.
PaymentsInDoubt::Waiter PaymentInProgress::waiter(OutcomeCall elsewhere) const {
  std::weak_ptr<ui::ViewController> weak = screen_.weak_from_this();
  auto state = state_;
  PaymentsInDoubt::Waiter w;
  w.answered = [weak, state, elsewhere = std::move(elsewhere)](const PaymentInDoubt& payment,
                                                               const PaymentOutcome& outcome,
                                                               const std::any& context, Seen seen) {
    // Recorded even when the screen is covered or closed, but only for the payment sent last; this
    // is what makes hasPaid stop further taps.
    if (outcome.paid && payment.key() == state->key) state->paid = true;
    auto screen = screenOf(weak);
    endBusy(*state, screen, payment);
    // Answers true when the screen took over the showing and with it the duty to call `seen`.
    // Otherwise `elsewhere` hears the outcome and the answer is false.
    if (screen && screen->isTopOfNavigationStack() && state->shows.outcome) {
      state->shows.outcome(payment, outcome, context, std::move(seen));
      return true;
    }
    if (elsewhere) elsewhere(payment, outcome, context);
    return false;
  };
  w.doubted = [weak, state](const PaymentInDoubt& payment, PaymentDoubt why, const platform::Value* answer) {
    auto screen = screenOf(weak);
    endBusy(*state, screen, payment);
    // PaymentNotices decides how loudly each kind of doubt is told; the busy display has already
    // ended by then, whatever the kind.
    const DoubtTelling& telling = PaymentNotices::telling(why);
    switch (telling.told) {
      case DoubtTold::Nothing:
        break;
      case DoubtTold::OnTheScreen:
        // Asked again at the next chance; the screen says what happened.
        if (!screen || !screen->isTopOfNavigationStack()) break;
        // The screen's own way comes first, then a message over the screen, then the shared
        // indicator's short notice.
        if (state->shows.doubt) {
          state->shows.doubt(why);
        } else if (telling.overTheScreen) {
          GlobalInfoUI::showMessage(screen, telling.screenText);
        } else {
          MsgHelp::defaultMsgHelp()->showHUDmessage(telling.screenText);
        }
        break;
      case DoubtTold::Notice:
        // Needs no living screen, so this doubt reaches the user even after the screen was closed.
        PaymentsInDoubt::shared()->tellDoubt(payment.key(), why, answer);
        break;
    }
  };
  return w;
}
