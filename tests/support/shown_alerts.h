// The alerts a person sees, read and closed one after the other: the next
// one shows once the one before is closed, the last shown first.
#pragma once

#include <string>
#include <vector>

#include "platform/foundation/test_environment.h"
#include "platform/ui/alert.h"

// "title: message" of every alert shown now and of those that show as
// each is closed with its first button.
inline std::vector<std::string> takeShownAlerts(platform::TestEnvironment& env) {
  std::vector<std::string> shown;
  for (bool more = true; more;) {
    env.runUntilIdle();
    more = false;
    for (const auto& alert : ui::AlertView::visibleAlerts()) {
      if (!alert->isVisible()) continue;
      shown.push_back(alert->title() + ": " + alert->message());
      alert->dismissWithClickedButtonIndex(0, false);
      more = true;
    }
  }
  return shown;
}
