// The security centre "安全中心", opened from the user centre: the change
// of the login password and the two levels of identity verification, the
// verification rows showing the user's status in its colour. Its rows are
// the first section under "ItemList2" of "PersonalItemList"; a row runs the
// operation its `sel` names.
#pragma once

#include <memory>

#include "account/centre/selector_menu.h"
#include "app/screens/orin_view_controller.h"
#include "platform/foundation/value.h"
#include "platform/ui/table_view.h"

class PersonalSecViewController : public OrinViewController,
                                  public ui::TableViewDataSource,
                                  public ui::TableViewDelegate {
 public:
  // The view from the interface file "PersonalSecViewController"; the
  // table is made in code over the whole view.
  PersonalSecViewController();

  std::shared_ptr<ui::TableView> tableView;
  // Sections of selector rows; only the first one shows.
  platform::Value listArray = platform::Value::array();

  void viewDidLoad() override;
  // Without a session the sign-in screen comes over the current tab.
  void viewWillAppear(bool animated) override;

  // ---- The menu's operations ----
  // The login-password change ("PassportViewController").
  void showChangePwdView();
  // As showAuthenRealName.
  void showUsrInfo();
  // The real-name form, titled "实名认证", as the verification entry.
  void gotoWithDrawInfo();
  // Status 0 or 4 (read as a number): the form; any other: the status
  // screen ("CheckRealNameController").
  void showAuthenRealName();
  // Status exactly "3": senior certification; otherwise as
  // showAuthenRealName.
  void seniorAuthenRealName();

  int tableViewNumberOfRowsInSection(ui::TableView& table, int section) override;
  std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                                    const ui::IndexPath& indexPath) override;
  std::optional<double> tableViewHeightForRowAtIndexPath(ui::TableView& table,
                                                         const ui::IndexPath& indexPath) override;
  void tableViewDidSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& indexPath) override;

 private:
  static const SelectorTable<PersonalSecViewController>& operations();
};
