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

#include <span>

#include "tools/payserver/control.h"

namespace payserver {

// These commands, in the order they are tried (control.h).
std::span<const ControlCommand> serviceRecordCommands();

}  // namespace payserver
