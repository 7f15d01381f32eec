// The shopping cards a just-paid order bought: for each card its number,
// password and expiry, asked of the payment server by the order's track
// number, date and time ("OFKMOrderDetailInfo"). The checkout opens it in
// place of its result after paying a shopping-card order, and hands it the
// order with `sign` set; back from there leaves the service altogether.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/screens/orin_view_controller.h"
#include "checkout/request_order_view_controller.h"
#include "platform/foundation/value.h"
#include "platform/ui/table_view.h"

class ShoppingCardRecordDetailViewController : public OrinViewController,
                                               public OrderProductReceiver,
                                               public ui::TableViewDataSource,
                                               public ui::TableViewDelegate {
 public:
  static constexpr const char* kAction = "OFKMOrderDetailInfo";
  // The user default that would title the screen.
  static constexpr const char* kTitleKey = "shoppingCardType";
  static constexpr double kRowHeight = 70;

  ShoppingCardRecordDetailViewController();

  // {bizTrackNo, ysdate, ystime} of the order, and `sign` after a payment.
  platform::Value product = platform::Value::object();
  // The card records {cardno, cardpws, expiretime} of the last accepted answer.
  platform::Value dataList = platform::Value::array();
  std::shared_ptr<ui::TableView> tableView;

  void setProduct(const platform::Value& order) override { product = order; }
  void setDataList(const platform::Value& list) { dataList = list; }
  void setTableView(std::shared_ptr<ui::TableView> table) { tableView = std::move(table); }

  void viewDidLoad() override;

  // Asks for the cards of the order.
  void requestDetail();
  void requestFinished(const std::shared_ptr<net::Request>& request) override;
  void handleOFKMOrderDetailInfo(const platform::Value& answer);
  // After a payment to the first screen, else one screen back.
  void gotoBackEx() override;

  // ---- The table ----
  int tableViewNumberOfRowsInSection(ui::TableView&, int section) override;
  std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView&,
                                                                    const ui::IndexPath& indexPath) override;
  std::optional<double> tableViewHeightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override {
    return kRowHeight;
  }
};
