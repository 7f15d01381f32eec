// The Bluetooth LE central of the Tavro Bluetooth reader (reader type 24)
// and its transparent link. It scans and keeps each peripheral found with
// an advertised name as a TavroMyPeripheral; it connects the chosen one,
// discovers the module's transparent serial service, its vendor
// characteristics and Device Information, checks the module's revision and
// switches the transparent notifications on. Then it carries the reader's
// commands: each goes out as one 'M' frame (0x4D, the payload length, the
// payload, the XOR of all before it), and the 'm' frames coming back in
// notified values are reassembled, checked, parsed by the command API's
// parser and reported to its callback.
//
// Threads: the central's events all arrive on the main run loop, and the
// reassembly runs there. Accepted frames are parsed in order on one serial
// background queue, where the callback hears their results. An open and a
// close block their calling thread until the link has answered (see
// TavroBlockingWait); sends may come from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ble/ble.h"
#include "readers/second_vendor/audio/tavro_hex.h"
#include "readers/second_vendor/audio/tavro_result.h"
#include "readers/second_vendor/bluetooth/communication_callback.h"
#include "readers/second_vendor/bluetooth/reliable_burst_data.h"
#include "readers/second_vendor/bluetooth/tavro_blocking_wait.h"
#include "readers/second_vendor/bluetooth/tavro_my_peripheral.h"
#include "readers/second_vendor/bluetooth/tavro_reply_assembler.h"

namespace platform {
class Timer;
}

// The decimal digits of each byte of a hex text, in turn ("4142" gives
// "6566"); nothing for a text of odd length.
std::optional<std::string> stringFromHexString(std::string_view hex);

// The bytes of a hex text, at most 4,096 (the conversion of the command
// strings: an odd last digit is ignored, a character that is no hex digit
// keeps the nibble the byte before had).
tavro::Bytes HexToBin(std::string_view hex);

