// The user's hotel orders "订单列表", page by page (the pages counting
// from 0), one HotelOrderCell an order; a tapped order opens its state,
// "订单详情": the order summary, its number, card, the hotel's telephone
// (tapped, the phone offers to call it), the contact and the guests.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/screens/base_list_view_controller.h"
#include "platform/foundation/value.h"

class HotelOrderListViewController : public BaseListViewController {
 public:
  static constexpr const char* kNibName = "HotelOrderListViewController";
  static constexpr const char* kAction = "QKHotelOrderList";
  static constexpr double kRowHeight = 160;

  explicit HotelOrderListViewController(std::string nibName = kNibName);

  void viewDidLoad() override;

  // The page request of the list base: the page `currentPage` itself.
  void requestData(const platform::Value& args) override;
  std::shared_ptr<ui::TableViewCell> customTableView(ui::TableView& tableView,
                                                     const ui::IndexPath& indexPath) override;
  std::optional<double> tableViewHeightForRowAtIndexPath(ui::TableView& tableView,
                                                         const ui::IndexPath& indexPath) override;
  void tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
};

class HotelOrderStateViewController : public OrinViewController,
                                      public ui::TableViewDataSource,
                                      public ui::TableViewDelegate {
 public:
  static constexpr const char* kNibName = "HotelOrderStateViewController";
  static constexpr const char* kAction = "QKHotelGetStatePub";
  // The rows of section 0: order number, card, telephone, contact.
  static constexpr int kPhoneRow = 2;

  explicit HotelOrderStateViewController(std::string nibName = kNibName);

  // The order to show, set before the push.
  std::string orderId;
  // The order's details (DATA of the answer); empty until the answer.
  platform::Value orderInfoDic = platform::Value::object();
  std::shared_ptr<ui::TableView> tableView;

  void setOrderId(std::string id) { orderId = std::move(id); }

  void viewDidLoad() override;
  void viewDidUnload() override;

  void requestHotelOrderStatus();
  void requestFinished(const std::shared_ptr<net::Request>& request) override;
  void handelQKHotelGetStatePub(const platform::Value& answer);
  // A detail field as text: "(null)" when the order lacks it.
  std::string orderValueForKey(const char* key) const;

  int numberOfSectionsInTableView(ui::TableView& tableView) override;
  int tableViewNumberOfRowsInSection(ui::TableView& tableView, int section) override;
  std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                    const ui::IndexPath& indexPath) override;
  std::optional<double> tableViewHeightForRowAtIndexPath(ui::TableView& tableView,
                                                         const ui::IndexPath& indexPath) override;
  std::optional<double> tableViewHeightForHeaderInSection(ui::TableView& tableView, int section) override;
  std::optional<double> tableViewHeightForFooterInSection(ui::TableView& tableView, int section) override;
  std::shared_ptr<ui::View> tableViewViewForHeaderInSection(ui::TableView& tableView, int section) override;
  void tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

 private:
  const platform::Value& guests() const;
};
