// The per-reader half of the first vendor's Bluetooth LE transport: one
// object per connected reader. It finds the reader's data service "FFA0"
// with its send ("FFA2"), receive ("FFA1") and second send ("FFA3")
// characteristics, subscribes to the reader's notifications, writes
// outgoing frames and hands incoming payloads to its controller through
// PeripheralDelegate. It knows nothing of frames.
//
// The platform's peripheral events arrive on the central's queue; sends
// run on the caller's thread under the instance's send lock. A chunked
// send (client code 11) waits for each chunk's confirmation, or paces its
// writes without response, on a condition of the one clock, so the caller
// must be a thread that may block (not the central's queue).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/ble/ble.h"
#include "platform/foundation/bytes.h"
#include "platform/foundation/condition.h"

// The reader's data service; also the service filter of scans.
inline constexpr const char* kGA_ServiceUUID_DireRuz = "FFA0";
// Host-to-reader writes.
inline constexpr const char* kGA_CharacteristicUUID_SendData = "FFA2";
// Found and recorded; never written.
inline constexpr const char* kGA_CharacteristicUUID_SendDataWithoutResponse = "FFA3";
// Reader-to-host notifications.
inline constexpr const char* kGA_CharacteristicUUID_ReceiveData = "FFA1";
// The broadcast-settings service: the scan filter of client code 12 only.
inline constexpr const char* kGA_ServiceUUID_BroadcastSettings = "FFE0";

class GA_BTv4PeripheralService;

// What a service object reports to its controller. Every method is
// required; the service calls them on the central's queue.
class PeripheralDelegate {
 public:
  virtual ~PeripheralDelegate() = default;
  // From the discovery object: a connection completed or ended.
  virtual void onPeripheralConnectivityChanged(
      const std::shared_ptr<GA_BTv4PeripheralService>& service) = 0;
  // From the discovery object: the central is resetting.
  virtual void onCentralManagerDidReset() = 0;
  virtual void onReceivedBTv4Data(const platform::bytes::Bytes& data,
                                  const std::shared_ptr<GA_BTv4PeripheralService>& service) = 0;
  virtual void onReceivedRSSI(int rssi) = 0;
  // Declared for errors of the service; nothing sends it.
  virtual void onBTv4Error_PeripheralService(int code) = 0;
  virtual void onCharacteristicFound_SendData() = 0;
  virtual void onCharacteristicFound_SendDataWithoutResponse() = 0;
  virtual void onCharacteristicFound_ReceiveData() = 0;
  // A write on "FFA2" was confirmed.
  virtual void onDidWriteValue() = 0;
  virtual void onCharacteristicFound_SendData_RestoreState() = 0;
  virtual void onCharacteristicFound_ReceiveData_RestoreState() = 0;
};

