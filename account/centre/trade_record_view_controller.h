// "交易记录": the transaction records of the user's wallet, page by page
// from the payment server ("getTivoxDetailNew", ten a page by `offset`) in
// the server's order. Pulling down reloads from the first page, pulling up
// asks for the next one until the server says the last came; the list
// base reads the answers. A tapped record opens its detail.
#pragma once

#include <memory>
#include <optional>

#include "app/screens/base_list_view_controller.h"

class TradeRecordViewController : public BaseListViewController {
 public:
  // How long after a pull past the last page "没有更多信息" shows.
  static constexpr double kLastPageDelay = 0.8;

  // Built from the interface file "TradeRecordViewController".
  TradeRecordViewController();

  void viewDidLoad() override;

  // The page `currentPage`, or, past the last page, a step back and
  // "没有更多信息" a little later. When the action is switched off nothing
  // is sent, a next page's number is given back and the pull ends.
  void requestData(const platform::Value& args) override;
  // A record's row.
  std::shared_ptr<ui::TableViewCell> customTableView(ui::TableView& tableView,
                                                     const ui::IndexPath& indexPath) override;

  std::optional<double> tableViewHeightForRowAtIndexPath(ui::TableView& tableView,
                                                         const ui::IndexPath& indexPath) override;
  // Opens the record's detail; the no-data row does nothing.
  void tableViewDidSelectRowAtIndexPath(ui::TableView& tableView,
                                        const ui::IndexPath& indexPath) override;
};
