// The transfer menu "转账": the transfer kinds of the menu file "AppList"
// under "TransType", one row each; a tapped row opens its screen by class
// name with the row's menu item (its viewType or transType), as the
// service launcher opens a service.
#pragma once

#include <memory>
#include <optional>

#include "app/screens/orin_view_controller.h"
#include "platform/foundation/value.h"
#include "platform/ui/table_view.h"

class TransViewController : public OrinViewController,
                            public ui::TableViewDataSource,
                            public ui::TableViewDelegate {
 public:
  TransViewController();

  // The menu items of the rows, in the file's order.
  platform::Value listArray = platform::Value::array();
  std::shared_ptr<ui::TableView> tableView;

  void viewDidLoad() override;
  void viewDidUnload() override;

  int tableViewNumberOfRowsInSection(ui::TableView&, int section) override;
  std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView&,
                                                                    const ui::IndexPath& indexPath) override;
  // Opens a new screen of the row's class each time; a class that names
  // no screen only says "即将推出".
  void tableViewDidSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& indexPath) override;
};
