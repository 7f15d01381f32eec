// The link between the phone's frame service and a simulated ZF200: frames
// the phone sends go to the terminal on the link's run loop (the main one
// unless given), and the terminal's notifications and the end of the link
// reach the phone's DataReceiver there.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "platform/foundation/run_loop.h"
#include "readers/terminal/arq/data_transmit.h"
#include "tests/sim/zf200/sim_zf200.h"

namespace sim {

class LoopbackTransmit : public DataTransmit {
 public:
  explicit LoopbackTransmit(std::shared_ptr<SimZF200> terminal,
                            std::shared_ptr<platform::RunLoop> loop = nullptr);
  // Copies the frame for the terminal and takes all of it at once (none of
  // it while frames are refused).
  std::int32_t _arq_send_frame(const std::uint8_t* bytes, std::int32_t len) override;

  const std::shared_ptr<SimZF200>& terminal() const { return terminal_; }

  // The next `count` frames are not taken, as by a link that cannot write
  // (a switch to another terminal pending): the send answers 0. The record
  // of frames refused before starts afresh.
  void refuseFrames(int count);
  // When each refused frame was offered (clock time), in order.
  std::vector<platform::TimeInterval> refusedAt() const;

 private:
  std::shared_ptr<SimZF200> terminal_;
  std::shared_ptr<platform::RunLoop> loop_;
  mutable std::mutex mutex_;  // senders run on command threads
  int refuse_ = 0;
  std::vector<platform::TimeInterval> refusedAt_;
};

}  // namespace sim
