// "订单状态": the state of the current order after a state query, in one row
// of the order lines: the answer's date and time and RESULT_MSG, the
// order's number and its real amount in whole yuan as price and total.
#pragma once

#include <memory>

#include "app/screens/orin_view_controller.h"
#include "platform/foundation/value.h"
#include "platform/ui/table_view.h"

class OrderStatusVC : public OrinViewController,
                      public ui::TableViewDataSource,
                      public ui::TableViewDelegate {
 public:
  OrderStatusVC();

  // The state query's whole answer.
  platform::Value reponseData = platform::Value::object();
  std::shared_ptr<ui::TableView> _tableView;

  void setReponseData(const platform::Value& answer) { reponseData = answer; }

  void viewDidLoad() override;
  // Back one screen.
  void leftAction();
  void gotoBackEx() override { leftAction(); }

  int tableViewNumberOfRowsInSection(ui::TableView&, int section) override;
  std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView&,
                                                                    const ui::IndexPath&) override;
};
