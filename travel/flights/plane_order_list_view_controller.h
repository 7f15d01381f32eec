// The flight orders "订单列表" of the signed-in user booked in a date
// range, page by page; a tapped order opens its detail.
#pragma once

#include <memory>
#include <optional>

#include "app/screens/base_list_view_controller.h"

class PlaneOrderListViewController : public BaseListViewController {
 public:
  static constexpr const char* kAction = "QKAriOrderQuery";
  static constexpr double kRowHeight = 100;

  PlaneOrderListViewController();

  void viewDidLoad() override;
  // The page request: "QKAriOrderQuery" for `currentPage` + 1 of the range
  // in argDic {startDate, endDate}, or, past the last page, nothing and
  // "没有更多信息" 0.8 s later.
  void requestData(const platform::Value& args) override;
  std::shared_ptr<ui::TableViewCell> customTableView(ui::TableView& tableView,
                                                     const ui::IndexPath& indexPath) override;

  std::optional<double> tableViewHeightForRowAtIndexPath(ui::TableView&,
                                                         const ui::IndexPath&) override;
  void tableViewDidSelectRowAtIndexPath(ui::TableView& tableView,
                                        const ui::IndexPath& indexPath) override;
};
