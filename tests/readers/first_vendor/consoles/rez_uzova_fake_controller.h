// A scripted stand-in for the audio EMV reader's controller: it records
// every call the console makes and answers as the test sets it; the test
// plays the controller's callbacks on the delegate the console gave it.
// `shared` is what the console asks for the shared controller: it counts
// the asks and hands out this one. Calls with arguments are recorded as
// "name arguments" ("setAmount 123||414|6", "checkCard {...}").
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/value.h"
#include "readers/first_vendor/emv/rez_uzova_console_api.h"

// Records the console's commands as text in one ordered list and returns scripted answers, so a
// test can compare both what was called and in which order. Control runs both ways: the console
// calls in through the controller interface, and the test reaches the console through the stored
// delegate. Plain queries are answered from public fields or fixed strings and leave no trace in
// the list. The object has to be owned by a shared pointer before the accessor for the shared
// controller is made, because that accessor holds a weak reference to it.
class FakeRezUzovaController : public RezUzovaConsoleApi, public std::enable_shared_from_this<FakeRezUzovaController> {
 public:
  // Whether the delegate is alive is checked before the pointer is moved away, so an expired or
  // empty one is recorded as none.
  void setDelegate(std::weak_ptr<RezUzovaControllerDelegate> delegate) override {
    calls.push_back(delegate.lock() ? "setDelegate" : "setDelegate none");
    delegate_ = std::move(delegate);
  }
  // Gives null once the console is gone or when no delegate was set, so a test should check it
  // before playing a callback.
  std::shared_ptr<RezUzovaControllerDelegate> delegate() const { return delegate_.lock(); }

  std::string getApiVersion() const override { return "2.5.0-Beta6"; }
  std::string getApiBuildNumber() const override { return "W108.7.1.3.1028.T1"; }
  // Not recorded, so a console that asks for the state adds nothing to the calls a test compares.
  int getRezUzovaControllerState() override { return state; }
  void resetRezUzovaController() override { calls.push_back("resetRezUzovaController"); }
  void releaseRezUzovaController() override { calls.push_back("releaseRezUzovaController"); }

  void setDetectDeviceChange(bool detect) override {
    calls.push_back(std::string("setDetectDeviceChange ") + (detect ? "YES" : "NO"));
  }
  bool isDevicePresent() const override { return present; }
  // The call is recorded before the scripted answer is returned, so a refused start appears in the
  // list as well.
  bool startAudio() override {
    calls.push_back("startAudio");
    return startAudioAnswer;
  }
  void stopAudio() override { calls.push_back("stopAudio"); }

  // Bars separate the four values. An empty cashback leaves nothing between its bars, as in
  // 123||414|6, while an absent one is written as (none), so the two can be told apart.
  bool setAmount(const std::optional<std::string>& amount, const std::optional<std::string>& cashbackAmount,
                 const std::optional<std::string>& currencyCode, int transactionType) override {
    calls.push_back("setAmount " + amount.value_or("(none)") + "|" + cashbackAmount.value_or("(none)") + "|" +
                    currencyCode.value_or("(none)") + "|" + std::to_string(transactionType));
    return setAmountAnswer;
  }
  void checkCard() override { calls.push_back("checkCard"); }
  // The dictionary is written after a space, so this overload never looks like the one without
  // arguments, even for an empty dictionary.
  void checkCard(const platform::Value& checkCardDict) override {
    calls.push_back("checkCard " + checkCardDict.dump());
  }
  void cancelCheckCard() override { calls.push_back("cancelCheckCard"); }
  void startEmvWithData(const platform::Value& startDict) override {
    calls.push_back("startEmvWithData " + startDict.dump());
  }
  void cancelSetAmount() override { calls.push_back("cancelSetAmount"); }
  void selectApplication(int index) override { calls.push_back("selectApplication " + std::to_string(index)); }
  void cancelSelectApplication() override { calls.push_back("cancelSelectApplication"); }
  // The digits are recorded exactly as given; an empty PIN leaves the name with a trailing space.
  void sendPinEntryResult(const std::string& pin) override { calls.push_back("sendPinEntryResult " + pin); }
  void cancelPinEntry() override { calls.push_back("cancelPinEntry"); }
  void sendServerConnectivity(bool connected) override {
    calls.push_back(std::string("sendServerConnectivity ") + (connected ? "YES" : "NO"));
  }
  void sendOnlineProcessResult(const std::string& tlv) override { calls.push_back("sendOnlineProcessResult " + tlv); }
  void sendTerminalTime(const std::string& time) override { calls.push_back("sendTerminalTime " + time); }
  void sendFinalConfirmResult(bool confirmed) override {
    calls.push_back(std::string("sendFinalConfirmResult ") + (confirmed ? "YES" : "NO"));
  }
  void sendVerifyIDResult(bool verified) override {
    calls.push_back(std::string("sendVerifyIDResult ") + (verified ? "YES" : "NO"));
  }
  // Answers from the tables the test sets; nothing is recorded.
  std::map<std::string, std::string> decodeTlv(const std::string& tlv) const override {
    // The whole TLV string is the key and nothing is parsed: an input that differs in a single
    // character finds no entry and gives an empty map.
    auto found = decoded.find(tlv);
    return found == decoded.end() ? std::map<std::string, std::string>{} : found->second;
  }
  std::string vovodGetIccData(const std::string& tlv) const override {
    // Looks in a table of its own, so an entry made for the other decoder is not found here; an
    // unknown input gives an empty string.
    auto found = chipData.find(tlv);
    return found == chipData.end() ? std::string() : found->second;
  }

