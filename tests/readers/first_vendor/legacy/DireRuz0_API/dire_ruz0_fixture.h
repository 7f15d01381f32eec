// The old PIN pad's core with a delegate that writes down every callback
// as one line ("error 54 text", "checkCard 39 {...}"), and, for most tests,
// the simulated pad with old firmware connected over Bluetooth LE.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/run_loop.h"
#include "readers/first_vendor/legacy/DireRuz0_API/dire_ruz0_controller.h"
#include "readers/first_vendor/link/audio/ae1_audio_controller.h"
#include "readers/first_vendor/link/bluetooth/btv4_discovery.h"
#include "tests/sim/first_vendor/emv_reader/old_pad_peripheral.h"
#include "tests/support/orin_test.h"

// Turns each callback into a line of text, so a test can compare kinds, arguments and order of
// calls in one equality check. The texts are the tests' expected values: changing a format here
// means changing those lists. Callbacks may come from another thread than the one reading, so the
// lists are guarded by a mutex.
class DireRuz0RecordingDelegate : public DireRuz0ControllerDelegate {
 public:
  using Cb = DireRuz0ControllerDelegate::Callback;

  // Everything but the debug message is claimed, which keeps debug output out of the compared
  // lists. A callback added to the enum counts as implemented here even before it has an override.
  bool implements(Cb callback) const override { return callback != Cb::onDireRuz0ReturnDebugMessage; }

