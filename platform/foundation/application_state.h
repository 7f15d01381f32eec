// The application's state as the platform reports it.
#pragma once

#include <string_view>

namespace platform {

enum class ApplicationState { Active, Inactive, Background };

inline constexpr std::string_view kDidBecomeActiveNotification = "ApplicationDidBecomeActive";
inline constexpr std::string_view kWillResignActiveNotification = "ApplicationWillResignActive";
inline constexpr std::string_view kDidEnterBackgroundNotification = "ApplicationDidEnterBackground";
inline constexpr std::string_view kWillEnterForegroundNotification =
    "ApplicationWillEnterForeground";

ApplicationState applicationState();
// Moves to the state and posts the matching notifications on the default
// centre (Active -> Background passes through Inactive).
void setApplicationState(ApplicationState state);

}  // namespace platform
