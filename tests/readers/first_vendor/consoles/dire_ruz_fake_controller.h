// A scripted stand-in for the PIN pad's controller: it records every call
// the console makes ("scanBTv4 DireRuz,WP 0", "connectBTv4 B 5") and
// answers as the test sets it; the test plays the controller's callbacks
// on the delegate the console gave it. Also the Bluetooth LE readers the
// tests list: real peripherals of the simulated radio, found by a central
// of their own in the order they came in range.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ble/ble.h"
#include "platform/ble/simulated_radio.h"
#include "platform/foundation/test_environment.h"
#include "platform/foundation/value.h"
#include "readers/first_vendor/emv/dire_ruz_console_api.h"

// Stands in for the controller by turning each action into one line of text in `calls`, the
// method's name first and its arguments after it, while plain queries answer from constants or
// public fields and leave no line. A test sets the fields, drives the console and compares the
// lines literally, so spacing and argument order are part of the contract. The fake never calls
// the delegate by itself; the test does that. FoundReaders supplies the peripherals that go into
// those calls: it runs a scan on the simulated radio and keeps what was discovered, in order, for
// the test to report to the console.
class FakeDireRuzController : public DireRuzConsoleApi {
 public:
  void setDelegate(std::weak_ptr<DireRuzControllerDelegate> delegate) override {
    // The delegate is examined before the move on the next line, which would leave the argument
    // empty. A delegate that has already gone is recorded as "none", the same as one never given.
    calls.push_back(delegate.lock() ? "setDelegate" : "setDelegate none");
    delegate_ = std::move(delegate);
  }
  // Null once the console is gone, since the fake holds no share in it.
  std::shared_ptr<DireRuzControllerDelegate> delegate() const { return delegate_.lock(); }

  std::string getApiVersion() const override { return "2.6.0-Beta13"; }
  std::string getApiBuildNumber() const override { return "W113.7.1.3.1028.T1"; }
  platform::Value getIntegratedApiVersion() const override { return "integrated 1.2"; }
  platform::Value getIntegratedApiBuildNumber() const override { return "integrated build 34"; }
  int getDireRuzControllerState() override { return state; }

  bool isDevicePresent() const override { return present; }
  bool startAudio() override {
    // Recorded before the answer is given, so a start that the test makes fail still shows up as a
    // call.
    calls.push_back("startAudio");
    return startAudioAnswer;
  }
  void stopAudio() override { calls.push_back("stopAudio"); }

  void scanBTv4(const std::vector<std::string>& names, int scanTimeout) override {
    std::string joined;
    // The comma depends on whether anything has been joined yet: {"A", "B"} gives "A,B", while an
    // empty first name leaves no trace, so {"", "B"} gives "B".
    for (const auto& n : names) joined += (joined.empty() ? "" : ",") + n;
    calls.push_back("scanBTv4 " + joined + " " + std::to_string(scanTimeout));
  }
  void stopScanBTv4() override { calls.push_back("stopScanBTv4"); }
  void connectBTv4(const std::shared_ptr<ble::Peripheral>& peripheral, int connectTimeout) override {
    // Tells two odd cases apart: a peripheral without a name is written "?", and no peripheral at
    // all "none".
    calls.push_back("connectBTv4 " + (peripheral ? peripheral->name().value_or("?") : std::string("none")) + " " +
                    std::to_string(connectTimeout));
  }
  void connectBTv4withUUID(const platform::Value& uuid, int connectTimeout) override {
    calls.push_back("connectBTv4withUUID " + platform::asString(uuid) + " " + std::to_string(connectTimeout));
  }
  void disconnectBTv4() override { calls.push_back("disconnectBTv4"); }
  std::string getPeripheralUUID(const std::shared_ptr<ble::Peripheral>& peripheral) const override {
    // No peripheral gives an empty identifier.
    return peripheral ? peripheral->identifier() : std::string();
  }

