// The PIN pad's test console: one button per call of DireRuzController,
// its callbacks shown in the labels and the on-screen log. Four button
// pages; the pad connects over Bluetooth LE (the scan looks for the pad's
// names only) or sits in the jack.
//
// Its sources: dire_ruz_console.cpp (set-up and frame),
// dire_ruz_console_diagnostics.cpp (test buttons),
// dire_ruz_console_connections.cpp (audio and Bluetooth LE).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "readers/first_vendor/consoles/test_console.h"
#include "readers/first_vendor/emv/dire_ruz_console_api.h"
#include "readers/first_vendor/emv/dire_ruz_controller_delegate.h"

class DireRuz_ViewController : public TestConsole, public DireRuzControllerDelegate {
 public:
  static constexpr const char* kClassName = "DireRuz_ViewController";
  static constexpr int kPages = 4;
  // The parts of a name that put a reader in the scan's list (any case).
  static const std::vector<std::string>& scanNameFilter();

  // Over the shared DireRuzController, or the controller given.
  DireRuz_ViewController();
  explicit DireRuz_ViewController(std::shared_ptr<DireRuzConsoleApi> controller);
  ~DireRuz_ViewController() override;

  // ---- Outlets of this console (besides the shared ones) ----
  std::shared_ptr<ui::View> viewBtnPage2, viewBtnPage3, viewBtnPage4;
  std::shared_ptr<ui::Switch> switchIsAutoSetAmount, switchIsAutoSelectApplication, switchIsAutoFinalConfirm;
  std::shared_ptr<ui::SegmentedControl> segmentedControlKeyInjectionOption;
  std::shared_ptr<ui::TextField> txtKeyInjectionOption;
  std::shared_ptr<ui::TextField> txtReadTerminalSetting, txtTerminalSettingTLV;

  // ---- Frame ----
  void viewDidLoad() override;
  void viewDidUnload() override;
  std::string getDireRuzControllerStateString();
  // The amount's currency: "840" with the characters 18, 37, 26.
  std::string getCurrencyCode() const { return "840"; }
  platform::Value getCurrencyCharacterArray() const;

  // ---- Diagnostics ----
  void btnAction_ClearDebugLog() override;
  void btnAction_ResetDireRuzController();
  void btnAction_TestCmd();
  void btnAction_SimulateMemoryWarning();

  // ---- The controller's callbacks ----
  bool implements(Callback callback) const override;
  void onDireRuzDevicePlugged() override;
  void onDireRuzDeviceUnplugged() override;
  void onDireRuzNoAudioDeviceDetected() override;
  void onDireRuzAudioInterrupted() override;
  void onDireRuzBTv4DeviceListRefresh(const std::optional<GA_PeripheralList>& foundDevices) override;
  void onDireRuzBTv4Connected() override;
  void onDireRuzBTv4Connected(const std::shared_ptr<ble::Peripheral>& peripheral) override;
  void onDireRuzBTv4Disconnected() override;
  void onDireRuzBTv4ScanTimeout() override;
  void onDireRuzBTv4ConnectTimeout() override;
  void onDireRuzRequestEnableBluetoothInSettings() override;

 protected:
  bool controllerStartAudio() override;
  void controllerStopAudio() override;
  bool controllerIsDevicePresent() override;
  void controllerScanBTv4() override;
  void controllerStopScanBTv4() override;
  void controllerConnectBTv4(const std::shared_ptr<ble::Peripheral>& peripheral, int timeout) override;
  void controllerConnectBTv4withUUID(const std::string& uuid, int timeout) override;
  void controllerDisconnectBTv4() override;
  std::string controllerPeripheralUUID(const std::shared_ptr<ble::Peripheral>& peripheral) override;

  std::string audioStartedText() const override { return "Audio functio has been started."; }
  std::string audioStoppedText() const override { return "Audio functio has been stopped."; }
  std::vector<std::shared_ptr<ui::View>> keyboardFields() const override;

 private:
  std::shared_ptr<DireRuzConsoleApi> controller_;
};
