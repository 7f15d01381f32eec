// The world of one test: a virtual clock, a fresh data root, the bundle,
// a silent logger and the main run loop on the test's thread. Time moves
// only through advance(); runUntilIdle() runs every run loop, worker
// threads included, until nothing is left to do now.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/clock.h"

namespace platform {

class TestEnvironment {
 public:
  // A fixed start instant: 2024-05-06 10:00:00 in Asia/Shanghai.
  static constexpr TimeInterval kDefaultStart = 1714960800.0;

  struct Options {
    TimeInterval start = kDefaultStart;
    std::string bundleRoot;  // empty: the source tree's resources/
    bool keepDataRoot = false;
  };

  TestEnvironment();
  explicit TestEnvironment(Options options);
  ~TestEnvironment();
  TestEnvironment(const TestEnvironment&) = delete;
  TestEnvironment& operator=(const TestEnvironment&) = delete;

  static TestEnvironment* current();

  TimeInterval now() const;
  // Moves the clock forward, firing every delayed task and timer at its own
  // deadline in order, and running everything that becomes ready.
  void advance(TimeInterval seconds);
  // Runs ready work on every run loop until none is left and no outside
  // activity (a transfer in flight) is outstanding. Outside work that makes
  // no progress for the stall limit of real time (a deliberately hanging
  // peer) is left outstanding.
  void runUntilIdle();
  void setStallLimit(double realSeconds) { stallLimit_ = realSeconds; }
  // Runs ready work everywhere until `done` holds, waiting for outside
  // activity in between, for at most `realSeconds` of real time (for a
  // result that comes from a peer at its own pace). Answers whether `done`
  // held; the clock does not move.
  bool runUntil(const std::function<bool()>& done, double realSeconds = 30);

  const std::string& dataRoot() const { return dataRoot_; }
  const std::string& bundleRoot() const { return bundleRoot_; }
  // The source tree, for fixtures.
  static std::string sourceRoot();

 private:
  std::shared_ptr<VirtualClock> clock_;
  std::string dataRoot_;
  std::string bundleRoot_;
  double stallLimit_ = 10.0;
  bool keepDataRoot_ = false;
};

}  // namespace platform
