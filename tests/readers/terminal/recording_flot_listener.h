// A card flow's listener that writes down what the flow reports, in order,
// from whatever thread it comes, and answers the flow's questions as the
// test sets them: a connected terminal of the new version whose identity
// is terminal id "00000001" and PSAM number "1234567890123456".
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/clock.h"
#include "readers/terminal/flot_card_listener.h"

class RecordingFlotListener : public FlotCardListener {
 public:
  static constexpr const char* kDeviceInfo = "00000001" "1234567890123456";

  struct CardData {
    std::string data;
    std::string cardNo;
    std::int32_t type = 0;
  };

  void onFlotError(std::int32_t code, const std::string& msg) override {
    note("error " + std::to_string(code) + " " + msg);
  }
  void onBackDesData(const std::string& data, const std::string& cardNo, std::int32_t type) override {
    {
      std::lock_guard lock(mutex_);
      cardData_.push_back({data, cardNo, type});
    }
    note("data " + std::to_string(type) + " " + cardNo);
  }
  void onBankCardNo(const std::string& cardNo, bool onlyReadCard) override {
    note("card " + cardNo + (onlyReadCard ? " only" : ""));
  }
  void onBackTransStatus(std::int32_t status) override {
    if (status == 5) {
      std::lock_guard lock(mutex_);
      endedAt_ = platform::now();
    }
    note("status " + std::to_string(status));
  }
  void onBackCancelFLot() override { note("cancel"); }

  bool isNewVersion() override {
    std::lock_guard lock(mutex_);
    return newVersion_;
  }
  std::optional<std::string> getFlotDeviceInfo() override {
    std::lock_guard lock(mutex_);
    return deviceInfo_;
  }
  bool getConnectState() override {
    std::lock_guard lock(mutex_);
    return connected_;
  }

  void setNewVersion(bool value) {
    std::lock_guard lock(mutex_);
    newVersion_ = value;
  }
  void setConnected(bool value) {
    std::lock_guard lock(mutex_);
    connected_ = value;
  }
  void setDeviceInfo(std::optional<std::string> value) {
    std::lock_guard lock(mutex_);
    deviceInfo_ = std::move(value);
  }

  // "error CODE TEXT", "data TYPE CARDNO", "card CARDNO[ only]", "status N",
  // "cancel".
  std::vector<std::string> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  std::vector<CardData> cardData() const {
    std::lock_guard lock(mutex_);
    return cardData_;
  }
  // When the last status 5 came (clock time); none before.
  std::optional<platform::TimeInterval> endedAt() const {
    std::lock_guard lock(mutex_);
    return endedAt_;
  }
  bool ended() const { return endedAt().has_value(); }

 private:
  void note(std::string event) {
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
  }

  mutable std::mutex mutex_;
  std::vector<std::string> events_;
  std::vector<CardData> cardData_;
  std::optional<platform::TimeInterval> endedAt_;
  bool newVersion_ = true;
  bool connected_ = true;
  std::optional<std::string> deviceInfo_ = std::string(kDeviceInfo);
};
