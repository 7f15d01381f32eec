// A simulated ZF200 on the main run loop and a command thread: commands run
// on the worker, as the card flow runs them, and block in their exchange
// while the terminal's answers arrive on the main thread.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/bytes.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/thread.h"
#include "readers/terminal/arq/arq_service.h"
#include "readers/terminal/arq/arq_transceiver.h"
#include "readers/terminal/arq/data_receiver.h"
#include "tests/sim/zf200/loopback_transmit.h"
#include "tests/support/orin_test.h"

class TerminalTest : public OrinTest {
 protected:
  template <class R>
  struct Pending {
    std::optional<R> result;
    platform::TimeInterval startedAt = 0;
    platform::TimeInterval endedAt = 0;
    // Seconds of the clock the command took.
    double took() const { return endedAt - startedAt; }
  };

  TerminalTest() { worker.start(); }
  ~TerminalTest() override {
    // A command still waiting ends with the link, so the worker can stop.
    DataReceiver::sharedInstance()->onArqFinishService();
    env.runUntilIdle();
  }

  // Starts `f` on the worker; its result reaches the main thread.
  template <class F>
  auto start(F f) {
    using R = decltype(f());
    auto pending = std::make_shared<Pending<R>>();
    pending->startedAt = env.now();
    worker.perform([f = std::move(f), pending]() mutable {
      R result = f();
      const platform::TimeInterval at = platform::now();
      platform::performOnMain([pending, result = std::move(result), at] {
        pending->result = result;
        pending->endedAt = at;
      });
    });
    return pending;
  }

  // Runs `f` on the worker until it ends without the clock moving.
  template <class F>
  auto run(F f) -> decltype(f()) {
    auto pending = start(std::move(f));
    env.runUntilIdle();
    if (!pending->result) {
      ADD_FAILURE() << "the command is still waiting";
      return {};
    }
    return *pending->result;
  }

  // The data of the last request the terminal received, as hex.
  std::string lastRequestHex() const {
    if (terminal->requests().empty()) return "(none)";
    return platform::bytes::hexEncode(terminal->requests().back().data, true);
  }
  // The time-out the last command set on the shared transceiver.
  int lastTimeOut() const { return ArqService::sharedInstance()->getTransceiver()->getArqTimeOut(); }

  std::shared_ptr<sim::SimZF200> terminal = std::make_shared<sim::SimZF200>();
  std::shared_ptr<sim::LoopbackTransmit> link = std::make_shared<sim::LoopbackTransmit>(terminal);
  platform::Thread worker{"terminal command"};
};

inline platform::bytes::Bytes hexBytes(const std::string& hex) {
  std::string digits;
  for (char c : hex)
    if (c != ' ') digits += c;
  return platform::bytes::hexDecode(digits).value();
}