  // "sendOnlineProcessResult" alone when it goes without TLV.
  void sendOnlineProcessResult(const std::string& tlv) override {
    calls.push_back(tlv.empty() ? "sendOnlineProcessResult" : "sendOnlineProcessResult " + tlv);
  }

  // "setAmount 123.45 cashback= currency=840 type=6 characters=18,37,26".
  bool setAmount(const std::optional<std::string>& amount, const std::optional<std::string>& cashbackAmount,
                 const std::optional<std::string>& currencyCode, int transactionType,
                 const std::optional<std::vector<int>>& currencyCharacters) override {
    // Keeps a missing list apart from an empty one. Without a list the loop below does not run and
    // "none" stays; an empty list leaves nothing after "characters="; {18, 37} gives
    // "characters=18,37".
    std::string characters = currencyCharacters ? "" : "none";
    for (int c : currencyCharacters.value_or(std::vector<int>{}))
      characters += (characters.empty() ? "" : ",") + std::to_string(c);
    // In the same way a missing text is written "none", while one that is present but empty leaves
    // nothing after its equals sign.
    calls.push_back("setAmount " + amount.value_or("none") + " cashback=" + cashbackAmount.value_or("none") +
                    " currency=" + currencyCode.value_or("none") + " type=" + std::to_string(transactionType) +
                    " characters=" + characters);
    return setAmountAnswer;
  }
  void cancelSetAmount() override { calls.push_back("cancelSetAmount"); }
  // The dictionary as compact JSON, keys in the order given.
  void checkCard(const platform::Value& checkCardDict) override {
    calls.push_back("checkCard " + checkCardDict.dump());
  }
  void startSwipe() override { calls.push_back("startSwipe"); }
  void cancelCheckCard() override { calls.push_back("cancelCheckCard"); }
  void startEmv(int emvOption) override { calls.push_back("startEmv " + std::to_string(emvOption)); }
  void selectApplication(int index) override { calls.push_back("selectApplication " + std::to_string(index)); }
  void cancelSelectApplication() override { calls.push_back("cancelSelectApplication"); }
  void startPinEntry() override { calls.push_back("startPinEntry"); }
  void sendServerConnectivity(bool connected) override {
    // The explicit std::string is needed for the + to join text; a literal and the chosen "YES" or
    // "NO" are both plain character pointers, which cannot be added.
    calls.push_back(std::string("sendServerConnectivity ") + (connected ? "YES" : "NO"));
  }
  void sendFinalConfirmResult(bool confirmed) override {
    calls.push_back(std::string("sendFinalConfirmResult ") + (confirmed ? "YES" : "NO"));
  }
  void sendVerifyIDResult(bool verified) override {
    calls.push_back(std::string("sendVerifyIDResult ") + (verified ? "YES" : "NO"));
  }
  void enableInputAmount(const std::string& currencyCode, const platform::Value& currencyCharacters) override {
    calls.push_back("enableInputAmount " + currencyCode + " " + currencyCharacters.dump());
  }
  // No reader traffic: answers the test's table.
  std::map<std::string, std::string> decodeTlv(const std::string& /*tlv*/) const override { return decodedTlv; }

