/*
 * Shows a sectioned table of reader models and turns a tap on a row into a detection that either
 * closes the screen or reports failure. viewDidLoad copies the sections out of a property list,
 * and the table callbacks read that copy, with row() as the bounds-checked way to a single entry.
 * A tap records the spinning row, clears the detected type and takes a new number before it calls
 * the facade. The completion carries that number back to detectionEnded on the main thread, which
 * settles the same fields and reloads the table. Callbacks hold the screen weakly, so a late
 * answer to a closed screen does nothing.
 */
#include "checkout/select_pos_view_controller.h"

#include <utility>

#include "app/shell/plist_reader.h"
#include "app/widgets/nv_bar_button_item.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/value.h"
#include "platform/ui/alert.h"
#include "platform/ui/controls.h"
#include "platform/ui/image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "readers/facade/qk_pos_manager.h"

using platform::Value;

namespace {

constexpr double kRowHeight = 60;
constexpr const char* kReaderCellId = "cell_id";

// Runs the task on the main thread: at once when called there.
void onMain(platform::Task task) {
  // The direct call matters for order: when the facade answers at once on the main thread,
  // detectionEnded has finished before startDetect returns.
  if (platform::RunLoop::isMainThread()) {
    task();
  } else {
    platform::performOnMain(std::move(task));
  }
}

}  // namespace

// The list starts as an empty array, so the table callbacks can report zero sections before
// viewDidLoad has run.
SelectPOSViewController::SelectPOSViewController()
    : ui::ViewController("SelectPOSViewController"),
      listArray_(std::make_unique<Value>(Value::array())) {
  declareOutlet("tableView", tableView);
}

// Defined here, where value.h is included: destroying the unique_ptr needs the complete Value
// type, and the header includes just value_fwd.h.
SelectPOSViewController::~SelectPOSViewController() = default;

void SelectPOSViewController::viewDidLoad() {
  ui::ViewController::viewDidLoad();
  setTitle("请选择设备类型");
  // shared_from_this needs an owning shared_ptr, so this cannot move to the constructor. The
  // button's handler takes the weak pointer because the screen holds the button through its
  // navigation item, and a strong one would close a cycle.
  std::weak_ptr<SelectPOSViewController> weak =
      std::static_pointer_cast<SelectPOSViewController>(shared_from_this());
  navigationItem().setLeftBarButtonItem(
      NVBarButtonItem::withImage(ui::Image::named("back@2x"), ui::BarButtonItemStyle::Plain,
                                 "leftAction", [weak](ui::BarButtonItem&) {
                                   if (auto self = weak.lock()) self->leftAction();
                                 }));

  *listArray_ = Value::array();
  // The list was emptied just before, so loading the view again does not double the sections. A
  // missing resource, or one that is not an array, leaves a table with no sections.
  if (auto list = PlistReader::getDictionary("DeviceType", "POSLIST"); list && list->is_array()) {
    for (const auto& section : *list) {
      // Entries that are not arrays are dropped and later ones move up: array, string, array
      // becomes sections 0 and 1. What remains can be indexed by row without a further type check.
      if (section.is_array()) listArray_->push_back(section);
    }
  }
  tableView->reloadData();
}

void SelectPOSViewController::leftAction() {
  if (auto nav = navigationController()) nav->dismissViewController(true);
}

// Returns a pointer into listArray_, valid until that list is changed, or null when the path is
// out of range. With sections of 3 and 2 rows, {1, 1} is the last valid path and {1, 2} gives
// null. The sizes are cast to int so that the comparisons stay signed.
const Value* SelectPOSViewController::row(const ui::IndexPath& indexPath) const {
  if (indexPath.section < 0 || indexPath.section >= static_cast<int>(listArray_->size())) {
    return nullptr;
  }
  const Value& section = (*listArray_)[indexPath.section];
  if (indexPath.row < 0 || indexPath.row >= static_cast<int>(section.size())) return nullptr;
  return &section[indexPath.row];
}

int SelectPOSViewController::tagOf(const Value& row) { return platform::intOf(row, "deviceTag"); }

int SelectPOSViewController::numberOfSectionsInTableView(ui::TableView&) {
  return static_cast<int>(listArray_->size());
}

int SelectPOSViewController::tableViewNumberOfRowsInSection(ui::TableView&, int section) {
  if (section < 0 || section >= static_cast<int>(listArray_->size())) return 0;
  return static_cast<int>((*listArray_)[section].size());
}

