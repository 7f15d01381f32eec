// A scripted unified controller for the console's tests: it records every
// call as one line ("connectBTv4 B 5") and answers what the test sets; the
// test plays its callbacks to the console through the delegate it was given,
// as the controller would (only those the delegate implements).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ble/ble.h"
#include "platform/foundation/bytes.h"
#include "readers/first_vendor/emv/emv_device_console_api.h"

// Calls of different methods go into one list, so a test can check their order as well as their
// arguments. Answers come from the public fields below, and play() and deliver() carry the
// controller's callbacks the other way.
class FakeEmvDeviceController : public EmvDeviceConsoleApi {
 public:
  using Callback = EmvDeviceControllerDelegate::Callback;

  // The delegate is held weakly, so the fake never keeps the console alive. The argument has been
  // moved from, so the member is asked instead; an empty and an expired delegate are both recorded
  // as "none".
  void setDelegate(std::weak_ptr<EmvDeviceControllerDelegate> d) override {
    delegate = std::move(d);
    calls.push_back(delegate.lock() ? "setDelegate console" : "setDelegate none");
  }
  void teardownAfterConsole() override { calls.push_back("teardownAfterConsole"); }

  // This query and those down to isDevicePresent() answer without recording, so expected call
  // lists do not depend on how often the console asks.
  std::string getApiVersion() const override { return apiVersion; }
  std::string getApiBuildNumber() const override { return buildNumber; }
  platform::Value getIntegratedApiVersion() const override { return "3.1.0"; }
  platform::Value getIntegratedApiBuildNumber() const override { return "310"; }
  int getEmvDeviceControllerState() const override { return state; }
  bool isDevicePresent() const override { return present; }

  bool startAudio() override {
    // Recorded before the answer is given, so a refused start shows up too.
    calls.push_back("startAudio");
    return startAudioAnswer;
  }
  void stopAudio() override { calls.push_back("stopAudio"); }

  void scanBTv4(const std::vector<std::string>& names, int scanTimeout) override {
    // Only the number of names is kept: two names and a timeout of 5 give "scanBTv4 [2] 5".
    calls.push_back("scanBTv4 [" + std::to_string(names.size()) + "] " + std::to_string(scanTimeout));
  }
  void stopScanBTv4() override { calls.push_back("stopScanBTv4"); }
  void connectBTv4(const std::shared_ptr<ble::Peripheral>& peripheral, int connectTimeout) override {
    // The peripheral is recorded by name, with nameOf() covering a missing peripheral or name.
    calls.push_back("connectBTv4 " + nameOf(peripheral) + " " + std::to_string(connectTimeout));
  }
  void connectBTv4withUUID(const platform::Value& uuid, int connectTimeout) override {
    // The value is read as a string, so the console has to pass one that holds a string.
    calls.push_back("connectBTv4withUUID " + uuid.get<std::string>() + " " + std::to_string(connectTimeout));
  }
  void disconnectBTv4() override { calls.push_back("disconnectBTv4"); }
  std::string getPeripheralUUID(const std::shared_ptr<ble::Peripheral>& peripheral) const override {
    // Without a peripheral the answer is an empty string. Like the other queries, this one is not
    // recorded.
    return peripheral ? peripheral->identifier() : std::string();
  }

  // Booleans are written as YES or NO throughout the recorded calls.
  void setLogChannelCommand(bool on) override { calls.push_back(std::string("setLogChannelCommand ") + (on ? "YES" : "NO")); }
  // Dictionaries are recorded as compact JSON, so an expected line must match them in key order
  // and spacing.
  void checkCard(const platform::Value& dict) override { calls.push_back("checkCard " + dict.dump()); }
  void cancelCheckCard() override { calls.push_back("cancelCheckCard"); }
  void sendOnlineProcessResult(const std::string& tlv) override { calls.push_back("sendOnlineProcessResult " + tlv); }

  bool setAmount(const platform::Value& dict) override {
    // The amount is recorded even when setAmountAnswer makes the call fail, so a test can tell a
    // refused amount from one never sent.
    calls.push_back("setAmount " + dict.dump());
    return setAmountAnswer;
  }
  void cancelSetAmount() override { calls.push_back("cancelSetAmount"); }
  void startEmvWithData(const platform::Value& dict) override { calls.push_back("startEmvWithData " + dict.dump()); }
  void selectApplication(int index) override { calls.push_back("selectApplication " + std::to_string(index)); }
  void cancelSelectApplication() override { calls.push_back("cancelSelectApplication"); }
  void startPinEntry() override { calls.push_back("startPinEntry"); }
  // The PIN is kept as it came, so that tests can compare it; an empty one leaves the line ending
  // in a space.
  void sendPinEntryResult(const std::string& pin) override { calls.push_back("sendPinEntryResult " + pin); }
  void cancelPinEntry() override { calls.push_back("cancelPinEntry"); }
  void bypassPinEntry() override { calls.push_back("bypassPinEntry"); }
  void sendFinalConfirmResult(bool yes) override { calls.push_back(std::string("sendFinalConfirmResult ") + (yes ? "YES" : "NO")); }
  void sendServerConnectivity(bool yes) override { calls.push_back(std::string("sendServerConnectivity ") + (yes ? "YES" : "NO")); }
  void sendVerifyIDResult(bool yes) override { calls.push_back(std::string("sendVerifyIDResult ") + (yes ? "YES" : "NO")); }
  // What the test has the decoder answer, whatever the TLV.
  std::map<std::string, std::string> decodeTlv(const std::string&) const override { return decodedTlv; }

