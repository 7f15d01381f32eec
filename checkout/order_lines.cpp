/*
 * Turns an order dictionary into five texts and lays them out as pairs of labels.
 * orderLineValuesOf reads and formats the members, addOrderLines makes the labels, and
 * orderLinesCell puts them into a table cell after removing the previous ones. The label tags tie
 * these steps together: the clearing in orderLinesCell and kOrderIdValueTag both depend on the
 * numbers given in addOrderLines.
 */
#include "checkout/order_lines.h"

#include <cstdio>

#include "platform/foundation/date_format.h"
#include "platform/foundation/value.h"
#include "platform/ui/label.h"
#include "platform/ui/table_view.h"

namespace {

constexpr double kOrderLineHeight = 40;
// Five lines of 40 points take 200, which leaves 15 points free at the bottom of a row.
constexpr double kOrderRowHeight = 215;
constexpr const char* const kOrderCaptions[] = {"订单日期：", "订单状态：", "订单号：",
                                                "订单单价：", "订单总额："};

std::string orderMemberText(const platform::Value& order, const char* key) {
  const platform::Value* v = platform::member(order, key);
  // An absent member and a JSON null both become empty text.
  return v && !v->is_null() ? platform::asString(*v) : std::string();
}

}  // namespace

void addOrderLines(ui::View& container, const OrderLineValues& values) {
  // The order must match kOrderCaptions, since one index picks both the caption and the value.
  const std::string* texts[] = {&values.date, &values.status, &values.orderId, &values.price,
                                &values.total};
  const double width = container.bounds().width();
  for (int line = 0; line < 5; ++line) {
    const double y = kOrderLineHeight * line;
    auto caption = std::make_shared<ui::Label>(ui::Rect{10, y, 90, kOrderLineHeight});
    caption->setText(kOrderCaptions[line]);
    caption->setTag(line + 1);
    container.addSubview(caption);
    // Values start where captions end, at 10 + 90 = 100; in a container 320 wide they are 220
    // wide.
    auto value = std::make_shared<ui::Label>(ui::Rect{100, y, width - 100, kOrderLineHeight});
    value->setText(*texts[line]);
    value->setTextAlignment(ui::TextAlignment::Right);
    value->setTag(line + 6);
    container.addSubview(value);
  }
}

std::string orderDateText(const std::string& date, const std::string& time) {
  const std::string zone = platform::deviceTimeZone();
  // The text is read and written in the same zone, so the clock time is not shifted: "093000"
  // comes out as "09:30:00".
  auto instant = platform::parseDate(date + time, "yyyyMMddHHmmss", zone);
  return instant ? platform::formatDate(*instant, "yyyy-MM-dd HH:mm:ss", zone) : std::string();
}

std::string orderStatusText(const platform::Value& code) {
  static const char* const kTexts[] = {"新订单",   "预下单成功", "预下单失败",
                                       "支付成功", "支付失败",   "已撤销"};
  const std::int64_t state = code.is_null() ? 0 : platform::asInt64(code);
  // The range check keeps the index inside the array: code 4 picks kTexts[3], "支付成功", while a null
  // code counts as 0 and gives "异常".
  return state >= 1 && state <= 6 ? kTexts[state - 1] : "异常";
}

std::string orderWholeYuanText(std::int64_t fen) {
  char text[32];
  // Integer division drops the fen without rounding: 1999 gives "19" and 50 gives "00".
  std::snprintf(text, sizeof text, "%.2lld", static_cast<long long>(fen / 100));
  return text;
}

OrderLineValues orderLineValuesOf(const platform::Value& order) {
  const platform::Value* status = platform::member(order, "order_status");
  return {orderDateText(orderMemberText(order, "order_date"), orderMemberText(order, "order_time")),
          orderStatusText(status ? *status : platform::Value()),
          orderMemberText(order, "out_trade_no"), orderMemberText(order, "price"),
          orderMemberText(order, "totalfee")};
}

std::shared_ptr<ui::TableView> addOrderTable(
    ui::View& view, const std::shared_ptr<ui::TableViewDataSource>& dataSource,
    const std::shared_ptr<ui::TableViewDelegate>& delegate) {
  const ui::Rect bounds = view.bounds();
  auto table = std::make_shared<ui::TableView>(ui::Rect{0, 0, bounds.width(), bounds.height() - 25},
                                               ui::TableViewStyle::Plain);
  table->setDataSource(dataSource);
  table->setDelegate(delegate);
  table->setRowHeight(kOrderRowHeight);
  table->setTableFooterView(std::make_shared<ui::View>());
  view.addSubview(table);
  return table;
}

std::shared_ptr<ui::TableViewCell> orderLinesCell(ui::TableView& table,
                                                  const OrderLineValues& values) {
  auto cell = table.dequeueReusableCellWithIdentifier("cell");
  if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "cell");
  const auto& content = cell->contentView();
  // The loop runs over a copy, because removeFromSuperview changes the cell's own list of
  // subviews.
  for (const auto& line : std::vector<std::shared_ptr<ui::View>>(content->subviews())) {
    if (line->tag() >= 1 && line->tag() <= 10) line->removeFromSuperview();
  }
  // Set before the lines are added, because addOrderLines takes its width from the container's
  // bounds.
  content->setFrame({0, 0, table.bounds().width(), kOrderRowHeight});
  addOrderLines(*content, values);
  return cell;
}
