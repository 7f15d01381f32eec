// The old PIN pad's core: decoding its one-byte frames as its
// send-and-decode thread does (display requests and acknowledgements of the
// command in flight, each acknowledged in turn), and the two long jobs:
// a reply of 255 pieces joined, and a receipt of 255 chunks split for the
// printer.
//
// Targets: at least 100,000 frames decoded a second on one core; the reply
// of 255 pieces and the receipt of 255 chunks in time linear in their size
// (the benchmarks over 64, 128 and 255 pieces show it).
// The brief run checks their allocations per byte against a bound each
// (bench/allocation_count.h), not their times.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <optional>

#include "bench/allocation_count.h"

#include "platform/foundation/run_loop.h"
#include "platform/foundation/test_environment.h"
#include "readers/first_vendor/legacy/DireRuz0_API/dire_ruz0_controller.h"

namespace {

using platform::bytes::Bytes;
using PadFields = DireRuz0CmdFields;

// A delegate that takes every report, so that each is delivered.
class PadBenchDelegate : public DireRuz0ControllerDelegate {
 public:
  bool implements(Callback) const override { return true; }
  void onDireRuz0RequestDisplayText(int text) override { benchmark::DoNotOptimize(text); }
  void onDireRuz0ReturnBatchData(const std::string& tlv) override { benchmark::DoNotOptimize(tlv.size()); }
};

std::shared_ptr<DireRuz0Controller> padBenchCore(const std::shared_ptr<PadBenchDelegate>& delegate) {
  auto core = DireRuz0Controller::sharedController();
  core->setDelegate(delegate);
  return core;
}

// One frame as the hub hands it over: its ID and resend byte in the record,
// then the decoding.
void padDecode(DireRuz0Controller& core, std::uint8_t id, const Bytes& data) {
  DireRuz0_CmdTempData::sharedInstance()->update([id](PadFields& f) {
    f.currReceivedCmdID = id;
    f.currCmdResendByte = 0;
  });
  core.DireRuz0DecodeCommandData(data);
}

// Each benchmark runs in a world of its own: a virtual clock (no reply
// timer fires) and the core's threads ended with it.
void BM_PadDecodeDisplayRequests(benchmark::State& state) {
  std::optional<platform::TestEnvironment> env(std::in_place);
  auto delegate = std::make_shared<PadBenchDelegate>();
  auto core = padBenchCore(delegate);
  const Bytes data = {0x02};
  auto main = platform::RunLoop::main();
  std::int64_t frames = 0;
  for (auto _ : state) {
    padDecode(*core, 0x21, data);
    if (++frames % 64 == 0) main->runReadyTasks();
  }
  main->runReadyTasks();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PadDecodeDisplayRequests);

void BM_PadDecodeAcknowledgements(benchmark::State& state) {
  std::optional<platform::TestEnvironment> env(std::in_place);
  auto delegate = std::make_shared<PadBenchDelegate>();
  auto core = padBenchCore(delegate);
  DireRuz0_CmdTempData::sharedInstance()->update([](PadFields& f) {
    f.currCmdName = "kCmdSet_DisableInputAmount_0x5C";
    f.currCmdID = 0x5C;
  });
  const Bytes data = {0x5C, 0x00};
  auto main = platform::RunLoop::main();
  std::int64_t frames = 0;
  for (auto _ : state) {
    padDecode(*core, 0xF1, data);
    if (++frames % 64 == 0) main->runReadyTasks();
  }
  main->runReadyTasks();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PadDecodeAcknowledgements);

// In the brief run joining a reply allocates 17.6 to 18.7 bytes per byte of
// it at 64 to 255 frames, splitting a receipt 4.3 to 4.4: the bounds, about
// twice that, hold them to time linear in the size, where copying the data
// so far (or what is left) at every frame or chunk would allocate half
// their count more per byte (32 more at 64 frames).
constexpr double kPadJoinAllocatedPerByte = 36;
constexpr double kPadSplitAllocatedPerByte = 10;

// A batch-data reply of n pieces of 200 bytes, joined.
void BM_PadJoinReplyPieces(benchmark::State& state) {
  std::optional<platform::TestEnvironment> env(std::in_place);
  auto delegate = std::make_shared<PadBenchDelegate>();
  auto core = padBenchCore(delegate);
  const int pieces = static_cast<int>(state.range(0));
  std::vector<Bytes> frames;
  for (int i = 1; i <= pieces; ++i) {
    Bytes frame = {static_cast<std::uint8_t>(pieces), static_cast<std::uint8_t>(i)};
    frame.resize(202, static_cast<std::uint8_t>(i));
    frames.push_back(std::move(frame));
  }
  auto main = platform::RunLoop::main();
  // The reply's bytes: each frame's data after its count and number.
  double replyBytes = 0;
  for (const Bytes& frame : frames) replyBytes += static_cast<double>(frame.size() - 2);
  double allocatedPerByte = 0;
  for (auto _ : state) {
    const AllocationMeter allocated;
    DireRuz0_CmdTempData::sharedInstance()->set(&PadFields::currCmdPieceNum, 0);
    for (const Bytes& frame : frames) padDecode(*core, 0x15, frame);
    main->runReadyTasks();
    allocatedPerByte = std::max(allocatedPerByte, static_cast<double>(allocated.bytes()) / replyBytes);
  }
  state.SetBytesProcessed(state.iterations() * pieces * 200);
  checkAllocatedPerByte(state, allocatedPerByte, kPadJoinAllocatedPerByte);
}
BENCHMARK(BM_PadJoinReplyPieces)->Arg(64)->Arg(128)->Arg(255);

// A receipt of n chunks of 240 bytes, split and its first chunk sent.
void BM_PadSplitReceipt(benchmark::State& state) {
  std::optional<platform::TestEnvironment> env(std::in_place);
  auto delegate = std::make_shared<PadBenchDelegate>();
  auto core = padBenchCore(delegate);
  const Bytes receipt(static_cast<std::size_t>(state.range(0)) * 240, 0x41);
  auto main = platform::RunLoop::main();
  double allocatedPerByte = 0;
  for (auto _ : state) {
    const AllocationMeter allocated;
    core->sendPrinterData(receipt);
    main->runReadyTasks();
    allocatedPerByte =
        std::max(allocatedPerByte, static_cast<double>(allocated.bytes()) / static_cast<double>(receipt.size()));
    // Every command turns the hub's device detection on again, and each
    // time a route poll is queued until the next poll runs; on a clock
    // that stood still they would pile up, and the cancels every command
    // makes would walk them all. The reply timer stopped, a second passes
    // between receipts, out of the time measured.
    state.PauseTiming();
    core->stopTimerInAllThread();
    env->advance(1);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(receipt.size()));
  checkAllocatedPerByte(state, allocatedPerByte, kPadSplitAllocatedPerByte);
}
BENCHMARK(BM_PadSplitReceipt)->Arg(64)->Arg(128)->Arg(255);

}  // namespace

BENCHMARK_MAIN();
