// The one-call alert of the text-message screens: a title, a message and
// one button, no delegate.
#pragma once

#include <string>

namespace UIAlertViewQucik {

// Shows the alert on top (an empty message shows none).
void quickAlertWithTitle(const std::string& title, const std::string& messageTitle,
                         const std::string& dismissTitle);

}  // namespace UIAlertViewQucik
