// "订单列表": Alipay orders in the order lines, one row each, as the opener
// gave them. The list asks for its pages ("HomeLifeHL0006") but keeps the
// rows it was opened with; a row tap asks for that order
// ("HomeLifeHL0007") and opens its detail.
#pragma once

#include <memory>

#include "app/screens/base_list_view_controller.h"
#include "platform/foundation/value.h"

class OrderListVC : public BaseListViewController {
 public:
  // How long after stepping back from past the last page "没有更多信息" shows.
  static constexpr double kLastPageDelay = 0.8;

  OrderListVC();

  // The rows: order dictionaries.
  platform::Value reponseData = platform::Value::array();
  std::shared_ptr<ui::TableView> _tableView;

  void setReponseData(const platform::Value& rows);

  void viewDidLoad() override;
  // The page `currentPage` of the orders of the order's number, or, past
  // the last page, a step back and "没有更多信息" a little later.
  void requestData(const platform::Value& args) override;
  void requestFinished(const std::shared_ptr<net::Request>& request) override;

  int tableViewNumberOfRowsInSection(ui::TableView& table, int section) override;
  std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(
      ui::TableView& table, const ui::IndexPath& indexPath) override;
  // Asks for the order whose number the tapped row shows.
  void tableViewDidSelectRowAtIndexPath(ui::TableView& table,
                                        const ui::IndexPath& indexPath) override;
};
