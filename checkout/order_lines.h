// The five lines in which the Alipay order screens show an order: a
// caption on the left (tags 1 to 5) and its value on the right (tags 6 to
// 10), 40 points a line: the date, the state, the order number, the price
// and the total.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/foundation/value_fwd.h"

namespace ui {
class TableView;
class TableViewCell;
class TableViewDataSource;
class TableViewDelegate;
class View;
}  // namespace ui

struct OrderLineValues {
  std::string date;
  std::string status;
  std::string orderId;
  std::string price;
  std::string total;
};

// The tag of the value label of the order number.
inline constexpr int kOrderIdValueTag = 8;

// Adds the lines to `container`, their values reaching its right edge.
void addOrderLines(ui::View& container, const OrderLineValues& values);

// "yyyy-MM-dd HH:mm:ss" of a date ("yyyyMMdd") and a time ("HHmmss"); the
// empty text when they do not read as one.
std::string orderDateText(const std::string& date, const std::string& time);
// "新订单" ... "已撤销" for the state codes 1 to 6, "异常" for any other or none.
std::string orderStatusText(const platform::Value& code);
// The whole yuan of an amount in fen, at least two digits ("05" for 500).
std::string orderWholeYuanText(std::int64_t fen);
// The lines of an order of the order lists: its order_date and order_time,
// order_status, out_trade_no, price and totalfee.
OrderLineValues orderLineValuesOf(const platform::Value& order);

// The plain table of the order screens over `view`: its width, its height
// less 25 points, rows of 215 points, no empty separator lines below the
// last row.
std::shared_ptr<ui::TableView> addOrderTable(
    ui::View& view, const std::shared_ptr<ui::TableViewDataSource>& dataSource,
    const std::shared_ptr<ui::TableViewDelegate>& delegate);
// A cell of such a table (reuse identifier "cell") showing the lines.
std::shared_ptr<ui::TableViewCell> orderLinesCell(ui::TableView& table,
                                                  const OrderLineValues& values);
