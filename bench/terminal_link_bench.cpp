// The terminal API over the Bluetooth LE link to the simulated ZF200
// peripheral, with real threads: commands on a command thread, the link's
// events on the main run loop (run by the benchmark's thread), requests
// written in chunks of 45 bytes and answers notified 20 bytes at a time.
//
//   taskset -c 0,1 bench_terminal_link --benchmark_counters_tabular=true
// The figures to hold: echo exchanges at 2,000 round trips a second or
// more; a connection with the whole EMV configuration load (the kernel's
// refusal and 34 records) within 200 ms of wall time.

#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "platform/ble/simulated_radio.h"
#include "platform/foundation/log.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/thread.h"
#include "readers/terminal/api/mpos_main.h"
#include "tests/sim/zf200/sim_zf200_peripheral.h"

namespace {

// Keeps what the link reports: the terminal found and the link's state.
class BenchLinkListener : public MposMainListener {
 public:
  void onDeviceConnected() override { connected = true; }
  void onDeviceDisConnected() override { connected = false; }
  void onFindDevice(const std::shared_ptr<ble::Peripheral>& peripheral) override {
    if (!found) found = peripheral;
  }
  void onFinishFindDevice() override {}
  void onQkenvError(std::int32_t, const std::string&) override {}
  void onGetTrackData(const std::string&, const std::string&) override {}
  void onBackCardNo(const std::string&) override {}
  void onTransStatusChange(std::int32_t) override {}
  void onInitDeviceComplate(bool) override {}
  void onBackCancelFLot() override {}

  std::shared_ptr<ble::Peripheral> found;  // main run loop
  std::atomic<bool> connected{false};
};

// Runs the main run loop on this thread until `done` holds.
template <class Done>
void runMainUntil(Done done) {
  auto main = platform::RunLoop::main();
  while (!done()) {
    if (!main->runReadyTasks()) std::this_thread::yield();
  }
}

// Runs `command` on the command thread while the main run loop runs here.
template <class Command>
std::int32_t exchange(platform::Thread& commands, Command command) {
  std::atomic<bool> finished{false};
  std::int32_t result = 0;
  commands.perform([&] {
    result = command();
    finished = true;
  });
  runMainUntil([&] { return finished.load(); });
  return result;
}

struct BenchLink {
  BenchLink() {
    platform::setLogLevel(platform::LogLevel::Off);
    platform::RunLoop::main();  // the benchmark's thread runs the main loop
    commands.start();
  }
  ~BenchLink() { commands.stop(); }

  // A terminal with an empty EMV kernel, scanned and connected.
  bool connect() {
    peripheral = sim::SimZF200Peripheral::create({.identifier = "bench-" + std::to_string(++count)});
    peripheral->switchOn();
    listener->found.reset();
    api->startScanDevice();
    runMainUntil([&] { return listener->found != nullptr; });
    api->stopScanDevice();
    api->conectionDevice(listener->found);
    runMainUntil([&] { return listener->connected.load(); });
    return api->deviceStatus() == MposMain::kReady;
  }
  void disconnect() {
    peripheral->switchOff();
    runMainUntil([&] { return !listener->connected.load(); });
  }

  platform::Thread commands{"terminal command"};
  std::shared_ptr<BenchLinkListener> listener = std::make_shared<BenchLinkListener>();
  std::shared_ptr<MposMain> api = MposMain::getMposMain(listener);
  std::shared_ptr<sim::SimZF200Peripheral> peripheral;
  int count = 0;
};

void BM_EchoOverTheLink(benchmark::State& state) {
  BenchLink bench;
  if (!bench.connect()) {
    state.SkipWithError("the terminal did not connect");
    return;
  }
  for (auto _ : state) {
    if (exchange(bench.commands, [&] { return bench.api->sendNullContent(1000); }) != 0) {
      state.SkipWithError("the echo failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
  bench.disconnect();
}
BENCHMARK(BM_EchoOverTheLink)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_ConnectAndLoadTheConfiguration(benchmark::State& state) {
  BenchLink bench;
  for (auto _ : state) {
    if (!bench.connect()) {
      state.SkipWithError("the terminal did not connect");
      break;
    }
    const std::int32_t loaded = exchange(bench.commands, [&] {
      return bench.api->finishInitDevice("C4100846213937129520", "7732871531308124", "welcome");
    });
    if (loaded != 1 || !bench.peripheral->terminal()->emvReady()) {
      state.SkipWithError("the configuration was not loaded");
      break;
    }
    state.PauseTiming();
    bench.disconnect();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ConnectAndLoadTheConfiguration)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
