// The test face of Bluetooth LE: the simulated radio with its power switch
// and the peripherals in range. A peripheral's firmware is test code: a
// SimulatedPeripheral subclass answers writes and reads and sends
// notifications. Its handlers run on the queue of the central that wrote or
// read, in order, before the central hears the answer.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/ble/ble.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/value.h"

namespace ble {

struct CharacteristicSpec {
  std::string uuid;
  unsigned properties = 0;
};

struct ServiceSpec {
  std::string uuid;
  std::vector<CharacteristicSpec> characteristics;
};

class SimulatedPeripheral : public std::enable_shared_from_this<SimulatedPeripheral> {
 public:
  SimulatedPeripheral(std::string identifier, std::optional<std::string> name,
                      std::vector<ServiceSpec> services);
  virtual ~SimulatedPeripheral();

  const std::string& identifier() const { return identifier_; }
  std::optional<std::string> name() const;
  void setName(std::optional<std::string> name);
  int rssi() const;
  void setRssi(int rssi);
  // What it advertises: the local name and the services' UUIDs unless set.
  platform::Value advertisement() const;
  void setAdvertisement(platform::Value advertisement);
  const std::vector<ServiceSpec>& services() const { return services_; }
  // The longest write without response (MTU minus 3); 182 by default.
  std::size_t maximumWriteLength() const;
  void setMaximumWriteLength(std::size_t length);
  // Connects fail while set.
  void setRefusesConnections(bool refuses);

  // ---- The firmware ----
  // A write from a central; an error fails a write with response.
  virtual std::optional<Error> onWrite(const std::string& /*characteristic*/, const Bytes& /*data*/,
                                       bool /*withResponse*/) {
    return std::nullopt;
  }
  // A read from a central: the value to answer.
  virtual Bytes onRead(const std::string& /*characteristic*/) { return {}; }
  virtual void onConnect() {}
  virtual void onDisconnect() {}
  virtual void onNotifyChanged(const std::string& /*characteristic*/, bool /*enabled*/) {}

  // Sends a notification to every connected central that subscribed to the
  // characteristic (any thread); answers whether one had.
  bool notify(const std::string& characteristic, const Bytes& data);
  // Drops every connection from this side: the central hears a
  // disconnection with the error (kPeripheralDisconnected: the peripheral
  // ended the link; kConnectionTimeout: it stopped answering).
  void disconnect(Error::Code reason = Error::kPeripheralDisconnected);

  // ---- For tests ----
  bool isConnected() const;
  bool isSubscribed(const std::string& characteristic) const;
  struct Write {
    std::string characteristic;
    Bytes data;
    bool withResponse = false;
  };
  // Every write received, in order.
  std::vector<Write> writes() const;

 private:
  friend class SimulatedRadio;
  friend class Peripheral;
  friend class CentralManager;
  std::string identifier_;
  std::vector<ServiceSpec> services_;
  // Under the radio's lock:
  std::optional<std::string> name_;
  int rssi_ = -50;
  std::optional<platform::Value> advertisement_;
  std::size_t maximumWriteLength_ = 182;
  bool refuses_ = false;
  std::vector<Write> writes_;
  std::weak_ptr<SimulatedRadio> radio_;
};

class SimulatedRadio : public std::enable_shared_from_this<SimulatedRadio> {
 public:
  // The radio of the process (fresh in each test), switched on.
  static std::shared_ptr<SimulatedRadio> shared();
  SimulatedRadio();
  ~SimulatedRadio();

  ManagerState powerState() const;
  // Every central hears the new state. Switching off ends every connection
  // (the centrals are not told of each) and every scan.
  void setPowerState(ManagerState state);

  // A peripheral comes in range and advertises (scanning centrals find it).
  void addPeripheral(const std::shared_ptr<SimulatedPeripheral>& peripheral);
  // It goes out of range: its connections drop as timed out.
  void removePeripheral(const std::shared_ptr<SimulatedPeripheral>& peripheral);
  // One more advertisement (seen again by scans that allow duplicates).
  void advertise(const std::shared_ptr<SimulatedPeripheral>& peripheral);
  std::vector<std::shared_ptr<SimulatedPeripheral>> peripherals() const;

  // How long every event takes over the air (0 by default: the next turn of
  // the central's queue).
  platform::TimeInterval latency() const;
  void setLatency(platform::TimeInterval seconds);

  // The lock of all Bluetooth state.
  static std::recursive_mutex& lock();

 private:
  friend class CentralManager;
  friend class Peripheral;
  friend class SimulatedPeripheral;
  // Under lock():
  void addCentral(const std::shared_ptr<CentralManager>& central);
  std::vector<std::shared_ptr<CentralManager>> centrals();
  // Reports the peripheral to the central if it scans for it.
  void announceTo(const std::shared_ptr<CentralManager>& central,
                  const std::shared_ptr<SimulatedPeripheral>& peripheral);
  std::shared_ptr<SimulatedPeripheral> inRange(const std::string& identifier) const;
  // Ends the peripheral's connections from its side with the error;
  // answers whether it had any.
  bool dropConnections(const std::shared_ptr<SimulatedPeripheral>& peripheral, Error::Code reason);
  // Completes a pending connect of the central to the peripheral.
  static void completeConnect(const std::shared_ptr<CentralManager>& central,
                              const std::shared_ptr<Peripheral>& peripheral);

  ManagerState power_ = ManagerState::PoweredOn;
  platform::TimeInterval latency_ = 0;
  std::vector<std::shared_ptr<SimulatedPeripheral>> peripherals_;
  std::vector<std::weak_ptr<CentralManager>> centrals_;
};

}  // namespace ble
