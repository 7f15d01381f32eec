#include "readers/facade/qk_pos_manager.h"

#include <mutex>

#include "platform/foundation/format.h"
#include "platform/foundation/user_defaults.h"
#include "server/shell_services.h"

namespace {

std::mutex& classLock() {
  static auto* m = new std::mutex();
  return *m;
}

}  // namespace

std::string QKPOSManager::getTransLogo() {
  std::int64_t next;
  {
    std::lock_guard lock(classLock());
    auto defaults = platform::UserDefaults::standard();
    next = defaults->integerForKey("Trans_Logo") + 1;
    defaults->setInteger("Trans_Logo", next);
    defaults->synchronize();
  }
  return platform::format("%06ld", static_cast<long>(next));
}

void QKPOSManager::installServices() {
  ShellServices services;
  services.transLogo = [] { return getTransLogo(); };
  installShellServices(services);
}
