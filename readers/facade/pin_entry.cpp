/*
 * Passes a PIN answer to its asker at most once: whichever of answer and withdraw comes first sets
 * done_ under the lock, and the later one does nothing.
 */
#include "readers/facade/pin_entry.h"

#include <utility>

#include "readers/facade/main_thread.h"

void PasswordRequest::withdraw() {
  {
    std::lock_guard lock(mutex_);
    if (done_) return;
    done_ = true;
    result_ = nullptr;
  }
  readers::runOnMain([] { readers::intents()->withdrawPin(); });
}

void PasswordRequest::answer(std::optional<std::string> pin) {
  PasswordResult result;
  {
    std::lock_guard lock(mutex_);
    if (done_) return;
    done_ = true;
    result = std::exchange(result_, nullptr);
  }
  // Called outside the lock, so the callback can call withdraw without a deadlock.
  if (result) result(std::move(pin));
}

std::shared_ptr<PasswordRequest> askPasswordOnPhone(PasswordResult result) {
  auto request = std::make_shared<PasswordRequest>(std::move(result));
  readers::intents()->askPin([request](std::optional<std::string> pin) { request->answer(std::move(pin)); });
  return request;
}
