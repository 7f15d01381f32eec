// Bluetooth LE, central role: a central scans for peripherals, connects
// them and talks to their services' characteristics (notify, read, write
// with and without response). Events reach the delegates on the central's
// queue: the main run loop unless the central was created with another.
//
// The radio is simulated (simulated_radio.h): its peripherals are test
// code, and the test switches the radio on and off.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/bytes.h"
#include "platform/foundation/value_fwd.h"

namespace platform {
class RunLoop;
}

namespace ble {

class CentralManager;
class Peripheral;
class Service;
class SimulatedPeripheral;
class SimulatedRadio;

using Bytes = platform::bytes::Bytes;

// The radio's state as a central sees it.
enum class ManagerState {
  Unknown = 0,
  Resetting = 1,
  Unsupported = 2,
  Unauthorized = 3,
  PoweredOff = 4,
  PoweredOn = 5
};
enum class PeripheralState { Disconnected = 0, Connecting = 1, Connected = 2 };
enum CharacteristicProperty : unsigned {
  kPropertyRead = 0x02,
  kPropertyWriteWithoutResponse = 0x04,
  kPropertyWrite = 0x08,
  kPropertyNotify = 0x10,
};
enum class WriteType { WithResponse = 0, WithoutResponse = 1 };

// The platform's error codes, and above kAttribute the attribute errors a
// peripheral answers (kAttribute plus the attribute protocol's own code).
struct Error {
  enum Code {
    kUnknown = 0,
    kInvalidParameters = 1,
    kNotConnected = 3,
    // A link dropped: the peripheral stopped answering (its supervision
    // time-out passed), or it ended the link itself.
    kConnectionTimeout = 6,
    kPeripheralDisconnected = 7,
    kConnectionFailed = 10,
    kAttribute = 100,
    // The attribute request is not supported (the protocol's code 6).
    kNotSupported = kAttribute + 6
  };
  int code = kUnknown;
  std::string message;
};

// UUIDs are texts ("FFFF", "FF02" or 128-bit); compared without case.
std::string normalizeUUID(const std::string& uuid);

// Advertisement keys.
inline constexpr const char* kAdvertisementDataLocalNameKey = "kCBAdvDataLocalName";
inline constexpr const char* kAdvertisementDataServiceUUIDsKey = "kCBAdvDataServiceUUIDs";
inline constexpr const char* kAdvertisementDataManufacturerDataKey = "kCBAdvDataManufacturerData";

class Characteristic {
 public:
  const std::string& uuid() const { return uuid_; }
  unsigned properties() const { return properties_; }
  // The last value read or notified.
  Bytes value() const;
  bool isNotifying() const;
  std::shared_ptr<Service> service() const { return service_.lock(); }

 private:
  friend class CentralManager;
  friend class Peripheral;
  friend class SimulatedRadio;
  friend class SimulatedPeripheral;
  Characteristic(std::string uuid, unsigned properties, std::weak_ptr<Service> service);
  std::string uuid_;
  unsigned properties_;
  std::weak_ptr<Service> service_;
  Bytes value_;             // under the radio's lock
  bool notifying_ = false;  // under the radio's lock
};

class Service {
 public:
  const std::string& uuid() const { return uuid_; }
  // The characteristics discovered so far.
  std::vector<std::shared_ptr<Characteristic>> characteristics() const;
  std::shared_ptr<Peripheral> peripheral() const { return peripheral_.lock(); }

 private:
  friend class CentralManager;
  friend class Peripheral;
  friend class SimulatedRadio;
  friend class SimulatedPeripheral;
  Service(std::string uuid, std::weak_ptr<Peripheral> peripheral);
  std::string uuid_;
  std::weak_ptr<Peripheral> peripheral_;
  std::vector<std::shared_ptr<Characteristic>> characteristics_;  // under the radio's lock
};

// Every method is optional.
class PeripheralDelegate {
 public:
  virtual ~PeripheralDelegate() = default;
  virtual void peripheralDidDiscoverServices(Peripheral&, const std::optional<Error>&) {}
  virtual void peripheralDidDiscoverCharacteristicsForService(Peripheral&,
                                                              const std::shared_ptr<Service>&,
                                                              const std::optional<Error>&) {}
  // A value read or notified.
  virtual void peripheralDidUpdateValueForCharacteristic(Peripheral&,
                                                         const std::shared_ptr<Characteristic>&,
                                                         const std::optional<Error>&) {}
  // The answer to a write with response.
  virtual void peripheralDidWriteValueForCharacteristic(Peripheral&,
                                                        const std::shared_ptr<Characteristic>&,
                                                        const std::optional<Error>&) {}
  virtual void peripheralDidUpdateNotificationStateForCharacteristic(
      Peripheral&, const std::shared_ptr<Characteristic>&, const std::optional<Error>&) {}
  virtual void peripheralDidReadRSSI(Peripheral&, int /*rssi*/, const std::optional<Error>&) {}
};

// A peripheral as one central sees it: the same object for the same
// device every time this central meets it.
class Peripheral : public std::enable_shared_from_this<Peripheral> {
 public:
  const std::string& identifier() const { return identifier_; }
  // The advertised name, if any.
  std::optional<std::string> name() const;
  PeripheralState state() const;
  // The signal strength of the last advertisement or RSSI read.
  int rssi() const;
  // The services discovered so far.
  std::vector<std::shared_ptr<Service>> services() const;

