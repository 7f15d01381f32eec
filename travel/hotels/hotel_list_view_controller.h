// The hotel list "酒店列表": the hotels a hotel search found, page by page
// (pages count from 0), in a pull-to-refresh table of HotelTableViewCell
// rows; a tapped hotel opens its detail for the searched stay.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/screens/base_list_view_controller.h"

class HotelListViewController : public BaseListViewController {
 public:
  static constexpr const char* kNibName = "HotelListViewController";
  static constexpr const char* kAction = "QKHotelSearchPub";
  static constexpr double kRowHeight = 80;

  explicit HotelListViewController(std::string nibName = kNibName);

  // The search: cityName, hotelName, areaName, starCode, startDate and
  // endDate ("yyyy-MM-dd"), set before the push.
  void setArgDic(const platform::Value& args) { argDic = args; }

  void viewDidLoad() override;

  // The page request of the list base: the page `currentPage` of the search.
  void requestData(const platform::Value& args) override;
  std::shared_ptr<ui::TableViewCell> customTableView(ui::TableView& tableView,
                                                     const ui::IndexPath& indexPath) override;

  std::optional<double> tableViewHeightForRowAtIndexPath(ui::TableView& tableView,
                                                         const ui::IndexPath& indexPath) override;
  void tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
};