  void onDireRuz0BatteryLow(int s) override { add("batteryLow " + std::to_string(s)); }
  void onDireRuz0ReturnDeviceInfo(const platform::Value& info) override {
    // Stored before the line is added, so a test that has seen "deviceInfo" in calls() finds the
    // value filled in.
    deviceInfo = info;
    add("deviceInfo");
  }
  void onDireRuz0ReturnCheckCardResult(int result, const platform::Value& card) override {
    // The card data goes in as JSON text, which a test can cut off after the prefix and parse
    // back.
    add("checkCard " + std::to_string(result) + " " + card.dump());
  }
  void onDireRuz0ReturnCancelCheckCardResult(bool ok) override { add(std::string("cancelCheckCard ") + yes(ok)); }
  void onDireRuz0ReturnBatchData(const std::string& tlv) override { add("batchData " + tlv); }
  void onDireRuz0ReturnTransactionResult(int result, const platform::Value& data) override {
    add("transaction " + std::to_string(result) + " " + data.dump());
  }
  void onDireRuz0ReturnPinEntryResult(int result, const std::string& epb, const std::string& ksn) override {
    add("pin " + std::to_string(result) + " " + epb + " " + ksn);
  }
  void onDireRuz0ReturnEmvCardDataResult(const std::string& tlv) override { add("emvCardData " + tlv); }
  void onDireRuz0RequestSelectApplication(const platform::Value& apps) override { add("selectApplication " + apps.dump()); }
  void onDireRuz0RequestPinEntry() override { add("requestPin"); }
  void onDireRuz0RequestCheckServerConnectivity() override { add("requestConnectivity"); }
  void onDireRuz0RequestOnlineProcess(const std::string& tlv) override { add("online " + tlv); }
  void onDireRuz0RequestFinalConfirm() override { add("finalConfirm"); }
  void onDireRuz0RequestDisplayText(int text) override { add("display " + std::to_string(text)); }
  void onDireRuz0RequestClearDisplay() override { add("clearDisplay"); }
  void onDireRuz0WaitingForCard() override { add("waitingForCard"); }
  void onDireRuz0RequestInsertCard() override { add("insertCard"); }
  void onDireRuz0RequestConfirmAmount() override { add("confirmAmount"); }
  void onDireRuz0Error(int type, const std::string& message) override { add("error " + std::to_string(type) + " " + message); }
  void onDireRuz0Interrupted() override { add("interrupted"); }
  void onDireRuz0ReturnReversalData(const std::string& tlv) override { add("reversal " + tlv); }
  void onDireRuz0DevicePlugged() override { add("plugged"); }
  void onDireRuz0DeviceUnplugged() override { add("unplugged"); }
  void onDireRuz0BTv4DeviceListRefresh(const GA_PeripheralList& found) override {
    // Locks and records by itself because the found list has to change under the same lock as the
    // line. Calling add() from here would lock the mutex a second time, and it is not recursive.
    std::lock_guard lock(mutex_);
    this->found = found;
    calls_.push_back("deviceList " + std::to_string(found.size()));
    onMain_.push_back(platform::RunLoop::isMainThread());
  }
  void onDireRuz0BTv4DeviceListRefresh(const GA_PeripheralList& found, const GA_PeripheralList& connected) override {
    // Both overloads can be told apart by their text; this one records the two sizes and leaves
    // the found list alone.
    add("deviceLists " + std::to_string(found.size()) + " " + std::to_string(connected.size()));
  }
  void onDireRuz0BTv4Connected() override { add("connected"); }
  void onDireRuz0BTv4Connected(const std::shared_ptr<ble::Peripheral>& p) override {
    add(std::string("connectedWith ") + (p ? "peripheral" : "nothing"));
  }
  void onDireRuz0BTv4Disconnected() override { add("disconnected"); }
  void onDireRuz0BTv4ScanTimeout() override { add("scanTimeout"); }
  void onDireRuz0BTv4ConnectTimeout() override { add("connectTimeout"); }
  void onDireRuz0RequestEnableBluetoothInSettings() override { add("enableBluetooth"); }
  void onDireRuz0RequestSetAmount() override { add("requestSetAmount"); }
  void onDireRuz0ReturnAmountConfirmResult(bool ok) override { add(std::string("amountConfirmed ") + yes(ok)); }
  void onDireRuz0ReturnAmount(const std::string& amount, const std::string& code) override {
    add("amount " + amount + " " + code);
  }
  void onDireRuz0ReturnAmount(const platform::Value& amount) override { add("amountDict " + amount.dump()); }
  void onDireRuz0ReturnEnableInputAmountResult(bool ok) override { add(std::string("enableInput ") + yes(ok)); }
  void onDireRuz0ReturnDisableInputAmountResult(bool ok) override { add(std::string("disableInput ") + yes(ok)); }
  void onDireRuz0RequestPrinterData(int index, bool reprint) override {
    add("printerData " + std::to_string(index) + " " + yes(reprint));
  }
  void onDireRuz0ReturnPrinterResult(int result) override { add("printer " + std::to_string(result)); }
  void onDireRuz0PrinterOperationEnd() override { add("printerEnd"); }
  void onDireRuz0ReturnPhoneNumber(int result, const std::string& number) override {
    add("phone " + std::to_string(result) + " " + number);
  }
  void onDireRuz0ReturnEncryptDataResult(const std::string& data, const std::string& ksn) override {
    add("encrypted " + data + " " + ksn);
  }
  void onDireRuz0ReturnReadTerminalSettingResult(int status, const std::string& value) override {
    add("readSetting " + std::to_string(status) + " " + value);
  }
  void onDireRuz0ReturnUpdateTerminalSettingResult(int status) override { add("updateSetting " + std::to_string(status)); }
  void onDireRuz0RequestVerifyID(const std::string& tlv) override { add("verifyID " + tlv); }
  void onDireRuz0ReturnInjectSessionKeyResult(bool ok) override { add(std::string("sessionKey ") + yes(ok)); }
  void onDireRuz0ReturnKeyInjectionResult(bool ok) override { add(std::string("keyInjection ") + yes(ok)); }

  // Returns a copy made under the lock, so a test can go through it while further callbacks
  // arrive.
  std::vector<std::string> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  // Whether every callback so far came on the main thread.
  bool allOnMain() const {
    std::lock_guard lock(mutex_);
    for (bool main : onMain_) {
      if (!main) return false;
    }
    // With no callbacks recorded this is true as well, so a test should also check that the
    // expected calls came.
    return true;
  }
  // Empties the lines and their thread flags together. The device info and the found list keep
  // their last values.
  void clear() {
    std::lock_guard lock(mutex_);
    calls_.clear();
    onMain_.clear();
  }

  platform::Value deviceInfo;
  GA_PeripheralList found;

 private:
  static const char* yes(bool b) { return b ? "YES" : "NO"; }
  // The thread is asked for inside the callback itself, since later there would be no telling
  // where it ran. Both lists grow under one lock and so stay the same length.
  void add(std::string line) {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(line));
    onMain_.push_back(platform::RunLoop::isMainThread());
  }
  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
  std::vector<bool> onMain_;
};

