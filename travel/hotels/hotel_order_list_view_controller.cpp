/*
 * Shows the user's orders in a paged list and, for a tapped order, a detail screen filled by a
 * request of its own. The list controller asks for the page in currentPage and draws its rows from
 * listArray, both inherited from the list base. A tap passes the order id to the detail
 * controller, which sends its request on load, checks the answer in two steps and stores it in
 * orderInfoDic. The table methods read only that value, so a change to it needs a reload.
 */
#include "travel/hotels/hotel_order_list_view_controller.h"

#include "platform/foundation/format.h"
#include "platform/foundation/run_loop.h"
#include "platform/ui/application.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "server/models/model_trade_control.h"
#include "server/models/model_user_info.h"
#include "server/py_conn.h"
#include "travel/hotels/hotel_cells.h"
#include "travel/hotels/hotel_detail_view_controller.h"

namespace {

// Keys for ModelTradeControl::skipByRequest, one for each request here; when it returns true for a
// key, that request is not sent.
constexpr const char* kHotelOrderListGate = "QKHotelOrderList.Req_1111111111_1111111111";
constexpr const char* kHotelOrderStateGate = "QKHotelGetStatePub.Req_1111111111_1111111111";
// Each id is both the reuse identifier for dequeuing and the layout name given to fromLayout, so a
// change has to suit both uses.
constexpr const char* kHotelOrderCellId = "HotelOrderCell";
constexpr const char* kOrderStateCellId = "OrderStateCell";
constexpr platform::TimeInterval kHotelOrdersLastPageDelay = 0.8;

}  // namespace

// HotelOrderListViewController -----------------------------------------------

HotelOrderListViewController::HotelOrderListViewController(std::string nibName)
    : BaseListViewController(std::move(nibName)) {}

void HotelOrderListViewController::viewDidLoad() {
  setTitle("订单列表");
  initBackTitle(*this, "back");
  BaseListViewController::viewDidLoad();
}

void HotelOrderListViewController::requestData(const platform::Value&) {
  if (ModelTradeControl::skipByRequest(kHotelOrderListGate)) return;
  // A page past pageCount is not requested: the step is taken back and isLastPage runs after the
  // delay instead. With pageCount 2, a currentPage of 3 returns to 2, so repeated attempts do not
  // move the counter further away.
  if (currentPage > pageCount) {
    currentPage -= 1;
    // The delayed call holds the controller weakly, so a screen closed in the meantime can be
    // destroyed and the call then does nothing.
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    platform::RunLoop::main()->performAfter(
        kHotelOrdersLastPageDelay,
        [weak] {
          if (auto self = std::static_pointer_cast<HotelOrderListViewController>(weak.lock())) self->isLastPage();
        },
        this, "isLastPage");
    return;
  }
  isLoading = true;
  PyConn::AsyncRequest(std::static_pointer_cast<HotelOrderListViewController>(shared_from_this()),
                       PyConn::baseUrl(),
                       {{"application", kAction},
                        {"cmobile", ModelUserInfo::valueOfUserInfoDicForKey("mobileNo").value_or("")},
                        {"page", std::to_string(currentPage)},
                        {"obj_loading", "查询中,请稍等"}});
}

std::shared_ptr<ui::TableViewCell> HotelOrderListViewController::customTableView(ui::TableView& tableView,
                                                                                 const ui::IndexPath& indexPath) {
  // The cast gives null both when nothing was dequeued and when the cell has another type, so one
  // test covers both. setItemInfo runs for reused cells too, as they may still show another order.
  auto cell = std::dynamic_pointer_cast<HotelOrderCell>(tableView.dequeueReusableCellWithIdentifier(kHotelOrderCellId));
  if (!cell) {
    cell = LayoutCell::fromLayout<HotelOrderCell>(kHotelOrderCellId);
    if (!cell) return nullptr;
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
  }
  cell->setItemInfo(listArray[static_cast<std::size_t>(indexPath.row)]);
  return cell;
}

std::optional<double> HotelOrderListViewController::tableViewHeightForRowAtIndexPath(ui::TableView&,
                                                                                     const ui::IndexPath&) {
  return kRowHeight;
}

