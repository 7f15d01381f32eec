// The goods orders "订单列表": the own purchases (segment 0) or the own
// sales (segment 1), queried on every appearance and segment change; a
// row opens the order's detail.
#pragma once

#include <memory>

#include "app/screens/orin_view_controller.h"
#include "platform/foundation/value.h"
#include "platform/ui/controls.h"
#include "platform/ui/table_view.h"

class GoodsOrderListViewController : public OrinViewController,
                                     public ui::TableViewDataSource,
                                     public ui::TableViewDelegate {
 public:
  GoodsOrderListViewController();

  std::shared_ptr<ui::TableView> tableView;
  std::shared_ptr<ui::SegmentedControl> segBtn;
  // The records of the last accepted answer.
  platform::Value orderList = platform::Value::array();

  bool showsSales() const;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void changeAction(ui::Control& sender);
  void requestOrderList();

  int tableViewNumberOfRowsInSection(ui::TableView&, int section) override;
  std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(
      ui::TableView&, const ui::IndexPath& indexPath) override;
  bool tableViewCanEditRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override {
    return false;
  }
  std::optional<double> tableViewHeightForRowAtIndexPath(ui::TableView&,
                                                         const ui::IndexPath&) override;
  void tableViewDidSelectRowAtIndexPath(ui::TableView& table,
                                        const ui::IndexPath& indexPath) override;

  void requestFinished(const std::shared_ptr<net::Request>& request) override;
};
