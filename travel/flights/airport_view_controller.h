// The airport picker "机场列表": every airport of the resource list
// "detailAirports", sorted by English name, with a search that follows
// each keystroke (by the beginning of the English name, the code or the
// Chinese name). A tapped airport goes to the delegate, then the picker
// leaves.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/screens/orin_view_controller.h"
#include "platform/foundation/value.h"
#include "platform/ui/controls.h"
#include "platform/ui/table_view.h"
#include "travel/flights/airport_filter.h"

class AirportViewController;

class AirportViewControllerDelegate {
 public:
  virtual ~AirportViewControllerDelegate() = default;
  // The airport's APNAME and APCODE, with the picker's isStartPlace.
  virtual void airportViewController(AirportViewController& picker,
                                     const std::string& selectAirportName,
                                     const std::string& airportCode, bool isStartPlace) = 0;
};

class AirportViewController : public OrinViewController,
                              public ui::TableViewDataSource,
                              public ui::TableViewDelegate,
                              public ui::SearchBarDelegate {
 public:
  static constexpr const char* kAirportsResource = "detailAirports";

  AirportViewController();

  std::shared_ptr<ui::TableView> tableView;
  std::shared_ptr<ui::SearchBar> searchBarView;
  // Not owned: the search form below.
  std::weak_ptr<AirportViewControllerDelegate> delegate;
  // Whether the departure airport is being chosen; only handed back.
  bool isStartPlace = false;
  // Every airport as read at load, and those shown, in display order.
  platform::Value allAirports = platform::Value::array();
  platform::Value listArray = platform::Value::array();

  void setDelegate(std::weak_ptr<AirportViewControllerDelegate> d) { delegate = std::move(d); }
  void setIsStartPlace(bool start) { isStartPlace = start; }

  void viewDidLoad() override;
  // The airports the text finds, sorted by English name, shown.
  void updateList(const std::string& text);

  // The list read from the resource; an unreadable one is no airport.
  static platform::Value readAirports();

  // ---- The table ----
  int tableViewNumberOfRowsInSection(ui::TableView&, int section) override;
  std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(
      ui::TableView& table, const ui::IndexPath& indexPath) override;
  void tableViewDidSelectRowAtIndexPath(ui::TableView& table,
                                        const ui::IndexPath& indexPath) override;

  // ---- The search bar ----
  void searchBarTextDidChange(ui::SearchBar&, const std::string& searchText) override;
  void searchBarSearchButtonClicked(ui::SearchBar& bar) override;
  void searchBarCancelButtonClicked(ui::SearchBar& bar) override;
  // A single blank typed is refused.
  bool searchBarShouldChangeTextInRange(ui::SearchBar&, ui::Range range,
                                        const std::string& text) override;

 private:
  std::optional<AirportFilter> filter_;
};
