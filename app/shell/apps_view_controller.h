// The utilities launcher "实用工具": the services of the menu file
// "AppList" as a sectioned table, headed by the titles of "SegBtnList".
// A tap opens the service of the row's menu item.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/screens/orin_view_controller.h"
#include "platform/foundation/value.h"
#include "platform/ui/table_view.h"

namespace ui {
class ViewController;
}

// Opens a menu item from `from`: with "URLType" "2" its "url" outside the
// application; otherwise the screen of its "class", handed the item
// (MenuItemReceiver) and its "url" (RootUrlReceiver), pushed with the tab
// bar hidden, without animation for the "application" "lottery". An item
// without a class, or whose class is no known screen, only shows "即将推出".
void openMenuItem(ui::ViewController& from, const platform::Value& item);

class AppsViewController : public OrinViewController,
                           public ui::TableViewDataSource,
                           public ui::TableViewDelegate {
 public:
  AppsViewController();

  // The sections of "AppList", each a list of menu items; read on load.
  platform::Value listArray = platform::Value::array();
  std::shared_ptr<ui::TableView> tableView;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

  // Opens the item (see openMenuItem).
  void showAppViewController(const platform::Value& item);

  int numberOfSectionsInTableView(ui::TableView& tableView) override;
  std::optional<std::string> tableViewTitleForHeaderInSection(ui::TableView& tableView,
                                                              int section) override;
  int tableViewNumberOfRowsInSection(ui::TableView& tableView, int section) override;
  std::optional<double> tableViewHeightForRowAtIndexPath(ui::TableView& tableView,
                                                         const ui::IndexPath& indexPath) override;
  std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(
      ui::TableView& tableView, const ui::IndexPath& indexPath) override;
  void tableViewDidSelectRowAtIndexPath(ui::TableView& tableView,
                                        const ui::IndexPath& indexPath) override;

 private:
  // The menu item of a row; null when there is none.
  const platform::Value* itemAt(const ui::IndexPath& indexPath) const;

  // The section headers of "SegBtnList", read on load.
  platform::Value segBtnList_ = platform::Value::array();
};
