// The host's "clock" command: the phone's clock and the payment server's
// moved together, so that the phone's requests stay within the server's
// window of request times (a moved server alone refuses them as stale):
//   clock                          both clocks, as they are now
//   clock "yyyy-MM-dd HH:mm:ss"    both clocks to that time (read in the
//                                  server's zone), running on from there
//   clock now                      both back to the system's time
#pragma once

#include <atomic>
#include <iosfwd>
#include <memory>
#include <string>

#include "platform/foundation/clock.h"

namespace orin {

class Host;

// The phone's clock: the system clock moved by an offset, which may change
// while the application runs (it is read and written atomically). Run
// loops, timers and request times all read it as the one Clock. Delays
// already waited on keep their deadlines: after a move forward they are
// due at once, after a move back they come that much later.
class PhoneClock final : public platform::Clock {
 public:
  platform::TimeInterval now() const override;
  bool isVirtual() const override { return false; }

  // Seconds the phone is ahead of the system clock (behind when negative).
  platform::TimeInterval offset() const;
  void setOffset(platform::TimeInterval seconds);
  static platform::TimeInterval systemNow();

 private:
  std::atomic<platform::TimeInterval> offset_{0};
};

// Installs a PhoneClock as the process's clock (before the application
// starts: nothing may wait on the clock yet) and adds "clock" to the host;
// what it did is written to `out`. The server's control endpoint is
// reached with the secret it wrote to `controlSecretFile` (read at each
// command, so that a restarted server's new secret is taken).
void addClockCommand(Host& host, std::ostream& out, std::string controlSecretFile);

}  // namespace orin
