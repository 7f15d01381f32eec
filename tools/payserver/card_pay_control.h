// The control command of card payments: {"order": orderId} answers the
// order as the order list shows it, with the card-data string and the PIN
// kind of its card payment ("cardInfo", "pinKind": "typed" or "reader"),
// or null for an order the server does not know.
#pragma once

#include <optional>

#include "platform/foundation/value_fwd.h"
#include "tools/payserver/model.h"
#include "tools/payserver/service.h"

namespace payserver {

// The answer to the command; nothing for any other command.
std::optional<HttpReply> cardPayControl(Model& model, const platform::Value& command);

}  // namespace payserver
