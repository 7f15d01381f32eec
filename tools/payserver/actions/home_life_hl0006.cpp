// "HomeLifeHL0006": a page (`page`, from 0) of the user's Alipay orders for
// a mobile number (`cmobile`: the order's own number or the number it was
// for), newest first, ten to a page.
#include <algorithm>

#include "platform/foundation/value.h"
#include "tools/payserver/actions/actions.h"
#include "tools/payserver/remote_pay.h"

namespace payserver {

namespace {

constexpr std::size_t kOrdersPerPage = 10;

}  // namespace

Answer homeLifeHL0006(ActionContext& c) {
  const std::string cmobile = c.field("cmobile");
  std::size_t page = 0;
  if (!c.field("page").empty()) {
    auto number = readFen(c.field("page"));
    if (!number || *number > 100000) return c.answer(codes::kBadField, "页码错误");
    page = static_cast<std::size_t>(*number);
  }
  std::vector<platform::Value> rows;
  for (const auto& trade : c.model.alipay().alipayTrades()) {
    auto order = c.model.orders().order(trade.orderId);
    if (!order || order->mobileNo != c.user->mobileNo) continue;
    if (order->mobileNo != cmobile && order->orderDesc != cmobile) continue;
    rows.push_back(alipayOrderRow(*order, trade));
  }
  std::reverse(rows.begin(), rows.end());
  platform::Value list = platform::Value::array();
  for (std::size_t i = page * kOrdersPerPage; i < rows.size() && i < (page + 1) * kOrdersPerPage;
       ++i)
    list.push_back(rows[i]);
  const std::size_t pages = (rows.size() + kOrdersPerPage - 1) / kOrdersPerPage;
  Answer a = c.answer(codes::kOk, "查询成功");
  a.jsonData = platform::Value{{"resultBean",
                                {{"RESULT", "0000"},
                                 {"RESULT_MSG", "查询成功"},
                                 {"totalPage", pages},
                                 {"orderList", list}}}}
                   .dump();
  return a;
}

}  // namespace payserver
