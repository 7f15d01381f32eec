// The audio EMV reader's test console: one button per call of
// RezUzovaController, its callbacks shown in the labels and the on-screen
// log. Five button pages; the reader sits in the audio jack, so the
// console has the audio controls only. Its debug timer always writes and
// keeps statistics of the timings, and its release test fetches and
// releases the controller every half second.
//
// Its sources: rez_uzova_console.cpp (set-up and frame),
// rez_uzova_console_diagnostics.cpp (timer, statistics, test buttons),
// rez_uzova_console_connections.cpp (audio and plug state).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "readers/first_vendor/consoles/test_console.h"
#include "readers/first_vendor/emv/rez_uzova_console_api.h"
#include "readers/first_vendor/emv/rez_uzova_controller_delegate.h"

class RezUzova_ViewController : public TestConsole, public RezUzovaControllerDelegate {
 public:
  static constexpr const char* kClassName = "RezUzova_ViewController";
  static constexpr int kPages = 5;
  // The console's way to the shared controller (it asks again in the
  // release test).
  using SharedController = std::function<std::shared_ptr<RezUzovaConsoleApi>()>;

  // Over the shared RezUzovaController, or what `sharedController` gives.
  RezUzova_ViewController();
  explicit RezUzova_ViewController(SharedController sharedController);
  ~RezUzova_ViewController() override;

  // ---- Outlets of this console (besides the shared ones) ----
  std::shared_ptr<ui::View> viewBtnPage2, viewBtnPage3, viewBtnPage4, viewBtnPage5;
  std::shared_ptr<ui::TextField> txtNfcData, txtTerminalSettingTLV, txtReadTerminalSetting;
  std::shared_ptr<ui::SegmentedControl> segNfcType, segmentStartEmvOption;

  // ---- State ----
  // The automatic answers to the reader's requests (no switches here).
  bool isAutoSetAmount = true;
  bool isAutoSelectApp = true;
  bool isAutoFinalConfirm = true;
  std::string tempNfcData;
  std::string apduKsn;
  std::vector<std::string> apduArray;
  std::vector<std::string> felicaCommandSequence;
  int apduCmdCounter = 0;
  // The loop transaction and the statistics of the timings (seconds).
  bool isLoopTransaction = false;
  int totalLoopTransactionCount = 0;
  double sumOfTransactionTime = 0;
  double minTransactionDuration = 0;
  double maxTransactionDuration = 0;

  // ---- Frame ----
  void viewDidLoad() override;
  void viewDidUnload() override;
  // Passes the warning on, then says so in an alert.
  void didReceiveMemoryWarning() override;
  std::string getRezUzovaControllerStateString();
  void hideStartButton() override;
  void resetUI() override;
  // Scrolls the on-screen log to its end (its oldest entry).
  void scrollToBottomWithDelay();

  // ---- Diagnostics ----
  // Always written, whatever the debug switch; the print keeps the
  // statistics.
  void startDebugTimer() override;
  void printDebugTimer() override;
  void btnAction_ClearDebugLog() override;
  void btnAction_ResetDevice();
  void btnAction_Test1();
  void btnAction_Release();
  void testRelease();
  void createRezUzovarController();
  void callReleaseRezUzovaController();

  // ---- Connections ----
  void btnAction_StopAudio() override;

  // ---- The controller's callbacks ----
  bool implements(Callback callback) const override;
  void onDevicePlugged() override;
  void onDeviceUnplugged() override;
  void onNoDeviceDetected() override;
  void onInterrupted() override;
  void onDeviceHere(bool isHere) override;

 protected:
  bool controllerStartAudio() override;
  void controllerStopAudio() override;
  bool controllerIsDevicePresent() override;

  std::string audioStartedText() const override { return "Audio functio has been started."; }
  std::string audioStoppedText() const override { return "Audio functio has been stopped."; }
  std::vector<std::shared_ptr<ui::View>> keyboardFields() const override;
  bool logsAppearance() const override { return false; }

 private:
  // The delayed calls of the release test.
  void performLater(const char* selector, double delay, void (RezUzova_ViewController::*step)());

  SharedController sharedController_;
  std::shared_ptr<RezUzovaConsoleApi> controller_;
};
