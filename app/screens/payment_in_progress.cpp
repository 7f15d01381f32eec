#include "app/screens/payment_in_progress.h"

#include <utility>

#include "app/screens/global_info_ui.h"
#include "app/screens/msg_help.h"
#include "app/screens/orin_view_controller.h"
#include "server/models/payment_notices.h"

namespace {

constexpr const char* kConnectionFailed = "网络连接失败";
constexpr const char* kAnswerUnreadable = "网络错误，请稍后重试";

std::shared_ptr<OrinViewController> screenOf(const std::weak_ptr<ui::ViewController>& weak) {
  return std::dynamic_pointer_cast<OrinViewController>(weak.lock());
}

// An answer ends the screen's own payment's being under way, while the
// screen lives.
template <class State>
void endBusy(const State& state, const std::shared_ptr<OrinViewController>& screen, const PaymentInDoubt& payment) {
  if (screen && payment.key() == state.key && state.shows.busy) state.shows.busy(payment, false);
}

}  // namespace

PaymentInProgress::PaymentInProgress(OrinViewController& screen, Shows shows)
    : screen_(screen), state_(std::make_shared<State>(State{std::move(shows), {}})) {}

PaymentInProgress::GateAnswer PaymentInProgress::gate(const std::string& payer, const std::string& merchantId,
                                                      const std::string& orderId, const std::string& action) {
  auto payments = PaymentsInDoubt::shared();
  auto earlier = payments->blocking(payer, merchantId, orderId);
  if (!earlier) return {};
  const bool own = earlier->key() == state_->key ||
                   (!orderId.empty() && earlier->orderId == orderId && (action.empty() || earlier->action == action));
  if (own) return {Gate::Own, earlier};
  // Another payment of the same service: its outcome first.
  const auto settling = payments->settle(earlier->key());
  PaymentNotices::tellWaiting(*earlier, settling == PaymentsInDoubt::Settling::NotThePayer);
  return {Gate::Waiting, std::nullopt};
}

void PaymentInProgress::begin(PaymentInDoubt payment, platform::Value request, OutcomeCall elsewhere) {
  state_->key = payment.key();
  left_ = false;
  setBusy(payment, true);
  PaymentsInDoubt::shared()->send(std::move(payment), std::move(request), waiter(std::move(elsewhere)),
                                  screenOf(screen_.weak_from_this()));
}

void PaymentInProgress::resend(const PaymentInDoubt& payment) {
  state_->key = payment.key();
  left_ = false;
  auto payments = PaymentsInDoubt::shared();
  // Whoever waits for it in this run keeps waiting (the checkout's waiter
  // knows its order's page); one sent in an earlier run gets this screen's.
  std::optional<PaymentsInDoubt::Waiter> ours;
  if (!payments->hasWaiter(payment.key())) ours = waiter({});
  switch (payments->settle(payment.key(), screenOf(screen_.weak_from_this()), std::move(ours))) {
    case PaymentsInDoubt::Settling::Sent:
      setBusy(payment, true);
      break;
    case PaymentsInDoubt::Settling::NotThePayer:
      PaymentNotices::tellDoubt(payment, PaymentDoubt::SignIn);
      break;
    case PaymentsInDoubt::Settling::Asking:
    case PaymentsInDoubt::Settling::Unknown:
      break;
  }
}

void PaymentInProgress::left() {
  if (left_ || state_->key.empty()) return;
  left_ = true;
  PaymentsInDoubt::shared()->screenLeft(state_->key);
}

bool PaymentInProgress::isPaying() const {
  return !state_->key.empty() && PaymentsInDoubt::shared()->isAsking(state_->key);
}

void PaymentInProgress::setBusy(const PaymentInDoubt& payment, bool busy) const {
  if (state_->shows.busy) state_->shows.busy(payment, busy);
}

PaymentsInDoubt::Waiter PaymentInProgress::waiter(OutcomeCall elsewhere) const {
  std::weak_ptr<ui::ViewController> weak = screen_.weak_from_this();
  auto state = state_;
  PaymentsInDoubt::Waiter w;
  w.answered = [weak, state, elsewhere = std::move(elsewhere)](const PaymentInDoubt& payment,
                                                               const PaymentOutcome& outcome) {
    auto screen = screenOf(weak);
    endBusy(*state, screen, payment);
    if (screen && screen->isTopOfNavigationStack() && state->shows.outcome) {
      state->shows.outcome(payment, outcome);
    } else if (elsewhere) {
      elsewhere(payment, outcome);
    } else {
      PaymentNotices::tellOutcome(payment, outcome);
    }
  };
  w.doubted = [weak, state](const PaymentInDoubt& payment, PaymentDoubt why, const platform::Value* answer) {
    auto screen = screenOf(weak);
    endBusy(*state, screen, payment);
    switch (why) {
      case PaymentDoubt::Transport:
      case PaymentDoubt::Unreadable:
        // Asked again at the next chance; the screen says what happened.
        if (!screen || !screen->isTopOfNavigationStack()) break;
        if (state->shows.doubt) {
          state->shows.doubt(why);
        } else if (why == PaymentDoubt::Transport) {
          GlobalInfoUI::showMessage(screen, kConnectionFailed);
        } else {
          MsgHelp::defaultMsgHelp()->showHUDmessage(kAnswerUnreadable);
        }
        break;
      case PaymentDoubt::SignIn:
      case PaymentDoubt::Unexamined:
        PaymentNotices::tellDoubt(payment, why, answer);
        break;
    }
  };
  return w;
}
