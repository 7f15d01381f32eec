// The shopping cards a paid order of the signed-in user bought, by the
// order's track number, date and time as its receipt gave them
// (`biztrackno`, `ysdate`, `ystime`), as the card service answers in JSON
// data: `code` ("00" served, "01" no such order) and `msg`, and `records`
// [{cardno, cardpws, expiretime}], each card's number and password kept
// sealed. An order whose cards the bank can no longer all read is answered
// "01" with no card, saying so.
#include "tools/payserver/actions/paid_service_catalog.h"
#include "tools/payserver/bank_card_numbers.h"

namespace payserver {

namespace {

// The answer of an order whose cards' numbers or passwords the bank can no
// longer read: no card is shown.
constexpr const char* kShoppingCardsUnreadable = "该订单的购物卡卡号或密码无法读取，请联系客服";

}  // namespace

Answer ofkmOrderDetailInfo(ActionContext& c) {
  Answer a = c.answer(codes::kOk, "查询成功");
  for (const auto& order : c.model.records().serviceRecords(records::kShoppingCards, c.user->mobileNo, c.field("biztrackno"))) {
    if (c.field("biztrackno").empty() || platform::stringOf(order.value, "ysdate") != c.field("ysdate") ||
        platform::stringOf(order.value, "ystime") != c.field("ystime"))
      continue;
    if (bank_cards::holdsUnreadable(order.kind, order.value)) {
      a.jsonData = platform::Value{{"code", "01"}, {"msg", kShoppingCardsUnreadable}, {"records", platform::Value::array()}}
                       .dump();
      return a;
    }
    a.jsonData =
        platform::Value{{"code", "00"}, {"msg", "查询成功"}, {"records", order.value["records"]}}.dump();
    return a;
  }
  a.jsonData = platform::Value{{"code", "01"}, {"msg", "未找到该订单的购物卡"}, {"records", platform::Value::array()}}.dump();
  return a;
}

}  // namespace payserver
