/*
 * Joins the phone's frame sender to a simulated terminal in the same process: the constructor
 * hooks the terminal's callbacks to the DataReceiver, and each accepted frame is copied and posted
 * to the run loop, so the sender never runs the terminal's code itself.
 */
#include "tests/sim/zf200/loopback_transmit.h"

#include "platform/foundation/clock.h"
#include "readers/terminal/arq/data_receiver.h"

namespace sim {

LoopbackTransmit::LoopbackTransmit(std::shared_ptr<SimZF200> terminal,
                                   std::shared_ptr<platform::RunLoop> loop)
    : terminal_(std::move(terminal)), loop_(loop ? std::move(loop) : platform::RunLoop::main()) {
  terminal_->attach(
      loop_, [](const Bytes& notification) { DataReceiver::sharedInstance()->onArqDataReceived(notification); },
      [] { DataReceiver::sharedInstance()->onArqFinishService(); });
}

std::int32_t LoopbackTransmit::_arq_send_frame(const std::uint8_t* bytes, std::int32_t len) {
  if (!bytes || len < 0) return -1;
  {
    std::lock_guard lock(mutex_);
    if (refuse_ > 0) {
      --refuse_;
      refusedAt_.push_back(platform::now());
      return 0;
    }
  }
  Bytes frame(bytes, bytes + len);
  // The posted task holds the terminal weakly: a frame still queued when the terminal is gone is
  // dropped instead of keeping it alive.
  std::weak_ptr<SimZF200> terminal = terminal_;
  loop_->perform([terminal, frame = std::move(frame)] {
    if (auto t = terminal.lock()) t->receive(frame);
  });
  return len;
}

void LoopbackTransmit::refuseFrames(int count) {
  std::lock_guard lock(mutex_);
  refuse_ = count;
  refusedAt_.clear();
}

std::vector<platform::TimeInterval> LoopbackTransmit::refusedAt() const {
  std::lock_guard lock(mutex_);
  return refusedAt_;
}

}  // namespace sim
