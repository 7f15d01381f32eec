// The control commands of the paid services' records, which tests use to
// seed what the server answers and to read what it recorded:
//   {"creditPayMode": {"accountNo", "payMode"}}  how "QueryCreditInfo"
//       answers for the card
//   {"bankCard": {name, bankId, accountNo ...}, "mobile", "bindType"}
//       binds a card to the user; answers its "cardIdx"
//   {"linkMan": {CNAME, PID ...}, "mobile"}  adds a frequent passenger;
//       answers its "CID"
//   {"stationHouse": {summary, resultBean}}  the station table handed out
//   {"stationHouseNonJson": true}  the station update answers text that
//       is not JSON (false: the table again)
//   {"get": "bankCards", "mobile", "bindType"}, {"get": "linkMen", "mobile"},
//   {"get": "trainOrders"}, {"get": "paidEffects"},
//   {"get": "withdrawals", "mobile"}  what is kept
#pragma once

#include <optional>

#include "platform/foundation/value_fwd.h"
#include "tools/payserver/model.h"
#include "tools/payserver/service.h"

namespace payserver {

// The answer to one of these commands; nothing for any other command.
std::optional<HttpReply> serviceRecordControl(Model& model, const platform::Value& command);

}  // namespace payserver
