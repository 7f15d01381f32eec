// What the Tavro Bluetooth tests share: a callback and search listener
// that keep what they hear, blocking calls run on a worker as the
// application runs them, frames written as hex, and the card-data strings
// of the simulated reader's records built apart from the phone's code.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/ble/ble.h"
#include "platform/foundation/thread.h"
#include "readers/second_vendor/audio/tavro_hex.h"
#include "readers/second_vendor/bluetooth/communication_callback.h"
#include "tests/readers/second_vendor/audio/tavro_test_support.h"
#include "tests/sim/second_vendor/tavro_ble_reader.h"

namespace tavro_ble_test {

// Hex text written with spaces, and a field of the record as hex: as the
// audio library's tests write them.
using tavro_test::fieldHex;
using tavro_test::hx;

// Keeps every call as a line ("dataArrive 0280 status=0", "onError 7"),
// with the records of dataArrive, and every device found.
class RecordingCallback : public CommunicationCallBack, public DeviceSearchListener {
 public:
  std::vector<std::string> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  std::vector<TavroResult> records() const {
    std::lock_guard lock(mutex_);
    return records_;
  }
  std::vector<std::shared_ptr<ble::Peripheral>> found() const {
    std::lock_guard lock(mutex_);
    return found_;
  }
  std::vector<std::map<std::string, std::string>> foundNames() const {
    std::lock_guard lock(mutex_);
    return foundNames_;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    events_.clear();
    records_.clear();
  }
  bool saw(const std::string& event) const {
    auto e = events();
    return std::find(e.begin(), e.end(), event) != e.end();
  }

  void onWaitingForCardSwipe() override { add("onWaitingForCardSwipe"); }
  void EmvOperationWaitiing() override { add("EmvOperationWaitiing"); }
  void onICResponse(int result, const std::string& script, const std::string& data) override {
    add("onICResponse " + std::to_string(result) + " " + script + " " + data);
  }
  void onLoadParam(const std::string& param) override { add("onLoadParam " + param); }
  void onDeviceKind(int kind) override { add("onDeviceKind " + std::to_string(kind)); }
  void dataArrive(const TavroResult* result, int Status) override {
    std::lock_guard lock(mutex_);
    if (!result) {
      events_.push_back("dataArrive none " + std::to_string(Status));
      return;
    }
    records_.push_back(*result);
    events_.push_back("dataArrive " + tavro::bytesToHex(tavro::ByteView(result->command, 2)) +
                      " status=" + std::to_string(result->status));
  }
  void onTimeout() override { add("onTimeout"); }
  void onError(long code, const std::string&) override { add("onError " + std::to_string(code)); }
  void closeOk() override { add("closeOk"); }
  void onGetKsnCompleted(const std::string& ksn) override { add("onGetKsnCompleted " + ksn); }
  void onGetKsnAndVersionCompleted(const std::vector<std::string>& list) override {
    add("onGetKsnAndVersionCompleted " + (list.empty() ? std::string() : list[0]));
  }
  void onDecodeCompleted(const std::string& formatID, const std::string& ksn, const std::string& tracks, int, int,
                         int, const std::string&, const std::string& cardNumber, const std::string&,
                         const std::string&, const std::string&, const std::string&, const std::string&, int cardType,
                         const std::string&, const std::string&, const std::string&) override {
    add("onDecodeCompleted " + formatID + " " + ksn + " " + tracks + " " + cardNumber + " " +
        std::to_string(cardType));
  }
  void didfinishICUpdate() override { add("didfinishICUpdate"); }
  bool respondsToDidfinishICUpdate() const override { return true; }

  void discoverOneDevice(const std::shared_ptr<ble::Peripheral>& peripheral) override {
    std::lock_guard lock(mutex_);
    found_.push_back(peripheral);
  }
  void discoverComplete() override { add("discoverComplete"); }
  void discoverBLeDevice(const std::map<std::string, std::string>& device) override {
    std::lock_guard lock(mutex_);
    foundNames_.push_back(device);
  }
  bool respondsToDiscoverBLeDevice() const override { return true; }

 private:
  void add(std::string line) {
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(line));
  }
  mutable std::mutex mutex_;
  std::vector<std::string> events_;
  std::vector<TavroResult> records_;
  std::vector<std::shared_ptr<ble::Peripheral>> found_;
  std::vector<std::map<std::string, std::string>> foundNames_;
};

// A blocking call run on a worker of the global queue, as the application
// runs opens; its result once it returned.
template <class T>
class Background {
 public:
  explicit Background(std::function<T()> call) : state_(std::make_shared<State>()) {
    auto state = state_;
    platform::ConcurrentQueue::global()->dispatch([state, call = std::move(call)] {
      T value = call();
      std::lock_guard lock(state->mutex);
      state->result = std::move(value);
    });
  }
  std::optional<T> result() const {
    std::lock_guard lock(state_->mutex);
    return state_->result;
  }

 private:
  struct State {
    std::mutex mutex;
    std::optional<T> result;
  };
  std::shared_ptr<State> state_;
};

}  // namespace tavro_ble_test

// ---- The card-data strings the reader's records make, built apart ----

namespace tavro_ble_test {

inline std::string upperHex(const tavro::Bytes& bytes) {
  std::string out;
  char two[3];
  for (std::uint8_t b : bytes) {
    std::snprintf(two, sizeof two, "%02X", b);
    out += two;
  }
  return out;
}

inline std::string hexNumber(std::size_t value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*zX", digits, value);
  return text;
}

// "FB00" for a magnetic-stripe record, "FA00" for a chip record: the body's
// byte count in four hex digits, the body.
inline std::string expectedCardData(const sim::TavroBleReader::CardRecord& r) {
  std::string body;
  if (r.cardType != 1) {
    body = "0018" + hexNumber(r.tracks.size() - 28, 2) + "0412" + hexNumber(r.cardNumber.size(), 2) +
           upperHex(r.tracks) + upperHex(r.hardwareSerial) + upperHex(r.psam) + upperHex(r.cardNumber) +
           hexNumber(r.pinBlock.size(), 2) + upperHex(r.pinBlock) + upperHex(r.expiry) + upperHex(r.mac);
    return "FB00" + hexNumber(body.size() / 2, 4) + body;
  }
  // The card sequence number's hex text after a "0", each character as
  // its code in hex.
  const std::string sequence = "0" + upperHex(r.cardSerial);
  body = hexNumber(r.iccData.size() - 4, 4) + "040412" + hexNumber(r.encryptedCardNumber.size() - 4, 2) +
         upperHex(r.iccData) + upperHex(r.hardwareSerial) + upperHex(r.psam) + upperHex(r.encryptedCardNumber) +
         upperHex(tavro::Bytes(sequence.begin(), sequence.end())) + hexNumber(r.pinBlock.size(), 2) +
         upperHex(r.pinBlock) + upperHex(r.expiry) + upperHex(r.mac);
  return "FA00" + hexNumber(body.size() / 2, 4) + body;
}

}  // namespace tavro_ble_test
