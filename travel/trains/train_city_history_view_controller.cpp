/*
 * Keeps a list of departure and arrival pairs in the user defaults and shows it as a grouped table
 * in which the section number is the pair's index. Writing is static and needs no screen. The
 * screen reads the store once, in viewDidLoad, into list, and selectedIndex refers to that copy. A
 * tap only moves the tick; the delegate hears of the choice when confirm runs.
 */
#include "travel/trains/train_city_history_view_controller.h"

#include "app/widgets/utils.h"
#include "platform/foundation/format.h"
#include "platform/foundation/user_defaults.h"
#include "platform/ui/bar_items.h"
#include "platform/ui/navigation_controller.h"
#include "travel/trains/ticked_rows.h"

namespace {

constexpr double kPairRowHeight = 38;
// Serves as both header and footer height, so the gaps of two neighbouring pairs add up to 2 + 2 =
// 4.
constexpr double kPairSectionGap = 2;

}  // namespace

TrainCityHistoryViewController::TrainCityHistoryViewController() = default;

platform::Value TrainCityHistoryViewController::storedHistory() {
  platform::Value stored = platform::UserDefaults::standard()->objectForKey(kHistoryKey);
  // A missing entry or one of another type reads as an empty array, so callers can loop over the
  // result or append to it without a check.
  return stored.is_array() ? stored : platform::Value::array();
}

void TrainCityHistoryViewController::addTrainCityToHistory(const std::string& outCity,
                                                           const std::string& arrCity) {
  platform::Value history = storedHistory();
  // The match is exact and has a direction: a stored 北京 to 上海 does not keep 上海 to 北京 from being
  // added. A match returns before anything is written.
  for (const auto& pair : history) {
    if (platform::stringOf(pair, kOutCityKey) == outCity &&
        platform::stringOf(pair, kArrayCityKey) == arrCity)
      return;
  }
  history.push_back({{kOutCityKey, outCity}, {kArrayCityKey, arrCity}});
  auto defaults = platform::UserDefaults::standard();
  defaults->setObject(kHistoryKey, history);
  defaults->synchronize();
}

void TrainCityHistoryViewController::viewDidLoad() {
  setTitle("历史查询");
  OrinViewController::viewDidLoad();
  initBackTitle(*this, "back");
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  navigationItem().setRightBarButtonItem(
      Utils::rightAddButtonItemWithTitle("确定", this, "confirm", [weak](ui::Control&) {
        if (auto self = std::static_pointer_cast<TrainCityHistoryViewController>(weak.lock()))
          self->confirm();
      }));
  myTableView = std::make_shared<ui::TableView>(ui::Rect{5, 10, 310, view()->frame().height() - 72},
                                                ui::TableViewStyle::Grouped);
  myTableView->setBackgroundColor(ui::Color::clear());
  selectedIndex = -1;
  // Filled before the table gets its data source, because the section count and the cells are read
  // from it.
  list = storedHistory();
  auto self = std::static_pointer_cast<TrainCityHistoryViewController>(shared_from_this());
  myTableView->setDataSource(self);
  myTableView->setDelegate(self);
  view()->addSubview(myTableView);
}

void TrainCityHistoryViewController::confirm() {
  // Covers both no tick (-1) and an empty list. The cast keeps the comparison with the signed
  // index signed.
  if (selectedIndex < 0 || selectedIndex >= static_cast<std::int64_t>(list.size())) {
    showErrorMsg("请选择数据!");
    return;
  }
  // The form may be gone by now; then nothing is handed over, but the screen is still left.
  if (auto receiver = historyDelegate.lock())
    receiver->didSelectedCity(list[static_cast<std::size_t>(selectedIndex)]);
  if (auto nav = navigationController()) nav->popViewController(true);
}

int TrainCityHistoryViewController::numberOfSectionsInTableView(ui::TableView&) {
  return static_cast<int>(list.size());
}

int TrainCityHistoryViewController::tableViewNumberOfRowsInSection(ui::TableView&, int) {
  return 1;
}

std::shared_ptr<ui::TableViewCell> TrainCityHistoryViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& indexPath) {
  const platform::Value& pair = list[static_cast<std::size_t>(indexPath.section)];
  return ticked_rows::row(platform::format("%@ -------- %@", platform::stringOf(pair, kOutCityKey),
                                           platform::stringOf(pair, kArrayCityKey)),
                          14, {15, 10}, indexPath.section == selectedIndex,
                          table.bounds().width() - 50);
}

std::optional<double> TrainCityHistoryViewController::tableViewHeightForRowAtIndexPath(
    ui::TableView&, const ui::IndexPath&) {
  return kPairRowHeight;
}

std::optional<double> TrainCityHistoryViewController::tableViewHeightForHeaderInSection(
    ui::TableView&, int) {
  return kPairSectionGap;
}

std::optional<double> TrainCityHistoryViewController::tableViewHeightForFooterInSection(
    ui::TableView&, int) {
  return kPairSectionGap;
}

std::shared_ptr<ui::View> TrainCityHistoryViewController::tableViewViewForHeaderInSection(
    ui::TableView&, int) {
  auto header = std::make_shared<ui::View>(ui::Rect{0, 0, 310, 1});
  header->setBackgroundColor(ui::Color::clear());
  return header;
}

void TrainCityHistoryViewController::tableViewDidSelectRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& indexPath) {
  // Must run before selectedIndex changes, since the old tick's path is built from it; on the
  // first choice that path has section -1. Cells built later take their tick from selectedIndex
  // instead.
  ticked_rows::moveTick(table, ui::IndexPath::forRow(0, static_cast<int>(selectedIndex)),
                        indexPath);
  selectedIndex = indexPath.section;
}
