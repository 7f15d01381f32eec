// The control commands of the traffic fines and the utility bills, which
// tests use to seed what the server answers and to read what it recorded:
//   {"trafficCities": [rule ...]}  the cities of the fine query from now on
//   {"violation": {cityId, carNumber, carCode, carDriveNumber, carOwner,
//       fineTime, degree, fineAmt, latefine, place, reason,
//       secondaryUnicode}}  a violation of a car (fields left out are
//       left out of the answers too); answers its "id"
//   {"billCompanies": {bill type: [company ...]}}  the billing companies
//       from now on, in place of the server's own
//   {"get": "violations"}  every violation, with "paid" "1" once its fine is
//   {"get": "fineOrders", "mobile"}, {"get": "paidBills", "mobile"}
//       the fine orders and the paid utility bills of a user
#pragma once

#include <span>

#include "tools/payserver/control.h"

namespace payserver {

// These commands, in the order they are tried (control.h).
std::span<const ControlCommand> billsAndFinesCommands();

}  // namespace payserver
