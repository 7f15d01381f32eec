// The control commands of the micro-shop, with which tests seed the
// server and read what it kept:
//   {"goods": {commodityname, commoditytype, commodityprice,
//       commoditydescri}, "mobile"}  puts goods (without a picture) into
//       the user's shop; answers their "id"
//   {"goodsOrder": {buyersno, sellerno, commoditycount,
//       commoditypriceamount, orderstatus, orderdate, ordertime, paydate,
//       paytime, lines}}  a goods order as given; answers its "orderNo"
//   {"get": "shop", "mobile"}  the user's shop: shopid, shopname and its
//       goods with the picture's size
//   {"get": "goodsOrders"}  every goods order with its lines
#pragma once

#include <span>

#include "tools/payserver/control.h"

namespace payserver {

// These commands, in the order they are tried (control.h).
std::span<const ControlCommand> shopCommands();

}  // namespace payserver
