// The driver interface over the Tavro Bluetooth command API. It acts on
// five of its operations — open (with the key serial number), close, the
// connection state, the device information (key flags) and key loading —
// and does nothing for the others. It takes over the command API's
// callback, so it does not run beside the Bluetooth adapter.
//
// Each acting operation sends its command and blocks the calling thread
// until the reply arrived or the command's reply time-out (its time-out
// byte plus 5 s) has passed, on the one Clock (see TavroBlockingWait).
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "readers/second_vendor/audio/tavro_hex.h"
#include "readers/second_vendor/bluetooth/communication_callback.h"
#include "readers/second_vendor/bluetooth/tavro_blocking_wait.h"
#include "readers/second_vendor/driver_api/a_driver_manager_controller.h"

class TavroCommunicationManagerBase;

class HFManager : public ADriverManagerController,
                  public CommunicationCallBack,
                  public std::enable_shared_from_this<HFManager> {
 public:
  static constexpr std::int64_t kOpenTimeout = 15000;  // ms
  static constexpr int kMasterKeyTimeout = 10;         // s

  // The one instance, made on first call: the command API's callback, its
  // debug log on.
  static std::shared_ptr<HFManager> getIntanceManager();
  HFManager();

  // ---- ADriverManagerController ----
  void startUserOperate(const std::shared_ptr<ADriverSwipeRequest>&, std::weak_ptr<ADriverListener>) override {}
  void stopUserOperate(const std::shared_ptr<void>&) override {}
  void txnICAuth(const std::shared_ptr<void>&, const std::shared_ptr<void>&, std::weak_ptr<ADriverListener>) override {}
  // Opens the link (15 s), asks the key serial number and waits for it;
  // the result says whether the link opened, with the number when it came.
  std::shared_ptr<ADriverOpenDivceResult> openDevice(const std::string& identifier) override;
  // Closes the link and waits until it is closed.
  void closeDevice() override;
  bool isConnect() override;
  // Asks the terminal information and waits for it: the key flags and the
  // serial number.
  std::shared_ptr<ADriverDeviceInfoResult> getDeviceInfo() override;
  // Loads the key by its kind ("0" master, "1" data, "2" PIN, "3" MAC; the
  // key data then the check value, as hex digits) and waits for the reply.
  // Nothing for another kind. Answers nothing.
  Result loadKey(const std::shared_ptr<ADriverKey>& key) override;
  Result loadIcPublicKey(const std::shared_ptr<ADriverICPublicKey>&, const std::string&) override { return nullptr; }
  Result loadIcParam(const std::shared_ptr<ADriverICAppParam>&, const std::string&) override { return nullptr; }
  Result setDeviceParams(const std::shared_ptr<ADriverDeviceParams>&) override { return nullptr; }
  void loadAppPackage(const platform::bytes::Bytes&, const std::string&,
                      std::weak_ptr<ADriverLoadPackageListener>) override {}
  Result startRecord(const std::shared_ptr<void>&) override { return nullptr; }
  Result stopRecord() override { return nullptr; }
  Result showLCD(const std::string&, int) override { return nullptr; }
  Result clearScreen() override { return nullptr; }
  std::shared_ptr<ADriverMacResult> calculateMac(const std::shared_ptr<void>&, const std::string&,
                                                 const platform::bytes::Bytes&) override {
    return nullptr;
  }

  // ---- CommunicationCallBack ----
  void onWaitingForCardSwipe() override {}
  void EmvOperationWaitiing() override {}
  void onICResponse(int, const std::string&, const std::string&) override {}
  void onLoadParam(const std::string&) override {}
  void onDeviceKind(int kind) override;
  void dataArrive(const TavroResult* result, int Status) override;
  void onTimeout() override {}
  void onError(long, const std::string&) override {}
  void closeOk() override;
  void onGetKsnCompleted(const std::string& ksn) override;
  void onGetKsnAndVersionCompleted(const std::vector<std::string>& ksnAndVersion) override;
  void onDecodeCompleted(const std::string&, const std::string&, const std::string&, int, int, int,
                         const std::string&, const std::string&, const std::string&, const std::string&,
                         const std::string&, const std::string&, const std::string&, int, const std::string&,
                         const std::string&, const std::string&) override {}
  // A failure of the key serial number read (-3): logged and kept as the
  // open result's error code.
  void onErrorErrorMessage(int code, const std::string& message);

  // Lower-case hex of the bytes.
  static std::string HexValueHF(tavro::ByteView buf, int Len);

  // ---- Properties ----
  std::weak_ptr<ADriverListener> adListener;
  std::weak_ptr<ADriverLoadPackageListener> adPkListener;
  std::weak_ptr<ADriverSetCommonListener> adSCListener;
  const std::shared_ptr<TavroCommunicationManagerBase>& hfCommManager() const { return hfCommManager_; }
  std::shared_ptr<ADriverOpenDivceResult> adOpenDivceResult() const;
  std::shared_ptr<ADriverDeviceInfoResult> adDevInfoResult() const;
  bool hasKsn() const { return hasKsn_.load(); }
  bool hasTerminalComplete() const { return hasTerminalComplete_.load(); }
  bool hasKeyComplete() const { return hasKeyComplete_.load(); }

 private:
  // Waits for the flag until the reply time-out of a command with this
  // time-out byte.
  bool waitFor(const std::atomic<bool>& flag, int commandTimeout);

  std::shared_ptr<TavroCommunicationManagerBase> hfCommManager_;
  mutable std::mutex mutex_;  // guards the two result records
  std::shared_ptr<ADriverOpenDivceResult> adOpenDivceResult_;
  std::shared_ptr<ADriverDeviceInfoResult> adDevInfoResult_;
  std::atomic<bool> hasKsn_{false};
  std::atomic<bool> hasTerminalComplete_{false};
  std::atomic<bool> hasKeyComplete_{false};
  TavroBlockingWait wait_;
};
