/*
 * Shows the passengers kept at the server and lets the user pick, add or delete one. Each
 * appearance sends the list request; its answer arrives in requestFinished, which replaces
 * listArray and reloads the table. A delete is sent too, and its confirmation leads to a new list
 * request, so rows are not removed locally. Both answers come to the same method, which tells them
 * apart by their "application" value.
 */
#include "travel/flights/passenger_view_controller.h"

#include "app/widgets/nv_bar_button_item.h"
#include "platform/ui/class_registry.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "server/models/model_trade_control.h"
#include "server/models/model_user_info.h"
#include "server/py_conn.h"
#include "travel/flights/flight_record.h"
#include "travel/flights/passenger_cell.h"

namespace {

// The actions go out as "application" and are compared with the one in the answer, while the gates
// are used only for the skipByRequest check.
constexpr const char* kListAction = "GetHistoryLinkManInfo";
constexpr const char* kDeleteAction = "DeleteLinkManInfo";
constexpr const char* kListGate = "GetHistoryLinkManInfo.Req_1111111111_1111111111";
constexpr const char* kDeleteGate = "DeleteLinkManInfo.Req_1111111111_1111111111";

}  // namespace

PassengerViewController::PassengerViewController() : OrinViewController("PassengerViewController") {
  declareOutlet("tableView", tableView);
}

void PassengerViewController::viewDidLoad() {
  OrinViewController::viewDidLoad();
  initBackTitle(*this, "back");
  setTitle("乘客列表");
  // The button's action holds the screen weakly: the screen keeps the button through its
  // navigation item, so a strong reference would close a cycle and keep both alive.
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  navigationItem().setRightBarButtonItem(NVBarButtonItem::withTitle(
      "新增", ui::BarButtonItemStyle::Plain, "rightItemAction", [weak](ui::BarButtonItem&) {
        if (auto self = std::static_pointer_cast<PassengerViewController>(weak.lock()))
          self->rightItemAction();
      }));
  listArray = platform::Value::array();
  auto self = std::static_pointer_cast<PassengerViewController>(shared_from_this());
  tableView->setDataSource(self);
  tableView->setDelegate(self);
}

void PassengerViewController::viewWillAppear(bool animated) {
  OrinViewController::viewWillAppear(animated);
  // Returning from the entry screen also passes here, so a passenger just added there can show up
  // without a further step by the user.
  requestHistoryLinkMan();
}

void PassengerViewController::requestHistoryLinkMan() {
  if (ModelTradeControl::skipByRequest(kListGate)) return;
  // The order of the pairs matters: without a mobile number the parameters end after
  // "application", and the loading text is dropped too.
  PyConn::AsyncRequest(
      std::static_pointer_cast<PassengerViewController>(shared_from_this()), PyConn::baseUrl(),
      flightRequestParameters({{"application", kListAction},
                               {"mobileNo", ModelUserInfo::valueOfUserInfoDicForKey("mobileNo")},
                               {"obj_loading", "查询中,请稍等"}}));
}

void PassengerViewController::deleteLinkManInfo(const std::string& linkManNum) {
  if (ModelTradeControl::skipByRequest(kDeleteGate)) return;
  // Without a mobile number linkManNum falls away as well, so the request then names no passenger.
  PyConn::AsyncRequest(
      std::static_pointer_cast<PassengerViewController>(shared_from_this()), PyConn::baseUrl(),
      flightRequestParameters({{"application", kDeleteAction},
                               {"mobileNo", ModelUserInfo::valueOfUserInfoDicForKey("mobileNo")},
                               {"linkManNum", linkManNum},
                               {"obj_loading", "操作中,请稍等"}}));
}

void PassengerViewController::rightItemAction() {
  auto entry = ui::createScreen("TrainPassengerAddViewController");
  // If the screen cannot be created or there is no navigation controller, the tap does nothing.
  if (auto nav = navigationController(); entry && nav) nav->pushViewController(entry, true);
}

void PassengerViewController::requestFinished(const std::shared_ptr<net::Request>& request) {
  auto answer = parseRequest(request);
  if (!answer) {
    showErrorMsg("网络错误，请稍后重试");
    return;
  }
  const std::string action = platform::stringOf(*answer, "application");
  // An answer to another action is dropped before its respCode is read, so its error text does not
  // appear here.
  if (action != kListAction && action != kDeleteAction) return;
  // A refused request leaves listArray and the table as they were.
  if (platform::stringOf(*answer, "respCode") != "0000") {
    showErrorMsg(platform::stringOf(*answer, "respDesc"));
    return;
  }
  if (action == kDeleteAction) {
    // The server's own confirmation, then the list as it now stands.
    showErrorMsg(platform::stringOf(*answer, "respDesc"));
    requestHistoryLinkMan();
    return;
  }
  const platform::Value* records = platform::member(*answer, "resultBean");
  // A missing resultBean, or one that is no array, empties the list instead of keeping the old
  // rows.
  listArray = records && records->is_array() ? *records : platform::Value::array();
  tableView->reloadData();
}

int PassengerViewController::tableViewNumberOfRowsInSection(ui::TableView&, int) {
  return static_cast<int>(listArray.size());
}

std::optional<double> PassengerViewController::tableViewHeightForRowAtIndexPath(
    ui::TableView&, const ui::IndexPath&) {
  return kRowHeight;
}

std::shared_ptr<ui::TableViewCell> PassengerViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& indexPath) {
  static const std::string kCellId = "PassengerCell";
  auto cell =
      std::dynamic_pointer_cast<PassengerCell>(table.dequeueReusableCellWithIdentifier(kCellId));
  if (!cell) cell = LayoutCell::fromLayout<PassengerCell>("PassengerCell");
  // A plain cell stands in when the layout gives none, so the table still gets a cell and the
  // labels below are not reached through null.
  if (!cell) return std::make_shared<ui::TableViewCell>();
  const platform::Value& record = listArray[static_cast<std::size_t>(indexPath.row)];
  cell->nameLabel->setText(platform::stringOf(record, "CNAME"));
  cell->phoneLabel->setText(platform::stringOf(record, "MOBILENO"));
  cell->idLabel->setText(platform::stringOf(record, "PID"));
  return cell;
}

void PassengerViewController::tableViewCommitEditingStyleForRowAtIndexPath(
    ui::TableView&, ui::TableViewCellEditingStyle style, const ui::IndexPath& indexPath) {
  if (style != ui::TableViewCellEditingStyle::Delete) return;
  if (indexPath.row < 0 || indexPath.row >= static_cast<int>(listArray.size())) return;
  // The record is named by its CID, not its row, so the request stays about the same passenger if
  // the list changes meanwhile.
  deleteLinkManInfo(platform::stringOf(listArray[static_cast<std::size_t>(indexPath.row)], "CID"));
}

void PassengerViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& table,
                                                               const ui::IndexPath& indexPath) {
  table.deselectRowAtIndexPath(indexPath, true);
  auto receiver = delegate.lock();
  if (!receiver || indexPath.row < 0 || indexPath.row >= static_cast<int>(listArray.size())) return;
  auto keep = shared_from_this();
  // A copy, not a reference: listArray may be replaced while the delegate still works with the
  // record.
  const platform::Value record = listArray[static_cast<std::size_t>(indexPath.row)];
  receiver->passengerViewController(*this, record);
  // The picker leaves whatever the delegate did with the record, for instance when the booking
  // form already lists that passenger or is full.
  if (auto nav = navigationController()) nav->popViewController(true);
}
