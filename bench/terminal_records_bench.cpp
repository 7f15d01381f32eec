// The terminal's EMV records and card answers, and the EMV configuration
// load over a loopback link to a simulated terminal.
//
//   bench_terminal_records --benchmark_counters_tabular=true
// The figures to hold, on one core: at least 5 million EmvParam writes with
// EmvReturn reads a second, 2 million EmvConfig writes and 5 million
// three-track magnetic answers parsed; the whole configuration load (34
// exchanges) under 50 ms.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "platform/foundation/bytes.h"
#include "platform/foundation/log.h"
#include "platform/foundation/thread.h"
#include "readers/terminal/arq/arq_emv.h"
#include "readers/terminal/arq/arq_magc.h"
#include "readers/terminal/arq/arq_transceiver.h"
#include "readers/terminal/arq/emv_records.h"
#include "readers/terminal/device_about.h"
#include "tests/sim/zf200/loopback_transmit.h"
#include "tests/sim/zf200/zf200_wire.h"

namespace {

using platform::bytes::Bytes;

void BM_EmvParamOutReturnIn(benchmark::State& state) {
  const std::uint8_t pinParameter[8] = {0x12, 0x34, 0x56, 0x78, 0xFF, 0x00, 0x00, 0x01};
  EmvParam param;
  param.setTransType(2);
  param.setCash(20.50);
  param.setTransReqAmt(4);
  param.setForceOnline(true);
  param.setPinAlgorithm(1);
  param.setPinParam(pinParameter, 8);
  // A start answer with a PIN block and 20 data bytes.
  const Bytes answer =
      platform::bytes::hexDecode("000000010000000100010000000111223344556677880020" +
                                 std::string(40, '9'))
          .value();
  Bytes request;
  EmvReturn result;
  for (auto _ : state) {
    const int written = param.outEmvParam(request, 0);
    const int read = result.inEmvReturn(answer, 0);
    if (written != 42 || read != static_cast<int>(answer.size()))
      state.SkipWithError("a record did not go through");
    benchmark::DoNotOptimize(request.data());
    benchmark::DoNotOptimize(result);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EmvParamOutReturnIn);

void BM_EmvConfigOut(benchmark::State& state) {
  EmvConfig config;
  config.setStatus(52);
  config.setDefaultDdol("9f94952abcde");
  config.setDefaultTdol("11223344556677889912");
  config.setMerchantName("welcome");
  config.setIfdSerialNum("aaffbbcc");
  Bytes request;
  for (auto _ : state) {
    if (config.outEmvConfig(request, 0) != 103) state.SkipWithError("the record is not 103 bytes");
    benchmark::DoNotOptimize(request.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EmvConfigOut);

void BM_AnalyseThreeTracks(benchmark::State& state) {
  platform::setLogLevel(platform::LogLevel::Off);
  const std::string fixed =
      "076222021234567890123F" + platform::bytes::hexEncode(std::string("2812220"), true);
  const std::string track1 = platform::bytes::hexEncode(std::string(76, 'B'), true);
  const std::string track2 = platform::bytes::hexEncode(std::string(37, '6'), true);
  const std::string track3 = platform::bytes::hexEncode(std::string(104, '9'), true);
  // The answer package of a magnetic read: type, id, BCD length of what
  // follows (the response code and the answer, 240 bytes), response code
  // and the answer.
  const Bytes body =
      platform::bytes::hexDecode("0000" + fixed + "4C" + track1 + "25" + track2 + "68" + track3).value();
  const Bytes package = sim::zf200Append(sim::zf200Append({0x03, 0x01}, sim::zf200Bcd(body.size(), 2)), body);
  ArqSimpleTransceiver transceiver;
  int length = 0;
  transceiver.buildSendPackage(0x03, 0x01, &length);
  if (!transceiver.acceptResponse(package)) state.SkipWithError("the answer was not taken");
  MagcCard card;
  for (auto _ : state) {
    if (card.analyseTransceiver(&transceiver) != 0) state.SkipWithError("the answer did not parse");
    benchmark::DoNotOptimize(card);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AnalyseThreeTracks);

// The configuration, ten applications and 23 keys, each request crossing
// to the terminal's thread and its answer coming back.
void BM_ConfigurationLoad(benchmark::State& state) {
  platform::setLogLevel(platform::LogLevel::Off);
  platform::Thread linkThread("terminal link");
  linkThread.start();
  auto terminal = std::make_shared<sim::SimZF200>();
  auto link = std::make_shared<sim::LoopbackTransmit>(terminal, linkThread.runLoop());
  ArqEmvFile file(link);
  for (auto _ : state) {
    if (DeviceAbout::initEmvConfigSet(file, "ZF200M-0123456789012", "8981100581230045",
                                      "welcome") != 0 ||
        DeviceAbout::setEmvAid(file) != 0 || DeviceAbout::setEmvCapk(file) != 0) {
      state.SkipWithError("the load failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
  linkThread.stop();
}
BENCHMARK(BM_ConfigurationLoad)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
