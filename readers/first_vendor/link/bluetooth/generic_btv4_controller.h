// The hub-facing face of the first vendor's Bluetooth LE transport: scans,
// connects and disconnects through the discovery object, sends through the
// current reader's service object, runs the scan and the
// characteristic-not-found timers (on the main thread), decides when a
// reader is ready (its send and receive characteristics both found) and
// reports everything to the hub.
//
// Reports from the discovery and service objects arrive on the central's
// queue and go on to the hub there; timer reports come from the main
// thread. The readiness flags are atomic: the queue, the main thread and
// the callers' threads share them.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/bytes.h"
#include "platform/foundation/timer.h"
#include "platform/foundation/value.h"
#include "readers/first_vendor/link/bluetooth/btv4_discovery.h"

// A found-list report of client codes 7 and 13.
struct GA_BTv4DeviceListDict {
  GA_PeripheralList foundPeripherals;
  GA_PeripheralList connectedPeripherals;
};

// What the controller reports to the hub. Every method is required.
class GA_GenericBTv4ControllerDelegate {
 public:
  virtual ~GA_GenericBTv4ControllerDelegate() = default;
  // The scan timer fired: the found readers and their strengths.
  virtual void onBTv4ScanTimeout(const GA_PeripheralList& peripherals, const std::vector<int>& RSSI) = 0;
  // The reader became ready.
  virtual void onBTv4DeviceConnected() = 0;
  // Client codes 7 and 13: the ready reader disconnected ({"name": ...}),
  // or nothing when Bluetooth was switched off or on.
  virtual void onBTv4DeviceDisconnectedWithDict(const std::optional<platform::Value>& dict) = 0;
  // Other client codes: a reader disconnected (its identifier text).
  virtual void onBTv4DeviceDisconnected(const std::string& identifier) = 0;
  // A notification payload of the current reader.
  virtual void onBTv4DataReceived(const platform::bytes::Bytes& data) = 0;
  virtual void onBTv4Error(int code) = 0;
  virtual void onBTv4DeviceListRefreshWithDict(const GA_BTv4DeviceListDict& dict) = 0;
  virtual void onBTv4DeviceListRefresh(const std::shared_ptr<ble::Peripheral>& connected,
                                       const GA_PeripheralList& foundDevices,
                                       const std::vector<int>& RSSI) = 0;
  virtual void onBTv4ReceivedRSSI(int rssi) = 0;
  // Client codes 11 and 12: a write on "FFA2" was confirmed.
  virtual void onBTv4DidWriteValue() = 0;
  virtual void onBTv4DidUpdateState(int state) = 0;
  // Never sent in this system.
  virtual void onBTv4WillRestoreState(const platform::Value& dict) = 0;
  virtual void onBTv4PeripheralRetrievedByUUID(const GA_PeripheralList& peripherals) = 0;
};