// Titles go by position: index 0 gets the Bluetooth title and any later section the audio one.
std::optional<std::string> SelectPOSViewController::tableViewTitleForHeaderInSection(ui::TableView&,
                                                                                     int section) {
  return section == 0 ? "蓝牙设备" : "音频设备";
}

std::optional<double> SelectPOSViewController::tableViewHeightForRowAtIndexPath(
    ui::TableView&, const ui::IndexPath&) {
  return kRowHeight;
}

std::shared_ptr<ui::TableViewCell> SelectPOSViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& indexPath) {
  // A reused cell still carries what its former row showed. That is why the code below sets the
  // accessory type and view in both cases, None and null included; otherwise old checkmarks and
  // spinners would turn up on other rows.
  auto cell = table.dequeueReusableCellWithIdentifier(kReaderCellId);
  if (!cell)
    cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, kReaderCellId);
  const Value* item = row(indexPath);
  if (!item) return cell;
  cell->textLabel()->setText(platform::stringOf(*item, "deviceName"));
  cell->imageView()->setImage(ui::Image::named(platform::stringOf(*item, "deviceImage")));
  // Zero means nothing detected, so it is excluded before the comparison; a row whose tag is 0
  // gets no checkmark. After type 3 is found, any row with tag 3 is marked.
  cell->setAccessoryType(devieType_ != 0 && devieType_ == tagOf(*item)
                             ? ui::TableViewCellAccessoryType::Checkmark
                             : ui::TableViewCellAccessoryType::None);
  // An empty detecting_ compares unequal to any path, so no row spins when no detection is
  // pending.
  if (detecting_ == indexPath) {
    auto spinner = std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorStyle::Gray);
    spinner->setColor(ui::Color::blackColor());
    spinner->startAnimating();
    cell->setAccessoryView(spinner);
  } else {
    cell->setAccessoryView(nullptr);
  }
  return cell;
}

void SelectPOSViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& table,
                                                               const ui::IndexPath& indexPath) {
  const Value* item = row(indexPath);
  if (!item) return;
  // Cleared before the reload so that the checkmark of an earlier success disappears while the new
  // detection runs.
  devieType_ = 0;
  const int type = tagOf(*item);
  // Must be set before startDetect: an immediate answer resets it, and setting it afterwards would
  // leave the row spinning with nothing left to stop it.
  detecting_ = indexPath;
  table.reloadData();

  std::weak_ptr<SelectPOSViewController> weak =
      std::static_pointer_cast<SelectPOSViewController>(shared_from_this());
  // Taken before the call so that even an immediate answer matches. If pick A gets 1 and pick B
  // gets 2, A's late answer arrives with 1, differs from detection_ and is dropped, and B keeps
  // its spinner.
  const unsigned detection = ++detection_;
  // The answer comes on the reporting reader's thread (at once when the
  // type is already detected or the link is missing); the screen is only
  // touched on the main one.
  QKPOSManager::sharedQKPOSManager()->startDetect(
      type, [weak, detection](DetectOutcome outcome, int detected) {
        onMain([weak, detection, outcome, detected] {
          if (auto self = weak.lock()) self->detectionEnded(detection, outcome, detected);
        });
      });
  if (auto t = tableView) t->deselectRowAtIndexPath(indexPath, true);
}

void SelectPOSViewController::detectionEnded(unsigned detection, DetectOutcome outcome, int type) {
  // A detection that gave way to a later pick says nothing.
  if (detection != detection_) return;
  // Reset before the reloads below, which redraw the row without its spinner.
  detecting_.reset();
  switch (outcome) {
    case DetectOutcome::Found:
      devieType_ = type;
      if (tableView) tableView->reloadData();
      leftAction();
      return;
    case DetectOutcome::NoLink:
      // The manager's alert says what is missing.
      if (tableView) tableView->reloadData();
      return;
    case DetectOutcome::NotFound:
      break;
  }
  if (tableView) tableView->reloadData();
  // The alert gets an empty delegate: closing it triggers nothing here, and the user can simply
  // pick a row again.
  auto alert = std::make_shared<ui::AlertView>("", "设备连接失败，请选择您所使用的设备类型后重试",
                                               std::weak_ptr<ui::AlertViewDelegate>(), "确定");
  alert->show();
}
