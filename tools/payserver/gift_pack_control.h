// The control commands of the gift packs: {"giftPack": {...}} adds (or
// replaces, by `bagid`) a pack as the gift lists show it, `bagamount` in
// yuan; {"get": "giftPacks"} lists every pack, oldest first. And the
// crediting of opened packs whose planned day has come, by the server's day.
#pragma once

#include <optional>
#include <string>

#include "platform/foundation/value_fwd.h"
#include "tools/payserver/model.h"
#include "tools/payserver/service.h"

namespace payserver {

// The answer to a gift-pack command; nothing for any other command.
std::optional<HttpReply> giftPackControl(Model& model, const platform::Value& command);

// Credits the packs due on the server's day at `instant` (seconds since
// the epoch) in the clients' zone.
void creditDueGiftPacks(Model& model, double instant, const std::string& timeZone);

}  // namespace payserver