  // The device functions.
  void getDeviceInfo() override { calls.push_back("getDeviceInfo"); }
  void getKsn() override { calls.push_back("getKsn"); }
  void encryptData(const std::string& data) override { calls.push_back("encryptData " + data); }
  void encryptPin(const std::string& pin, const std::string& pan) override {
    calls.push_back("encryptPin " + pin + "|" + pan);
  }
  void getEmvCardData() override { calls.push_back("getEmvCardData"); }
  void getEmvCardNumber() override { calls.push_back("getEmvCardNumber"); }
  void readTerminalSetting(const std::string& tags) override { calls.push_back("readTerminalSetting " + tags); }
  void updateTerminalSetting(const std::string& tlv) override { calls.push_back("updateTerminalSetting " + tlv); }

  // The chip and the contactless field.
  void powerOnIcc() override { calls.push_back("powerOnIcc"); }
  void powerOffIcc() override { calls.push_back("powerOffIcc"); }
  // The length is recorded as the console passed it and is not checked against the data: the APDU
  // 00A4 with length 2 becomes "sendApdu 00A4|2".
  void sendApdu(const std::string& apdu, int apduLength) override {
    calls.push_back("sendApdu " + apdu + "|" + std::to_string(apduLength));
  }
  void vovodExchangeApdu(const std::string& apdu) override { calls.push_back("vovodExchangeApdu " + apdu); }
  void vovodBatchExchangeApdu(const platform::Value& batch) override {
    calls.push_back("vovodBatchExchangeApdu " + batch.dump());
  }
  void powerOnNfc(const std::string& pollingData) override { calls.push_back("powerOnNfc " + pollingData); }
  void powerOffNfc() override { calls.push_back("powerOffNfc"); }
  void nfcDataExchange(const std::string& data, int length) override {
    calls.push_back("nfcDataExchange " + data + "|" + std::to_string(length));
  }
  void readFelicaCardData(const std::string& data) override { calls.push_back("readFelicaCardData " + data); }

  // The console's way to the shared controller.
  std::function<std::shared_ptr<RezUzovaConsoleApi>()> shared() {
    // Captures a weak reference, so a console that keeps this function does not keep the
    // controller alive. After the controller is gone the function returns null and records
    // nothing.
    return [self = weak_from_this()]() -> std::shared_ptr<RezUzovaConsoleApi> {
      auto fake = self.lock();
      // Recorded at each ask, not when the function is made. A release does not change what is
      // handed out: the next ask gets this same object, so releases and fetches line up in one
      // list.
      if (fake) fake->calls.push_back("sharedController");
      return fake;
    };
  }

  // Should only grow: the console fixture remembers how many entries it has already read, and
  // clearing the list would leave that position beyond its end.
  std::vector<std::string> calls;
  // Set it before the console opens if the set-up is to find a reader in the jack.
  bool present = false;
  bool startAudioAnswer = true;
  // Starts as 1, which the console names Idle.
  int state = 1;
  bool setAmountAnswer = true;
  // Filled by the test: from a complete TLV string to the map that decoding it should return.
  std::map<std::string, std::map<std::string, std::string>> decoded;
  std::map<std::string, std::string> chipData;

 private:
  // Weak, so that the controller and the console do not keep each other alive.
  std::weak_ptr<RezUzovaControllerDelegate> delegate_;
};
