// The Tavro Bluetooth reader's receive path: its 'm' reply frames arrive in
// notified values of 20 bytes, are reassembled, checked and parsed into the
// result record.
//
//   bench_second_vendor_ble --benchmark_counters_tabular=true
// The figure to hold: at least 100,000 frames a second (items_per_second)
// for the card-data replies of a stripe and a chip card.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/foundation/log.h"
#include "readers/second_vendor/audio/tavro_commands.h"
#include "readers/second_vendor/audio/transactioninfo.h"
#include "readers/second_vendor/bluetooth/tavro_ble_reply.h"
#include "readers/second_vendor/bluetooth/tavro_reply_assembler.h"
#include "tests/sim/second_vendor/tavro_ble_reader.h"

namespace {

using tavro::Bytes;

// An 'M' frame around a command string.
Bytes bleBenchRequest(const std::string& command) {
  const Bytes payload = tavro::hexToBytes(command);
  Bytes frame(payload.size() + 4, 0);
  frame[0] = 0x4D;
  frame[1] = static_cast<std::uint8_t>(payload.size() >> 8);
  frame[2] = static_cast<std::uint8_t>(payload.size());
  std::copy(payload.begin(), payload.end(), frame.begin() + 3);
  std::uint8_t check = 0;
  for (std::size_t i = 0; i + 1 < frame.size(); ++i) check ^= frame[i];
  frame.back() = check;
  return frame;
}

// The simulated reader's answers to the EMV card command of an order: the
// waiting answer and the card's record.
std::vector<Bytes> bleBenchCardReplies(bool chip) {
  std::vector<Bytes> answers;
  sim::TavroBleReader reader(
      {}, [&answers](const Bytes& frame) { answers.push_back(frame); }, [](double, std::function<void()>) {});
  const std::string order = "2024050600000001";
  const Bytes cash = {'2', '5', '0', '0'};
  const Transactioninfo info;
  const auto command = tavro::TavroCommandStrings::stat_RezUzovar(
      1, 1, 1, 1, {0x42, 0x3A, 0x77, 0x00}, Bytes{0x12, 0x34, 0x56}, 3, cash, 4, Bytes(order.begin(), order.end()),
      16, 30, info, 1714960800.0);
  reader.hear(bleBenchRequest(*command));
  if (chip) {
    reader.insertChip();
  } else {
    reader.swipe("6222021234567890", "2512");
  }
  return answers;
}

// The frames cut into the values the module notifies.
std::vector<Bytes> bleBenchValues(const std::vector<Bytes>& frames) {
  std::vector<Bytes> values;
  for (const auto& frame : frames) {
    for (std::size_t at = 0; at < frame.size(); at += 20) {
      values.emplace_back(frame.begin() + static_cast<long>(at),
                          frame.begin() + static_cast<long>(std::min(at + 20, frame.size())));
    }
  }
  return values;
}

void BM_ReassembleCheckAndParse(benchmark::State& state) {
  platform::setLogLevel(platform::LogLevel::Off);
  const auto frames = bleBenchCardReplies(state.range(0) == 1);
  const auto values = bleBenchValues(frames);
  tavro::BluetoothReplyLink link;
  link.emvMode = 1;
  TavroReplyAssembler assembler;
  auto res = std::make_unique<TavroResult>();
  std::int64_t parsed = 0;
  std::int64_t bytes = 0;
  for (auto _ : state) {
    for (const auto& value : values) {
      bytes += static_cast<std::int64_t>(value.size());
      if (assembler.feed(value) != TavroReplyAssembler::Outcome::Frame) continue;
      const Bytes frame = assembler.takeFrame();
      tavro::ReplyEffects effects;
      benchmark::DoNotOptimize(tavro::parseBluetoothReply(frame, link, *res, effects));
      ++parsed;
    }
  }
  if (parsed != static_cast<std::int64_t>(state.iterations() * frames.size())) {
    state.SkipWithError("a frame was not reassembled");
  }
  state.SetItemsProcessed(parsed);
  state.SetBytesProcessed(bytes);
  state.counters["values_per_frame"] = static_cast<double>(values.size()) / static_cast<double>(frames.size());
}
BENCHMARK(BM_ReassembleCheckAndParse)->Arg(0)->Arg(1)->ArgName("chip");

}  // namespace

BENCHMARK_MAIN();
