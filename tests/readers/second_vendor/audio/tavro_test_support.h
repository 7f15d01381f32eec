// What the Tavro library tests share: a listener that keeps what vcom tells
// it, and a simulated reader in the jack with vcom listening.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "readers/second_vendor/audio/vcom.h"
#include "tests/sim/second_vendor/tavro_audio_reader.h"
#include "tests/support/orin_test.h"

namespace tavro_test {

// Keeps every call as a line of text ("dataArrive 0 status=10"), and the
// records of dataArrive.
class RecordingListener : public DOzuzuzStateChangedListener {
 public:
  std::vector<std::string> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  std::vector<TavroResult> records() const {
    std::lock_guard lock(mutex_);
    return records_;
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

  void onDevicePlugged() override { add("onDevicePlugged"); }
  void onDeviceUnPlugged() override { add("onDeviceUnPlugged"); }
  void onWaitingForDevice() override { add("onWaitingForDevice"); }
  void onNoDeviceDetected() override { add("onNoDeviceDetected"); }
  void onWaitingForCardSwipe() override { add("onWaitingForCardSwipe"); }
  void onWaitingForCardSwipeForVemsa() override { add("onWaitingForCardSwipeForVemsa"); }
  void secondReturnDataFromVemsa() override { add("secondReturnDataFromVemsa"); }
  void onCardSwipeDetected() override { add("onCardSwipeDetected"); }
  void onDecodingStart() override { add("onDecodingStart"); }
  void onICcardInput() override { add("onICcardInput"); }
  void onError(int code, const std::string& message) override {
    add("onError " + std::to_string(code) + " " + message);
  }
  void onDeviceReady() override { add("onDeviceReady"); }
  void onInterrupted() override { add("onInterrupted"); }
  void onTimeout() override { add("onTimeout"); }
  void onGetKsnCompleted(const std::string& ksn) override { add("onGetKsnCompleted " + ksn); }
  void onGetKsnAndVersionCompleted(const std::vector<std::string>& list) override {
    add("onGetKsnAndVersionCompleted " + (list.size() == 2 ? list[0] + " " + list[1] : "?"));
  }
  void onDecodeCompleted(const std::string& formatID, const std::string& ksn, const std::string& tracks, int t1,
                         int t2, int t3, const std::string& random, const std::string& cardNumber,
                         const std::string& pan, const std::string& expiry, const std::string&,
                         const std::string& mac, const std::string&, int cardType, const std::string&,
                         const std::string&, const std::string&) override {
    add("onDecodeCompleted " + formatID + " ksn=" + ksn + " tracks=" + tracks + " lengths=" + std::to_string(t1) +
        "," + std::to_string(t2) + "," + std::to_string(t3) + " random=" + random + " card=" + cardNumber +
        " pan=" + pan + " expiry=" + expiry + " mac=" + mac + " type=" + std::to_string(cardType));
  }
  void onDecodeDrror(int code) override { add("onDecodeDrror " + std::to_string(code)); }
  void dataArrive(const TavroResult* result, int status) override {
    std::lock_guard lock(mutex_);
    if (result) {
      records_.push_back(*result);
      events_.push_back("dataArrive " + std::to_string(status) + " status=" + std::to_string(result->status));
    } else {
      events_.push_back("dataArrive " + std::to_string(status));
    }
  }
  void onMicInOut(int inout) override { add("onMicInOut " + std::to_string(inout)); }
  void EmvOperationWaitiing() override { add("EmvOperationWaitiing"); }
  void onDeviceKind(int kind) override { add("onDeviceKind " + std::to_string(kind)); }
  void onLoadParam(const std::string& param) override { add("onLoadParam " + param); }
  void onICResponse(int result, const std::string& script, const std::string& data) override {
    add("onICResponse " + std::to_string(result) + " " + script + " " + data);
  }
  void didfinishICUpdate() override { add("didfinishICUpdate"); }
  bool respondsToDidfinishICUpdate() const override { return true; }

 private:
  void add(std::string event) {
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
  }
  mutable std::mutex mutex_;
  std::vector<std::string> events_;
  std::vector<TavroResult> records_;
};

// vcom with a listener, and a simulated reader of the model in the jack.
class VcomTest : public OrinTest {
 protected:
  void plug(const std::string& model, bool fskReplies = false) {
    sim::TavroAudioReader::Link link;
    link.model = model;
    link.fskReplies = fskReplies;
    reader = std::make_shared<sim::TavroAudioReader>(link);
    reader->plugIn();
    api = vcom::getInstance();
    api->setEventListener(listener);
    api->open();
    env.runUntilIdle();
    listener->clear();
  }

  std::shared_ptr<RecordingListener> listener = std::make_shared<RecordingListener>();
  std::shared_ptr<sim::TavroAudioReader> reader;
  std::shared_ptr<vcom> api;
};

}  // namespace tavro_test
