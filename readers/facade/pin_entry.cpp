#include "readers/facade/pin_entry.h"

#include <mutex>

namespace {

std::mutex& factoryMutex() {
  static auto* m = new std::mutex();
  return *m;
}

std::function<void(PasswordResult)>& factorySlot() {
  static auto* f = new std::function<void(PasswordResult)>();
  return *f;
}

}  // namespace

void setPasswordEntryFactory(std::function<void(PasswordResult)> factory) {
  std::lock_guard lock(factoryMutex());
  factorySlot() = std::move(factory);
}

void askPasswordOnPhone(PasswordResult result) {
  std::function<void(PasswordResult)> factory;
  {
    std::lock_guard lock(factoryMutex());
    factory = factorySlot();
  }
  if (factory) {
    factory(std::move(result));
  } else if (result) {
    result(std::nullopt);
  }
}