  void getDeviceInfo() override { calls.push_back("getDeviceInfo"); }
  void getKsn() override { calls.push_back("getKsn"); }
  void getEmvCardData(const platform::Value& dict) override { calls.push_back("getEmvCardData " + dict.dump()); }
  void getMagStripeCardNumber() override { calls.push_back("getMagStripeCardNumber"); }
  void init0x50() override { calls.push_back("init0x50"); }
  void echo_Internal(const platform::Value& input) override { calls.push_back("echo_Internal " + input.dump()); }
  void ota(const std::string& data) override { calls.push_back("ota " + data); }
  void startGetPhoneNumber() override { calls.push_back("startGetPhoneNumber"); }
  void cancelGetPhoneNumber() override { calls.push_back("cancelGetPhoneNumber"); }
  void injectSessionKey(const platform::Value& dict) override { calls.push_back("injectSessionKey " + dict.dump()); }
  void encryptData(const std::string& data) override { calls.push_back("encryptData " + data); }
  // Both values go into one line with a space between them, the PIN first.
  void encryptPin(const std::string& pin, const std::string& pan) override {
    calls.push_back("encryptPin " + pin + " " + pan);
  }
  void powerOnIcc() override { calls.push_back("powerOnIcc"); }
  void powerOffIcc() override { calls.push_back("powerOffIcc"); }
  platform::Value genericEmvDeviceFunction(const EmvWrapper& input) override {
    // Records the wrapper's values and returns an empty value; an answer has to be played as a
    // callback.
    calls.push_back("genericEmvDeviceFunction " + input.values().dump());
    return platform::Value();
  }
  void vovodExchangeApdu(const std::string& apdu) override { calls.push_back("vovodExchangeApdu " + apdu); }
  void vovodBatchExchangeApdu(const platform::Value& batch) override {
    calls.push_back("vovodBatchExchangeApdu " + batch.dump());
  }
  void powerOnNfc(const std::string& data) override { calls.push_back("powerOnNfc " + data); }
  void powerOffNfc() override { calls.push_back("powerOffNfc"); }
  void nfcDataExchange(const std::string& data, int length) override {
    // The length is recorded as it was passed and is not checked against the data.
    calls.push_back("nfcDataExchange " + data + " " + std::to_string(length));
  }
  void startPrinting(int receipts, int nextDataTimeout, int noPaperTimeout) override {
    // The numbers keep the order of the parameters, so two receipts with timeouts of 10 and 60
    // give "startPrinting 2 10 60".
    calls.push_back("startPrinting " + std::to_string(receipts) + " " + std::to_string(nextDataTimeout) + " " +
                    std::to_string(noPaperTimeout));
  }
  // The receipts as they were handed over, byte for byte.
  void sendPrinterData(const platform::bytes::Bytes& receipt) override {
    // The call list gets only the name, which keeps its order among the other calls; the bytes go
    // to printerData for an exact comparison.
    calls.push_back("sendPrinterData");
    printerData.push_back(receipt);
  }
  void enableInputAmount(const platform::Value& dict) override { calls.push_back("enableInputAmount " + dict.dump()); }
  // Shares its name with the dictionary form, but the line starts with the bare currency code
  // instead of a brace, as in "enableInputAmount 368 [8,16,3]".
  void enableInputAmount(const std::string& currencyCode, const platform::Value& characters) override {
    calls.push_back("enableInputAmount " + currencyCode + " " + characters.dump());
  }
  void disableInputAmount() override { calls.push_back("disableInputAmount"); }
  void readTerminalSetting(const std::string& tags) override { calls.push_back("readTerminalSetting " + tags); }
  void updateTerminalSetting(const std::string& tlv) override { calls.push_back("updateTerminalSetting " + tlv); }

  // Plays a callback to the delegate, if it takes that one.
  void play(Callback callback, const std::function<void(EmvDeviceControllerDelegate&)>& call) {
    // The lock keeps the delegate alive until the call returns. A delegate that is gone or does
    // not implement the callback is passed over silently, so a test notices only the missing
    // effect.
    auto d = delegate.lock();
    if (d && d->implements(callback)) call(*d);
  }

  // Plays an answer as the controller delivers it: first the generic form
  // (the name as "PS_<name>:" beside the wrapper's values), then the typed
  // one.
  void deliver(const std::string& name, EmvWrapper values, Callback callback,
               const std::function<void(EmvDeviceControllerDelegate&)>& call) {
    // The wrapper was taken by value, so the added name does not reach the caller's copy. Both
    // forms go through play(), which decides for each one separately whether the delegate takes
    // it.
    values.set(kKey_Wrapper_CallbackName, "PS_" + name + ":");
    play(Callback::onEmvDeviceGenericCallback,
         [&](EmvDeviceControllerDelegate& d) { d.onEmvDeviceGenericCallback(values); });
    play(callback, call);
  }

  static std::string nameOf(const std::shared_ptr<ble::Peripheral>& peripheral) {
    // A missing peripheral and one without a name give different texts, so a recorded connect
    // shows which of the two was passed.
    if (!peripheral) return "(none)";
    auto name = peripheral->name();
    return name ? *name : "(unnamed)";
  }

  std::weak_ptr<EmvDeviceControllerDelegate> delegate;
  // Grows for the life of the fake and is not cleared here, so tests remember how far they have
  // read.
  std::vector<std::string> calls;
  std::string apiVersion = "1.0.0";
  std::string buildNumber = "5.2.7.1028.T1";
  int state = 1;
  // No reader is present at first; a test that needs one sets this itself.
  bool present = false;
  bool startAudioAnswer = true;
  bool setAmountAnswer = true;
  // Sorted by tag, which fixes the order in which the console meets the entries.
  std::map<std::string, std::string> decodedTlv;
  // One entry for each sendPrinterData call, in order; a test that wants only the latest clears it
  // first.
  std::vector<platform::bytes::Bytes> printerData;
};
