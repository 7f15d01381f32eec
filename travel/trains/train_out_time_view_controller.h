// The departure band picker "出发时段": five fixed bands, the whole day
// ticked when it opens. "保存" hands the ticked band to the delegate and
// leaves; narrowing it for a search on today is the search form's business.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/screens/orin_view_controller.h"
#include "platform/ui/table_view.h"

class TrainOutTimeViewDlegate {
 public:
  virtual ~TrainOutTimeViewDlegate() = default;
  // [display text, band], such as ["12:00 - 18:00 (下午)", "12:00-18:00"].
  virtual void didSelectedTyainOutTime(const std::vector<std::string>& outTime) = 0;
};

class TrainOutTimeViewController : public OrinViewController,
                                   public ui::TableViewDataSource,
                                   public ui::TableViewDelegate {
 public:
  TrainOutTimeViewController();

  // Not owned: the search form lies below on the navigation stack.
  std::weak_ptr<TrainOutTimeViewDlegate> delegate;
  std::shared_ptr<ui::TableView> tableView;
  // Row texts and their bands, in row order.
  std::vector<std::string> list;
  std::vector<std::string> outTimeArray;
  // The ticked row.
  int selectedIndex = 0;

  void viewDidLoad() override;
  // Hands the ticked row to the delegate and leaves.
  void save();

  int tableViewNumberOfRowsInSection(ui::TableView&, int section) override;
  std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(
      ui::TableView&, const ui::IndexPath& indexPath) override;
  void tableViewDidSelectRowAtIndexPath(ui::TableView& table,
                                        const ui::IndexPath& indexPath) override;
};
