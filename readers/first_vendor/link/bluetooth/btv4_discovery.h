// The one Bluetooth LE central of the first vendor's link layer. It scans
// for readers that advertise the data service "FFA0" (client code 12:
// "FFE0"), filters them by name and, for some client codes, by signal
// strength, keeps the found readers with their strengths (refreshed, and
// silent readers dropped, for client codes 7 and 13), connects one reader
// at a time, makes the service object of a connected reader, and follows
// disconnections and the radio's power state.
//
// The central's events run on the serial queue
// "com.GA_BTv4Discovery.centralManager"; so does every change of the found
// lists, the last-seen times and the connected service objects (the
// refresh timer fires on the main thread and hands its work to the queue;
// an operation called elsewhere posts its change there). Reads from other
// threads take a snapshot under the object's lock.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ble/ble.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/thread.h"
#include "platform/foundation/timer.h"
#include "platform/foundation/value.h"
#include "readers/first_vendor/link/bluetooth/peripheral_service.h"

using GA_PeripheralList = std::vector<std::shared_ptr<ble::Peripheral>>;

// What the discovery object reports to its controller. Every method is
// required; reports from the central run on its queue, timer reports on
// the main thread.
class GA_BTv4DiscoveryDelegate {
 public:
  virtual ~GA_BTv4DiscoveryDelegate() = default;
  // A reader was added to or dropped from the found list; after a
  // disconnection; on a reset or power off.
  virtual void onPeripheralDiscoveryDidRefresh() = 0;
  // A reader was added or its strength updated; after a disconnection; on
  // a reset or power off.
  virtual void onPeripheralDiscoveryDidRefreshWithRssiUpdated() = 0;
  virtual void onPeripheralConnected() = 0;
  // Client codes 7 and 13: {"name": the reader's name or ""}.
  virtual void onPeripheralDisconnectedWithDict(const platform::Value& dict) = 0;
  // Other disconnections: the reader's name and its identifier text.
  virtual void onPeripheralDisconnected(const std::string& name,
                                        const std::string& PeripheralUUID) = 0;
  // 1 connection failed, 2 connect time-out, 3 already connected or connecting.
  virtual void onBTv4Error_Discovery(int code) = 0;
  // Declared; never sent.
  virtual void clearFoundPeripherals() = 0;
  // 0 unknown, 1 resetting, 2 unsupported, 3 unauthorized, 4 powered off,
  // 5 powered on.
  virtual void onBTv4DidUpdateState(int state) = 0;
  // Declared; never sent.
  virtual void onBTv4WillRestoreState(const platform::Value& dict) = 0;
  virtual void onPeripheralRetrievedByUUID(const GA_PeripheralList& peripherals) = 0;
};

