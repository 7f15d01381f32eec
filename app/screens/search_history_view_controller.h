// The search-history page: a search bar in the navigation bar, focused at
// once, over a table of the history. The history is kept in memory only
// and nothing fills it yet; searching closes the page.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/screens/orin_view_controller.h"
#include "platform/ui/controls.h"
#include "platform/ui/table_view.h"

class SearchHistoryViewController : public OrinViewController,
                                    public ui::TableViewDataSource,
                                    public ui::TableViewDelegate,
                                    public ui::SearchBarDelegate {
 public:
  SearchHistoryViewController();

  std::shared_ptr<ui::TableView> tableView;
  const std::shared_ptr<ui::SearchBar>& searchBar() const { return searchBar_; }
  const std::vector<std::string>& history() const { return history_; }

  void viewDidLoad() override;

  int tableViewNumberOfRowsInSection(ui::TableView&, int section) override;
  std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView&,
                                                                    const ui::IndexPath&) override;
  std::optional<double> tableViewHeightForRowAtIndexPath(ui::TableView&,
                                                         const ui::IndexPath&) override;
  // Closes the page without animation.
  void searchBarSearchButtonClicked(ui::SearchBar&) override;

 private:
  std::shared_ptr<ui::SearchBar> searchBar_;
  std::vector<std::string> history_;
};
