// A delegate of the link-layer hub that writes down what it hears, as
// short texts ("event 7", "state 2", "data 10 0102", "resend 10 0102 00",
// "dict {...}", "plugged" ...), with the thread each came on. It implements
// the optional callbacks it is told to.
#pragma once

#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/bytes.h"
#include "platform/foundation/run_loop.h"
#include "readers/first_vendor/link/generic_audio_controller.h"

namespace link_test {

class HubRecorder : public GA_GenericAudioControllerDelegate {
 public:
  using CB = GA_GenericAudioControllerDelegate::Callback;

  explicit HubRecorder(std::set<CB> optional = {}) : optional_(std::move(optional)) {}

  bool implements(CB callback) const override {
    return GA_GenericAudioControllerDelegate::implements(callback) || optional_.count(callback) != 0;
  }

  void onEvent(int eventCode) override { add("event " + std::to_string(eventCode)); }
  void onAudioStateChange(int audioState) override { add("state " + std::to_string(audioState)); }
  void onDataReceived(std::uint8_t cmdID, const Bytes& data) override {
    add("data " + hex({cmdID}) + " " + hex(data));
  }
  void onDataReceived(std::uint8_t cmdID, const Bytes& data, std::uint8_t cResendByte) override {
    add("resend " + hex({cmdID}) + " " + hex(data) + " " + hex({cResendByte}));
  }
  void onDataReceived(std::uint8_t cmdID, const Bytes& data, const platform::Value& dict) override {
    add("cmdDataDict " + hex({cmdID}) + " " + hex(data) + " " + dict.dump());
  }
  void onDataReceived(const platform::Value& dict) override { add("dict " + dict.dump()); }
  void onDevicePlugged() override { add("plugged"); }
  void onDeviceUnplugged() override { add("unplugged"); }
  void onBTv2DeviceConnected() override { add("btv2 connected"); }
  void onBTv2Error(int code) override { add("btv2 error " + std::to_string(code)); }
  void onBTv4DeviceConnected() override { add("btv4 connected"); }
  void onBTv4DeviceDisconnectedWithDict(const std::optional<platform::Value>& dict) override {
    add("btv4 disconnected " + (dict ? dict->dump() : std::string("nil")));
  }
  void onBTv4DeviceDisconnected(const std::string& identifier) override {
    add("btv4 disconnected id " + identifier);
  }
  void onBTv4DeviceDisconnected() override { add("btv4 disconnected"); }
  void onBTv4Error(int code) override { add("btv4 error " + std::to_string(code)); }
  void onBTv4DidUpdateState(int state) override { add("btv4 state " + std::to_string(state)); }
  void onBTv4DidWriteData() override { add("btv4 did write data"); }

  // What was heard since the last take, in order.
  std::vector<std::string> take() {
    std::lock_guard lock(mutex_);
    onMain_.clear();
    onWorker_.clear();
    return std::exchange(events_, {});
  }
  // Whether each event since the last take came on the main thread.
  std::vector<bool> onMain() {
    std::lock_guard lock(mutex_);
    return onMain_;
  }
  std::vector<std::string> peek() {
    std::lock_guard lock(mutex_);
    return events_;
  }
  // Whether each event came on the hub's worker thread.
  std::vector<bool> onWorker() {
    std::lock_guard lock(mutex_);
    return onWorker_;
  }
  // The hub's worker thread (for onWorker).
  void setWorker(std::shared_ptr<platform::RunLoop> worker) {
    std::lock_guard lock(mutex_);
    worker_ = std::move(worker);
  }

  static std::string hex(const Bytes& bytes) { return platform::bytes::hexEncode(bytes, true); }

 private:
  void add(std::string event) {
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
    onMain_.push_back(platform::RunLoop::isMainThread());
    onWorker_.push_back(worker_ && worker_->isCurrent());
  }

  std::set<CB> optional_;
  std::mutex mutex_;
  std::vector<std::string> events_;
  std::vector<bool> onMain_;
  std::vector<bool> onWorker_;
  std::shared_ptr<platform::RunLoop> worker_;
};

}  // namespace link_test
