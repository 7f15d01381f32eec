// The reader facade's adapter for the ZF200 Bluetooth terminal (reader type
// 23). It turns the facade's requests into calls of the terminal API, run
// as work items on the global concurrent queue (never on the main thread),
// and reports the outcomes: the key serial number is the terminal's PSAM
// number, and card data always carries the PIN marker "000000" because the
// PIN is taken on the terminal's keypad.
//
// Connecting: while the adapter has not seen the terminal connected and
// initialised since it was last attached, a key-serial-number request opens
// the scan screen; the chosen terminal is connected, 1.0 s later it is
// initialised (an echo, then the EMV initialisation and, when needed, the
// configuration load), and the facade then reads the PSAM number.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/run_loop.h"
#include "platform/ui/alert.h"
#include "readers/facade/bt_base_manager.h"
#include "readers/terminal/api/mpos_main_listener.h"

class MposMain;

class BTZF : public BTBaseManager,
             public MposMainListener,
             public ui::AlertViewDelegate {
 public:
  static constexpr int kPosType = 23;
  // Sent to the terminal at every connection.
  static constexpr const char* kTerminalName = "C4100846213937129520";
  static constexpr const char* kMerchantId = "7732871531308124";
  static constexpr const char* kMerchantName = "welcome";
  static constexpr int kEchoTimeOut = 1;
  static constexpr const char* kWaitingText = "请刷卡或插卡";
  static constexpr const char* kDisconnectedText = "设备已断开";
  static constexpr const char* kUpdatePath = "/zf200/update.html";

  static std::shared_ptr<BTZF> sharedAudioPosInstance();
  // The host of the vendor's firmware page (from the deployment's server
  // configuration); without one the update alert opens nothing.
  static void setFirmwareHost(std::string host);
  static std::string firmwareHost();

  BTZF();
  ~BTZF() override;

  // ---- The adapter contract ----
  void setListener(std::weak_ptr<NVPOSDelegate> listener) override;
  void scanNewDevices() override;
  void getKsn() override { getKsn_(); }
  void getCardNo() override { getCardNo_(); }
  void getCardData() override { getCardData_(); }
  void stopSwipe() override;
  void posPaySucceed(bool succeeded) override { paySucceed_(succeeded); }
  void connectBT_Peripheral(const std::shared_ptr<BTDevice>& device) override;
  void connectBT_UUID(const std::string& identifier) override;
  void print(const std::vector<std::string>& lines, int pCnt) override;
  void getKsn_() override;

  void getCardNo_();
  void getCardData_();
  void paySucceed_(bool succeeded);
  void stopScan_();
  // The initialisation after a connection (main thread: it queues the work).
  void initMyDevice();
  bool btConnected() const { return btConnected_.load(); }
  const std::shared_ptr<MposMain>& terminalApi() const { return mposMain_; }

  // ---- The scan screen ----
  void posConnectCancel() override;
  void posDidConnect() override;

  // ---- The firmware update alert ----
  void alertViewDidDismissWithButtonIndex(ui::AlertView& alert, int buttonIndex) override;

  // ---- MposMainListener ----
  void onDeviceConnected() override;
  void onDeviceDisConnected() override;
  void onFindDevice(const std::shared_ptr<ble::Peripheral>& peripheral) override;
  void onFinishFindDevice() override {}
  void onQkenvError(std::int32_t code, const std::string& msg) override;
  void onGetTrackData(const std::string& data, const std::string& bankNo) override;
  void onBackCardNo(const std::string& cardNo) override;
  void onTransStatusChange(std::int32_t /*status*/) override {}
  void onInitDeviceComplate(bool success) override;
  void onBackCancelFLot() override;

 protected:
  // Detaching: the link state is forgotten and the initialisation after a
  // connection not made, at once; on the main thread the terminal API is
  // left without a listener, the scan stopped and the link closed.
  void detachAtOnce() override;
  void detachOnMain() override;

 private:
  std::weak_ptr<BTZF> weakSelf();
  // State 1 with "请刷卡或插卡".
  void waitForCard();
  void showUpdateAlert();
  // The search takes terminals by their name.
  bool searchTakes(const ble::SimulatedPeripheral& peripheral) const override;
  void stopScanning() override { stopScan_(); }

  std::atomic<bool> btConnected_{false};
  // The initialisation scheduled after a connection (main run loop).
  std::atomic<platform::TaskId> initTask_{0};
  std::shared_ptr<MposMain> mposMain_;
};

// Registers the adapter for reader type 23.
void registerTerminalAdapter();
