// Whole card flows against the simulated terminal over real threads: the
// flow's worker on the global queue, the terminal on a link thread, each
// command a loopback exchange.
//
//   taskset -c 0 bench_terminal_flow --benchmark_counters_tabular=true
// The figures to hold on one core: a stripe payment (swipe, confirm, PIN,
// about fifteen exchanges) at most 20 ms a flow, a chip payment (pass,
// five data element reads, two encryptions, MAC) at most 30 ms.

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/foundation/log.h"
#include "platform/foundation/thread.h"
#include "readers/terminal/flog_card_impl.h"
#include "tests/sim/zf200/loopback_transmit.h"
#include "tests/sim/zf200/zf200_test_cards.h"

namespace {

// The longest a flow, or the read's wait for a card, may take: a flow far
// past its figure is broken, and the bench ends with an error, not a hang.
constexpr std::chrono::seconds kBenchFlowBound{5};

// Answers like a connected terminal of the new version; presses the
// holder's keys on the terminal when the flow asks for them; tells when
// the flow has ended.
class BenchFlowListener : public FlotCardListener {
 public:
  BenchFlowListener(std::shared_ptr<sim::SimZF200> terminal, std::shared_ptr<platform::RunLoop> link)
      : terminal_(std::move(terminal)), link_(std::move(link)) {}

  // The holder confirms the card number and keys in the PIN (stripe cards).
  void setKeysPressed(bool value) { keysPressed_ = value; }

  void onFlotError(std::int32_t, const std::string&) override {
    std::lock_guard lock(mutex_);
    failed_ = true;
  }
  void onBackDesData(const std::string&, const std::string&, std::int32_t) override {
    std::lock_guard lock(mutex_);
    handedOver_ = true;
  }
  void onBankCardNo(const std::string&, bool) override {
    // The card number is shown for confirmation.
    if (keysPressed_) press([](sim::SimZF200& t) { t.pressKey(13); });
  }
  void onBackTransStatus(std::int32_t status) override {
    if (keysPressed_ && status == FlogCardImpl::kStatusTrackEncrypted) {
      press([](sim::SimZF200& t) {
        t.pressKeys("123456");
        t.pressKey(13);
      });
    }
    if (status == FlogCardImpl::kStatusEnded) {
      std::lock_guard lock(mutex_);
      ended_ = true;
      condition_.notify_all();
    }
  }
  void onBackCancelFLot() override {
    std::lock_guard lock(mutex_);
    failed_ = true;
  }
  bool isNewVersion() override { return true; }
  std::optional<std::string> getFlotDeviceInfo() override { return "000000011234567890123456"; }
  bool getConnectState() override { return true; }

  void reset() {
    std::lock_guard lock(mutex_);
    ended_ = false;
    handedOver_ = false;
    failed_ = false;
  }
  // Waits for the flow's end, at most `bound`: whether it ended in time.
  bool waitForEnd(std::chrono::steady_clock::duration bound) {
    std::unique_lock lock(mutex_);
    return condition_.wait_for(lock, bound, [this] { return ended_; });
  }
  // Whether the flow that ended handed card data over.
  bool handedOver() {
    std::lock_guard lock(mutex_);
    return handedOver_ && !failed_;
  }

 private:
  template <class F>
  void press(F f) {
    auto terminal = terminal_;
    link_->perform([terminal, f] { f(*terminal); });
  }

  std::shared_ptr<sim::SimZF200> terminal_;
  std::shared_ptr<platform::RunLoop> link_;
  std::mutex mutex_;
  std::condition_variable condition_;
  bool ended_ = false;
  bool handedOver_ = false;
  bool failed_ = false;
  std::atomic<bool> keysPressed_{false};
};

struct BenchTerminal {
  BenchTerminal() {
    platform::setLogLevel(platform::LogLevel::Off);
    thread.start();
    platform::performOn(thread.runLoop(), [this] { terminal->prepareEmvKernel(); }, true);
    flow->setDataTransmit(link);
  }
  ~BenchTerminal() { thread.stop(); }

