// The game top-up lists "游戏列表": the game groups the payment server
// offers ("gamerecharge"), then the products of a group
// ("gamerechargesmallquery"); a product opens its top-up form. These
// actions answer as the game service does: success is "00", the rows are
// in the JSON `data`.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/screens/orin_view_controller.h"
#include "platform/foundation/value.h"
#include "platform/ui/table_view.h"

class GameChargeViewController : public OrinViewController,
                                 public ui::TableViewDataSource,
                                 public ui::TableViewDelegate {
 public:
  static constexpr const char* kGroupsAction = "gamerecharge";
  static constexpr const char* kProductsAction = "gamerechargesmallquery";

  GameChargeViewController();

  // False: the groups (as the menu opens it); true: one group's products.
  bool isGameList = false;
  // The group whose products are listed.
  std::string cardId;
  platform::Value listArray = platform::Value::array();
  std::shared_ptr<ui::TableView> tableView;

  void viewDidLoad() override;
  void viewDidUnload() override;

  void requestGameTypes();
  void requestGameList();
  void requestFinished(const std::shared_ptr<net::Request>& request) override;

  // ---- The table ----
  int tableViewNumberOfRowsInSection(ui::TableView&, int section) override;
  std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView&,
                                                                    const ui::IndexPath& indexPath) override;
  // A group opens its products; a product its top-up form.
  void tableViewDidSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) override;
};
