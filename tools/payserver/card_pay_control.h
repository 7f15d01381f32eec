// The control command of card payments: {"order": orderId} answers the
// order as the order list shows it, with what its card payment keeps
// ("cardKind", the record's kind prefix; "cardNumber", masked; "pinKind":
// "typed" or "reader"; "printInfo"), or null for an order the server does
// not know.
#pragma once

#include <span>

#include "tools/payserver/control.h"

namespace payserver {

// These commands, in the order they are tried (control.h).
std::span<const ControlCommand> cardPayCommands();

}  // namespace payserver
