// The application side of the reader code's intents in a reader test: it
// keeps what was asked (the reader choice, the searches, the progress
// stops, the messages, the PINs) for the test to look at and answer.
// Installed for the test's life.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "readers/facade/reader_intents.h"

class AskedIntents : public readers::Intents {
 public:
  // A search asked for: what it was asked with, and whether it was closed.
  struct Search : readers::ShownSearch {
    Search(int type, std::weak_ptr<BTScanViewControllerDelegate> s) : posType(type), searcher(std::move(s)) {}
    void close() override { closed = true; }
    int posType;
    std::weak_ptr<BTScanViewControllerDelegate> searcher;
    bool closed = false;
  };

  // A fresh one, installed until the returned one is uninstalled.
  static std::shared_ptr<AskedIntents> install() {
    auto asked = std::make_shared<AskedIntents>();
    readers::installIntents(asked);
    return asked;
  }
  static void uninstall() { readers::installIntents(nullptr); }

  void chooseReader() override {
    std::lock_guard lock(mutex_);
    ++choicesAsked_;
    choosing_ = true;
  }
  void endReaderChoice() override {
    std::lock_guard lock(mutex_);
    choosing_ = false;
  }
  std::shared_ptr<readers::ShownSearch> showSearch(int posType,
                                                   std::weak_ptr<BTScanViewControllerDelegate> searcher) override {
    auto search = std::make_shared<Search>(posType, std::move(searcher));
    std::lock_guard lock(mutex_);
    searches_.push_back(search);
    return search;
  }
  void stopProgress() override {
    std::lock_guard lock(mutex_);
    ++progressStops_;
  }
  void tell(const std::string& title, const std::string& message) override {
    std::lock_guard lock(mutex_);
    told_.push_back(message.empty() ? title : title + ": " + message);
  }
  void askPin(PasswordResult answer) override {
    std::optional<std::string> at;
    {
      std::lock_guard lock(mutex_);
      at = answerPinsWith_;
      if (!at) pins_.push_back(std::move(answer));
    }
    if (at) answer(*at);
  }
  void withdrawPin() override {
    std::lock_guard lock(mutex_);
    ++pinsWithdrawn_;
  }

  // ---- What was asked ----
  // A reader choice is asked and not ended (nor left by the person).
  bool choosing() const {
    std::lock_guard lock(mutex_);
    return choosing_;
  }
  int choicesAsked() const {
    std::lock_guard lock(mutex_);
    return choicesAsked_;
  }
  // The person leaves the reader choice without choosing.
  void leaveChoice() { endReaderChoice(); }
  std::vector<std::shared_ptr<Search>> searches() const {
    std::lock_guard lock(mutex_);
    return searches_;
  }
  int progressStops() const {
    std::lock_guard lock(mutex_);
    return progressStops_;
  }
  // Each message told: "title" or "title: message".
  std::vector<std::string> told() const {
    std::lock_guard lock(mutex_);
    return told_;
  }
  std::size_t pinsAsked() const {
    std::lock_guard lock(mutex_);
    return pins_.size();
  }
  int pinsWithdrawn() const {
    std::lock_guard lock(mutex_);
    return pinsWithdrawn_;
  }
  // Answers the PIN asked n-th.
  void answerPin(std::size_t index, std::optional<std::string> pin) {
    PasswordResult answer;
    {
      std::lock_guard lock(mutex_);
      answer = pins_.at(index);
    }
    answer(std::move(pin));
  }
  // Every PIN asked from now on is answered with `pin` at once.
  void answerPinsWith(std::string pin) {
    std::lock_guard lock(mutex_);
    answerPinsWith_ = std::move(pin);
  }

 private:
  mutable std::mutex mutex_;
  bool choosing_ = false;
  int choicesAsked_ = 0;
  std::vector<std::shared_ptr<Search>> searches_;
  int progressStops_ = 0;
  std::vector<std::string> told_;
  std::vector<PasswordResult> pins_;
  int pinsWithdrawn_ = 0;
  std::optional<std::string> answerPinsWith_;
};
