// The points top-up "积分充值": points bought for the signed-in user's own
// account, the amount typed in yuan (at most 10000) in the second row;
// paid by card only.
#pragma once

#include <memory>
#include <optional>

#include "app/screens/orin_view_controller.h"
#include "platform/foundation/value.h"
#include "platform/ui/table_view.h"

class MoneyTextField;

class JiFenChargeViewController : public OrinViewController,
                                  public ui::TableViewDataSource,
                                  public ui::TableViewDelegate {
 public:
  static constexpr const char* kMerchantId = "0006000001";
  static constexpr const char* kProductId = "0000000000";
  static constexpr const char* kMerchantName = "积分充值";
  static constexpr const char* kMostYuan = "10000";

  JiFenChargeViewController();

  std::shared_ptr<ui::TableView> tableView;
  // {title "账号", content: the user's number} and {title "充值金额", content ""}.
  platform::Value listArray = platform::Value::array();

  void viewDidLoad() override;
  void viewDidUnload() override;

  // "提交": the amount of row 1, then the order to the checkout.
  void rightItemAction();
  // The amount field of row 1, when the row is shown.
  std::shared_ptr<MoneyTextField> amountField();

  int tableViewNumberOfRowsInSection(ui::TableView&, int) override { return 2; }
  std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView&,
                                                                    const ui::IndexPath& indexPath) override;
};
