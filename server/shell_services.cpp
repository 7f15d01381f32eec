/*
 * Keeps the one set of shell services the process shares and lets the shell fill it piece by
 * piece. The set is built on first use and guarded by one mutex, which readers and installers both
 * take.
 */
#include "server/shell_services.h"

#include <mutex>

#include "platform/foundation/singleton.h"

namespace {

struct Installed {
  std::mutex mutex;
  ShellServices services;
};

std::shared_ptr<Installed> installed() {
  static platform::Singleton<Installed> s;
  return s.get([] { return std::make_shared<Installed>(); });
}

}  // namespace

ShellServices shellServices() {
  auto i = installed();
  std::lock_guard lock(i->mutex);
  // The caller gets a copy and runs its functions after the lock is gone, so a service may itself
  // call installShellServices without a deadlock.
  return i->services;
}

void installShellServices(const ShellServices& services) {
  auto i = installed();
  std::lock_guard lock(i->mutex);
  // Several calls can each bring a part, but an installed service can't be taken out again by
  // passing an empty one.
  if (services.showLoginPanel) i->services.showLoginPanel = services.showLoginPanel;
  if (services.openLoginViewController)
    i->services.openLoginViewController = services.openLoginViewController;
  if (services.showHUDmessage) i->services.showHUDmessage = services.showHUDmessage;
  if (services.connectdFail) i->services.connectdFail = services.connectdFail;
  if (services.stopHUDmessage) i->services.stopHUDmessage = services.stopHUDmessage;
  if (services.startHUDmessage) i->services.startHUDmessage = services.startHUDmessage;
  if (services.transLogo) i->services.transLogo = services.transLogo;
  if (services.location) i->services.location = services.location;
  if (services.hotline) i->services.hotline = services.hotline;
}
