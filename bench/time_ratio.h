// The time of one job against another's, for the aims a bench
// states as a ratio to a peer ("within twice the time of ..."): unlike a
// speed, a ratio measured side by side holds on a loaded machine. The two
// take turns in rounds, and each one's quickest round counts, so that the
// pauses a busy machine makes fall out.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

// The quickest of `rounds` rounds of `each` runs of `work` against the
// quickest of as many of `peer`, the two alternating.
template <class Work, class Peer>
double quickestTimeRatio(Work work, Peer peer, int each = 200, int rounds = 25) {
  using Clock = std::chrono::steady_clock;
  auto round = [each](Clock::duration& quickest, auto& run) {
    const auto start = Clock::now();
    for (int k = 0; k < each; ++k) run();
    quickest = std::min(quickest, Clock::now() - start);
  };
  Clock::duration workTime = Clock::duration::max();
  Clock::duration peerTime = Clock::duration::max();
  for (int r = 0; r < rounds; ++r) {
    round(workTime, work);
    round(peerTime, peer);
  }
  return std::chrono::duration<double>(workTime) / std::chrono::duration<double>(peerTime);
}

// Shows the ratio as the counter `name` and ends the case with an error
// (which the brief run in scripts/bench fails on) when it is above its aim.
inline void checkTimeRatio(benchmark::State& state, const char* name, double ratio, double aim, const char* what) {
  state.counters[name] = ratio;
  if (ratio > aim) {
    char message[200];
    std::snprintf(message, sizeof message, "%s took %.2f times its peer's time (the quickest of alternating rounds), "
                  "its aim is at most %.1f", what, ratio, aim);
    state.SkipWithError(message);
  }
}
