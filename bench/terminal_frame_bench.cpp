// The terminal's frame protocol: checksum, framing, parsing, assembling
// notifications, and whole exchanges with a simulated terminal over real
// threads.
//
//   bench_terminal --benchmark_counters_tabular=true
// The figures to hold: CRC at least 300 MB/s; framing and parsing of the
// largest frames at least 100 MB/s; assembly from 20-byte notifications at
// least 50 MB/s; at least 10,000 loopback exchanges a second.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "platform/foundation/bytes.h"
#include "platform/foundation/log.h"
#include "platform/foundation/thread.h"
#include "readers/terminal/arq/arq_misc.h"
#include "readers/terminal/arq/arq_service.h"
#include "readers/terminal/arq/arq_transceiver.h"
#include "readers/terminal/arq/crc16.h"
#include "tests/sim/zf200/loopback_transmit.h"
#include "tests/sim/zf200/zf200_wire.h"

namespace {

constexpr int kLargestReceived = ArqService::kMaxReceivedData;  // 1,013 data bytes

std::vector<std::uint8_t> benchBytes(std::size_t n) {
  std::vector<std::uint8_t> bytes(n);
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(i * 31 + 7);
  return bytes;
}

// A response package of the largest size the phone assembles.
std::vector<std::uint8_t> benchPackage() {
  std::vector<std::uint8_t> package = {0x0B, 0x06, 0x10, 0x13};  // 1,013 in BCD
  const auto data = benchBytes(kLargestReceived);
  package.insert(package.end(), data.begin(), data.end());
  return package;
}

void BM_Crc16Arc(benchmark::State& state) {
  const auto data = benchBytes(64 * 1024);
  for (auto _ : state) {
    benchmark::DoNotOptimize(CRC16::crc16(0, data.data(), 0, static_cast<int>(data.size())));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_Crc16Arc);

void BM_FrameLargestPackage(benchmark::State& state) {
  platform::setLogLevel(platform::LogLevel::Off);
  const auto package = benchPackage();
  std::size_t size = 0;
  for (auto _ : state) {
    auto frame = ArqService::packetframe(package.data());
    size = frame.size();
    benchmark::DoNotOptimize(frame);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(size));
}
BENCHMARK(BM_FrameLargestPackage);

void BM_ParseLargestFrame(benchmark::State& state) {
  platform::setLogLevel(platform::LogLevel::Off);
  const auto frame = ArqService::packetframe(benchPackage().data());
  std::vector<std::uint8_t> package;
  for (auto _ : state) {
    const int n = ArqTransceiver::parseFrame(frame.data(), static_cast<int>(frame.size()), package);
    if (n != kLargestReceived + 4) state.SkipWithError("the frame did not parse");
    benchmark::DoNotOptimize(package);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(frame.size()));
}
BENCHMARK(BM_ParseLargestFrame);

void BM_AssembleTwentyByteNotifications(benchmark::State& state) {
  platform::setLogLevel(platform::LogLevel::Off);
  auto service = std::make_shared<ArqService>();
  service->setTransceiver(std::make_shared<ArqSimpleTransceiver>());
  const auto frame = ArqService::packetframe(benchPackage().data());
  for (auto _ : state) {
    int result = 0;
    for (std::size_t at = 0; at < frame.size(); at += 20) {
      const int n = static_cast<int>(std::min<std::size_t>(20, frame.size() - at));
      result = service->arqOnFrameReceived(frame.data() + at, n);
    }
    if (result != kLargestReceived + 4) state.SkipWithError("the frame was not assembled");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(frame.size()));
}
BENCHMARK(BM_AssembleTwentyByteNotifications);

// Whole commands: the request crosses to the terminal's thread, its answer
// comes back as a notification and wakes the command.
void BM_LoopbackExchanges(benchmark::State& state) {
  platform::setLogLevel(platform::LogLevel::Off);
  platform::Thread linkThread("terminal link");
  linkThread.start();
  auto terminal = std::make_shared<sim::SimZF200>();
  auto link = std::make_shared<sim::LoopbackTransmit>(terminal, linkThread.runLoop());
  ArqMisc misc(link);
  for (auto _ : state) {
    if (misc.ledId(1, 1) != 0) {
      state.SkipWithError("an exchange failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
  linkThread.stop();
}
BENCHMARK(BM_LoopbackExchanges)->UseRealTime();

}  // namespace
BENCHMARK_MAIN();
