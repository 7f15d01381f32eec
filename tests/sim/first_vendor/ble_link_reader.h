// A first-vendor Bluetooth LE reader on the simulated radio: the data
// service "FFA0" with "FFA1" (notify: the reader's answers), "FFA2" (the
// phone's writes; its properties settable, 0x1C for a reader that answers
// on "FFA2" too) and "FFA3", a name and a signal strength. Its firmware is
// onWrite: by default a handler's answer goes back as a notification.
//
// Faults: writes refused (with response: the confirmation carries an
// error), silence (no answers), a disconnection from the reader's side,
// Bluetooth switched off.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/ble/simulated_radio.h"
#include "platform/foundation/clock.h"

namespace sim {

class BleLinkReader : public ble::SimulatedPeripheral {
 public:
  using Bytes = ble::Bytes;
  using Handler = std::function<std::optional<Bytes>(const Bytes& written)>;

  struct Options {
    std::string identifier = "5F2A7C10-0000-4000-8000-00000000FFA0";
    std::optional<std::string> name = "ZEZUD-R188";
    unsigned sendProperties = ble::kPropertyWrite | ble::kPropertyWriteWithoutResponse;
    int rssi = -60;
    bool withSendWithoutResponse = true;  // the "FFA3" characteristic
  };

  BleLinkReader();
  explicit BleLinkReader(Options options);

  // A write's answer, notified on the receive characteristic ("FFA2" when
  // its properties are 0x1C, else "FFA1").
  void setHandler(Handler handler);
  // Notifies the bytes (from the reader's side, any thread).
  bool send(const Bytes& data);

  struct Faults {
    bool refuseWrites = false;  // writes with response fail
    bool silent = false;        // no answers
  };
  void setFaults(const Faults& faults);

  // Comes in range and advertises.
  void appear();
  // Bluetooth switched off or on (the radio of every central).
  static void setBluetoothPowered(bool on);

  struct TimedWrite {
    std::string characteristic;
    Bytes data;
    bool withResponse = false;
    platform::TimeInterval at = 0;
  };
  std::vector<TimedWrite> timedWrites() const;
  std::string receiveCharacteristic() const;

  // ---- ble::SimulatedPeripheral ----
  std::optional<ble::Error> onWrite(const std::string& characteristic, const Bytes& data,
                                    bool withResponse) override;

 private:
  static std::vector<ble::ServiceSpec> servicesOf(const Options& options);

  const Options options_;
  mutable std::mutex simMutex_;
  Handler handler_;
  Faults faults_;
  std::vector<TimedWrite> writes_;
};

}  // namespace sim
