// The phone's side of the terminal's Bluetooth LE link: scans for terminals
// by name prefix, connects one, finds its service "FFFF" with the write
// characteristic "FF02" and the notifying ones, subscribes to them, writes
// request bytes in chunks and reports every event to one delegate. It moves
// opaque bytes and knows nothing of frames.
//
// Threads: the central's events (and so most delegate calls) run on the
// main run loop; the operations may be called from any thread. The state is
// kept under a lock that is never held while the delegate or the central is
// called.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/ble/ble.h"
#include "platform/foundation/bytes.h"
#include "platform/foundation/run_loop.h"

// Every method is optional: a delegate says which it implements, and only
// those are called.
class NVBTManagerDelegate {
 public:
  enum Callback : unsigned {
    kStartScan = 1u << 0,
    kStopScan = 1u << 1,
    kFindPeripheral = 1u << 2,
    kDidConnectPeripheral = 1u << 3,
    kDidConnectFaieldPeripheral = 1u << 4,
    kDidDisconnectPeripheral = 1u << 5,
    kBTIsBusy = 1u << 6,
    kReceiveData = 1u << 7,
    kAllCallbacks = 0xFFu,
  };
  virtual ~NVBTManagerDelegate() = default;
  // The callbacks this delegate implements (a set of Callback bits).
  virtual unsigned implementedCallbacks() const = 0;
  bool respondsTo(Callback callback) const { return (implementedCallbacks() & callback) != 0; }

  virtual void nvBTManagerStartScan() {}
  virtual void nvBTManagerStopScan() {}
  virtual void nvBTManagerFindPeripheral(const std::shared_ptr<ble::Peripheral>& /*peripheral*/) {}
  virtual void nvBTManagerDidConnectPeripheral(const std::shared_ptr<ble::Peripheral>& /*peripheral*/) {}
  virtual void nvBTManagerDidConnectFaieldPeripheral(
      const std::shared_ptr<ble::Peripheral>& /*peripheral*/) {}
  // None when Bluetooth was switched off while the link was ready.
  virtual void nvBTManagerDidDisconnectPeripheral(
      const std::shared_ptr<ble::Peripheral>& /*peripheral*/) {}
  virtual void nvBTManagerBTIsBusy() {}
  virtual void nvBTManagerReceiveData(const platform::bytes::Bytes& /*data*/) {}
};

