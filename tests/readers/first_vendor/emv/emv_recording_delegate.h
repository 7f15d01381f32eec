// A delegate of the unified EMV controller that records every call it gets,
// in order, as one line each ("generic PS_onError:", "error 8 text").
#pragma once

#include <any>
#include <set>
#include <string>
#include <vector>

#include "readers/first_vendor/emv/emv_device_controller_delegate.h"

// Turns each callback into one line of text, so that a test can compare a whole exchange, order
// included, with a list of strings. Arguments that do not fit into a line (the generic wrapper,
// the found peripherals, the connected peripheral) are kept in fields of their own.
class EmvRecordingDelegate : public EmvDeviceControllerDelegate {
 public:
  // Answers for every callback unless `ignored` names it.
  bool implements(Callback callback) const override { return !ignored.contains(callback); }

  // Keeps the whole wrapper beside the line, because the line holds just the callback's name. A
  // wrapper without a name still leaves the line "generic ", so the call is not lost.
  void onEmvDeviceGenericCallback(const EmvWrapper& d) override {
    generic.push_back(d);
    const platform::Value* name = d.find(kKey_Wrapper_CallbackName);
    calls.push_back("generic " + (name ? name->get<std::string>() : std::string()));
  }
  void onEmvDeviceError(int errorType, const std::string& message) override {
    calls.push_back("error " + std::to_string(errorType) + " " + message);
  }
  void onEmvDeviceBatteryLow(int status) override { calls.push_back("batteryLow " + std::to_string(status)); }
  void onEmvDeviceRequestClearDisplay() override { calls.push_back("clearDisplay"); }
  void onEmvDeviceReturnMagStripeCardNumber(int result, const std::string& number) override {
    calls.push_back("magStripe " + std::to_string(result) + " " + number);
  }
  // The card data goes in as its JSON text, so a comparison covers the content as well as the
  // result number.
  void onEmvDeviceReturnCheckCardResult(int result, const platform::Value& card) override {
    calls.push_back("checkCard " + std::to_string(result) + " " + card.dump());
  }
  void onEmvDeviceReturnTransactionResult(int result, const platform::Value& data) override {
    calls.push_back("transaction " + std::to_string(result) + " " + data.dump());
  }
  void onEmvDeviceReturnApduResult(const platform::Value& result) override { calls.push_back("apdu " + result.dump()); }
  void onEmvDeviceReturnPowerOnIccResult(const platform::Value& result) override {
    calls.push_back("powerOnIcc " + result.dump());
  }
  void onEmvDeviceDevicePlugged() override { calls.push_back("plugged"); }
  void onEmvDeviceAudioInterrupted() override { calls.push_back("interrupted"); }
  void onEmvDeviceReturnAmount(const std::string& amount, const std::string& code) override {
    calls.push_back("amount " + amount + " " + code);
  }
  // The prefix differs from the one of the text overload, so a test can tell which of the two
  // forms was called and in what order.
  void onEmvDeviceReturnAmount(const platform::Value& amount) override { calls.push_back("amountDict " + amount.dump()); }
  void onEmvDeviceBTv4Connected() override { calls.push_back("btv4Connected"); }
  // The line gives the size of the list alone; a test that needs the peripherals reads
  // foundPeripherals, which holds the latest list.
  void onEmvDeviceBTv4DeviceListRefresh(const GA_PeripheralList& found) override {
    foundPeripherals = found;
    calls.push_back("btv4List " + std::to_string(found.size()));
  }
  void onEmvDeviceBTv4Disconnected() override { calls.push_back("btv4Disconnected"); }
  void onEmvDeviceBTv4ScanTimeout() override { calls.push_back("btv4ScanTimeout"); }
  void onEmvDeviceNoDeviceDetected() override { calls.push_back("noDevice"); }
  void onEmvDeviceRequestEnableBluetoothInSettings() override { calls.push_back("enableBluetooth"); }
  void onEmvDeviceBTv4Connected(const std::any& peripheral) override {
    connectedPeripheral = peripheral;
    calls.push_back("btv4ConnectedWith");
  }

  // Read at the moment implements is asked, so a test can change it between calls.
  std::set<Callback> ignored;
  std::vector<std::string> calls;
  // Has one entry per "generic" line in calls, in the same order.
  std::vector<EmvWrapper> generic;
  std::any connectedPeripheral;
  GA_PeripheralList foundPeripherals;
};
