// The control commands of the wallet's prepaid cards and transaction
// records, which tests use to seed what the server answers and to read
// what it recorded:
//   {"prepaidCard": {cardNo, cardPassword, cardType, cardAlias, balance},
//    "mobile"}  issues a card, bound to the user when "mobile" is given;
//       answers its "cardIdx"
//   {"mergedAccount": {"balance": FEN}, "mobile"}  the user's merged account
//   {"tradeRecords": [{transName, amount ...}], "mobile"}  adds records to
//       the user's list, oldest first (texts only)
//   {"get": "prepaidCards", "mobile"}  the user's bound cards
//   {"get": "mergedAccount", "mobile"}  its balance, null without one
//   {"get": "tradeRecords", "mobile"}  the user's records, newest first
#pragma once

#include <span>

#include "tools/payserver/control.h"

namespace payserver {

// These commands, in the order they are tried.
std::span<const ControlCommand> walletCommands();

}  // namespace payserver
