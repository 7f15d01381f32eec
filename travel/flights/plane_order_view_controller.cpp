/*
 * Lets the user choose a start and an end date and opens the order list for that range. The
 * strings startDate and endDate hold the state: cells are drawn from them, the picker's bounds are
 * parsed from them, and submitAction passes them on. A tap on a date row stores the row as the tag
 * of the shared picker, and the picker's callbacks read that tag to know which date they serve.
 * Each picked date is written to its string first and then shown by a table reload.
 */
#include "travel/flights/plane_order_view_controller.h"

#include "app/screens/base_list_view_controller.h"
#include "app/widgets/picker_shadow_view.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/date_format.h"
#include "platform/foundation/text.h"
#include "platform/ui/class_registry.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"

namespace {

// The length of "yyyy-MM-dd": 4 + 1 + 2 + 1 + 2 characters.
constexpr std::size_t kOrderQueryDayLength = 10;

// The fixed locale keeps the text independent of the device's language. 5 March 2024 becomes
// "2024-03-05", the form that orderQueryInstant reads back.
std::string orderQueryDay(platform::TimeInterval instant) {
  return platform::formatDate(instant, "yyyy-MM-dd", {}, "zh_Hans_CN");
}

// The start of the day the text names; nothing for a text of another shape.
std::optional<platform::TimeInterval> orderQueryInstant(const std::string& day) {
  return platform::parseDate(day, "yyyy-MM-dd");
}

}  // namespace

PlaneOrderViewController::PlaneOrderViewController()
    : OrinViewController("PlaneOrderViewController") {
  declareOutlet("tableView", tableView);
}

void PlaneOrderViewController::viewDidLoad() {
  OrinViewController::viewDidLoad();
  setTitle("订单查询");
  initBackTitle(*this, "back");
  // Set before the reload below, since the date cells take their text from these strings.
  startDate = endDate = orderQueryDay(platform::now());
  auto self = std::static_pointer_cast<PlaneOrderViewController>(shared_from_this());
  tableView->setDataSource(self);
  tableView->setDelegate(self);
  tableView->reloadData();
}

int PlaneOrderViewController::tableViewNumberOfRowsInSection(ui::TableView&, int section) {
  return section == kDateSection ? 2 : 1;
}

std::shared_ptr<ui::TableViewCell> PlaneOrderViewController::tableViewCellForRowAtIndexPath(
    ui::TableView&, const ui::IndexPath& indexPath) {
  if (indexPath.section == kQuerySection) {
    // Cells are built anew on each call rather than reused, so none carries over text or colour
    // from another row.
    auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "QueryCell");
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    cell->textLabel()->setText("查 询");
    cell->textLabel()->setTextColor(ui::Color::whiteColor());
    cell->textLabel()->setTextAlignment(ui::TextAlignment::Center);
    cell->textLabel()->setBackgroundColor(ui::Color::clear());
    cell->contentView()->setBackgroundColor(ui::Color::rgb255(230, 66, 57));
    return cell;
  }
  auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Value1, "DateCell");
  cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
  cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
  const bool start = indexPath.row == kStartRow;
  cell->textLabel()->setText(start ? "起始日期" : "结束日期");
  cell->detailTextLabel()->setText(start ? startDate : endDate);
  return cell;
}

void PlaneOrderViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& table,
                                                                const ui::IndexPath& indexPath) {
  table.deselectRowAtIndexPath(indexPath, true);
  if (indexPath.section == kDateSection) {
    // The row number travels on as the picker's tag, so the two date rows must keep the values of
    // kStartRow and kEndRow.
    showPickerView(indexPath.row);
  } else {
    submitAction();
  }
}

void PlaneOrderViewController::showPickerView(int row) {
  auto nav = navigationController();
  if (!nav) return;
  // Built once and then kept for both rows. It is added to the navigation controller's view, so it
  // covers that whole area and not just this screen's own view.
  if (!pickerShadowView) {
    pickerShadowView = std::make_shared<PickerShadowView>(nav->view()->bounds());
    pickerShadowView->setDelegate(
        std::static_pointer_cast<PlaneOrderViewController>(shared_from_this()));
    nav->view()->addSubview(pickerShadowView);
  }
  // The tag first: the picker asks for its bounds when it is built.
  pickerShadowView->setTag(row);
  pickerShadowView->setPickerType(1);
  pickerShadowView->setAnimationType(1);
  pickerShadowView->showContentView(true);
}

int PlaneOrderViewController::pickedRow() const {
  // Before a picker exists, the start row is assumed.
  return pickerShadowView ? pickerShadowView->tag() : kStartRow;
}

void PlaneOrderViewController::datePickerViewSelectedDate(DatePickerView&,
                                                          platform::TimeInterval selectedDate) {
  // Hiding the picker leaves its tag alone, so pickedRow still names the right row on the next
  // line.
  if (pickerShadowView) pickerShadowView->showContentView(false);
  (pickedRow() == kStartRow ? startDate : endDate) = orderQueryDay(selectedDate);
  tableView->reloadData();
}

void PlaneOrderViewController::datePickerViewHide(ui::Control&) {
  if (pickerShadowView) pickerShadowView->showContentView(false);
}

std::optional<platform::TimeInterval> PlaneOrderViewController::datePickerViewMaxDate(
    DatePickerView&) {
  // Only the start row has a latest day. With endDate "2024-05-10" the start can be picked up to
  // 10 May; the end row is left open upwards.
  if (pickedRow() != kStartRow) return std::nullopt;
  return orderQueryInstant(endDate);
}

std::optional<platform::TimeInterval> PlaneOrderViewController::datePickerViewMinDate(
    DatePickerView&) {
  // The mirror case: only the end row has an earliest day, taken from startDate. Together the two
  // bounds keep the range in order.
  if (pickedRow() != kEndRow) return std::nullopt;
  return orderQueryInstant(startDate);
}

void PlaneOrderViewController::submitAction() {
  // Only the length is tested, so an empty or cut-off text stops here. The start date is checked
  // first, and one message is shown at a time.
  if (platform::text::utf16Length(startDate) < kOrderQueryDayLength) {
    showLongErrorMsg("请选择起始日期");
    return;
  }
  if (platform::text::utf16Length(endDate) < kOrderQueryDayLength) {
    showLongErrorMsg("请选择结束日期");
    return;
  }
  // The screen is created by its registered name and used through its base type, which is enough
  // to set argDic.
  auto list = std::dynamic_pointer_cast<BaseListViewController>(
      ui::createScreen("PlaneOrderListViewController"));
  auto nav = navigationController();
  if (!list || !nav) return;
  // Filled before the push, so the list has its range by the time it loads. The keys must match
  // those read in PlaneOrderListViewController::requestData.
  list->argDic = {{"startDate", startDate}, {"endDate", endDate}};
  nav->pushViewController(list, true);
}
