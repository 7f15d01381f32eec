// The choice of the kinds of train to search "车次类型": all, high-speed
// or bullet trains. "保存" hands the ticked row's text and code to the
// delegate and leaves.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/screens/orin_view_controller.h"
#include "platform/ui/table_view.h"

class TrainTypeViewController;

class TrainTypeViewDlegate {
 public:
  virtual ~TrainTypeViewDlegate() = default;
  // [display text, code], such as ["G(高铁)", "G"].
  virtual void didSelectedTyainType(const std::vector<std::string>& type) = 0;
};

class TrainTypeViewController : public OrinViewController,
                                public ui::TableViewDataSource,
                                public ui::TableViewDelegate {
 public:
  TrainTypeViewController();

  std::weak_ptr<TrainTypeViewDlegate> delegate;
  std::shared_ptr<ui::TableView> trainTypeTableView;
  // Row texts and the codes the search sends as trainType.
  std::vector<std::string> list;
  std::vector<std::string> trainTypeCode;
  // The ticked row.
  int selectedIndex = 0;

  void viewDidLoad() override;
  // Hands the ticked row to the delegate and leaves.
  void save();

  int tableViewNumberOfRowsInSection(ui::TableView&, int section) override;
  std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView&,
                                                                    const ui::IndexPath& indexPath) override;
  void tableViewDidSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& indexPath) override;
};
