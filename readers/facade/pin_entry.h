// The phone PIN screen, reached without knowing its class: the screen's
// library installs the factory; the reader managers (and adapters that
// take the PIN on the phone) ask through askPasswordOnPhone.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

// The six digits typed, or nothing when the user cancelled. Called once.
using PasswordResult = std::function<void(std::optional<std::string> pin)>;

// One PIN asked for on the phone.
class PasswordRequest {
 public:
  explicit PasswordRequest(PasswordResult result) : result_(std::move(result)) {}

  // The read the PIN was asked for has ended before the user answered: the
  // PIN screen goes away, and its result is not called any more (nor when
  // the screen answers as it goes). Nothing happens once it has answered.
  void withdraw();
  // The screen's answer, passed on once.
  void answer(std::optional<std::string> pin);

 private:
  std::mutex mutex_;
  PasswordResult result_;
  bool done_ = false;
};

// Installs the factory that shows the PIN screen with the result to call.
void setPasswordEntryFactory(std::function<void(PasswordResult)> factory);
// Shows the PIN screen (from any thread). Without an installed screen the
// answer is a cancel, at once.
std::shared_ptr<PasswordRequest> askPasswordOnPhone(PasswordResult result);