  // Starts a payment; a start right after the last flow's end may find its
  // worker still finishing, and is tried again.
  bool start() {
    listener->reset();
    std::int32_t started = -1;
    while ((started = flow->startFlotCard(2, "20.50", "000123", "ORD1", false)) == -1)
      std::this_thread::yield();
    return started == 1;
  }

  // Swipes the card once the terminal's read waits for one (the terminal
  // reads no swipe made before); false when no read waited within `bound`.
  bool swipeWhenReadWaits(const sim::SimZF200::StripeCard& card, std::chrono::steady_clock::duration bound) {
    const auto until = std::chrono::steady_clock::now() + bound;
    bool swiped = false;
    while (!swiped && std::chrono::steady_clock::now() < until) {
      platform::performOn(thread.runLoop(), [&] {
        if (!terminal->isWaitingForCard()) return;
        terminal->swipe(card);
        swiped = true;
      }, true);
      if (!swiped) std::this_thread::yield();
    }
    return swiped;
  }
  // Waits for the flow's end, at most `bound`; a flow still running then is
  // stopped, so that the bench ends with an error rather than hanging.
  bool waitForEnd(std::chrono::steady_clock::duration bound) {
    if (listener->waitForEnd(bound)) return true;
    flow->stopFlotCard(true);
    listener->waitForEnd(bound);
    return false;
  }

  platform::Thread thread{"terminal link"};
  std::shared_ptr<sim::SimZF200> terminal = std::make_shared<sim::SimZF200>();
  std::shared_ptr<sim::LoopbackTransmit> link = std::make_shared<sim::LoopbackTransmit>(terminal, thread.runLoop());
  std::shared_ptr<BenchFlowListener> listener = std::make_shared<BenchFlowListener>(terminal, thread.runLoop());
  std::shared_ptr<FlogCardImpl> flow = FlogCardImpl::getFlotCardCtr(listener);
};

// The terminal's requests per flow.
void benchExchangeCounter(benchmark::State& state, BenchTerminal& bench) {
  std::size_t requests = 0;
  platform::performOn(bench.thread.runLoop(), [&] { requests = bench.terminal->requests().size(); }, true);
  if (state.iterations() > 0)
    state.counters["exchanges"] = static_cast<double>(requests) / static_cast<double>(state.iterations());
}

void BM_StripePaymentFlow(benchmark::State& state) {
  BenchTerminal bench;
  bench.listener->setKeysPressed(true);
  const auto card = sim::zf200StripeCard();
  for (auto _ : state) {
    if (!bench.start()) {
      state.SkipWithError("the flow did not start");
      break;
    }
    // The card is swiped while the flow's read waits for it.
    if (!bench.swipeWhenReadWaits(card, kBenchFlowBound)) {
      bench.waitForEnd(kBenchFlowBound);
      state.SkipWithError("no read waited for the card within 5 s");
      break;
    }
    if (!bench.waitForEnd(kBenchFlowBound)) {
      state.SkipWithError("the flow did not end within 5 s");
      break;
    }
    if (!bench.listener->handedOver()) {
      state.SkipWithError("the flow handed no card data over");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
  benchExchangeCounter(state, bench);
}
BENCHMARK(BM_StripePaymentFlow)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_ChipPaymentFlow(benchmark::State& state) {
  BenchTerminal bench;
  platform::performOn(bench.thread.runLoop(), [&] {
    bench.terminal->insertChipCard(sim::zf200ChipCard(sim::zf200ChipData()));
    bench.terminal->setEmvOutcome({0, 0, {}, "123456", {}});
  }, true);
  for (auto _ : state) {
    // The read ends as a card goes into the slot.
    platform::performOn(bench.thread.runLoop(), [&] {
      bench.terminal->forceResponseTo(0x03, 0x01, sim::SimZF200::kSwipeChipInserted);
    }, true);
    if (!bench.start()) {
      state.SkipWithError("the flow did not start");
      break;
    }
    if (!bench.waitForEnd(kBenchFlowBound)) {
      state.SkipWithError("the flow did not end within 5 s");
      break;
    }
    if (!bench.listener->handedOver()) {
      state.SkipWithError("the flow handed no card data over");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
  benchExchangeCounter(state, bench);
}
BENCHMARK(BM_ChipPaymentFlow)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
