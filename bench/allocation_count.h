// What a benchmark's thread allocates, for the aims that allocations show
// more reliably than a brief run's times: work that should take time in
// proportion to its size does not allocate more per byte as it grows (a
// copy of everything so far at every step would). A program that links
// bench/allocation_count.cpp counts every operator new, by thread.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>

// The bytes the calling thread has asked of operator new so far.
std::uint64_t benchBytesAllocatedOnThisThread();

// The bytes the calling thread allocates from the meter's construction on.
class AllocationMeter {
 public:
  AllocationMeter() : start_(benchBytesAllocatedOnThisThread()) {}
  std::uint64_t bytes() const { return benchBytesAllocatedOnThisThread() - start_; }

 private:
  std::uint64_t start_;
};

// Shows the most bytes allocated per byte of work in an iteration as the
// counter "allocated_per_byte", and ends the case with an error (which the
// brief run in scripts/bench fails on) when it is above `bound`, a figure
// of the bench's source with a wide margin over today's.
inline void checkAllocatedPerByte(benchmark::State& state, double perByte, double bound) {
  state.counters["allocated_per_byte"] = perByte;
  if (perByte > bound) {
    char message[160];
    std::snprintf(message, sizeof message,
                  "allocated %.1f bytes per byte of work, above its bound of %.1f (a copy of everything so far at "
                  "every step?)",
                  perByte, bound);
    state.SkipWithError(message);
  }
}
