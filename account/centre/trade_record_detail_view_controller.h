// "交易详情": every field of one transaction record, a row each, the title
// on the left and the value on the right; money rows as "￥%@元" with two
// decimals.
#pragma once

#include <memory>
#include <optional>

#include "app/screens/orin_view_controller.h"
#include "platform/foundation/value.h"
#include "platform/ui/table_view.h"

class TradeRecordDetailViewController : public OrinViewController,
                                        public ui::TableViewDataSource,
                                        public ui::TableViewDelegate {
 public:
  // Built from the interface file "TradeRecordDetailViewController".
  TradeRecordDetailViewController();

  std::shared_ptr<ui::TableView> tableView;
  // The rows, each {title, content}.
  platform::Value listArray = platform::Value::array();

  void viewDidLoad() override;

  // Appends the record's rows (name, status, paying account and number,
  // method, receiving account and number, amount, fee, balance, time) and
  // reloads the table.
  void setDetailDic(const platform::Value& record);

  int tableViewNumberOfRowsInSection(ui::TableView& tableView, int section) override;
  std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(
      ui::TableView& tableView, const ui::IndexPath& indexPath) override;
};
