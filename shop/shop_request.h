// The request road of the micro-shop's screens: the server's switch for
// the action (product and merchant "1111111111") first, then the one
// client of the payment server with the screen as the answer's target.
#pragma once

#include <memory>
#include <string>

#include "platform/foundation/value_fwd.h"

class OrinViewController;

// True when the server has switched the action off (the user is told).
bool shopActionSwitchedOff(const std::string& action);
// Sends `param` (its `application` names the action) unless switched off;
// answers whether it was sent.
bool sendShopRequest(const std::shared_ptr<OrinViewController>& target,
                     const platform::Value& param);
// A value of the signed-in user's session ("" when absent).
std::string shopSessionValue(const std::string& key);
