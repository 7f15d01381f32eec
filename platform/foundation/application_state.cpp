/*
 * Holds the application state in one atomic and turns each change into notifications on the
 * default centre.
 */
#include "platform/foundation/application_state.h"

#include <atomic>

#include "platform/foundation/notification_center.h"

namespace platform {

namespace {
std::atomic<ApplicationState> gState{ApplicationState::Active};
}

ApplicationState applicationState() { return gState.load(); }

void setApplicationState(ApplicationState state) {
  // The new state is stored before anything is posted. Active to Background posts resign, then
  // background; Background to Active posts foreground, then active.
  ApplicationState old = gState.exchange(state);
  if (old == state) return;
  auto center = NotificationCenter::defaultCenter();
  if (old == ApplicationState::Active) center->post(kWillResignActiveNotification);
  if (state == ApplicationState::Background) center->post(kDidEnterBackgroundNotification);
  if (old == ApplicationState::Background) center->post(kWillEnterForegroundNotification);
  if (state == ApplicationState::Active) center->post(kDidBecomeActiveNotification);
}

}  // namespace platform
