// "消息中心": the public notices (segment 0) or the personal messages
// (segment 1) of the signed-in user from the message store, newest first.
// Every appearance, change of segment and "刷新" shows the stored items at
// once and asks the server for newer ones, which replace the list when
// they come. Opening an item marks it read; deleting removes it from the
// store (the server is not told).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/screens/orin_view_controller.h"
#include "platform/ui/table_view.h"

class MessageList;
namespace ui {
class Control;
class SegmentedControl;
}  // namespace ui

class MessageViewController : public OrinViewController,
                              public ui::TableViewDataSource,
                              public ui::TableViewDelegate {
 public:
  // How long after a deletion the table is drawn again.
  static constexpr double kReloadAfterDeletion = 0.5;

  // Built from the interface file "MessageViewController".
  MessageViewController();

  std::shared_ptr<ui::TableView> listView;
  std::shared_ptr<ui::SegmentedControl> segmentBtn;
  // The items shown.
  std::vector<std::shared_ptr<MessageList>> listArray;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

  // The stored items of the chosen kind at once, then the server's newer
  // ones when they come.
  void requestPublicNotice();
  // The segment changed.
  void changeAction(ui::Control& sender);

  int tableViewNumberOfRowsInSection(ui::TableView& tableView, int section) override;
  std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(
      ui::TableView& tableView, const ui::IndexPath& indexPath) override;
  std::optional<double> tableViewHeightForRowAtIndexPath(ui::TableView& tableView,
                                                         const ui::IndexPath& indexPath) override;
  // Marks the item read and opens it.
  void tableViewDidSelectRowAtIndexPath(ui::TableView& tableView,
                                        const ui::IndexPath& indexPath) override;
  ui::TableViewCellEditingStyle tableViewEditingStyleForRowAtIndexPath(
      ui::TableView& tableView, const ui::IndexPath& indexPath) override;
  std::optional<std::string> tableViewTitleForDeleteConfirmationButtonForRowAtIndexPath(
      ui::TableView& tableView, const ui::IndexPath& indexPath) override;
  // Removes the item from the store and the list at once; the table is
  // drawn again half a second later.
  void tableViewCommitEditingStyleForRowAtIndexPath(ui::TableView& tableView,
                                                    ui::TableViewCellEditingStyle style,
                                                    const ui::IndexPath& indexPath) override;
};
