// The control commands of the gift packs: {"giftPack": {...}} adds (or
// replaces, by `bagid`) a pack as the gift lists show it, `bagamount` in
// yuan; {"get": "giftPacks"} lists every pack, oldest first. And the
// crediting of opened packs whose planned day has come, by the server's day.
#pragma once

#include <span>
#include <string>

#include "tools/payserver/control.h"

namespace payserver {

// These commands, in the order they are tried (control.h).
std::span<const ControlCommand> giftPackCommands();

// Credits the packs due on the server's day at `instant` (seconds since
// the epoch) in the clients' zone.
void creditDueGiftPacks(Model& model, double instant, const std::string& timeZone);

}  // namespace payserver
