// The control command of card payments: {"order": orderId} answers the
// order as the order list shows it, with what its card payment keeps
// ("cardKind", the record's kind prefix; "cardNumber", masked; "pinKind":
// "typed" or "reader"; "printInfo"), or null for an order the server does
// not know.
#pragma once

#include <optional>

#include "platform/foundation/value_fwd.h"
#include "tools/payserver/model.h"
#include "tools/payserver/service.h"

namespace payserver {

// The answer to the command; nothing for any other command.
std::optional<HttpReply> cardPayControl(Model& model, const platform::Value& command);

}  // namespace payserver