class GA_BTv4Discovery : public ble::CentralManagerDelegate,
                         public ble::PeripheralDelegate,
                         public std::enable_shared_from_this<GA_BTv4Discovery> {
 public:
  // The one instance, made on first use with its central.
  static std::shared_ptr<GA_BTv4Discovery> sharedInstance();
  // The instance if it exists (nothing is made).
  static std::shared_ptr<GA_BTv4Discovery> existingInstance();
  ~GA_BTv4Discovery() override;
  GA_BTv4Discovery(const GA_BTv4Discovery&) = delete;
  GA_BTv4Discovery& operator=(const GA_BTv4Discovery&) = delete;

  int objClientCode() const { return objClientCode_.load(); }
  void setObjClientCode(int code) { objClientCode_.store(code); }

  static bool isOsxVersionLargerOrEqualTo10_9() { return false; }
  static bool isIosVersionLargerOrEqual(std::string_view version) {
    return GA_BTv4PeripheralService::isIosVersionLargerOrEqual(version);
  }
  // They do nothing.
  void loadSavedDevices() {}
  void addSavedDevice(const std::string& /*identifier*/) {}
  void removeSavedDevice(const std::string& /*identifier*/) {}

  // Starts a scan for "FFA0" advertisers ("FFE0" for client code 12); the
  // argument is not used.
  void startScanningForUUIDString(const std::string& uuidString);
  void stopScanning();
  // Drops the found readers not heard for more than 15 s (client codes 7
  // and 13, the application active, the refresh gate open).
  void handleInactiveDeviceByCheckingLateReceivedRssiTime();

  void connectPeripheral(const std::shared_ptr<ble::Peripheral>& peripheral);
  void disconnectPeripheral(const std::shared_ptr<ble::Peripheral>& peripheral);
  void disconnectTryingPeripheral();
  void clearFoundPeripherals();
  // The found lists, then every connected service object reset and dropped.
  void clearDevices();

  bool isCBCentralManagerStatePoweredOff() const;
  bool isBluetoothEnabled() const;
  bool isBluetoothUnsupported() const;

  // Clients 11 and 12, and the others alike here: the central's known
  // readers with that identifier, or nothing when there is none.
  std::optional<GA_PeripheralList> retrievePeripheralsWithUUID(const std::string& uuid);
  // The connected readers offering the services ("FFA0" for client codes 7
  // and 13), or nothing when there is none.
  std::optional<GA_PeripheralList> retrieveConnectedPeripheralsWithServices(
      const std::vector<std::string>& serviceUUIDs);

  // Whether `containString` occurs in `text` (never for an empty one).
  static bool isContainString(std::string_view text, std::string_view containString);
  // The peripheral's identifier text; "" for none.
  static std::string convertPeripheralUUIDToNSString(const std::shared_ptr<ble::Peripheral>& peripheral);
  // The peripheral of the first connected service object.
  std::shared_ptr<ble::Peripheral> getConnectedPeripheral() const;
  static bool isPeripheralConnected(const std::shared_ptr<ble::Peripheral>& peripheral);
  static bool isPeripheralConnectedOrConnecting(const std::shared_ptr<ble::Peripheral>& peripheral);
  bool isConnectingPeripheral() const;

  // ---- Timers (started and stopped on the main thread) ----
  void startTimer_TriggerDeviceListRefreshWhenRssiUpdated();
  void stopTimer_TriggerDeviceListRefreshWhenRssiUpdated();
  void handleTimeout_TriggerDeviceListRefreshWhenRssiUpdated();
  // Armed by nothing in the system.
  void startTimer_ConnectPeripheralTimeout();
  void stopTimer_ConnectPeripheralTimeout();
  void handleTimeout_ConnectPeripheralTimeout();

  // ---- Properties ----
  std::vector<std::string> targetDeviceNameArray() const;
  void setTargetDeviceNameArray(std::vector<std::string> names);
  double rssiRefreshInterval() const;
  void setRssiRefreshInterval(double seconds);
  int minRSSI() const { return minRSSI_.load(); }
  void setMinRSSI(int rssi) { minRSSI_.store(rssi); }
  bool pendingInit() const { return pendingInit_.load(); }
  bool isAllowTriggerDeviceListRefreshWhenRssiUpdated() const { return gate_.load(); }
  std::shared_ptr<GA_BTv4DiscoveryDelegate> discoveryDelegate() const;
  void setDiscoveryDelegate(std::weak_ptr<GA_BTv4DiscoveryDelegate> delegate);
  std::shared_ptr<::PeripheralDelegate> peripheralDelegate() const;
  void setPeripheralDelegate(std::weak_ptr<::PeripheralDelegate> delegate);
  std::shared_ptr<ble::Peripheral> peripheralTryingToConnect() const;
  GA_PeripheralList foundPeripherals() const;
  std::vector<int> foundRSSIs() const;
  std::vector<std::shared_ptr<GA_BTv4PeripheralService>> connectedServices() const;
  GA_PeripheralList connectedPeripherals() const;
  std::map<std::string, platform::TimeInterval> scannedDeviceRssiLastUpdatedTime() const;
  const std::shared_ptr<ble::CentralManager>& centralManager() const { return centralManager_; }
  // The run loop of the central's queue.
  std::shared_ptr<platform::RunLoop> centralQueue() { return queue_.runLoop(); }

  // ---- ble::CentralManagerDelegate ----
  void centralManagerDidUpdateState(ble::CentralManager& central) override;
  void centralManagerDidDiscoverPeripheral(ble::CentralManager& central,
                                           const std::shared_ptr<ble::Peripheral>& peripheral,
                                           const platform::Value& advertisementData,
                                           int rssi) override;
  void centralManagerDidConnectPeripheral(ble::CentralManager& central,
                                          const std::shared_ptr<ble::Peripheral>& peripheral) override;
  void centralManagerDidFailToConnectPeripheral(ble::CentralManager& central,
                                                const std::shared_ptr<ble::Peripheral>& peripheral,
                                                const std::optional<ble::Error>& error) override;
  void centralManagerDidDisconnectPeripheral(ble::CentralManager& central,
                                             const std::shared_ptr<ble::Peripheral>& peripheral,
                                             const std::optional<ble::Error>& error) override;

 private:
  GA_BTv4Discovery();
  void init();
  // Runs the change on the central's queue: now when called there, else
  // posted in order.
  void onQueue(std::function<void()> change);
  bool isTrackingClient() const;  // client codes 7 and 13
  bool passesNameFilter(const std::optional<std::string>& name) const;
  bool acceptsAdvertisement(const platform::Value& advertisement,
                            const std::optional<std::string>& name) const;
  // Under mutex_: removes the silent readers; answers how many went.
  int dropSilentReaders();
  void cancelTryingPeripheral();

  mutable std::mutex mutex_;
  platform::SerialQueue queue_{"com.GA_BTv4Discovery.centralManager"};
  std::shared_ptr<ble::CentralManager> centralManager_;
  std::atomic<int> objClientCode_{7};
  std::atomic<int> minRSSI_{-127};
  std::atomic<bool> pendingInit_{true};
  std::atomic<bool> gate_{true};
  // Under mutex_:
  std::vector<std::string> targetDeviceNameArray_;
  double rssiRefreshInterval_ = 5.0;
  std::weak_ptr<GA_BTv4DiscoveryDelegate> discoveryDelegate_;
  std::weak_ptr<::PeripheralDelegate> peripheralDelegate_;
  std::shared_ptr<ble::Peripheral> peripheralTryingToConnect_;
  bool isSuccessConnected_ = false;
  bool isRestoreBleState_ = false;
  std::shared_ptr<platform::Timer> timer_ConnectPeripheralTimeout_;
  std::shared_ptr<platform::Timer> timer_TriggerDeviceListRefreshWhenRssiUpdated_;
  std::map<std::string, platform::TimeInterval> scannedDeviceRssiLastUpdatedTime_;
  GA_PeripheralList foundPeripherals_;
  std::vector<int> foundRSSIs_;
  std::vector<std::shared_ptr<GA_BTv4PeripheralService>> connectedServices_;
  GA_PeripheralList connectedPeripherals_;
};
