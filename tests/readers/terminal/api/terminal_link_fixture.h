// The terminal API over the Bluetooth LE link to the simulated ZF200
// peripheral, in virtual time: commands run on a command thread and block
// in their exchanges while the link delivers the answers on the main
// thread. The listener records every report as a line.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/ble/simulated_radio.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/thread.h"
#include "readers/terminal/api/mpos_main.h"
#include "tests/sim/zf200/sim_zf200_peripheral.h"
#include "tests/support/orin_test.h"

class RecordingMposListener : public MposMainListener {
 public:
  void onDeviceConnected() override { add("connected"); }
  void onDeviceDisConnected() override { add("disconnected"); }
  void onFindDevice(const std::shared_ptr<ble::Peripheral>& peripheral) override {
    std::lock_guard lock(m_);
    found_.push_back(peripheral);
  }
  void onFinishFindDevice() override { add("scan finished"); }
  void onQkenvError(std::int32_t code, const std::string& msg) override {
    add("error " + std::to_string(code) + " " + msg);
  }
  void onGetTrackData(const std::string& data, const std::string& bankNo) override {
    add("track " + data + " " + bankNo);
  }
  void onBackCardNo(const std::string& cardNo) override { add("card number " + cardNo); }
  void onTransStatusChange(std::int32_t status) override { add("status " + std::to_string(status)); }
  void onInitDeviceComplate(bool success) override {
    add(std::string("init complete ") + (success ? "YES" : "NO"));
  }
  void onBackCancelFLot() override { add("cancelled"); }

  std::vector<std::string> events() const {
    std::lock_guard lock(m_);
    return events_;
  }
  void clear() {
    std::lock_guard lock(m_);
    events_.clear();
  }
  std::vector<std::shared_ptr<ble::Peripheral>> found() const {
    std::lock_guard lock(m_);
    return found_;
  }

 private:
  void add(std::string event) {
    std::lock_guard lock(m_);
    events_.push_back(std::move(event));
  }
  mutable std::mutex m_;
  std::vector<std::string> events_;
  std::vector<std::shared_ptr<ble::Peripheral>> found_;
};

class TerminalLinkTest : public OrinTest {
 protected:
  TerminalLinkTest() {
    worker.start();
    peripheral->switchOn();
  }
  ~TerminalLinkTest() override {
    // A command still waiting ends with the link, so the worker can stop.
    peripheral->disconnect();
    env.runUntilIdle();
  }

  // Scans, connects the terminal and waits until the API is ready.
  void connect() {
    api->startScanDevice();
    env.runUntilIdle();
    const auto found = listener->found();
    ASSERT_FALSE(found.empty()) << "the scan found no terminal";
    api->stopScanDevice();
    api->conectionDevice(found.front());
    env.runUntilIdle();
    ASSERT_EQ(api->deviceStatus(), MposMain::kReady);
    listener->clear();
  }

  template <class R>
  struct Pending {
    std::mutex m;
    std::optional<R> result;
    std::optional<R> get() {
      std::lock_guard lock(m);
      return result;
    }
  };
  // Starts `f` on the command thread.
  template <class F>
  auto start(F f) {
    using R = decltype(f());
    auto pending = std::make_shared<Pending<R>>();
    worker.perform([f = std::move(f), pending]() mutable {
      R result = f();
      std::lock_guard lock(pending->m);
      pending->result = std::move(result);
    });
    return pending;
  }
  // Runs `f` on the command thread until it ends without the clock moving.
  template <class F>
  auto run(F f) -> decltype(f()) {
    auto pending = start(std::move(f));
    env.runUntil([&] { return pending->get().has_value(); });
    auto result = pending->get();
    if (!result) {
      ADD_FAILURE() << "the command is still waiting";
      return {};
    }
    return *result;
  }

  const std::shared_ptr<sim::SimZF200>& terminal() const { return peripheral->terminal(); }

  std::shared_ptr<sim::SimZF200Peripheral> peripheral = sim::SimZF200Peripheral::create();
  std::shared_ptr<RecordingMposListener> listener = std::make_shared<RecordingMposListener>();
  std::shared_ptr<MposMain> api = MposMain::getMposMain(listener);
  platform::Thread worker{"terminal command"};
};