  std::shared_ptr<PeripheralDelegate> delegate() const;
  void setDelegate(std::weak_ptr<PeripheralDelegate> delegate);

  // Operations need a connection; without one they do nothing. Any thread.
  // Empty lists: every service / characteristic.
  void discoverServices(const std::vector<std::string>& serviceUUIDs = {});
  void discoverCharacteristics(const std::vector<std::string>& uuids,
                               const std::shared_ptr<Service>& service);
  void setNotifyValue(bool enabled, const std::shared_ptr<Characteristic>& characteristic);
  // A write without response longer than maximumWriteValueLength is
  // dropped; a write with response answers through the delegate.
  void writeValue(const Bytes& data, const std::shared_ptr<Characteristic>& characteristic,
                  WriteType type);
  void readValue(const std::shared_ptr<Characteristic>& characteristic);
  void readRSSI();
  // The longest value one write may carry (from the link's MTU).
  std::size_t maximumWriteValueLength(WriteType type) const;

 private:
  friend class CentralManager;
  friend class SimulatedRadio;
  friend class SimulatedPeripheral;
  Peripheral(std::string identifier, std::weak_ptr<CentralManager> central);
  // Under the radio's lock.
  std::shared_ptr<SimulatedPeripheral> connectedDevice() const;

  std::string identifier_;
  std::weak_ptr<CentralManager> central_;
  // Under the radio's lock:
  std::weak_ptr<SimulatedPeripheral> device_;
  PeripheralState state_ = PeripheralState::Disconnected;
  int rssi_ = 0;
  std::vector<std::shared_ptr<Service>> services_;
  std::weak_ptr<PeripheralDelegate> delegate_;
};

class CentralManagerDelegate {
 public:
  virtual ~CentralManagerDelegate() = default;
  // The radio's state changed (also once after creation).
  virtual void centralManagerDidUpdateState(CentralManager&) = 0;
  virtual void centralManagerDidDiscoverPeripheral(CentralManager&,
                                                   const std::shared_ptr<Peripheral>&,
                                                   const platform::Value& /*advertisementData*/,
                                                   int /*rssi*/) {}
  virtual void centralManagerDidConnectPeripheral(CentralManager&,
                                                  const std::shared_ptr<Peripheral>&) {}
  virtual void centralManagerDidFailToConnectPeripheral(CentralManager&,
                                                        const std::shared_ptr<Peripheral>&,
                                                        const std::optional<Error>&) {}
  // A connection ended: no error when this central cancelled it. Switching
  // the radio off ends connections without this event.
  virtual void centralManagerDidDisconnectPeripheral(CentralManager&,
                                                     const std::shared_ptr<Peripheral>&,
                                                     const std::optional<Error>&) {}
};

class CentralManager : public std::enable_shared_from_this<CentralManager> {
 public:
  // A central on the simulated radio; its events run on `queue` (the main
  // run loop when none).
  static std::shared_ptr<CentralManager> create(std::weak_ptr<CentralManagerDelegate> delegate,
                                                std::shared_ptr<platform::RunLoop> queue = nullptr);
  ~CentralManager();

  // The radio's state now.
  ManagerState state() const;
  std::shared_ptr<CentralManagerDelegate> delegate() const;
  void setDelegate(std::weak_ptr<CentralManagerDelegate> delegate);

  // Reports advertising peripherals that offer one of the services (every
  // peripheral for an empty list). Without duplicates each peripheral is
  // reported once per scan. Ignored unless the radio is on. Any thread.
  void scanForPeripheralsWithServices(const std::vector<std::string>& serviceUUIDs,
                                      bool allowDuplicates = false);
  void stopScan();
  bool isScanning() const;

  // Connects (no time-out: waits until the device answers or the central
  // cancels). Ignored unless the radio is on.
  void connectPeripheral(const std::shared_ptr<Peripheral>& peripheral);
  // Ends a connection or a pending connect: didDisconnectPeripheral follows.
  void cancelPeripheralConnection(const std::shared_ptr<Peripheral>& peripheral);
  // The peripherals this central knows (met before) with those identifiers.
  std::vector<std::shared_ptr<Peripheral>> retrievePeripheralsWithIdentifiers(
      const std::vector<std::string>& identifiers);
  // The peripherals this central is connected to that offer one of the
  // services (any service for an empty list).
  std::vector<std::shared_ptr<Peripheral>> retrieveConnectedPeripheralsWithServices(
      const std::vector<std::string>& serviceUUIDs);

 private:
  friend class SimulatedRadio;
  friend class SimulatedPeripheral;
  friend class Peripheral;
  CentralManager() = default;
  // Runs the event on the central's queue after the radio's latency.
  void post(std::function<void()> event);

  std::shared_ptr<SimulatedRadio> radio_;
  std::shared_ptr<platform::RunLoop> queue_;
  // Under the radio's lock:
  std::weak_ptr<CentralManagerDelegate> delegate_;
  bool scanning_ = false;
  bool allowDuplicates_ = false;
  std::vector<std::string> scanServices_;
  std::vector<std::string> seenThisScan_;
  std::vector<std::shared_ptr<Peripheral>> known_;
};

}  // namespace ble
