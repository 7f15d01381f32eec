// The phone PIN screen, reached without knowing its class: the screen's
// library installs the factory; the reader managers (and adapters that
// take the PIN on the phone) ask through askPasswordOnPhone.
#pragma once

#include <functional>
#include <optional>
#include <string>

// The six digits typed, or nothing when the user cancelled. Called once.
using PasswordResult = std::function<void(std::optional<std::string> pin)>;

// Installs the factory that shows the PIN screen with the result to call.
void setPasswordEntryFactory(std::function<void(PasswordResult)> factory);
// Shows the PIN screen (from any thread). Without an installed screen the
// answer is a cancel, at once.
void askPasswordOnPhone(PasswordResult result);
