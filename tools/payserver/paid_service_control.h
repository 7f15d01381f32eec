// The control commands of the paid services' offers and purchases
// (actions/paid_service_catalog.h), which tests and operators use to set
// what the server offers and to read what paid orders bought:
//   {"voucherCatalog": {"productType", "returnCode", "returnMsg",
//       "records": [{productName, unitprice, productNo, productType}]}}
//       what "quqigetproductno" answers for the type
//   {"gameGroups": [{cardid, cardname, proare}]}  the game groups
//   {"gameProducts": {"cardid", "list": [{cardid, cardname, othername,
//       pervalue, accountdesc, amounts}]}}  the products of a group
//   {"psamStatus": {"psamid", "flag", "branchname", "termDevType2",
//       "branchremark", "describe"}}  what the reader-fee check answers
//   {"voucher": {bizTrackNo, amount, cardNo, cardPass, ysdate, ystime},
//       "mobile", "productType"}  a voucher the user bought
//   {"get": "vouchers", "mobile"}, {"get": "shoppingCards", "mobile"}
//       what paid orders bought, oldest first
#pragma once

#include <span>

#include "tools/payserver/control.h"

namespace payserver {

// These commands, in the order they are tried (control.h).
std::span<const ControlCommand> paidServiceCommands();

}  // namespace payserver
