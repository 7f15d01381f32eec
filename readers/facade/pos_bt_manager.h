// The reader manager of the Bluetooth LE readers (types above 20): the
// DireRuz PIN pad (21), the ZF200 terminal (23) and the Tavro Bluetooth
// reader (24). It also runs the device scan of the scan screen.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "readers/facade/bt_device.h"
#include "readers/facade/pos_reader_manager.h"

namespace ble {
class CentralManager;
}

class POSBTManager : public POSReaderManager {
 public:
  static std::shared_ptr<POSBTManager> sharedPOSBLManager();
  POSBTManager();
  ~POSBTManager() override;

  // The flag goes to the adapter of the current type.
  void posPaySucceed(bool succeeded) override;
  // No Bluetooth reader prints.
  void posPrint(const std::string& text) override;

  // ---- For the scan screen ----
  // What ends a search without a reader: its message ("搜索超时").
  using SearchEndBlock = std::function<void(const std::string& message)>;
  // Searches for readers of the type: the adapter of the type becomes the
  // current one and starts its search (BTBaseManager::startSearch), which
  // owns the search's time; every batch of devices found reaches
  // `devices` (on the adapter's thread) until the next search or a reset,
  // and a search that timed out without a reader reaches `ended`. With
  // Bluetooth off: the alert "请开启蓝牙开关" and nothing else.
  void scanBtDevice(int type, BTDevicesBlock devices, SearchEndBlock ended = nullptr);
  // Connects the picked device through the adapter of the type; nothing
  // for a type without adapter.
  static void connectBT_Peripheral(int type, const std::shared_ptr<BTDevice>& device);
  // A detection forgets the device picked for an earlier one. While the
  // scan screen waits for the person to pick a reader the detection holds
  // no work; from the pick until the detection ends the manager holds the
  // work "a Bluetooth reader is being connected".
  void startDetect(int type, POSDetectBlock complete) override;
  // A device picked on the scan screen is being connected: the detection
  // it was picked for has not answered yet.
  bool isConnectingPickedReader() const;
  // How long a picked reader has to connect and answer the detection.
  static constexpr double kConnectLimit = 20;

  // The search for the reader of a waiting detection ended without a
  // reader: the scan screen was left, or its search timed out. The
  // detection fails (its block gets 0), unless a device picked on the scan
  // screen is being connected, which ends it itself.
  void searchEnded();

  // NVPOSDelegate: a batch of devices of the running scan.
  void nvPOSNewDevices(int type, const BTDeviceList& devices) override;
  bool respondsToNvPOSNewDevices() const override { return true; }
  // NVPOSDelegate: state 5, the adapter's search timed out (it closed the
  // search window), is the end of the search (searchEnded); state 2, not
  // connected (the adapter opens the scan screen), hands a running
  // detection to the person who picks the reader; the other link states
  // change nothing.
  void nvPOSPosBTStateMsg(int type, int state, const std::string& message) override;
  bool respondsToNvPOSPosBTStateMsg() const override { return true; }

  // The current type is the DireRuz pad (21) and it is connected.
  static bool isConnected();
  // Bluetooth is switched on.
  bool btIsEnable() const;

 protected:
  // Bluetooth on, else the alert "请开启蓝牙开关".
  bool linkCheck() override;
  std::shared_ptr<AudioBaseManager> adapterForType(int type) override;
  void resetMore() override;
  void detectionEnded() override;

 private:
  std::shared_ptr<ble::CentralManager> central_;
  BTDevicesBlock btFindDevices_;  // under mutex_
  SearchEndBlock searchEnd_;      // under mutex_
  bool picked_ = false;           // under mutex_: a device was picked for the running detection
  platform::Work connecting_;     // under mutex_: the picked device is being connected
  std::uint64_t connectAttempt_ = 0;  // under mutex_: the pick the connection's limit is of
};
