// One goods order "订单详情": the other party, the amount, the status with
// its picture, the order time, the payment time of a paid order and the
// goods with their quantities. The buyer of an order that waits for
// payment gets "操作": pay now through the checkout, or cancel.
#pragma once

#include <memory>
#include <string>

#include "app/screens/orin_view_controller.h"
#include "platform/foundation/value.h"
#include "platform/ui/alert.h"
#include "platform/ui/table_view.h"

namespace ui {
class ImageView;
class Label;
}  // namespace ui

class GoodsOrderDetailViewController : public OrinViewController,
                                       public ui::TableViewDataSource,
                                       public ui::TableViewDelegate,
                                       public ui::ActionSheetDelegate {
 public:
  static constexpr double kHeaderHeight = 70;

  GoodsOrderDetailViewController();

  std::string orderId;
  // The user is this order's seller.
  bool isSeller = false;
  platform::Value goodsLines = platform::Value::array();
  platform::Value orderInfo = platform::Value::object();

  std::shared_ptr<ui::TableView> tableView;
  std::shared_ptr<ui::View> headView;
  std::shared_ptr<ui::Label> sellerPhoneLabel;
  std::shared_ptr<ui::Label> orderMoneyLabel;
  std::shared_ptr<ui::ImageView> stateLabel;
  std::shared_ptr<ui::Label> payDateLabel;
  std::shared_ptr<ui::Label> orderDateLabel;

  void viewDidLoad() override;

  void showRightBarButtonItem(bool show);
  void rightAction();
  void initHeaderView();
  void orderState(int status);
  void requestOrderDetail();
  void requestOrderPay();
  void requestOrderCancel();

  void actionSheetClickedButtonAtIndex(ui::ActionSheet& sheet, int buttonIndex) override;

  int tableViewNumberOfRowsInSection(ui::TableView&, int section) override;
  std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(
      ui::TableView&, const ui::IndexPath& indexPath) override;
  bool tableViewCanEditRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override {
    return false;
  }
  std::optional<double> tableViewHeightForRowAtIndexPath(ui::TableView&,
                                                         const ui::IndexPath&) override;
  std::optional<double> tableViewHeightForHeaderInSection(ui::TableView&, int section) override;
  std::shared_ptr<ui::View> tableViewViewForHeaderInSection(ui::TableView&, int section) override;

  void requestFinished(const std::shared_ptr<net::Request>& request) override;
};
