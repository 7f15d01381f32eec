// One of the signed-in user's flight orders by `orderId`: resultBean
// {RESULT, MSG, ORDER_COMMON: [{ORDERID, AMOUNT, STATE, ORDER_DATE,
// PAY_TIME, CONTACT, CONTACT_MOBILE}], ORDER_BUSINESS: [{FLIGHT, PTYPE,
// DEP, ARR, GO_DATE, GO_TIME, TO_TIME, SEAT, PASSENGER_DATA: [{TRUENAME,
// CARD_TYPE, CARD_NO, PRICE_SALE, SEAT, JJ, RY, INSURE}]}]}. Another
// user's order, or none, is refused as unknown.
#include "tools/payserver/actions/flight_records.h"

namespace payserver {

Answer qkAriOrderDetailQuery(ActionContext& c) {
  const std::string orderId = c.field("orderId");
  auto booked = orderId.empty()
                    ? std::vector<ServiceRecord>()
                    : c.model.records().serviceRecords(flights::kOrder, c.user->mobileNo, orderId);
  if (booked.empty()) return c.answer(codes::kUnknownOrder, "订单不存在");
  const platform::Value& order = booked.front().value;
  platform::Value common = platform::Value::object();
  for (const char* key :
       {"ORDERID", "AMOUNT", "STATE", "ORDER_DATE", "PAY_TIME", "CONTACT", "CONTACT_MOBILE"})
    common[key] = platform::stringOf(order, key);
  platform::Value business = platform::Value::object();
  for (const char* key : {"FLIGHT", "PTYPE", "DEP", "ARR", "GO_DATE", "GO_TIME", "TO_TIME", "SEAT"})
    business[key] = platform::stringOf(order, key);
  const platform::Value* passengers = platform::member(order, "PASSENGER_DATA");
  business["PASSENGER_DATA"] =
      passengers && passengers->is_array() ? *passengers : platform::Value::array();
  return flightAnswer(c, {{"ORDER_COMMON", platform::Value::array({common})},
                          {"ORDER_BUSINESS", platform::Value::array({business})}});
}

}  // namespace payserver