class ITBluetoothController : public ble::CentralManagerDelegate,
                              public ble::PeripheralDelegate,
                              public MyPeripheralDelegate,
                              public ReliableBurstDataDelegate,
                              public std::enable_shared_from_this<ITBluetoothController> {
 public:
  // The built-in UUIDs of the module.
  static constexpr const char* kTransparentService = "49535343-FE7D-4AE5-8FA9-9FAFD205E455";
  static constexpr const char* kTransparentWrite = "49535343-8841-43F4-A8D4-ECBE34729BB3";
  static constexpr const char* kTransparentRead = "49535343-1E4D-4BD9-BA61-23C647249616";
  static constexpr const char* kConnectionParameter = "49535343-6DAA-4D02-ABF6-19569ACA69FE";
  static constexpr const char* kAirPatch = "49535343-ACA3-481C-91EC-D85E28A60318";
  static constexpr const char* kDeviceInformation = "180A";
  // The largest payload of one frame (the 2,048-byte frame buffer).
  static constexpr std::size_t kMaxPayload = 2044;
  // The most devices one scan keeps.
  static constexpr std::size_t kMaxDevices = 255;
  static constexpr long kBluetoothOffCode = 14;
  static constexpr const char* kBluetoothOffText = "从控制中心关掉了蓝牙";

  // Parses one accepted frame into the record; the command API's
  // ParseResult.
  using Parser = std::function<int(tavro::ByteView frame, int length, TavroResult& res)>;

  // A shared instance made on first use (nothing uses it: the command API
  // makes its own link).
  static std::shared_ptr<ITBluetoothController> getInstance();
  ITBluetoothController();
  ~ITBluetoothController() override;

  // ---- What the command API calls ----
  // Makes the central (its events on the main run loop) and forgets any
  // configured UUIDs.
  void open();
  void setDebug(int debug);
  void setCommunication(std::weak_ptr<CommunicationCallBack> callback);
  std::shared_ptr<CommunicationCallBack> communication() const;
  void setParser(Parser parser);
  // Empties the device list; the scan starts 0.5 s later (on the main run
  // loop).
  void startScan(std::weak_ptr<DeviceSearchListener> listener);
  // Held weakly: the listener (the adapter) holds the command API that
  // holds this link.
  void setItdeviceListener(std::weak_ptr<DeviceSearchListener> listener);
  std::shared_ptr<DeviceSearchListener> itdeviceListener() const;
  // Stops the scan, also one that has not started yet.
  void stopScan();
  // Opens the link to a peripheral found by the scan: 0 open, -1 not. Blocks
  // the calling thread 1 s, then until the module's transparent service is
  // found or the time-out (whole seconds of the milliseconds) has passed.
  int openDevice(const std::shared_ptr<ble::Peripheral>& peripheral, std::weak_ptr<CommunicationCallBack> cb,
                 std::int64_t timeout);
  // The same by the peripheral's identifier (one this central has met).
  int openDevice(const std::string& identifier, std::weak_ptr<CommunicationCallBack> cbDelegate,
                 std::int64_t timeout);
  // Ends the link; blocks until the disconnection was seen, then closeOk.
  void closeDevice();
  bool getCommState() const { return comm_state_.load(); }
  // One frame around the payload, written in one write: the write type used
  // (0 also when nothing was written: no link, or a payload over 2,044
  // bytes). The time-out is not used.
  std::int64_t sendTransparentData(tavro::ByteView data, std::int64_t timeout);
  // The time-out the last send was given, in ms (for inspection: the link
  // does not use it).
  std::int64_t lastSendTimeout() const { return lastSendTimeout_.load(); }

  // ---- Configuration ----
  // A transparent service of another module (nothing: the built-in one).
  void configureTransparentServiceUUID(const std::optional<std::string>& service,
                                       const std::optional<std::string>& txUUID,
                                       const std::optional<std::string>& rxUUID);
  void configureDeviceInformationServiceUUID(const std::optional<std::string>& UUID1,
                                             const std::optional<std::string>& UUID2);

  // ---- Devices ----
  // Asks the central to connect the wrapper's peripheral (status 0 only).
  void connectDevice(const std::shared_ptr<TavroMyPeripheral>& device);
  void disconnectDevice(const std::shared_ptr<TavroMyPeripheral>& device);
  // The wrapper of the peripheral, added to the list (with the listener
  // told) when it is new; only its name changes when it is listed.
  std::shared_ptr<TavroMyPeripheral> addDiscoverPeripheral(const std::shared_ptr<ble::Peripheral>& peripheral,
                                                           const std::string& advName);
  // The connected peripheral's wrapper (listed, or a new one), status 2.
  std::shared_ptr<TavroMyPeripheral> storeMyPeripheral(const std::shared_ptr<ble::Peripheral>& peripheral);
  // The listed wrapper back to status 0.
  void removeMyPeripheral(const std::shared_ptr<ble::Peripheral>& peripheral);
  std::vector<std::shared_ptr<TavroMyPeripheral>> devicesList() const;
  std::vector<std::shared_ptr<TavroMyPeripheral>> connectedPeripheralList() const;
  int devicesListIndex() const;
  std::shared_ptr<TavroMyPeripheral> myCurrentPeripheral() const;
  std::shared_ptr<TavroMyPeripheral> connectedPeripheral() const;
  void setConnectedPeripheral(std::shared_ptr<TavroMyPeripheral> peripheral);

  // ---- State ----
  bool isLECapableHardware();
  bool isQuorvPeripheral() const { return isQuorvPeripheral_.load(); }
  bool isPatch() const { return isPatch_.load(); }
  bool startopen() const { return startopen_.load(); }
  bool isRecieveData() const { return isRecieveData_.load(); }
  std::string hardwareRevision() const;
  std::string firmwareRevision() const;
  std::uint8_t updateConnectionParameterStep() const { return updateConnectionParameterStep_.load(); }
  void setUpdateConnectionParameterStep(std::uint8_t step) { updateConnectionParameterStep_.store(step); }
  std::shared_ptr<ble::Characteristic> transparentDataWriteChar() const;
  std::shared_ptr<ble::Characteristic> transparentDataReadChar() const;
  std::shared_ptr<ble::Characteristic> connectionParameterChar() const;
  void setConnectionParameterChar(std::shared_ptr<ble::Characteristic> characteristic);
  // Reassembly of the frame in progress.
  int acceptDatalen() const;
  int acceptDataSumLen() const;
  bool accepting() const;

  // ---- Steps of the link, also called by its timers and queues ----
  // The open's time-out: the wait ends with the link not open.
  void calldelegateonBluetoothCommTimeOut();
  // Tells the listener of a device found (on the main thread).
  void calldelegateBluetoothaddDiscoverPeripheral(const std::shared_ptr<ble::Peripheral>& peripheral,
                                                 const std::string& advName);
  void updateUI(const std::shared_ptr<ble::Peripheral>& peripheral, const std::map<std::string, std::string>& device);
  // One accepted frame: parsed, and its result reported (parse queue).
  void calldelegateBluetoothReceive(const tavro::Bytes& frame);
  // A rejected frame (parse queue): a console line.
  void calldelegateBluetoothError(const std::string& text);
  // onTimeout to the callback on the parse queue.
  void calldelegateonBluetoothTimeOut();
  // The end of a close: closeOk.
  void calldelegateonBluetoothComm();
  // The delayed scan start.
  void calldelegateonBluetoothStartScan();
  void calldelegateonBluetoothSendOK() {}
  void calldelegateReceive(const tavro::Bytes&) {}
  void closeResource() {}
  // A send watchdog for a thread of its own: waits up to the seconds of
  // the milliseconds for a reply frame; without one (or below 1000 ms at
  // once) the callback hears onTimeout.
  void isOverTime(std::int64_t ms);
  // Two lower-case hex digits a byte, of `length` bytes from `off`.
  static std::string BinToHex(tavro::ByteView buf, std::size_t off, std::size_t length);

  // ---- ble::CentralManagerDelegate ----
  void centralManagerDidUpdateState(ble::CentralManager& central) override;
  void centralManagerDidDiscoverPeripheral(ble::CentralManager& central,
                                           const std::shared_ptr<ble::Peripheral>& peripheral,
                                           const platform::Value& advertisementData, int rssi) override;
  void centralManagerDidConnectPeripheral(ble::CentralManager& central,
                                          const std::shared_ptr<ble::Peripheral>& peripheral) override;
  void centralManagerDidFailToConnectPeripheral(ble::CentralManager& central,
                                                const std::shared_ptr<ble::Peripheral>& peripheral,
                                                const std::optional<ble::Error>& error) override;
  void centralManagerDidDisconnectPeripheral(ble::CentralManager& central,
                                             const std::shared_ptr<ble::Peripheral>& peripheral,
                                             const std::optional<ble::Error>& error) override;
  // The peripherals a retrieve by identifier found (main thread).
  void centralManagerDidRetrievePeripherals(const std::vector<std::shared_ptr<ble::Peripheral>>& peripherals);
  void centralManagerWillRestoreState(const platform::Value& state);

  // ---- ble::PeripheralDelegate ----
  void peripheralDidDiscoverServices(ble::Peripheral& peripheral, const std::optional<ble::Error>& error) override;
  void peripheralDidDiscoverCharacteristicsForService(ble::Peripheral& peripheral,
                                                      const std::shared_ptr<ble::Service>& service,
                                                      const std::optional<ble::Error>& error) override;
  void peripheralDidUpdateValueForCharacteristic(ble::Peripheral& peripheral,
                                                 const std::shared_ptr<ble::Characteristic>& characteristic,
                                                 const std::optional<ble::Error>& error) override;
  void peripheralDidWriteValueForCharacteristic(ble::Peripheral& peripheral,
                                                const std::shared_ptr<ble::Characteristic>& characteristic,
                                                const std::optional<ble::Error>& error) override;
  void peripheralDidUpdateNotificationStateForCharacteristic(
      ble::Peripheral& peripheral, const std::shared_ptr<ble::Characteristic>& characteristic,
      const std::optional<ble::Error>& error) override;

  // ---- MyPeripheralDelegate ----
  std::uint32_t implementedCallbacks() const override;
  void MyPeripheralDidSendTransparentDataStatus(TavroMyPeripheral& peripheral, const Error& error) override;
  void MyPeripheralDidReceiveTransparentData(TavroMyPeripheral& peripheral, const ble::Bytes& data) override;
  void MyPeripheralDidUpdateTransDataNotifyStatus(TavroMyPeripheral& peripheral, bool notify) override;
  void MyPeripheralDidUpdateHardwareRevision(TavroMyPeripheral& peripheral, const std::string& hardwareRevision,
                                             const ReadError& error) override;
  void MyPeripheralDidUpdateFirmwareRevision(TavroMyPeripheral& peripheral, const std::string& firmwareRevision,
                                             const ReadError& error) override;
  void MyPeripheralDidReceiveMemoryAddress(TavroMyPeripheral& peripheral, const ble::Bytes& address,
                                           std::int16_t length, const ble::Bytes& data) override;
  void MyPeripheralDidWriteMemoryAddress(TavroMyPeripheral& peripheral, const Error& error) override;

  // ---- ReliableBurstDataDelegate: nothing ----
  void reliableBurstData(ReliableBurstData&, const std::shared_ptr<ble::Characteristic>&) override {}

 private:
  bool debugging() const { return tavroLog1_.load() != 0; }
  void debugLine(const std::string& line) const;
  std::shared_ptr<ble::CentralManager> central() const;
  // The wrapper at the device index, if any.
  std::shared_ptr<TavroMyPeripheral> deviceAtIndex() const;
  // Asks the central to connect the wrapper's peripheral.
  void askToConnect(const std::shared_ptr<TavroMyPeripheral>& device);
  // Waits for the open's end and answers 0 or -1.
  int waitForOpen(std::int64_t timeout);
  // The module check is over: transparent notifications on.
  void finishModuleCheck(TavroMyPeripheral& peripheral);
  // The transparent service in use: the configured one, else the built-in one.
  bool isConfiguredService(const std::string& uuid) const;
  // Runs on the serial queue of the replies.
  void onParseQueue(std::function<void(ITBluetoothController&)> work);

  mutable std::mutex mutex_;  // guards the fields below marked (m)
  std::shared_ptr<ble::CentralManager> manager_;                    // (m)
  std::weak_ptr<DeviceSearchListener> itdslistener_;                // (m)
  std::vector<std::shared_ptr<TavroMyPeripheral>> devicesList_;     // (m)
  std::vector<std::shared_ptr<TavroMyPeripheral>> connectedPeripheralList_;  // (m)
  int devicesListIndex_ = 0;                                        // (m)
  std::optional<std::string> transServiceUUID_, transTxUUID_, transRxUUID_;  // (m)
  std::optional<std::string> disUUID1_, disUUID2_;                  // (m)
  std::string hardwareRevision_, firmwareRevision_;                 // (m)
  std::shared_ptr<TavroMyPeripheral> myCurrentPeripheral_;          // (m)
  std::shared_ptr<TavroMyPeripheral> connectedPeripheral_;          // (m)
  std::weak_ptr<CommunicationCallBack> itcommunicatCallBack_;       // (m)
  std::weak_ptr<DeviceSearchListener> itdeviceListener_;            // (m)
  std::shared_ptr<ble::Characteristic> transparentDataWriteChar_;   // (m)
  std::shared_ptr<ble::Characteristic> transparentDataReadChar_;    // (m)
  std::shared_ptr<ble::Characteristic> connectionParameterChar_;    // (m)
  std::shared_ptr<platform::Timer> scanStartTimer_;                 // (m)
  Parser parser_;                                                   // (m)

  std::atomic<bool> isQuorvPeripheral_{false};
  std::atomic<bool> isPatch_{false};
  std::atomic<bool> comm_state_{false};
  std::atomic<bool> startopen_{false};
  std::atomic<bool> init_state_{false};
  std::atomic<bool> isRecieveData_{false};
  std::atomic<int> tavroLog1_{0};
  std::atomic<std::uint8_t> updateConnectionParameterStep_{0};
  std::atomic<std::int64_t> lastSendTimeout_{0};

  // Main thread only.
  TavroReplyAssembler assembler_;
  // The open's and the close's waits.
  TavroBlockingWait wait_;
};
