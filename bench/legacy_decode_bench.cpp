// The decoders of the old EMV readers' cores, fed frames as the hub hands
// them over, on the calling thread.
//
// The old audio reader's core: decoding frames that the host acknowledges
// (a display text during a transaction: named, guarded, acknowledged,
// reported), and joining a message sent in up to 255 pieces (EMV card
// data of 240 bytes a piece), which must take time in proportion to its
// length.
//
// Targets: at least 100,000 acknowledged frames decoded a second on one
// core; pieces joined at 50 MB/s or more, at every message length.
// The brief run checks the join's allocations per byte against a bound
// (bench/allocation_count.h), not its times.
//
// Each benchmark runs in a test environment of its own (a virtual clock
// that it moves on now and then, so that the acknowledgements and reports
// the frames schedule run instead of piling up). Another core's decoder
// goes beside these as a benchmark of its own.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

#include "bench/allocation_count.h"

#include "platform/foundation/test_environment.h"
#include "readers/first_vendor/legacy/RezUzova0_API/rez_uzova0_controller.h"

namespace {

using platform::bytes::Bytes;

// Frames decoded between two moves of the clock: a reader sends a few
// frames in the time an acknowledgement waits, so only a few delayed calls
// are ever pending on the decoding thread.
constexpr int kLegacyBenchDrainEvery = 16;

// A listener that takes every report and does nothing with it.
class LegacyBenchDelegate : public RezUzova0ControllerDelegate {
 public:
  bool implements(Callback) const override { return true; }
};

// The old audio reader's core with a listener, in a transaction the reader
// took (as far as the decoder's guard goes).
struct RezBenchCore {
  platform::TestEnvironment env;
  std::shared_ptr<RezUzova0Controller> core = RezUzova0Controller::sharedController();
  std::shared_ptr<LegacyBenchDelegate> delegate = std::make_shared<LegacyBenchDelegate>();

  RezBenchCore() { core->setDelegate(delegate); }
  void drain() {
    env.advance(0.5);
    env.runUntilIdle();
  }
};

void BM_RezDecodeAcknowledgedFrame(benchmark::State& state) {
  RezBenchCore bench;
  // A display text while the reader shows a transaction's progress: the
  // card-data request lets it pass the guard.
  RezUzova0_CmdTempData::sharedInstance()->set(&RezUzova0CmdFields::currCmdName, std::string("kCmdSet_getEmvCardData_0x2C"));
  const Bytes text{0x1B};
  int sinceDrain = 0;
  for (auto _ : state) {
    bench.core->RezUzova0DecodeCommandData(text, 0x21, 0x00);
    if (++sinceDrain == kLegacyBenchDrainEvery) {
      state.PauseTiming();
      bench.drain();
      RezUzova0_CmdTempData::sharedInstance()->set(&RezUzova0CmdFields::currCmdName, std::string("kCmdSet_getEmvCardData_0x2C"));
      sinceDrain = 0;
      state.ResumeTiming();
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RezDecodeAcknowledgedFrame);

// In the brief run joining allocates 15 to 18 bytes per byte of the message
// at every length (16 to 255 frames; the first message the most): the
// bound of about twice that holds it to time in proportion to the length,
// where a join that copied the message so far at every frame would
// allocate half the frame count more per byte (127 more at 255 frames).
constexpr double kRezJoinAllocatedPerByte = 32;

void BM_RezJoinMessageInPieces(benchmark::State& state) {
  RezBenchCore bench;
  const int pieces = static_cast<int>(state.range(0));
  constexpr std::size_t kPieceBytes = 240;
  std::vector<Bytes> frames;
  for (int i = 1; i <= pieces; ++i) {
    Bytes data{static_cast<std::uint8_t>(pieces), static_cast<std::uint8_t>(i)};
    data.resize(2 + kPieceBytes, static_cast<std::uint8_t>(i));
    frames.push_back(std::move(data));
  }
  // The message's bytes: each frame's data after its count and number.
  double messageBytes = 0;
  for (const Bytes& frame : frames) messageBytes += static_cast<double>(frame.size() - 2);
  double allocatedPerByte = 0;
  for (auto _ : state) {
    const AllocationMeter allocated;
    for (const Bytes& frame : frames) bench.core->RezUzova0DecodeCommandData(frame, 0x2D, 0x00);
    state.PauseTiming();
    allocatedPerByte = std::max(allocatedPerByte, static_cast<double>(allocated.bytes()) / messageBytes);
    bench.drain();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * pieces * static_cast<std::int64_t>(kPieceBytes));
  checkAllocatedPerByte(state, allocatedPerByte, kRezJoinAllocatedPerByte);
}
BENCHMARK(BM_RezJoinMessageInPieces)->Arg(16)->Arg(64)->Arg(255);

}  // namespace

BENCHMARK_MAIN();
