// The violation list "违章记录": the unpaid violations the fine query
// found for one car, one TrafficListCell each. A tapped violation has the
// server make its fine order, which goes to the checkout, paid by card or
// from the balance.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/screens/orin_view_controller.h"
#include "app/widgets/layout_cell.h"
#include "platform/foundation/value.h"
#include "platform/ui/table_view.h"
#include "services/order_registration.h"

namespace ui {
class Label;
}  // namespace ui

class TrafficListCell : public LayoutCell {
 public:
  explicit TrafficListCell(std::string reuseIdentifier = {});

  std::shared_ptr<ui::Label> fineTimeLabel;
  std::shared_ptr<ui::Label> degreeLabel;
  std::shared_ptr<ui::Label> fineAmtLabel;
  std::shared_ptr<ui::Label> lateFineLabel;
  std::shared_ptr<ui::Label> addressLabel;
  std::shared_ptr<ui::Label> reasonLabel;

  // Fills the labels from a violation record.
  void setItemInfo(const platform::Value& violation);
  // The value under the key as text: "(null)" when the record lacks it.
  static std::string object(const platform::Value& record, const char* key);
};

class TrafficListViewController : public OrinViewController,
                                  public ui::TableViewDataSource,
                                  public ui::TableViewDelegate {
 public:
  static constexpr const char* kNibName = "TrafficListViewController";
  static constexpr const char* kAction = "TrafficInsertOrder";
  static constexpr const char* kMerchantId = "0010000001";
  static constexpr const char* kMerchantName = "交罚缴费";
  static constexpr double kRowHeight = 171;
  // A violation the server gave no code for.
  static constexpr const char* kNoViolationCode = "该违章暂不支持网上缴纳";
  // An order amount that is not a yuan amount.
  static constexpr const char* kBadAmount = "订单金额有误，无法支付";

  explicit TrafficListViewController(std::string nibName = kNibName);

  // The query's cityId, carNumber, carCode, carDriveNumber and carOwner,
  // sent again with every order request.
  platform::Value argDic = platform::Value::object();
  // The violations, in the server's order.
  platform::Value listArray = platform::Value::array();
  std::shared_ptr<ui::TableView> tableView;

  void setArgDic(const platform::Value& args) { argDic = args; }
  void setListArray(const platform::Value& list) { listArray = list.is_array() ? list : platform::Value::array(); }

  void viewDidLoad() override;
  void viewDidUnload() override;

  // Asks the server for the fine order of the violation with the code.
  void submitOrder(const std::string& violationCode);
  void requestFinished(const std::shared_ptr<net::Request>& request) override;
  void handelTrafficInsertOrder(const platform::Value& answer);

  int tableViewNumberOfRowsInSection(ui::TableView& tableView, int section) override;
  std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                    const ui::IndexPath& indexPath) override;
  std::optional<double> tableViewHeightForRowAtIndexPath(ui::TableView& tableView,
                                                         const ui::IndexPath& indexPath) override;
  void tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

 private:
  OrderRegistration registration_;
};