class GA_BTv4PeripheralService : public ble::PeripheralDelegate,
                                 public std::enable_shared_from_this<GA_BTv4PeripheralService> {
 public:
  using Bytes = platform::bytes::Bytes;

  // The service object of a connected reader: it becomes the peripheral's
  // delegate; the controller is held weakly. Receive text "FFA1", counters
  // -1, client code 7, no send data.
  static std::shared_ptr<GA_BTv4PeripheralService> initWithPeripheral(
      std::shared_ptr<ble::Peripheral> peripheral, std::weak_ptr<::PeripheralDelegate> controller);
  // Hands the peripheral's events to the discovery object, which ignores
  // them.
  ~GA_BTv4PeripheralService() override;
  GA_BTv4PeripheralService(const GA_BTv4PeripheralService&) = delete;
  GA_BTv4PeripheralService& operator=(const GA_BTv4PeripheralService&) = delete;

  // Drops the peripheral: afterwards sends and notification switches do
  // nothing (the central reset, or Bluetooth went off).
  void reset();
  // Asks the peripheral for the "FFA0" service only.
  void startDiscoverServices();
  // Writes to "FFA2". Client code 11: chunks of 18 bytes, each confirmed
  // (mode 0) or paced (mode 1: a pause after every fourth); a confirmation
  // that carries an error ends the send, as does the link going down. Any
  // other client code: one write with response. Nothing before "FFA2" is
  // found or after reset().
  void sendData(const Bytes& data);
  static bool isIosVersionLargerOrEqual(std::string_view version);
  // Does nothing.
  void sendNextByte() {}
  // Notification of the receive characteristic on or off.
  void setCharacteristicNotifications(bool enabled);
  void enteredBackground() { setCharacteristicNotifications(false); }
  void enteredForeground() { setCharacteristicNotifications(true); }
  // Each pair of hex digits as a byte; an odd last digit is ignored, a
  // pair that is not hex gives 0.
  static Bytes hexStringToBytes(std::string_view text);
  // Rebinds the characteristics of an already discovered service (a link
  // handed back connected), with the restore reports and without asking
  // for notifications.
  void restoreCharacteristics();
  // Notifications of the receive characteristic on, when both are held.
  void setupReadCharacteristicNotify();
  // The link ended: a chunked send waiting for a confirmation stops.
  void linkEnded();

  // ---- Accessors ----
  std::shared_ptr<ble::Peripheral> peripheral() const;
  Bytes tempSendData() const;
  void setTempSendData(Bytes data);
  int currSendDataIndex() const { return currSendDataIndex_.load(); }
  void setCurrSendDataIndex(int index) { currSendDataIndex_.store(index); }
  int didWriteValueCompletedCount() const { return didWriteValueCompletedCount_.load(); }
  void setDidWriteValueCompletedCount(int count) { didWriteValueCompletedCount_.store(count); }
  int objClientCode() const { return objClientCode_.load(); }
  void setObjClientCode(int code) { objClientCode_.store(code); }
  // The receive characteristic's UUID text ("FFA1", or "FFA2" when one
  // characteristic serves both ways).
  std::string characteristicUUID_ReceiveData() const;

  // ---- Class-level settings ----
  // 0: chunks written with response, each confirmed; 1: without response,
  // paced. Any non-zero mode is 1.
  static void setWriteResponseMode(int mode);
  static int writeResponseMode();
  // The pause after every fourth chunk without response is this value x
  // 0.00125 s (45.0 by default: 56.25 ms).
  static void setWriteWithoutResponseDelayInterval(double interval);
  static double writeWithoutResponseDelayInterval();
  // A 32-character text as 8-4-4-4-12 groups joined by hyphens; any other
  // text unchanged.
  static std::string Convert128bitUUID2PunctuatedByHyphens(std::string_view text);

  // ---- ble::PeripheralDelegate ----
  void peripheralDidDiscoverServices(ble::Peripheral& peripheral,
                                     const std::optional<ble::Error>& error) override;
  void peripheralDidDiscoverCharacteristicsForService(
      ble::Peripheral& peripheral, const std::shared_ptr<ble::Service>& service,
      const std::optional<ble::Error>& error) override;
  void peripheralDidUpdateValueForCharacteristic(
      ble::Peripheral& peripheral, const std::shared_ptr<ble::Characteristic>& characteristic,
      const std::optional<ble::Error>& error) override;
  void peripheralDidWriteValueForCharacteristic(
      ble::Peripheral& peripheral, const std::shared_ptr<ble::Characteristic>& characteristic,
      const std::optional<ble::Error>& error) override;
  void peripheralDidReadRSSI(ble::Peripheral& peripheral, int rssi,
                             const std::optional<ble::Error>& error) override;

 private:
  GA_BTv4PeripheralService() = default;
  std::shared_ptr<::PeripheralDelegate> controller() const;
  bool isOwn(const ble::Peripheral& peripheral) const;
  // The tests of characteristic discovery for one characteristic.
  void examineCharacteristic(const std::shared_ptr<ble::Characteristic>& characteristic,
                             bool restoring);
  bool isLinkUp(const std::shared_ptr<ble::Peripheral>& peripheral) const;
  void sendChunked(const std::shared_ptr<ble::Peripheral>& peripheral,
                   const std::shared_ptr<ble::Characteristic>& characteristic, const Bytes& data);

  // The send lock: held for a whole send and by the release.
  std::mutex sendMutex_;
  // Guards the fields below that the central's queue and senders share.
  mutable std::mutex mutex_;
  std::shared_ptr<ble::Peripheral> servicePeripheral_;
  std::weak_ptr<ble::Service> objCBService_DireRuz_;
  std::shared_ptr<ble::Characteristic> objCBCharacteristic_SendData_;
  std::shared_ptr<ble::Characteristic> objCBCharacteristic_ReceiveData_;
  std::shared_ptr<ble::Characteristic> objCBCharacteristic_SendDataWithoutResponse_;
  std::string objCBUUID_SendData_ = kGA_CharacteristicUUID_SendData;
  std::string objCBUUID_SendDataWithoutResponse_ = kGA_CharacteristicUUID_SendDataWithoutResponse;
  std::string objCBUUID_ReceiveData_ = kGA_CharacteristicUUID_ReceiveData;
  std::string characteristicUUID_ReceiveData_ = kGA_CharacteristicUUID_ReceiveData;
  std::weak_ptr<::PeripheralDelegate> peripheralDelegate_;
  Bytes tempSendData_;
  std::atomic<int> objClientCode_{7};
  std::atomic<int> currSendDataIndex_{-1};
  std::atomic<int> didWriteValueCompletedCount_{-1};

  // A chunked send waits here for confirmations, failures and the link's end.
  platform::Condition written_;
  std::atomic<int> failedWrites_{0};
  std::atomic<bool> linkEnded_{false};
};