// Base for the tests of the core. The core and its record are shared objects that can outlive a
// test, while the delegate and the simulated pad are new for each one. Time is virtual: nothing
// that depends on a delay happens until a helper moves the clock.
class DireRuz0Test : public OrinTest {
 protected:
  using Calls = std::vector<std::string>;
  using Bytes = platform::bytes::Bytes;
  using F = DireRuz0CmdFields;

  void SetUp() override {
    AE1_AudioController::ForceResetMagRecorderHasAudioSessionInitializedAfterKillMediaserverd();
    core = DireRuz0Controller::sharedController();
    delegate = std::make_shared<DireRuz0RecordingDelegate>();
    // The core is handed a weak pointer, so the fixture's own member has to keep the delegate
    // alive for the whole test.
    core->setDelegate(delegate);
    env.runUntilIdle();
  }

  // Runs the clocks until `done` holds or `seconds` of virtual time pass.
  bool waitFor(const std::function<bool()>& done, double seconds = 10) {
    // The condition is checked before the clock moves, so one that already holds costs no virtual
    // time. The steps of 0.05 s also limit how exactly a test can measure a delay.
    for (double t = 0; t < seconds; t += 0.05) {
      env.runUntilIdle();
      if (done()) return true;
      env.advance(0.05);
    }
    // The last step may have brought what was waited for, so the condition gets one more check.
    // With zero seconds this is the only check.
    env.runUntilIdle();
    return done();
  }
  // The delegate's calls once `n` have come and a little while has passed
  // without more.
  Calls callsAfter(std::size_t n, double quiet = 0.5) {
    // The outcome of the wait is not looked at: after 10 s the calls that did come are returned,
    // and the test's comparison shows what is missing. The count includes calls from before,
    // unless the test cleared them.
    waitFor([&] { return delegate->calls().size() >= n; });
    env.advance(quiet);
    env.runUntilIdle();
    return delegate->calls();
  }
  // Lets every thread settle and a little virtual time pass.
  Calls settle(double seconds = 0.5) {
    // The first run finishes work already queued, the advance lets timers fall due, and the second
    // run handles what they queued. The default of 0.5 s is well beyond the 0.03 s by which
    // argument errors are delayed.
    env.runUntilIdle();
    env.advance(seconds);
    env.runUntilIdle();
    return delegate->calls();
  }

  // Scans for the simulated pad and connects it; the core is connected
  // and idle afterwards, and the delegate's calls are cleared.
  void connectPad() {
    // The pad has to be visible before the scan can find it.
    pad->appear();
    core->scanBTv4({"DireRuz"}, 0);
    // A failed assertion leaves only this helper. Called at the end of a SetUp, it still keeps the
    // test body from running.
    ASSERT_TRUE(waitFor([&] { return !delegate->found.empty(); })) << "the pad was not found";
    core->connectBTv4(delegate->found.front());
    ASSERT_TRUE(waitFor([&] { return contains(delegate->calls(), "connected"); })) << "no start-up reply";
    // "connectedWith peripheral" comes right after "connected"; without this pause it could arrive
    // after the clearing and end up in a test's first list.
    settle(0.2);
    delegate->clear();
  }

  // The commands the pad heard since it was connected (the start-up not
  // counted), as bytes.
  std::vector<std::uint8_t> padCommandsAfterStartUp() const {
    std::vector<std::uint8_t> all = pad->firmware().heardCommands();
    // Only a leading 0x55 is taken off, so the same command sent later still counts.
    if (!all.empty() && all.front() == 0x55) all.erase(all.begin());
    return all;
  }

  static bool contains(const Calls& calls, const std::string& line) {
    // Compares whole lines: "connected" does not match "connectedWith peripheral".
    for (const std::string& c : calls) {
      if (c == line) return true;
    }
    return false;
  }
  static Bytes hex(const std::string& text) { return GA_GenericAudioController::hexStringToBytes(text); }
  static std::string text(const Bytes& bytes) { return platform::bytes::hexEncode(bytes, true); }

  // The same object the core works with, so a test can stage a situation by setting fields and
  // read back what the core left there.
  std::shared_ptr<DireRuz0_CmdTempData> record = DireRuz0_CmdTempData::sharedInstance();
  std::shared_ptr<DireRuz0Controller> core;
  std::shared_ptr<DireRuz0RecordingDelegate> delegate;
  // Exists in every test but stays out of sight until connectPad makes it appear.
  std::shared_ptr<sim::OldPadPeripheral> pad = std::make_shared<sim::OldPadPeripheral>();
};
