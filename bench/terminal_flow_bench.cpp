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
  // Waits for the flow's end: whether it handed card data over.
  bool waitForEnd() {
    std::unique_lock lock(mutex_);
    condition_.wait(lock, [this] { return ended_; });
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
  for (auto _ : state) {
    // The swipe waits for the flow's read.
    platform::performOn(bench.thread.runLoop(), [&] { bench.terminal->swipe(sim::zf200StripeCard()); }, true);
    if (!bench.start() || !bench.listener->waitForEnd()) {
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
    if (!bench.start() || !bench.listener->waitForEnd()) {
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
