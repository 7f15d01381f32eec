// A PIN asked for on the phone, through the application's intents (see
// reader_intents.h): the reader managers and the adapters that take the
// PIN on the phone ask through askPasswordOnPhone.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "readers/facade/reader_intents.h"

// One PIN asked for on the phone.
class PasswordRequest {
 public:
  explicit PasswordRequest(PasswordResult result) : result_(std::move(result)) {}

  // The read the PIN was asked for has ended before the person answered:
  // the PIN asked is withdrawn, and its result is not called any more (nor
  // when the application answers as it takes the question away). Nothing
  // happens once it has answered.
  void withdraw();
  // The application's answer, passed on once.
  void answer(std::optional<std::string> pin);

 private:
  std::mutex mutex_;
  PasswordResult result_;
  bool done_ = false;
};

// Asks the PIN (from any thread). With the stand-in intents the answer is
// a cancel, at once.
std::shared_ptr<PasswordRequest> askPasswordOnPhone(PasswordResult result);