  // The pad's own functions: "getDeviceInfo", "injectSessionKey" with the
  // dictionary as compact JSON, "encryptData" with its data, a receipt as
  // upper-case hex; an empty text argument goes without it
  // ("readTerminalSetting" alone).
  void getDeviceInfo() override { calls.push_back("getDeviceInfo"); }
  void injectSessionKey(const platform::Value& sessionKeyDict) override {
    calls.push_back("injectSessionKey " + sessionKeyDict.dump());
  }
  void encryptData(const std::string& data) override { calls.push_back(withText("encryptData", data)); }
  void startGetPhoneNumber() override { calls.push_back("startGetPhoneNumber"); }
  void cancelGetPhoneNumber() override { calls.push_back("cancelGetPhoneNumber"); }
  void getEmvCardData() override { calls.push_back("getEmvCardData"); }
  void startPrinting(int receipts, int nextDataTimeout, int noPaperTimeout) override {
    calls.push_back("startPrinting " + std::to_string(receipts) + " " + std::to_string(nextDataTimeout) + " " +
                    std::to_string(noPaperTimeout));
  }
  void sendPrinterData(const platform::bytes::Bytes& receipt) override {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    for (auto byte : receipt) {
      // Two digits for every byte, high half first, with leading zeros kept: 0x1F gives "1F" and
      // 0x0A gives "0A".
      hex += kDigits[byte >> 4];
      hex += kDigits[byte & 0x0F];
    }
    // An empty receipt is recorded as the bare name, as withText() does for any empty text.
    calls.push_back(withText("sendPrinterData", hex));
  }
  void disableInputAmount() override { calls.push_back("disableInputAmount"); }
  void readTerminalSetting(const std::string& tags) override { calls.push_back(withText("readTerminalSetting", tags)); }
  void updateTerminalSetting(const std::string& tlv) override {
    calls.push_back(withText("updateTerminalSetting", tlv));
  }

  // Grows in the order of the calls, across all methods, so a comparison also checks their
  // sequence.
  std::vector<std::string> calls;
  // No reader is plugged in unless the test says so; a test of the set-up sets this before it
  // opens the console.
  bool present = false;
  bool startAudioAnswer = true;
  bool setAmountAnswer = true;
  // The console names state 1 "Idle".
  int state = 1;
  std::map<std::string, std::string> decodedTlv;

 private:
  static std::string withText(const std::string& call, const std::string& text) {
    // The blank is added only together with a text. A trailing blank would make the literal
    // comparison with the bare name fail.
    return text.empty() ? call : call + " " + text;
  }

  // Weak, so that the fake does not keep the console alive after the test lets it go.
  std::weak_ptr<DireRuzControllerDelegate> delegate_;
};

// Readers in range of the simulated radio, as a scan finds them.
class FoundReaders : public ble::CentralManagerDelegate {
 public:
  // Readers named so (their identifiers "UUID-<name>"), found in that order.
  static std::shared_ptr<FoundReaders> named(const std::vector<std::string>& names) {
    // Made as a shared object first, because the central is created with it as delegate and is
    // then stored inside it.
    auto found = std::make_shared<FoundReaders>();
    found->central_ = ble::CentralManager::create(found);
    // Scanning begins before any reader is in range, so that each one is discovered as it is
    // added. No services are asked for, which suits readers created below with an empty service
    // list.
    found->central_->scanForPeripheralsWithServices({});
    for (const auto& name : names) {
      auto device = std::make_shared<ble::SimulatedPeripheral>("UUID-" + name, name, std::vector<ble::ServiceSpec>{});
      // Holds on to the simulated device for as long as this object lives.
      found->devices_.push_back(device);
      ble::SimulatedRadio::shared()->addPeripheral(device);
      // Delivers the discovery of this reader before the next one is added. This is what ties the
      // list to the order of the names: {"A", "B"} puts A at index 0 and B at index 1. It needs a
      // current test environment.
      platform::TestEnvironment::current()->runUntilIdle();
    }
    // Ends the scan once all names are in, so the list stays as the test asked for it.
    found->central_->stopScan();
    return found;
  }

  const GA_PeripheralList& list() const { return peripherals_; }
  std::shared_ptr<ble::Peripheral> operator[](std::size_t i) const { return peripherals_.at(i); }

  void centralManagerDidUpdateState(ble::CentralManager&) override {}
  void centralManagerDidDiscoverPeripheral(ble::CentralManager&, const std::shared_ptr<ble::Peripheral>& peripheral,
                                           const platform::Value&, int) override {
    // Appended as reported, with no check for repeats; the position in the list is what the
    // console's numbering is tested against.
    peripherals_.push_back(peripheral);
  }

 private:
  std::shared_ptr<ble::CentralManager> central_;
  std::vector<std::shared_ptr<ble::SimulatedPeripheral>> devices_;
  GA_PeripheralList peripherals_;
};
