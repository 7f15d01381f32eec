// The change of the signed-in user's login password, pushed by the
// security centre: the old password, the new one twice and the text-message
// code sent to the user's own number, checked in a fixed order and sent as
// "UserUpdatePwd". The session stays as it is; 2 s after a success the
// screen returns to the security centre. Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "app/screens/orin_view_controller.h"
#include "platform/ui/alert.h"
#include "platform/ui/table_view.h"

namespace ui {
class Button;
class ImageView;
class TextField;
}  // namespace ui

class PassportViewController : public OrinViewController,
                               public ui::TableViewDataSource,
                               public ui::TableViewDelegate,
                               public ui::AlertViewDelegate {
 public:
  static constexpr double kRowHeight = 50;

  // Built from the interface file "PassportViewController".
  PassportViewController();

  std::shared_ptr<ui::TableView> passwdTbl;
  std::shared_ptr<ui::TableViewCell> oldPasswdCell;
  std::shared_ptr<ui::TableViewCell> newPasswdCell;
  std::shared_ptr<ui::TableViewCell> newPasswdCell2;
  std::shared_ptr<ui::TableViewCell> macCell;
  std::shared_ptr<ui::TextField> oldPwdTxt;
  std::shared_ptr<ui::TextField> newPasswdTxt;
  std::shared_ptr<ui::TextField> newPasswdTxt2;
  std::shared_ptr<ui::TextField> macTxt;
  std::shared_ptr<ui::Button> nextBtn;
  // The stretched backgrounds (image views named "bgViews" in the layout).
  std::vector<std::shared_ptr<ui::ImageView>> bgViews;

  void viewDidLoad() override;
  unsigned supportedInterfaceOrientations() const override { return ui::kMaskPortrait; }

  // The submit button: the checks, then "UserUpdatePwd".
  void submicClick();
  // Pops this screen, animated.
  void returnToParent();

  void requestFinished(const std::shared_ptr<net::Request>& request) override;
  void handleUserUpdatePwd(const platform::Value& answer);

  int numberOfSectionsInTableView(ui::TableView& table) override;
  int tableViewNumberOfRowsInSection(ui::TableView& table, int section) override;
  std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                                   const ui::IndexPath& path) override;
  std::optional<double> tableViewHeightForRowAtIndexPath(ui::TableView& table,
                                                         const ui::IndexPath& path) override;

 private:
  // The message box: "出错了", the message, "确认".
  void showMessageBox(const std::string& message);
};

// Makes "PassportCell" (a plain table cell holding the layout's row) known
// to interface files. Safe to call more than once.
void registerPassportCellViewKind();
