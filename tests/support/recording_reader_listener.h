// A reader manager for the tests of the reader adapters: it keeps each
// report an adapter makes as a line ("ksn 24 123456789abcdef0", "cardNo 6
// 6222...", "cardData 21 FBC40B36 pin=000000", "state 2 1 请刷卡", "bt 24 3
// 连接成功", "devices 21 1") and the devices its searches found. Adapters
// report on their libraries' threads: it may be called from any thread.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "readers/facade/nv_pos_delegate.h"

class RecordingReaderListener : public NVPOSDelegate {
 public:
  using Reports = std::vector<std::string>;

  void nvPOSKsn(int type, const std::string& text) override {
    add("ksn " + std::to_string(type) + " " + text);
  }
  void nvPOSCardNo(int type, const std::string& text) override {
    add("cardNo " + std::to_string(type) + " " + text);
  }
  void nvPOSCardDataPassword(int type, const std::string& data,
                             const std::optional<std::string>& pin) override {
    add("cardData " + std::to_string(type) + " " + data + (pin ? " pin=" + *pin : ""));
  }
  void nvPOSPosStateMsg(int type, int state, const std::string& message) override {
    add("state " + std::to_string(type) + " " + std::to_string(state) + " " + message);
  }
  void nvPOSNewDevices(int type, const BTDeviceList& found) override {
    std::lock_guard lock(mutex_);
    reports_.push_back("devices " + std::to_string(type) + " " + std::to_string(found.size()));
    devices_.insert(devices_.end(), found.begin(), found.end());
  }
  bool respondsToNvPOSNewDevices() const override { return true; }
  void nvPOSPosBTStateMsg(int type, int state, const std::string& message) override {
    add("bt " + std::to_string(type) + " " + std::to_string(state) + " " + message);
  }
  bool respondsToNvPOSPosBTStateMsg() const override { return true; }

  // The reports since the last take, in order; they are not kept.
  Reports take() {
    std::lock_guard lock(mutex_);
    return std::exchange(reports_, {});
  }
  // The reports since the last take or clear, kept.
  Reports reports() const {
    std::lock_guard lock(mutex_);
    return reports_;
  }
  void clear() { take(); }
  // Every device the searches found, in order, until forgotten.
  BTDeviceList devices() const {
    std::lock_guard lock(mutex_);
    return devices_;
  }
  void forgetDevices() {
    std::lock_guard lock(mutex_);
    devices_.clear();
  }

 private:
  void add(std::string line) {
    std::lock_guard lock(mutex_);
    reports_.push_back(std::move(line));
  }
  mutable std::mutex mutex_;
  Reports reports_;
  BTDeviceList devices_;
};
