// The reader facade's adapter for the Tavro Bluetooth LE reader (reader type
// 24). It drives the Bluetooth command API as its callback and search
// listener: a read while the link is not open opens the facade's scan
// screen; the reader chosen there is connected and its key serial number
// (the PSAM number) read 2.0 s later; card numbers and card data come from
// the reader, whose keypad takes the PIN, so every card-data report carries
// the PIN marker "000000" ("FB00" magnetic stripe, "FA00" chip).
//
// Threads: the facade calls on the main thread; the connection runs on a
// background queue and blocks there; replies are reported from the link's
// parse queue, link losses from the main thread.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "readers/facade/bt_base_manager.h"
#include "readers/second_vendor/audio/tavro_hex.h"
#include "readers/second_vendor/bluetooth/communication_callback.h"

class TavroCommunicationManagerBase;

class BTDFB : public BTBaseManager, public CommunicationCallBack, public DeviceSearchListener {
 public:
  static constexpr int kPosType = 24;
  static constexpr std::int64_t kSearchTimeout = 15000;  // ms
  static constexpr std::int64_t kOpenTimeout = 15000;    // ms
  static constexpr int kCardNoTimeout = 60;               // s
  static constexpr int kCardDataTimeout = 30;             // s
  static constexpr std::array<std::uint8_t, 4> kControl = {0x42, 0x3A, 0x77, 0x00};
  static constexpr const char* kPinOnReader = "000000";
  static constexpr const char* kDisconnectedText = "设备已断开";

  // The one instance, made on first call.
  static std::shared_ptr<BTDFB> sharedAudioPosInstance();
  BTDFB();
  ~BTDFB() override;

  // ---- The adapter contract ----
  void setListener(std::weak_ptr<NVPOSDelegate> listener) override;
  void scanNewDevices() override;
  void connectBT_Peripheral(const std::shared_ptr<BTDevice>& device) override;
  void connectBT_UUID(const std::string& identifier) override;
  void getKsn() override { getKsn_(); }
  void getCardNo() override { getCardNo_(); }
  void getCardData() override { getCardData_(); }
  void stopSwipe() override { stopSwipe_(); }
  // This reader gets no online result.
  void posPaySucceed(bool succeeded) override { paySucceed_(succeeded); }
  // This reader does not print.
  void print(const std::vector<std::string>&, int) override {}

  // ---- The instance sides ----
  void getKsn_() override;
  void getCardNo_();
  void getCardData_();
  void stopSwipe_();
  void paySucceed_(bool) {}
  // The card-data command for the current order.
  void startGetCardData();
  // Opens the link to the device (blocks; a background thread).
  void startConnect(const std::shared_ptr<ble::Peripheral>& peripheral);
  void scanDevice_();
  void stopScan_();
  // The link is lost: the search stops, the link closes, the key serial
  // number read fails and a card read ends, with "设备已断开".
  void disConnect_();
  // The link to the reader is open.
  bool isConnected() const;
  // Each character's code as two upper-case hex digits; none for none.
  static std::optional<std::string> stringToHexString(const std::optional<std::string>& text);
  static std::string HexValue(tavro::ByteView buf, int Len);

  // ---- The scan screen ----
  void posDidConnect() override;
  void posConnectCancel() override;

  // ---- DeviceSearchListener ----
  void discoverOneDevice(const std::shared_ptr<ble::Peripheral>& peripheral) override;
  void discoverComplete() override {}

  // ---- CommunicationCallBack ----
  void onWaitingForCardSwipe() override;
  void EmvOperationWaitiing() override {}
  void onICResponse(int, const std::string&, const std::string&) override {}
  void onLoadParam(const std::string&) override {}
  void onDeviceKind(int) override {}
  void dataArrive(const TavroResult* result, int Status) override;
  void onTimeout() override;
  void onError(long code, const std::string& msg) override;
  void closeOk() override {}
  void onGetKsnCompleted(const std::string&) override {}
  void onGetKsnAndVersionCompleted(const std::vector<std::string>&) override {}
  void onDecodeCompleted(const std::string&, const std::string&, const std::string&, int, int, int,
                         const std::string&, const std::string&, const std::string&, const std::string&,
                         const std::string&, const std::string&, const std::string&, int, const std::string&,
                         const std::string&, const std::string&) override {}

 protected:
  // Detaching: the link state is forgotten at once; on the main thread the
  // command API is left without a callback, the search stopped and the link
  // closed (a connection still being opened is closed when it opens).
  void detachAtOnce() override;
  void detachOnMain() override;

 private:
  std::shared_ptr<BTDFB> self();
  std::shared_ptr<TavroCommunicationManagerBase> cmManager() const;
  // The card-data reply (class 2 sub 0xA0) with status 0.
  void cardDataArrived(const TavroResult& r);
  platform::TimeInterval searchTime() const override { return kSearchTimeout / 1000.0; }
  // The search takes every peripheral that advertises a name.
  bool searchTakes(const ble::SimulatedPeripheral& peripheral) const override;
  void stopScanning() override { stopScan_(); }

  std::shared_ptr<TavroCommunicationManagerBase> cmManager_;
};

// Registers the one BTDFB as the adapter of reader type 24.
void registerTavroBluetoothAdapter();
