// A delegate of the old audio reader's core that writes down every report
// it gets, in order, as one line each ("error 54 text", "ksn {...}"), with
// the virtual time it came at. It implements every report unless told not
// to.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "platform/foundation/clock.h"
#include "readers/first_vendor/legacy/RezUzova0_API/rez_uzova0_controller_delegate.h"

// Each override turns its arguments into text and hands it to add(), so a test can compare a whole
// run with a list of strings. Device information, KSN and card dictionaries are not written into
// the line; they are kept in lastDict instead.
class RezRecordingDelegate : public RezUzova0ControllerDelegate {
 public:
  // A callback counts as implemented unless a test has put it in the ignored set. The overrides do
  // not look at that set: a report made in spite of it would still be recorded.
  bool implements(Callback callback) const override { return !ignored.contains(callback); }

  void onRezUzova0ReturnDebugMessage(const std::string& message) override { add("debug " + message); }
  void onRezUzova0BatteryLow(int status) override { add("battery " + std::to_string(status)); }
  // The number and the message are parted by one space, which stays at the end of the line when
  // the message is empty.
  void onRezUzova0Error(int type, const std::string& message) override {
    add("error " + std::to_string(type) + " " + message);
  }
  void onRezUzova0ReturnDeviceInfo(const platform::Value& info) override {
    // The line says just that the report came; the contents must be read from lastDict, which the
    // next dictionary report overwrites.
    lastDict = info;
    add("deviceInfo");
  }
  void onRezUzova0DeviceHere(bool here) override { add(std::string("deviceHere ") + (here ? "YES" : "NO")); }
  void onRezUzova0ReturnKsn(const platform::Value& ksn) override {
    lastDict = ksn;
    add("ksn");
  }
  void onRezUzova0WaitingForCard() override { add("waitingForCard"); }
  void onRezUzova0ReturnCheckCardResult(int result, const platform::Value& card) override {
    // The line has the result code alone, so a test that cares about the card's data must look at
    // lastDict as well.
    lastDict = card;
    add("checkCard " + std::to_string(result));
  }
  void onRezUzova0ReturnCancelCheckCardResult(bool ok) override { add(std::string("cancelCheckCard ") + yes(ok)); }
  void onRezUzova0ReturnEmvCardDataResult(const std::string& tlv) override { add("emvCardData " + tlv); }
  void onRezUzova0ReturnEmvCardNumber(const std::string& number) override { add("emvCardNumber " + number); }
  void onRezUzova0RequestDisplayText(int text) override { add("display " + std::to_string(text)); }
  void onRezUzova0RequestClearDisplay() override { add("clearDisplay"); }
  void onRezUzova0RequestTerminalTime() override { add("terminalTime"); }
  void onRezUzova0RequestSetAmount() override { add("setAmount"); }
  void onRezUzova0RequestSelectApplication(const platform::Value& list) override {
    // The list goes into the line as JSON text, so an expected string has to match its exact
    // spelling.
    add("selectApplication " + list.dump());
  }
  void onRezUzova0RequestPinEntry() override { add("pinEntry"); }
  void onRezUzova0RequestFinalConfirm() override { add("finalConfirm"); }
  void onRezUzova0RequestCheckServerConnectivity() override { add("connectivity"); }
  void onRezUzova0RequestOnlineProcess(const std::string& tlv) override { add("onlineProcess " + tlv); }
  void onRezUzova0ReturnReversalData(const std::string& tlv) override { add("reversal " + tlv); }
  void onRezUzova0ReturnBatchData(const std::string& tlv) override { add("batch " + tlv); }
  void onRezUzova0RequestVerifyID(const std::string& tlv) override { add("verifyID " + tlv); }
  void onRezUzova0ReturnTransactionResult(int result, const platform::Value& data) override {
    // Unlike the card dictionary, this one is written into the line and lastDict is left alone.
    add("transaction " + std::to_string(result) + " " + data.dump());
  }
  void onRezUzova0ReturnTransactionLog(const std::string& tlv) override { add("transactionLog " + tlv); }
  void onRezUzova0RequestAdviceProcess(const std::string& tlv) override { add("advice " + tlv); }
  void onRezUzova0RequestReferProcess(const std::string& text) override { add("referral " + text); }
  void onRezUzova0PowerDown() override { add("powerDown"); }
  void onRezUzova0Interrupted() override { add("interrupted"); }
  void onRezUzova0NoDeviceDetected() override { add("noDevice"); }
  void onRezUzova0DevicePlugged() override { add("plugged"); }
  void onRezUzova0DeviceUnplugged() override { add("unplugged"); }
  void onRezUzova0ReturnPowerOnIccResult(bool ok, const std::string& ksn, const std::string& atr, int length) override {
    // Empty strings keep their separating spaces. A failed power-on with no KSN and no ATR reads
    // "powerOnIcc NO   0", with three spaces before the length.
    add(std::string("powerOnIcc ") + yes(ok) + " " + ksn + " " + atr + " " + std::to_string(length));
  }
  void onRezUzova0ReturnPowerOffIccResult(bool ok) override { add(std::string("powerOffIcc ") + yes(ok)); }
  void onRezUzova0ReturnApduResult(bool ok, const std::string& apdu, int length) override {
    add(std::string("apdu ") + yes(ok) + " " + apdu + " " + std::to_string(length));
  }
  void onRezUzova0ReturnApduResultWithPkcs7Padding(bool ok, const std::string& apdu) override {
    // No length is written here, so a failure without data ends in a space: "apduPkcs7 NO ".
    add(std::string("apduPkcs7 ") + yes(ok) + " " + apdu);
  }
  void onRezUzova0ReturnVovodExchangeApduResult(const std::string& apdu) override { add("vovod " + apdu); }
  void onRezUzova0ReturnVovodBatchExchangeApduResult(const platform::Value& answers) override {
    // The answers are written as one JSON object, for example {"k1":"A19000","k2":"A29000"}.
    add("vovodBatch " + answers.dump());
  }
  void onRezUzova0ReturnEncryptPinResult(const std::string& epb, const std::string& ksn) override {
    add("encryptPin " + epb + " " + ksn);
  }
  void onRezUzova0ReturnEncryptDataResult(const std::string& data, const std::string& ksn) override {
    // Data comes before KSN in the line, although the reader sends the KSN ahead of the data in
    // its first answer.
    add("encryptData " + data + " " + ksn);
  }
  void onRezUzova0ReturnPowerOnNfcResult(bool ok, const std::string& response, int length) override {
    add(std::string("powerOnNfc ") + yes(ok) + " " + response + " " + std::to_string(length));
  }
  void onRezUzova0ReturnPowerOffNfcResult(bool ok) override { add(std::string("powerOffNfc ") + yes(ok)); }
  void onRezUzova0ReturnNfcDataResult(int result, const std::string& data, int length) override {
    // With no data two spaces remain before the length, as in "nfcData 190  0".
    add("nfcData " + std::to_string(result) + " " + data + " " + std::to_string(length));
  }
  void onRezUzova0ReturnFelicaCardDataResult(int result, const std::string& data) override {
    // The line ends in a space when there is no card data, and expected strings must keep it.
    add("felica " + std::to_string(result) + " " + data);
  }
  void onRezUzova0ReturnReadTerminalSettingResult(int result, const std::string& tag) override {
    add("readSetting " + std::to_string(result) + " " + tag);
  }
  void onRezUzova0ReturnUpdateTerminalSettingResult(int result) override {
    add("updateSetting " + std::to_string(result));
  }

  // Empties both lists together, so that an index means the same report in each. lastDict and
  // ignored keep their values, so a dictionary from before the call can still be read afterwards;
  // check that the new report came before trusting it.
  void clear() {
    calls.clear();
    at.clear();
  }

  // Empty by default, which makes implements() answer true for each callback.
  std::set<Callback> ignored;
  // The reports in order of arrival, one line each.
  std::vector<std::string> calls;
  // The virtual time of each call.
  std::vector<double> at;
  // The dictionary of the latest device information, KSN or check card report.
  platform::Value lastDict;

 private:
  static const char* yes(bool b) { return b ? "YES" : "NO"; }
  // The one place that adds to calls and at. Pushing to both here keeps them the same length.
  void add(std::string line) {
    calls.push_back(std::move(line));
    at.push_back(platform::now());
  }
};