class NVBTManager : public ble::CentralManagerDelegate,
                    public ble::PeripheralDelegate,
                    public std::enable_shared_from_this<NVBTManager> {
 public:
  static constexpr const char* kServiceUUID = "FFFF";
  static constexpr const char* kWriteUUID = "FF02";
  static constexpr const char* kNotifyUUID = "FF01";
  // The longest chunk one write carries (less when the link allows less).
  static constexpr std::size_t kChunkLength = 45;
  // Drops during set-up that reconnect on their own; the next one fails.
  static constexpr int kMaxReconnections = 3;
  // Scans of this many seconds or less run until stopScan.
  static constexpr double kShortestTimedScan = 5.0;

  // Connection states.
  static constexpr unsigned kNotConnected = 0;
  static constexpr unsigned kSettingUp = 1;
  static constexpr unsigned kReady = 2;

  // The one instance, on its own central.
  static std::shared_ptr<NVBTManager> sharedBTManager();
  // Bluetooth is on (as the shared instance's central sees it).
  static bool BTIsEnable();

  // A manager on a central of its own (the shared one is made by this).
  static std::shared_ptr<NVBTManager> create();
  NVBTManager();
  ~NVBTManager() override;
  NVBTManager(const NVBTManager&) = delete;
  NVBTManager& operator=(const NVBTManager&) = delete;

  // Without Bluetooth an alert "请开启蓝牙功能后重试！"; while scanning
  // nothing; else a scan with duplicates, reported with
  // nvBTManagerStartScan, that stops by itself after `seconds` (a timer of
  // the calling thread's run loop) only when they are more than 5.
  void startScan(double seconds);
  void stopScan();
  void startConnectPeripheral(const std::shared_ptr<ble::Peripheral>& peripheral);
  void disconnectPeripheral();
  // Writes `data` without response to "FF02" in chunks of the smaller of
  // 45 bytes and the link's maximum. Answers whether the link was ready to
  // take it (nothing is written otherwise).
  bool sendToDevice(const platform::bytes::Bytes& data);
  // Switches off the notifications of a "FFFF" characteristic, else
  // disconnects; only while connected.
  void cleanup();
  bool isCurrentPeripheralConnected() const;
  // The link is ready: connected and the write characteristic known.
  bool isReady() const;

  std::shared_ptr<NVBTManagerDelegate> btDelegate() const;
  void setBtDelegate(std::weak_ptr<NVBTManagerDelegate> delegate);
  unsigned btConnectState() const;
  const std::shared_ptr<ble::CentralManager>& centralManager() const { return central_; }
  // Names must begin with one of these to be reported; none: all pass.
  std::optional<std::vector<std::string>> filterPrefixsNames() const;
  void setFilterPrefixsNames(std::optional<std::vector<std::string>> prefixes);
  std::shared_ptr<ble::Peripheral> connectedPeripheral() const;
  std::shared_ptr<ble::Characteristic> characteristic_Write() const;
  bool isScanning() const;

  // ---- Central and peripheral events (main run loop) ----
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
  void peripheralDidDiscoverServices(ble::Peripheral& peripheral,
                                     const std::optional<ble::Error>& error) override;
  void peripheralDidDiscoverCharacteristicsForService(ble::Peripheral& peripheral,
                                                      const std::shared_ptr<ble::Service>& service,
                                                      const std::optional<ble::Error>& error) override;
  void peripheralDidUpdateValueForCharacteristic(
      ble::Peripheral& peripheral, const std::shared_ptr<ble::Characteristic>& characteristic,
      const std::optional<ble::Error>& error) override;

 private:
  // The step between a discovery and its report: the name filter.
  void findPeripheral(const std::shared_ptr<ble::Peripheral>& peripheral);
  bool passesFilter(const std::shared_ptr<ble::Peripheral>& peripheral) const;
  // The end of a connection (none: Bluetooth went off).
  void handleDisconnection(const std::shared_ptr<ble::Peripheral>& peripheral);
  // Connects as startConnectPeripheral does, without resetting the count of
  // automatic reconnections.
  void connect(const std::shared_ptr<ble::Peripheral>& peripheral);
  bool isCurrent(const ble::Peripheral& peripheral) const;

  void noticeBTStartScan();
  void noticeBTStopScan();
  void noticeBTFindPeripheral(const std::shared_ptr<ble::Peripheral>& peripheral);
  void noticeBTDidConnectPeripheral(const std::shared_ptr<ble::Peripheral>& peripheral);
  void noticeBTDidConnectFaieldPeripheral(const std::shared_ptr<ble::Peripheral>& peripheral);
  void noticeBTDidDisconnectPeripheral(const std::shared_ptr<ble::Peripheral>& peripheral);
  void noticeBTIsBusy();
  void noticeBTReceiveData(const platform::bytes::Bytes& data);

  std::shared_ptr<ble::CentralManager> central_;

  mutable std::mutex mutex_;  // guards everything below
  bool scanning_ = false;
  platform::TaskId scanTimer_ = 0;
  std::weak_ptr<platform::RunLoop> scanTimerLoop_;
  bool isSwitchPeripheral_ = false;
  std::shared_ptr<ble::Peripheral> switchTarget_;  // connected when the old link has ended
  std::weak_ptr<NVBTManagerDelegate> btDelegate_;
  unsigned btConnectState_ = kNotConnected;
  int reconnections_ = 0;  // automatic reconnections in a row
  std::optional<std::vector<std::string>> filterPrefixsNames_;
  std::shared_ptr<ble::Peripheral> connectedPeripheral_;
  std::shared_ptr<ble::Characteristic> characteristic_Write_;
};
