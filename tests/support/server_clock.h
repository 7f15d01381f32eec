// Time passing for the stand-in payment server and the phone alike: for
// what the server allows only so often or holds for a while (text-message
// codes, wrong passwords). Both clocks move on by the same span, so the
// requests stay of the server's time.
#pragma once

#include "platform/foundation/test_environment.h"
#include "platform/foundation/value.h"
#include "tests/support/payserver_process.h"

namespace server_clock {

inline void moveOn(platform::TestEnvironment& env, const PayServerProcess& server, double seconds) {
  const double serverNow = platform::doubleOf(server.control({{"get", "clock"}}), "now");
  env.advance(seconds);
  server.control({{"clock", serverNow + seconds}});
}

}  // namespace server_clock