void HotelOrderListViewController::tableViewDidSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) {
  if (indexPath.section != 0 || indexPath.row < 0 || indexPath.row >= static_cast<int>(listArray.size())) return;
  auto nav = navigationController();
  if (!nav) return;
  auto state = std::make_shared<HotelOrderStateViewController>();
  // The id is set before the push because the detail screen's viewDidLoad sends its request with
  // it.
  state->setOrderId(hotelFieldText(listArray[static_cast<std::size_t>(indexPath.row)], "orderid"));
  nav->pushViewController(state, true);
}

// HotelOrderStateViewController ----------------------------------------------

HotelOrderStateViewController::HotelOrderStateViewController(std::string nibName)
    : OrinViewController(std::move(nibName)) {
  declareOutlet("tableView", tableView);
}

// Empties orderInfoDic first, so the table has no sections until the answer comes, then connects
// the table and sends the request. The connection cannot move to the constructor, where
// shared_from_this does not work yet.
void HotelOrderStateViewController::viewDidLoad() {
  setTitle("订单详情");
  OrinViewController::viewDidLoad();
  initBackTitle(*this, "back");
  orderInfoDic = platform::Value::object();
  if (tableView) {
    auto self = std::static_pointer_cast<HotelOrderStateViewController>(shared_from_this());
    tableView->setDataSource(self);
    tableView->setDelegate(self);
  }
  requestHotelOrderStatus();
}

void HotelOrderStateViewController::viewDidUnload() {
  OrinViewController::viewDidUnload();
  tableView.reset();
}

void HotelOrderStateViewController::requestHotelOrderStatus() {
  if (ModelTradeControl::skipByRequest(kHotelOrderStateGate)) return;
  PyConn::AsyncRequest(std::static_pointer_cast<HotelOrderStateViewController>(shared_from_this()),
                       PyConn::baseUrl(),
                       {{"application", kAction}, {"orderId", orderId}, {"obj_loading", "加载中,请稍等"}});
}

// An answer that cannot be parsed shows the network error; a parsed one is handled only if its
// application field equals kAction, and is otherwise dropped silently.
void HotelOrderStateViewController::requestFinished(const std::shared_ptr<net::Request>& request) {
  auto answer = parseRequest(request);
  if (!answer) {
    showErrorMsg("网络错误，请稍后重试");
    return;
  }
  if (platform::stringOf(*answer, "application") == kAction) handelQKHotelGetStatePub(*answer);
}

// Success needs respCode "0000" on the envelope and RESULT 0 in resultBean. With "0000" and RESULT
// 1 the user sees the bean's MSG; with another respCode it is the envelope's respDesc, whatever
// the bean holds. Both failures return before orderInfoDic is touched.
void HotelOrderStateViewController::handelQKHotelGetStatePub(const platform::Value& answer) {
  const platform::Value* bean = platform::member(answer, "resultBean");
  const bool served = platform::stringOf(answer, "respCode") == "0000";
  const platform::Value noBean = platform::Value::object();
  if (!served || platform::intOf(bean ? *bean : noBean, "RESULT") != 0) {
    showErrorMsg(served && bean ? platform::stringOf(*bean, "MSG") : platform::stringOf(answer, "respDesc"));
    return;
  }
  const platform::Value* data = bean ? platform::member(*bean, "DATA") : nullptr;
  orderInfoDic = data && data->is_object() ? *data : platform::Value::object();
  if (tableView) tableView->reloadData();
}

std::string HotelOrderStateViewController::orderValueForKey(const char* key) const {
  return hotelFieldText(orderInfoDic, key);
}

// Returns a reference, not a copy: into orderInfoDic, valid until that value is replaced, or to
// the empty array, which is static so that it outlives the call.
const platform::Value& HotelOrderStateViewController::guests() const {
  static const platform::Value kNoGuests = platform::Value::array();
  const platform::Value* list = platform::member(orderInfoDic, "Gutests");
  return list && list->is_array() ? *list : kNoGuests;
}

