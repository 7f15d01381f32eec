// The control commands of train booking, with which tests seed what the
// server sells and what the users booked:
//   {"trainTimetable": {"outCity", "arrCity", "trains": [{TRAIN_NO,
//       GO_TIME, TO_TIME, FULL_TIME, DEP_STATION, ARR_STATION, SEAT:
//       [{NAME, PRICE, RESERVE}], DAYS: ["yyyy-MM-dd" ...]}]}}  the
//       pair's trains from now on, instead of the ones made from its names
//   {"trainOrder": {TRAIN_NO, DATE, DEP_STATION, ARR_STATION, GO_TIME,
//       TO_TIME, AMOUNT, STATE, BOOK_DATE, ORDERID}, "mobile"}  a train
//       order the user booked on BOOK_DATE; answers its "ORDERID" (made
//       when not given)
// ({"get": "trainOrders", "mobile"} lists the booked orders.)
#pragma once

#include <span>

#include "tools/payserver/control.h"

namespace payserver {

// These commands, in the order they are tried (control.h).
std::span<const ControlCommand> trainCommands();

}  // namespace payserver
