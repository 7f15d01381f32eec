// A delegate of the swiper's controller that writes down what it hears as
// short texts ("ksn 0001ab", "error -13 ERROR_...", "decoded {...}" ...)
// with the virtual time each came at. It implements the optional
// callbacks it is told to.
#pragma once

#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/clock.h"
#include "readers/first_vendor/link/swiper/dozuzuz_controller_delegate.h"

namespace swiper_test {

// events_ and times_ grow and empty together, so the time at an index belongs to the event at that
// index. The cards in decoded_ are kept apart and outlive a take(). The mutex guards the three
// lists, so callbacks may come on another thread than the test's.
class SwiperRecorder : public DOzuzuzControllerDelegate {
 public:
  using CB = DOzuzuzControllerDelegate::Callback;

  explicit SwiperRecorder(std::set<CB> optional = {}) : optional_(std::move(optional)) {}

  // The set can only add to what the base class reports; it cannot turn a callback off.
  bool implements(CB callback) const override {
    return DOzuzuzControllerDelegate::implements(callback) || optional_.count(callback) != 0;
  }

  void onGetFirmwareVersionCompleted(const std::string& v) override { add("firmware " + v); }
  void onGetKsnCompleted(const std::string& ksn) override { add("ksn " + ksn); }
  void onGetBatteryVoltageCompleted(const std::string& v) override { add("battery " + v); }
  void onWaitingForDevice() override { add("waiting for device"); }
  void onWaitingForCardSwipe() override { add("waiting for swipe"); }
  void onCardSwipeDetected() override { add("card"); }
  void onDecodingStart() override { add("decoding"); }
  void onInterrupted() override { add("interrupted"); }
  void onIllegalStateError() override { add("illegal state"); }
  void onTimeout() override { add("timeout"); }
  void onDecodeError(int result) override { add("decode error " + std::to_string(result)); }
  // Does the work of add() itself: mutex_ is not recursive, so add() must not be called under this
  // lock, and one lock keeps the card and its event together.
  void onDecodeCompleted(const platform::Value& data) override {
    std::lock_guard lock(mutex_);
    decoded_.push_back(data);
    events_.push_back("decoded");
    times_.push_back(platform::now());
  }
  void onError(int code, const std::string& message) override {
    add("error " + std::to_string(code) + " " + message);
  }
  void onNoDeviceDetected() override { add("no device"); }
  void onWaitingForPinEntry() override { add("waiting for PIN"); }
  void onPinEntryDetected(int result) override { add("PIN key " + std::to_string(result)); }
  void onEPBDetected() override { add("EPB"); }
  void onSetMasterKeyCompleted(bool done) override { add(done ? "key set" : "key not set"); }
  void onEncryptDataCompleted(const platform::Value& data) override { add("encrypted " + data.dump()); }
  void onApduResponseReceived(const std::string& apdu) override { add("apdu " + apdu); }
  void onBatchApduResponseReceived(const platform::Value& data) override { add("batch " + data.dump()); }
  void onDevicePlugged() override { add("plugged"); }
  void onDeviceUnplugged() override { add("unplugged"); }

  // Hands over the events and starts a new list. The times are cleared as well, so times() has to
  // be read before take().
  std::vector<std::string> take() {
    std::lock_guard lock(mutex_);
    times_.clear();
    return std::exchange(events_, {});
  }
  // The times of the events since the last take.
  std::vector<double> times() {
    std::lock_guard lock(mutex_);
    return times_;
  }
  // Empties only the cards; their "decoded" events stay until take(). Cards not fetched after one
  // swipe come first in the list of the next.
  std::vector<platform::Value> decoded() {
    std::lock_guard lock(mutex_);
    return std::exchange(decoded_, {});
  }

 private:
  // Event and time are added under one lock, which keeps the two lists in step.
  void add(std::string event) {
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
    times_.push_back(platform::now());
  }

  std::set<CB> optional_;
  std::mutex mutex_;
  std::vector<std::string> events_;
  std::vector<double> times_;
  std::vector<platform::Value> decoded_;
};

}  // namespace swiper_test