class GA_GenericBTv4Controller : public GA_BTv4DiscoveryDelegate,
                                 public PeripheralDelegate,
                                 public std::enable_shared_from_this<GA_GenericBTv4Controller> {
 public:
  // The one instance, made on first use: name filters empty, scan time-out
  // 1 s, characteristic-not-found time-out 10 s, minRSSI -127, client code
  // 7 (handed to the discovery object, which this first use makes), and
  // the discovery object's two delegates.
  static std::shared_ptr<GA_GenericBTv4Controller> sharedInstance();
  // The instance if it exists (nothing is made).
  static std::shared_ptr<GA_GenericBTv4Controller> existingInstance();
  // Drops the shared instance: its scan stops, its lists and timers go.
  static void releaseSharedController();
  ~GA_GenericBTv4Controller() override;
  GA_GenericBTv4Controller(const GA_GenericBTv4Controller&) = delete;
  GA_GenericBTv4Controller& operator=(const GA_GenericBTv4Controller&) = delete;

  std::shared_ptr<GA_BTv4PeripheralService> serviceForPeripheral(
      const std::shared_ptr<ble::Peripheral>& peripheral) const;
  // Receive notifications off / on for every connected reader.
  void didEnterBackgroundNotification();
  void didEnterForegroundNotification();

  void scanBTv4(const std::vector<std::string>& names, int scanTimeout, int minRSSI,
                double refreshInterval);
  void connectBTv4(const std::shared_ptr<ble::Peripheral>& peripheral, int characteristicNotFoundTimeout);
  // Error 5 without a peripheral, 4 while a reader is connected, 0 for a
  // reader connected or connecting; otherwise the discovery object
  // connects it (client codes 7 and 13 start the characteristic timer).
  void connectBTv4(const std::shared_ptr<ble::Peripheral>& peripheral);
  static bool isContainString(std::string_view text, std::string_view containString) {
    return GA_BTv4Discovery::isContainString(text, containString);
  }
  void disconnectBTv4();
  void triggerCallback_onBTv4DeviceConnected();
  void triggerCallback_onBTv4DeviceConnected_RestoreState();
  // Through the current service object; nothing without one.
  void sendBTv4Data(const platform::bytes::Bytes& data);
  void readRssiOfConnectedDevice();
  bool isBluetoothEnabled() const;
  bool isBluetoothUnsupported() const;
  bool isCBCentralManagerStatePoweredOff() const;
  void stopScanBTv4();
  // The discovery object's clearFoundPeripherals.
  void clearFoundPeripherals() override;
  std::optional<GA_PeripheralList> retrievePeripheralsWithUUID(const std::string& uuid);
  std::optional<GA_PeripheralList> retrieveConnectedPeripheralsWithServices(
      const std::vector<std::string>& serviceUUIDs);
  static platform::bytes::Bytes hexStringToBytes(std::string_view text) {
    return GA_BTv4PeripheralService::hexStringToBytes(text);
  }
  bool isConnectingPeripheral() const;
  static std::string convertPeripheralUUIDToNSString(const std::shared_ptr<ble::Peripheral>& peripheral) {
    return GA_BTv4Discovery::convertPeripheralUUIDToNSString(peripheral);
  }
  std::shared_ptr<ble::Peripheral> getConnectedPeripheral() const;

  // ---- Timers (started and stopped on the main thread) ----
  void startTimer_ScanBTv4();
  void stopTimer_ScanBTv4();
  void handleTimeout_ScanBTv4();
  void startTimer_CharacteristicNotFound();
  void stopTimer_CharacteristicNotFound();
  void handleTimeout_CharacteristicNotFound();

  // ---- Properties ----
  std::shared_ptr<GA_GenericBTv4ControllerDelegate> delegate() const;
  void setDelegate(std::weak_ptr<GA_GenericBTv4ControllerDelegate> delegate);
  bool isConnectedBTv4Device() const { return isConnectedBTv4Device_.load(); }
  int objClientCode() const { return objClientCode_.load(); }
  void setObjClientCode(int code);
  std::shared_ptr<GA_BTv4PeripheralService> objPeripheralService() const;
  std::vector<std::shared_ptr<GA_BTv4PeripheralService>> connectedServices() const;
  std::vector<std::string> targetDeviceNameArray() const;
  int scanDeviceTimeout() const { return scanDeviceTimeout_.load(); }
  void setScanDeviceTimeout(int seconds) { scanDeviceTimeout_.store(seconds); }
  int characteristicNotFoundTimeout() const { return characteristicNotFoundTimeout_.load(); }
  void setCharacteristicNotFoundTimeout(int seconds) { characteristicNotFoundTimeout_.store(seconds); }
  int minRSSI() const { return minRSSI_.load(); }
  void setMinRSSI(int rssi) { minRSSI_.store(rssi); }
  bool isFoundCharacteristic_SendDataWithoutResponse() const { return foundSendWithoutResponse_.load(); }

  // ---- GA_BTv4DiscoveryDelegate ----
  void onPeripheralDiscoveryDidRefresh() override;
  void onPeripheralDiscoveryDidRefreshWithRssiUpdated() override;
  void onPeripheralConnected() override;
  void onPeripheralDisconnectedWithDict(const platform::Value& dict) override;
  void onPeripheralDisconnected(const std::string& name, const std::string& PeripheralUUID) override;
  void onBTv4Error_Discovery(int code) override;
  void onBTv4DidUpdateState(int state) override;
  void onBTv4WillRestoreState(const platform::Value& dict) override;
  void onPeripheralRetrievedByUUID(const GA_PeripheralList& peripherals) override;

  // ---- PeripheralDelegate ----
  void onPeripheralConnectivityChanged(const std::shared_ptr<GA_BTv4PeripheralService>& service) override;
  void onCentralManagerDidReset() override;
  void onReceivedBTv4Data(const platform::bytes::Bytes& data,
                          const std::shared_ptr<GA_BTv4PeripheralService>& service) override;
  void onReceivedRSSI(int rssi) override;
  void onBTv4Error_PeripheralService(int code) override;
  void onCharacteristicFound_SendData() override;
  void onCharacteristicFound_SendDataWithoutResponse() override;
  void onCharacteristicFound_ReceiveData() override;
  void onDidWriteValue() override;
  void onCharacteristicFound_SendData_RestoreState() override;
  void onCharacteristicFound_ReceiveData_RestoreState() override;

 private:
  GA_GenericBTv4Controller() = default;
  void init();
  // Starts (after invalidating the earlier one) a one-shot timer on the
  // main run loop, when the time-out is at least 1 s.
  void startTimer(std::shared_ptr<platform::Timer> GA_GenericBTv4Controller::*slot, int timeout,
                  void (GA_GenericBTv4Controller::*handler)());
  void stopTimer(std::shared_ptr<platform::Timer> GA_GenericBTv4Controller::*slot);
  void dropCurrentService();
  bool isTrackingClient() const;

  std::shared_ptr<GA_BTv4Discovery> discovery_;
  mutable std::mutex mutex_;
  // Under mutex_:
  std::weak_ptr<GA_GenericBTv4ControllerDelegate> delegate_;
  std::shared_ptr<GA_BTv4PeripheralService> objPeripheralService_;
  std::vector<std::shared_ptr<GA_BTv4PeripheralService>> connectedServices_;
  std::vector<std::string> targetDeviceNameArray_;
  std::shared_ptr<platform::Timer> timer_CharacteristicNotFoundTimeout_;
  std::shared_ptr<platform::Timer> timer_ScanBTv4Timeout_;
  bool isRestoreBleState_ = false;

  std::atomic<bool> isConnectedBTv4Device_{false};
  std::atomic<int> objClientCode_{7};
  std::atomic<int> scanDeviceTimeout_{1};
  std::atomic<int> characteristicNotFoundTimeout_{10};
  std::atomic<int> minRSSI_{-127};
  std::atomic<bool> foundSendData_{false};
  std::atomic<bool> foundSendWithoutResponse_{false};
  std::atomic<bool> foundReceiveData_{false};
};
