// The traffic-fine query "交罚办理": the city (whose rules come from the
// server and are chosen on the city list), the plate, the trailing
// characters of the frame and engine numbers and the owner (each typed on
// the one-text entry screen). The form is checked by the city's rules and
// the car's unpaid violations are asked for; those found open the
// violation list, from which one is paid.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/screens/orin_view_controller.h"
#include "platform/foundation/value.h"
#include "platform/ui/controls.h"
#include "platform/ui/table_view.h"
#include "travel/common/text_edit_view_controller.h"

// Hears the city chosen on the city list.
class TrafficCityListDelegate {
 public:
  virtual ~TrafficCityListDelegate() = default;
  virtual void didSelectTrafficCity(const platform::Value& rule) = 0;
};

class TrafficFinesViewController : public OrinViewController,
                                   public ui::TableViewDataSource,
                                   public ui::TableViewDelegate,
                                   public TextEditViewControllerDelegate,
                                   public TrafficCityListDelegate {
 public:
  static constexpr const char* kNibName = "TrafficFinesViewController";
  static constexpr const char* kAction = "TrafficSeaFiOrder";
  enum Row { kCityRow = 0, kPlateRow, kFrameRow, kEngineRow, kOwnerRow, kRowCount };

  explicit TrafficFinesViewController(std::string nibName = kNibName);

  // Five rows {title, content}; the city row's content is the chosen
  // city's rule (an empty dictionary before one is chosen).
  platform::Value listArray = platform::Value::array();
  std::shared_ptr<ui::TableView> tableView;

  void viewDidLoad() override;
  void viewDidUnload() override;

  // The checks by the city's rules, then the query.
  void submitAction();
  void requestFinished(const std::shared_ptr<net::Request>& request) override;
  void handelTrafficSeaFiOrder(const platform::Value& answer);
  // Whether the value's text, without blanks and without "(null)", is
  // empty (a missing value reads "(null)").
  static bool valueIsEmpty(const platform::Value* value);
  // The message of the first check the rows fail, in their order; nothing
  // when they pass.
  std::optional<std::string> formProblem() const;

  void textEditViewController(TextEditViewController& controller, const std::string& text) override;
  void textEditViewControllerDidCancel(TextEditViewController& controller) override;
  bool respondsToTextEditViewControllerDidCancel() const override { return true; }
  void didSelectTrafficCity(const platform::Value& rule) override;

  int numberOfSectionsInTableView(ui::TableView& tableView) override;
  int tableViewNumberOfRowsInSection(ui::TableView& tableView, int section) override;
  std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                    const ui::IndexPath& indexPath) override;
  void tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

 private:
  const platform::Value& rule() const;
  const platform::Value* rowValue(int row) const;
  std::string rowText(int row) const;
};

// The city list "城市列表": the cities of the fine query from the server,
// narrowed by the search bar to those whose name or second name begins
// with the typed text (letter case and diacritics ignored), sorted by name.
// A tapped city goes to the delegate, which closes the list.
class TrafficCityListViewController : public OrinViewController,
                                      public ui::TableViewDataSource,
                                      public ui::TableViewDelegate,
                                      public ui::SearchBarDelegate {
 public:
  static constexpr const char* kNibName = "TrafficCityListViewController";
  static constexpr const char* kAction = "TrafficSeachCity";

  explicit TrafficCityListViewController(std::string nibName = kNibName);

  // The cities shown, and every city of the last answer.
  platform::Value listArray = platform::Value::array();
  platform::Value allCities = platform::Value::array();
  std::weak_ptr<TrafficCityListDelegate> delegate;
  std::shared_ptr<ui::TableView> tableView;
  std::shared_ptr<ui::SearchBar> searchBar;

  void setDelegate(std::weak_ptr<TrafficCityListDelegate> d) { delegate = std::move(d); }

  void viewDidLoad() override;
  void viewDidUnload() override;

  void requestCityList();
  void requestFinished(const std::shared_ptr<net::Request>& request) override;
  void handelTrafficSeachCity(const platform::Value& answer);
  // Shows the cities the text begins (all for the empty text), by name.
  void updateList(const std::string& text);

  void searchBarTextDidChange(ui::SearchBar& bar, const std::string& searchText) override;
  void searchBarSearchButtonClicked(ui::SearchBar& bar) override;
  void searchBarCancelButtonClicked(ui::SearchBar& bar) override;
  // A single blank is refused.
  bool searchBarShouldChangeTextInRange(ui::SearchBar& bar, ui::Range range, const std::string& text) override;

  int tableViewNumberOfRowsInSection(ui::TableView& tableView, int section) override;
  std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                    const ui::IndexPath& indexPath) override;
  void tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
};
