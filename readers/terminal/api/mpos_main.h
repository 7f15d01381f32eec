// The one programming interface of the ZF200 terminal: finds and connects
// it over the Bluetooth LE link, reads its identity, loads the EMV
// configuration, selects the key group, starts and stops the card flow,
// hands the online result back and reports everything to one listener.
//
// Device state: 0 not connected, 1 ready, 2 busy. A command starts only in
// state 1 and takes the terminal busy in the same atomic step, so two
// threads never run commands at once; it returns to 1 when it ends (unless
// the link dropped meanwhile: only a connection leaves state 0).
//
// Threads: commands block in their exchanges and never run on the main
// thread, which delivers the link's events; the card flow reports on its
// worker. The listener and the device record are kept under a lock that is
// never held across a command or a listener call.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/bytes.h"
#include "readers/terminal/api/mpos_main_listener.h"
#include "readers/terminal/ble/nv_bt_manager.h"
#include "readers/terminal/flot_card_listener.h"
#include "readers/terminal/my_device.h"

class DataTransmit;
class FlogCardImpl;

class MposMain : public NVBTManagerDelegate,
                 public FlotCardListener,
                 public std::enable_shared_from_this<MposMain> {
 public:
  static constexpr const char* TAG = "MposMain";
  static constexpr std::int32_t kNotConnected = 0;
  static constexpr std::int32_t kReady = 1;
  static constexpr std::int32_t kBusy = 2;
  // The prefix of the terminals' names.
  static constexpr const char* kNamePrefix = "ZF200M";

  // The shared instance (made on first use); its listener becomes
  // `listener`, also when that is empty.
  static std::shared_ptr<MposMain> getMposMain(std::weak_ptr<MposMainListener> listener);
  // A new instance, the delegate of the shared link.
  static std::shared_ptr<MposMain> create();
  MposMain();
  ~MposMain() override;

  static std::string getApiVersion() { return "0.8"; }

  // ---- Link ----
  // Scans for names beginning "ZF200M" until stopScanDevice.
  void startScanDevice();
  void stopScanDevice();
  // Connects the terminal; the outcome comes as a link event. Always 1.
  std::int32_t conectionDevice(const std::shared_ptr<ble::Peripheral>& peripheral);

  // ---- Commands (never on the main thread) ----
  // A card flow that reads the card number only: 1 started, else negative.
  std::int32_t getTextPan();
  // The EMV initialisation and, when the terminal lacks its configuration,
  // the configuration load: 1 or a negative code.
  std::int32_t finishInitDevice(const std::string& terminaName, const std::string& merchId,
                                const std::string& merchName);
  // Loads the master key (hex text), sent encrypted (DES, ECB) under the
  // 8-byte transport key of the deployment: 1 or a negative code. Neither
  // key is logged; the copies made here are cleared after use.
  std::int32_t resetMasterKey(const std::string& masterKeyHex,
                              const platform::bytes::Bytes& transportKey);
  // The 8-byte transport key from a deployment key file holding its 16 hex
  // digits (blanks and line ends around them allowed); none for any other
  // content or a missing file.
  static std::optional<platform::bytes::Bytes> readTransportKey(const std::string& path);
  bool getConnectState() override;
  // The held record at once (in any state); else it is read, in state 1.
  std::shared_ptr<const MyDevice> getDeviceInfo();
  // A card transaction of the order: 1 started, else negative.
  std::int32_t startPos(const std::string& orderId, const std::string& transLogo,
                        const std::string& cash, std::int32_t tanstype);
  // Asks the card flow to stop as a cancel. Always 1.
  std::int32_t cancelWaitForCard();
  // The online result: the terminal shows `desc`; with field 55 the chip
  // transaction is completed as approved or not. 1, or -1 when refused.
  std::int32_t sendPayResult(bool approved, const std::string& desc,
                             const platform::bytes::Bytes& filed55, int length);
  // Clears the display and writes the text (-1 while not connected).
  std::int32_t lcdString(int x, int y, const std::string& content);
  // The idle screen: the terminal's own, or the welcome, the Bluetooth
  // name and the time on older terminals.
  std::int32_t showMainView();
  std::int32_t setCreenLight(int value);
  // Stops the flow, disconnects, forgets the record and the shared
  // instance.
  void releaseDevice();
  bool isNewVersion() override;
  std::optional<std::string> getFlotDeviceInfo() override;
  // Reads the record from the terminal: 1 or the first negative result.
  std::int32_t initDevice();
  std::int32_t selectKeyGroup();
  // The state rule: a connection event sets any state; otherwise 0 is
  // always taken and 1 or 2 only while the state is not 0.
  void reSetDeviceState(std::int32_t state, bool isConnection);
  // The echo without permission: 0 answered, -1 failed or refused.
  std::int32_t sendNullContent(int timeOut);
  // A link error: state 0, a waiting exchange ends, the listener hears
  // -101 with the text.
  void onBluteethError(const std::string& text);

  std::int32_t deviceStatus() const { return deviceStatus_.load(); }
  bool selectKeyStutus() const { return selectKeyStutus_.load(); }
  std::shared_ptr<MposMainListener> mposMainListener() const;
  void setMposMainListener(std::weak_ptr<MposMainListener> listener);
  // The card-data string of protected card data: "FA00" for type 1,
  // "FB00" for type 2, the byte count as 4 hex digits and the hex.
  static std::string cardDataString(const std::string& hex, std::int32_t type);

  // ---- NVBTManagerDelegate ----
  unsigned implementedCallbacks() const override;
  void nvBTManagerStopScan() override;
  void nvBTManagerFindPeripheral(const std::shared_ptr<ble::Peripheral>& peripheral) override;
  void nvBTManagerDidConnectPeripheral(const std::shared_ptr<ble::Peripheral>& peripheral) override;
  void nvBTManagerDidDisconnectPeripheral(const std::shared_ptr<ble::Peripheral>& peripheral) override;
  void nvBTManagerReceiveData(const platform::bytes::Bytes& data) override;

  // ---- FlotCardListener ----
  void onFlotError(std::int32_t code, const std::string& msg) override;
  void onBackDesData(const std::string& data, const std::string& cardNo, std::int32_t type) override;
  void onBankCardNo(const std::string& cardNo, bool onlyReadCard) override;
  void onBackTransStatus(std::int32_t status) override;
  void onBackCancelFLot() override;

 private:
  // The ready check and the change to busy in one step; a refusal is
  // reported with `refusal` and -1.
  bool claimReady(const char* refusal);
  void reportError(std::int32_t code, const std::string& msg);
  // The flow controller with this instance as its listener and the
  // shared sender.
  std::shared_ptr<FlogCardImpl> flowController();
  // The key group when it is not selected yet; the second message is
  // reported after selectKeyGroup's own.
  std::int32_t ensureKeyGroup(const char* secondMessage);
  std::int32_t startFlow(std::int32_t transType, const std::string& cash, const std::string& transNo,
                         const std::string& orderId, bool readCardNo);
  std::shared_ptr<const MyDevice> device() const;
  std::shared_ptr<DataTransmit> transmit() const;

  std::atomic<std::int32_t> deviceStatus_{kNotConnected};
  std::atomic<bool> selectKeyStutus_{false};
  mutable std::mutex mutex_;  // guards the two below
  std::weak_ptr<MposMainListener> mposMainListener_;
  std::shared_ptr<const MyDevice> mDevice_;
};
