/*
 * Hands out and replaces two groups of settings as whole copies under one mutex, so a reader never
 * meets a half-changed group and may keep its copy after a later change.
 */
#include "tools/payserver/settings_book.h"

#include <utility>

namespace payserver {

ClientUpdate SettingsBook::clientUpdate() const {
  std::lock_guard lock(mutex_);
  return clientUpdate_;
}

void SettingsBook::setClientUpdate(ClientUpdate update) {
  std::lock_guard lock(mutex_);
  clientUpdate_ = std::move(update);
}

RemotePaySettings SettingsBook::remotePaySettings() const {
  std::lock_guard lock(mutex_);
  return remotePaySettings_;
}

void SettingsBook::setRemotePaySettings(RemotePaySettings settings) {
  std::lock_guard lock(mutex_);
  remotePaySettings_ = std::move(settings);
}

}  // namespace payserver
