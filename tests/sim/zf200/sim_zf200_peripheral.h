// The simulated ZF200 as a Bluetooth LE peripheral "ZF200M-9012345": the
// service "FFFF" with the write-without-response characteristic "FF02" and
// the notifying "FF01". Frames the phone writes in chunks are gathered and
// handed to the terminal (SimZF200); its answers go out as notifications
// of 20 bytes on "FF01", and the terminal's end of service drops the link.
//
// Faults: connections refused, no "FF02", a drop instead of the next
// answer, a write maximum below 45, and (through the radio) Bluetooth off.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/ble/simulated_radio.h"
#include "tests/sim/zf200/sim_zf200.h"

namespace sim {

class SimZF200Peripheral : public ble::SimulatedPeripheral {
 public:
  static constexpr const char* kName = "ZF200M-9012345";
  static constexpr const char* kIdentifier = "ZF200-PERIPHERAL-0001";
  static constexpr int kNotificationBytes = 20;

  struct Options {
    std::string identifier = kIdentifier;
    std::optional<std::string> name = std::string(kName);
    bool withWriteCharacteristic = true;  // false: the service lacks "FF02"
    std::uint64_t seed = 1;
  };

  // A terminal whose answers run on the main run loop.
  static std::shared_ptr<SimZF200Peripheral> create(Options options);
  static std::shared_ptr<SimZF200Peripheral> create() { return create(Options{}); }

  SimZF200Peripheral(Options options, std::shared_ptr<SimZF200> terminal);

  const std::shared_ptr<SimZF200>& terminal() const { return terminal_; }
  // Comes in range of the process's radio / goes out of it.
  void switchOn();
  void switchOff();
  // The link drops instead of the next answer.
  void dropOnNextRequest();

  std::optional<ble::Error> onWrite(const std::string& characteristic, const Bytes& data,
                                    bool withResponse) override;
  void onDisconnect() override;

 private:
  // Hands every whole frame gathered so far to the terminal; bytes that
  // cannot start a frame are dropped.
  void gatherFrames();

  std::shared_ptr<SimZF200> terminal_;
  Bytes pending_;  // the bytes of a frame not yet complete (main run loop)
};

}  // namespace sim
