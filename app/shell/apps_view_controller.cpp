/*
 * Turns two menu files into a sectioned table and opens the service behind a tapped row. Loading
 * the view reads the rows and the section headers into two separate arrays that are matched by
 * section number only. The table's questions are answered from these arrays, and a tap passes the
 * row's item to openMenuItem, which other screens can call as well.
 */
#include "app/shell/apps_view_controller.h"

#include "app/screens/global_info_ui.h"
#include "app/shell/menu_item.h"
#include "app/shell/plist_reader.h"
#include "app/widgets/ui_image_size.h"
#include "platform/ui/application.h"
#include "platform/ui/class_registry.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"

using platform::Value;

namespace {

constexpr double kRowHeight = 44;
const char* const kNotReady = "即将推出";

}  // namespace

void openMenuItem(ui::ViewController& from, const Value& item) {
  if (platform::stringOf(item, "URLType") == "2") {
    std::string url = platform::stringOf(item, "url");
    // An item without an address ends here silently; the "not ready" message belongs to the screen
    // branch below.
    if (!url.empty()) ui::Application::shared()->openURL(url);
    return;
  }
  std::string className = platform::stringOf(item, "class");
  auto screen = className.empty() ? nullptr : ui::createScreen(className);
  if (!screen) {
    GlobalInfoUI::showErrorMsg(kNotReady);
    return;
  }
  // Both hand-overs come before the push, so the screen has its item and address when it is shown.
  // A screen may implement either interface, both or neither.
  if (auto receiver = std::dynamic_pointer_cast<MenuItemReceiver>(screen)) receiver->setMenuItem(item);
  if (auto receiver = std::dynamic_pointer_cast<RootUrlReceiver>(screen))
    receiver->setRootUrl(platform::stringOf(item, "url"));
  screen->setHidesBottomBarWhenPushed(true);
  auto nav = from.navigationController();
  // Without a navigation controller the new screen is simply dropped.
  if (!nav) return;
  nav->pushViewController(screen, platform::stringOf(item, "application") != "lottery");
}

AppsViewController::AppsViewController() : OrinViewController("AppsViewController") {
  // Ties the table of the interface file to the member by name; the member may stay null, which
  // viewDidLoad checks.
  declareOutlet("tableView", tableView);
}

void AppsViewController::viewDidLoad() {
  OrinViewController::viewDidLoad();
  setTitle("实用工具");
  createTitle(*this);
  initBackTitle(*this, "back");
  auto sections = PlistReader::getDictionary("AppList", "AppList");
  // Anything but an array is replaced by an empty one, so the size and index operations below hold
  // and the table is just empty.
  listArray = sections && sections->is_array() ? *sections : Value::array();
  auto headers = PlistReader::getDictionary("SegBtnList", "SegBtnList");
  segBtnList_ = headers && headers->is_array() ? *headers : Value::array();
  if (tableView) tableView->reloadData();
}

void AppsViewController::viewWillAppear(bool animated) {
  OrinViewController::viewWillAppear(animated);
  if (auto nav = navigationController()) nav->setNavigationBarHidden(false, animated);
}

void AppsViewController::showAppViewController(const Value& item) { openMenuItem(*this, item); }

int AppsViewController::numberOfSectionsInTableView(ui::TableView&) {
  return static_cast<int>(listArray.size());
}

std::optional<std::string> AppsViewController::tableViewTitleForHeaderInSection(ui::TableView&,
                                                                               int section) {
  // The header file may list fewer sections than the row file: with three row lists and two
  // headers, section 2 has no title.
  if (section < 0 || section >= static_cast<int>(segBtnList_.size())) return std::nullopt;
  const Value* title = platform::member(segBtnList_[static_cast<std::size_t>(section)], "title");
  if (!title) return std::nullopt;
  return platform::asString(*title);
}

int AppsViewController::tableViewNumberOfRowsInSection(ui::TableView&, int section) {
  if (section < 0 || section >= static_cast<int>(listArray.size())) return 0;
  const Value& rows = listArray[static_cast<std::size_t>(section)];
  return rows.is_array() ? static_cast<int>(rows.size()) : 0;
}

std::optional<double> AppsViewController::tableViewHeightForRowAtIndexPath(ui::TableView&,
                                                                           const ui::IndexPath&) {
  return kRowHeight;
}

// The one place that checks a row's position: in a section of three items, row 2 gives the last
// item and row 3 gives null. The pointer leads into listArray and is void once that array changes.
const Value* AppsViewController::itemAt(const ui::IndexPath& indexPath) const {
  if (indexPath.section < 0 || indexPath.section >= static_cast<int>(listArray.size())) return nullptr;
  const Value& rows = listArray[static_cast<std::size_t>(indexPath.section)];
  if (!rows.is_array() || indexPath.row < 0 || indexPath.row >= static_cast<int>(rows.size()))
    return nullptr;
  return &rows[static_cast<std::size_t>(indexPath.row)];
}

std::shared_ptr<ui::TableViewCell> AppsViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& indexPath) {
  static const std::string kCellId = "AppCell";
  auto cell = table.dequeueReusableCellWithIdentifier(kCellId);
  // Style, accessory and image mode are set only on a new cell, since a reused one still has them.
  if (!cell) {
    cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Value1, kCellId);
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
    cell->imageView()->setContentMode(ui::ContentMode::Center);
  }
  const Value* item = itemAt(indexPath);
  // Text and icon are set on each pass, to empty or null if need be, because a reused cell still
  // shows its former row.
  cell->textLabel()->setText(item ? platform::stringOf(*item, "title") : "");
  std::string icon = item ? platform::stringOf(*item, "heighLight") : "";
  cell->imageView()->setImage(icon.empty() ? nullptr : imageName(icon));
  return cell;
}

void AppsViewController::tableViewDidSelectRowAtIndexPath(ui::TableView&,
                                                          const ui::IndexPath& indexPath) {
  // Copied: opening the item may reload the table.
  const Value* item = itemAt(indexPath);
  if (!item) return;
  Value copy = *item;
  showAppViewController(copy);
}