// With no sections the table asks for neither the header nor the fixed rows. This also covers an
// answer whose DATA is absent or not an object.
int HotelOrderStateViewController::numberOfSectionsInTableView(ui::TableView&) {
  return orderInfoDic.empty() ? 0 : 2;
}

// The 4 has to match the number of kTitles entries in tableViewCellForRowAtIndexPath; section 1
// has one row per guest, possibly none.
int HotelOrderStateViewController::tableViewNumberOfRowsInSection(ui::TableView&, int section) {
  return section == 0 ? 4 : static_cast<int>(guests().size());
}

std::optional<double> HotelOrderStateViewController::tableViewHeightForRowAtIndexPath(ui::TableView&,
                                                                                      const ui::IndexPath&) {
  return 44;
}

std::optional<double> HotelOrderStateViewController::tableViewHeightForHeaderInSection(ui::TableView&, int section) {
  return section == 0 ? 130 : 10;
}

std::optional<double> HotelOrderStateViewController::tableViewHeightForFooterInSection(ui::TableView&, int) {
  return 10;
}

// Uses a cell as the header of section 0. Its texts are set again on each call, since a dequeued
// cell may hold old ones, and each label is tested for null first.
std::shared_ptr<ui::View> HotelOrderStateViewController::tableViewViewForHeaderInSection(ui::TableView& table,
                                                                                         int section) {
  if (section != 0) return std::make_shared<ui::View>();
  auto header = std::dynamic_pointer_cast<OrderStateCell>(table.dequeueReusableCellWithIdentifier(kOrderStateCellId));
  if (!header) header = LayoutCell::fromLayout<OrderStateCell>(kOrderStateCellId);
  if (!header) return nullptr;
  header->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
  if (header->roomNameLabel) header->roomNameLabel->setText(orderValueForKey("RoomTypeName"));
  if (header->hotelNameLabel) header->hotelNameLabel->setText(orderValueForKey("HotelName"));
  if (header->priceLabel)
    header->priceLabel->setText(
        platform::format("总价：%@元，共%@间", orderValueForKey("SumPrice"), orderValueForKey("RoomCount")));
  if (header->stateLabel) header->stateLabel->setText(platform::format("订单状态：%@", orderValueForKey("StateName")));
  if (header->addressLabel) header->addressLabel->setText(platform::format("地址：%@", orderValueForKey("HotelAddress")));
  return header;
}

std::shared_ptr<ui::TableViewCell> HotelOrderStateViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& indexPath) {
  auto cell = hotelTextCell(table);
  if (indexPath.section == 1) {
    cell->textLabel()->setText(platform::format("房客姓名%d", indexPath.row + 1));
    cell->detailTextLabel()->setText(hotelFieldText(guests()[static_cast<std::size_t>(indexPath.row)], "Name"));
    return cell;
  }
  // Both arrays are indexed by row. kFields is one shorter because row 3 joins two values of the
  // nested Contactor object. HotelPhone has to stay at index kPhoneRow, or the tap that calls the
  // hotel would sit on another row.
  static const char* const kTitles[] = {"订单号", "卡号", "电话", "联系人"};
  static const char* const kFields[] = {"OrderNo", "CardNumber", "HotelPhone"};
  cell->textLabel()->setText(kTitles[indexPath.row]);
  if (indexPath.row < 3) {
    cell->detailTextLabel()->setText(orderValueForKey(kFields[indexPath.row]));
  } else {
    const platform::Value* contact = platform::member(orderInfoDic, "Contactor");
    const platform::Value noContact = platform::Value::object();
    const platform::Value& person = contact ? *contact : noContact;
    cell->detailTextLabel()->setText(
        platform::format("%@|%@", hotelFieldText(person, "Name"), hotelFieldText(person, "MobilePhone")));
  }
  return cell;
}

void HotelOrderStateViewController::tableViewDidSelectRowAtIndexPath(ui::TableView&,
                                                                     const ui::IndexPath& indexPath) {
  if (indexPath.section != 0 || indexPath.row != kPhoneRow) return;
  ui::Application::shared()->openURL(platform::format("telprompt:%@", orderValueForKey("HotelPhone")));
}
