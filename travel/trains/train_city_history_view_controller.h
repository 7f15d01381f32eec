// The searched station pairs "历史查询". The train search forms remember
// every pair of stations they show (after loading, a swap or a station
// choice) in the user default TRAIN_HISTORY_KEY, oldest first, each pair
// once; this screen lists them, one a section, and "确定" hands the ticked
// pair back to the form. The list only grows.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/screens/orin_view_controller.h"
#include "platform/foundation/value.h"
#include "platform/ui/table_view.h"

class TrainCityHistoryDelegate {
 public:
  virtual ~TrainCityHistoryDelegate() = default;
  // {OUT_CITY_KEY: departure, ARRAY_CITY_KEY: arrival}.
  virtual void didSelectedCity(const platform::Value& cityPair) = 0;
};

class TrainCityHistoryViewController : public OrinViewController,
                                       public ui::TableViewDataSource,
                                       public ui::TableViewDelegate {
 public:
  static constexpr const char* kHistoryKey = "TRAIN_HISTORY_KEY";
  static constexpr const char* kOutCityKey = "OUT_CITY_KEY";
  static constexpr const char* kArrayCityKey = "ARRAY_CITY_KEY";

  TrainCityHistoryViewController();

  // The add operation of the forms: appends the pair unless the same
  // departure and arrival texts are stored already, and writes the user
  // defaults at once.
  static void addTrainCityToHistory(const std::string& outCity, const std::string& arrCity);
  // The stored pairs, oldest first (empty when none are).
  static platform::Value storedHistory();

  // Not owned: the search form lies below on the navigation stack.
  std::weak_ptr<TrainCityHistoryDelegate> historyDelegate;
  std::shared_ptr<ui::TableView> myTableView;
  // The pairs as read when the screen loaded.
  platform::Value list = platform::Value::array();
  // The ticked pair's section; -1 for none.
  std::int64_t selectedIndex = -1;

  void viewDidLoad() override;
  // Hands the ticked pair to the delegate and leaves; without one it says
  // "请选择数据!" and stays.
  void confirm();

  int numberOfSectionsInTableView(ui::TableView&) override;
  int tableViewNumberOfRowsInSection(ui::TableView&, int section) override;
  std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(
      ui::TableView& table, const ui::IndexPath& indexPath) override;
  std::optional<double> tableViewHeightForRowAtIndexPath(ui::TableView&,
                                                         const ui::IndexPath&) override;
  std::optional<double> tableViewHeightForHeaderInSection(ui::TableView&, int) override;
  std::optional<double> tableViewHeightForFooterInSection(ui::TableView&, int) override;
  std::shared_ptr<ui::View> tableViewViewForHeaderInSection(ui::TableView&, int) override;
  void tableViewDidSelectRowAtIndexPath(ui::TableView& table,
                                        const ui::IndexPath& indexPath) override;
};
