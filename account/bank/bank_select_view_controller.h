// The head-office bank chooser "选择银行": the banks of "GetBankHeadQuarter"
// with their icons; a tapped bank goes to the screen below (setTheBank).
#pragma once

#include <memory>

#include "account/bank/chooser_delegates.h"
#include "app/screens/orin_view_controller.h"
#include "platform/ui/table_view.h"

class BankSelectViewController : public OrinViewController,
                                 public ui::TableViewDataSource,
                                 public ui::TableViewDelegate {
 public:
  BankSelectViewController();

  // Not consulted for the result (see chooser_delegates.h).
  std::weak_ptr<BankSelectDelegate> delegate;
  std::shared_ptr<ui::TableView> mainTable;
  // The bank rows of the last answer.
  platform::Value tableData = platform::Value::array();

  void viewDidLoad() override;
  void viewDidUnload() override;

  // Sends "GetBankHeadQuarter" (nothing when its switch is off).
  void apiCheck();
  void requestFinished(const std::shared_ptr<net::Request>& request) override;
  // The rows become the answer's `resultBean` (none without one).
  void handleGetBankHeadQuarter(const platform::Value& answer);

  int tableViewNumberOfRowsInSection(ui::TableView&, int section) override;
  std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView&,
                                                                    const ui::IndexPath&) override;
  void tableViewDidSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override;
};
