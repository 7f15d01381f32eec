/*
 * Shows the hotels found by a search, one page at a time, on top of a list base class that holds
 * the paging state, the rows and the search arguments. requestData either asks the server for
 * currentPage or, past the last page, reports the end of the list. Rows are drawn by
 * HotelTableViewCell, and a tap opens the hotel detail for the same stay dates.
 */
#include "travel/hotels/hotel_list_view_controller.h"

#include "platform/foundation/run_loop.h"
#include "platform/ui/navigation_controller.h"
#include "server/models/model_trade_control.h"
#include "server/py_conn.h"
#include "travel/hotels/hotel_cells.h"
#include "travel/hotels/hotel_detail_view_controller.h"

namespace {

constexpr const char* kHotelSearchGate = "QKHotelSearchPub.Req_1111111111_1111111111";
constexpr const char* kHotelCellId = "HotelTableViewCell";
constexpr platform::TimeInterval kHotelLastPageDelay = 0.8;

}  // namespace

HotelListViewController::HotelListViewController(std::string nibName)
    : BaseListViewController(std::move(nibName)) {}

// The title and back button are set before the base runs, since the base starts the first request
// from its own viewDidLoad.
void HotelListViewController::viewDidLoad() {
  setTitle("酒店列表");
  initBackTitle(*this, "back");
  // The list base loads the first page.
  BaseListViewController::viewDidLoad();
}

// A skipped request returns before any paging state changes.
void HotelListViewController::requestData(const platform::Value& args) {
  if (ModelTradeControl::skipByRequest(kHotelSearchGate)) return;
  // With pageCount 3 and currentPage 4, the page goes back to 3 and no request is sent, so the
  // counter does not climb with repeated attempts. isLoading is not set on this path.
  if (currentPage > pageCount) {
    currentPage -= 1;
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    platform::RunLoop::main()->performAfter(
        kHotelLastPageDelay,
        [weak] {
          // The weak pointer lets the screen be closed during the 0.8 second delay: the timer does
          // not keep it alive, and the call is dropped if it is gone.
          if (auto self = std::static_pointer_cast<HotelListViewController>(weak.lock())) self->isLastPage();
        },
        this, "isLastPage");
    return;
  }
  // Set before sending, so the list already counts as loading when the request goes out.
  isLoading = true;
  PyConn::AsyncRequest(std::static_pointer_cast<HotelListViewController>(shared_from_this()), PyConn::baseUrl(),
                       {{"application", kAction},
                        {"cityname", hotelFieldText(args, "cityName")},
                        {"hotelname", hotelFieldText(args, "hotelName")},
                        {"areaname", hotelFieldText(args, "areaName")},
                        {"starcode", hotelFieldText(args, "starCode")},
                        {"checkindate", hotelFieldText(args, "startDate")},
                        {"checkoutdate", hotelFieldText(args, "endDate")},
                        {"page", std::to_string(currentPage)},
                        {"obj_loading", "查询中,请稍等"}});
}

// Returns null if the interface file yields no cell. The row is used unchecked as an index, so it
// must be below listArray.size().
std::shared_ptr<ui::TableViewCell> HotelListViewController::customTableView(ui::TableView& tableView,
                                                                            const ui::IndexPath& indexPath) {
  auto cell = std::dynamic_pointer_cast<HotelTableViewCell>(tableView.dequeueReusableCellWithIdentifier(kHotelCellId));
  if (!cell) {
    cell = LayoutCell::fromLayout<HotelTableViewCell>(kHotelCellId);
    if (!cell) return nullptr;
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
  }
  cell->setItemInfo(listArray[static_cast<std::size_t>(indexPath.row)]);
  return cell;
}

std::optional<double> HotelListViewController::tableViewHeightForRowAtIndexPath(ui::TableView&,
                                                                                const ui::IndexPath&) {
  return kRowHeight;
}

void HotelListViewController::tableViewDidSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) {
  // A tap that no longer matches a row, for instance after the list has shrunk, is ignored.
  if (indexPath.section != 0 || indexPath.row < 0 || indexPath.row >= static_cast<int>(listArray.size())) return;
  auto nav = navigationController();
  if (!nav) return;
  auto detail = std::make_shared<HotelDetailViewController>();
  // Pushed before the request is made, because the detail's viewDidLoad empties its data and would
  // wipe an answer that came first.
  nav->pushViewController(detail, true);
  const platform::Value& hotel = listArray[static_cast<std::size_t>(indexPath.row)];
  platform::Value stay = platform::Value::object();
  stay["startDate"] = platform::stringOf(argDic, "startDate");
  stay["endDate"] = platform::stringOf(argDic, "endDate");
  // The id is passed on as the record holds it, without conversion to text; a record without one
  // puts an empty Value under the key.
  stay["HotelId"] = platform::member(hotel, "HotelId") ? hotel["HotelId"] : platform::Value();
  detail->requestHotelDetail(stay);
}
