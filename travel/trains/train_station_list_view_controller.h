// The station picker "选择城市": every station of the station table in
// sections by index letter (after the popular ones), and a search by the
// beginning of a station's name or pinyin code. Each opening asks the
// server whether a newer table exists ("GetStationHouseList") and stores
// it for later openings.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/screens/orin_view_controller.h"
#include "platform/foundation/value.h"
#include "platform/ui/controls.h"
#include "platform/ui/table_view.h"

class SearchCityResutReturnDelegte {
 public:
  virtual ~SearchCityResutReturnDelegte() = default;
  virtual void searchCityResultReturn(const std::string& stationName) = 0;
};

class TrainStationListViewController : public OrinViewController,
                                       public ui::TableViewDataSource,
                                       public ui::TableViewDelegate,
                                       public ui::SearchBarDelegate {
 public:
  static constexpr const char* kAction = "GetStationHouseList";
  // The index bar's entry that scrolls to the very top.
  static constexpr const char* kIndexSearch = "{search}";

  TrainStationListViewController();

  std::weak_ptr<SearchCityResutReturnDelegte> searchCityDelegate;
  std::shared_ptr<ui::TableView> tableView;
  std::shared_ptr<ui::SearchBar> searchBar;
  // The station table as read at load, and the index shown from it.
  platform::Value cityNameSearchDic;
  platform::Value allNames;
  std::vector<std::string> keys;
  // The stations of the last search.
  platform::Value resultnames = platform::Value::array();
  bool isSearching = false;

  void viewDidLoad() override;

  // Asks the server for a newer table (nothing without a session).
  void requestStationHouse();
  void requestFinished(const std::shared_ptr<net::Request>& request) override;
  // Stores the station file `data` when it is one and its version differs.
  void handleStationHouseList(const std::string& data);

  // Finds the stations for the text in the stored table.
  void handleSearchForTerm(const std::string& term);
  // The stations of `table` whose pinyin code begins with `term` in any
  // case or whose name begins with it, letter list by letter list "A" to
  // "Z" in order (a station under two letters twice).
  static platform::Value searchStations(const platform::Value& table, const std::string& term);
  // The table stored in the user defaults, searched.
  static platform::Value searchStoredStations(const std::string& term);

  // ---- The table ----
  int numberOfSectionsInTableView(ui::TableView&) override;
  int tableViewNumberOfRowsInSection(ui::TableView&, int section) override;
  std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView&,
                                                                    const ui::IndexPath& indexPath) override;
  std::optional<std::string> tableViewTitleForHeaderInSection(ui::TableView&, int section) override;
  std::vector<std::string> sectionIndexTitlesForTableView(ui::TableView&) override;
  // A touch on the index bar: the search symbol scrolls to the top (and
  // answers -1), any other entry answers its section.
  int tableViewSectionForSectionIndexTitleAtIndex(ui::TableView& table, const std::string& title, int index);
  void tableViewDidSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) override;

  // ---- The search bar ----
  void searchBarTextDidChange(ui::SearchBar&, const std::string& searchText) override;
  void searchBarSearchButtonClicked(ui::SearchBar&) override;
  void searchBarCancelButtonClicked(ui::SearchBar&) override;

 private:
  const platform::Value& stationsOfSection(int section) const;
};
