// Waiting in virtual time for what the run loops and the simulated devices
// bring about.
#pragma once

#include <functional>

#include "platform/foundation/test_environment.h"

// Runs the loops and moves the clock in steps of `step` seconds until
// `done` holds or `seconds` of virtual time have passed; answers whether
// `done` held.
inline bool advanceUntil(platform::TestEnvironment& env, const std::function<bool()>& done,
                         double seconds, double step = 0.1) {
  for (double t = 0; t < seconds; t += step) {
    env.runUntilIdle();
    if (done()) return true;
    env.advance(step);
  }
  env.runUntilIdle();
  return done();
}
