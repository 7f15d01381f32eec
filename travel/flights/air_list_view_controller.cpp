/*
 * Shows flights as table sections and the cabins of one open flight as rows. requestData asks for
 * a page; the table methods then read listArray, and cabinsOf gives them a flight's cabins. A tap
 * on a header changes openSection and reloads the table, which is how rows appear and vanish. A
 * tap on a cabin gathers its data with bookingInfo and pushes the booking form. listArray, argDic,
 * otherInfoDic, the page counters and isLoading are shared with the base class, and the section
 * and row counts must agree on the case of an empty list.
 */
#include "travel/flights/air_list_view_controller.h"

#include "platform/foundation/format.h"
#include "platform/foundation/run_loop.h"
#include "platform/ui/class_registry.h"
#include "platform/ui/gesture.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "server/models/model_trade_control.h"
#include "server/py_conn.h"
#include "travel/flights/air_route_cell.h"
#include "travel/flights/air_route_header_cell.h"
#include "travel/flights/airline_name.h"
#include "travel/flights/flight_record.h"
#include "travel/flights/plane_detail_view_controller.h"

namespace {

constexpr const char* kFlightQueryGate = "QKAriFlightQuery.Req_1111111111_1111111111";
constexpr double kLastPageDelay = 0.8;
// Close to zero, so that one flight's header follows the previous section with practically no gap.
constexpr double kFooterHeight = 0.01;

// The fields of a flight the booking form reads.
constexpr const char* kBookedFlightFields[] = {"FLIGHT", "GO_TIME", "TO_TIME", "IS_JT",
                                               "JJ",     "RY",      "PTYPE"};
// The fields of the answer the booking form reads.
constexpr const char* kBookedAnswerFields[] = {"DATE", "ARR", "DEP"};

// Every field of `from` put into `into`, replacing one of the same key;
// nothing when `from` is no dictionary.
void mergeFlightFields(platform::Value& into, const platform::Value& from) {
  if (!from.is_object()) return;
  for (const auto& [key, value] : from.items()) into[key] = value;
}

}  // namespace

AirListViewController::AirListViewController() : BaseListViewController("AirListViewController") {}

void AirListViewController::viewDidLoad() {
  BaseListViewController::viewDidLoad();
  // The title is made once, so argDic must hold the city names before the view loads.
  setTitle(
      platform::format("%@-%@", flightField(argDic, "startCity"), flightField(argDic, "endCity")));
  initBackTitle(*this, "back");
}

// Sends the request for one page, or ends early in two ways: the gate skips it, leaving page and
// loading state untouched, or the page lies past the end.
void AirListViewController::requestData(const platform::Value& args) {
  if (ModelTradeControl::skipByRequest(kFlightQueryGate)) return;
  // The step past the end is taken back, so repeated attempts do not push the counter further.
  // With pageCount 3, a currentPage of 4 returns to 3 and no request goes out.
  if (currentPage > pageCount) {
    --currentPage;
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    platform::RunLoop::main()->performAfter(
        kLastPageDelay,
        [weak] {
          if (auto self = std::static_pointer_cast<AirListViewController>(weak.lock()))
            self->isLastPage();
        },
        this, "isLastPage");
    return;
  }
  // Set before the request, because numberOfSectionsInTableView reads it: an empty list that is
  // loading must not show the row for "no flights".
  isLoading = true;
  PyConn::AsyncRequest(std::static_pointer_cast<AirListViewController>(shared_from_this()),
                       PyConn::baseUrl(),
                       {{"application", kAction},
                        {"dep", platform::stringOf(args, "startCode")},
                        {"arr", platform::stringOf(args, "endCode")},
                        {"date", platform::stringOf(args, "date")},
                        {"page", platform::format("%d", currentPage + 1)},
                        {"obj_loading", "查询中,请稍等"}});
}

// The leading :: picks the free function. Without it the name would find this method, which would
// call itself without end.
std::string AirListViewController::airName(const std::string& flight) const {
  return ::airName(flight);
}

// Gives an empty array for a section out of range, a flight without "DATA" or a "DATA" that is no
// array, so callers can ask for the size without checks. The array is static because a reference
// is returned. A reference to real cabins points into listArray and must not be kept across a
// change of that list.
const platform::Value& AirListViewController::cabinsOf(int section) const {
  static const platform::Value kNoCabins = platform::Value::array();
  if (section < 0 || section >= static_cast<int>(listArray.size())) return kNoCabins;
  const platform::Value* cabins =
      platform::member(listArray[static_cast<std::size_t>(section)], "DATA");
  return cabins && cabins->is_array() ? *cabins : kNoCabins;
}

// An empty list has no section while loading and one afterwards, which holds the single row that
// stands for "nothing found".
int AirListViewController::numberOfSectionsInTableView(ui::TableView&) {
  const int flights = static_cast<int>(listArray.size());
  if (isLoading) return flights;
  return flights > 0 ? flights : 1;
}

// The first case matches the single section reported for an empty list. Otherwise only the open
// flight has rows: with openSection 2 and five cabins there, section 2 gives 5 and the others 0.
int AirListViewController::tableViewNumberOfRowsInSection(ui::TableView&, int section) {
  if (!isLoading && listArray.empty()) return 1;
  return section == openSection ? static_cast<int>(cabinsOf(section).size()) : 0;
}

std::optional<double> AirListViewController::tableViewHeightForRowAtIndexPath(
    ui::TableView&, const ui::IndexPath&) {
  return kRowHeight;
}

std::optional<double> AirListViewController::tableViewHeightForHeaderInSection(ui::TableView&,
                                                                               int) {
  return listArray.empty() ? kEmptyHeaderHeight : kHeaderHeight;
}

std::optional<double> AirListViewController::tableViewHeightForFooterInSection(ui::TableView&,
                                                                               int) {
  return kFooterHeight;
}

std::shared_ptr<ui::View> AirListViewController::tableViewViewForHeaderInSection(ui::TableView&,
                                                                                 int section) {
  // The section that stands in for an empty list has no flight behind it and so gets no header
  // view.
  if (section < 0 || section >= static_cast<int>(listArray.size())) return nullptr;
  auto header = LayoutCell::fromLayout<AirRouteHeaderCell>("AirRouteHeaderCell");
  if (!header) return nullptr;
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  // The header's view holds the recognizer and the recognizer holds this callback. A strong
  // pointer to the screen could keep the screen alive through its own table.
  auto tap = std::make_shared<ui::TapGestureRecognizer>(
      this, "tapHeader:", [weak](ui::GestureRecognizer& sender) {
        if (auto self = std::static_pointer_cast<AirListViewController>(weak.lock()))
          self->tapHeader(sender);
      });
  tap->setNumberOfTapsRequired(1);
  tap->setNumberOfTouchesRequired(1);
  header->contentView()->addGestureRecognizer(tap);
  // The tag carries the section number to tapHeader, which has nothing else to tell the headers
  // apart.
  header->contentView()->setTag(section);

  const platform::Value& flight = listArray[static_cast<std::size_t>(section)];
  header->startTimeLabel->setText(platform::stringOf(flight, "GO_TIME"));
  header->endTimeLabel->setText(platform::stringOf(flight, "TO_TIME"));
  header->airNameLabel->setText(airName(platform::stringOf(flight, "FLIGHT")));
  header->airTypeLabel->setText(platform::stringOf(flight, "PTYPE"));
  // Only "0" reads as non-stop; every other value shows "经停".
  header->remarkLabel->setText(platform::stringOf(flight, "IS_JT") == "0" ? "直达" : "经停");
  // A flight without cabins has no lowest fare to show.
  const platform::Value& cabins = cabinsOf(section);
  // The price comes from the first cabin as the list holds it; nothing here sorts the cabins by
  // fare.
  header->priceLabel->setText(cabins.empty()
                                  ? std::string("￥")
                                  : platform::format("￥%@", flightField(cabins[0], "PRICE_SALE")));
  return header;
}

std::shared_ptr<ui::TableViewCell> AirListViewController::customTableView(
    ui::TableView& tableView, const ui::IndexPath& indexPath) {
  static const std::string kCellId = "AirRouteCellId";
  auto cell =
      std::dynamic_pointer_cast<AirRouteCell>(tableView.dequeueReusableCellWithIdentifier(kCellId));
  // With no cell to reuse, a new one is made from the layout; the cast above also gives null for a
  // cell of another class.
  if (!cell) cell = LayoutCell::fromLayout<AirRouteCell>("AirRouteCell");
  if (!cell) return nullptr;
  const platform::Value& cabins = cabinsOf(indexPath.section);
  if (indexPath.row >= 0 && indexPath.row < static_cast<int>(cabins.size()))
    cell->setItemInfo(cabins[static_cast<std::size_t>(indexPath.row)]);
  return cell;
}

// At most one flight is open, and -1 means none. With section 0 open, a tap on 2 sets 2, and a
// second tap on 2 sets -1.
void AirListViewController::tapHeader(ui::GestureRecognizer& sender) {
  auto view = sender.view();
  if (!view) return;
  const int section = view->tag();
  openSection = section == openSection ? -1 : section;
  // The reload comes before the scroll, since the newly opened section has no rows until the table
  // has asked for the counts again.
  tableView_->reloadData();
  // A flight without cabins has no row 0 to scroll to.
  if (openSection >= 0 && !cabinsOf(openSection).empty())
    tableView_->scrollToRowAtIndexPath(ui::IndexPath::forRow(0, openSection),
                                       ui::TableViewScrollPosition::Top, true);
}

// Copies the parts one after another into one flat object, so their order decides which value
// survives a shared key. A section or row out of range just leaves out its part.
platform::Value AirListViewController::bookingInfo(int section, int row) const {
  platform::Value info = platform::Value::object();
  for (const char* key : {"startCity", "endCity"}) {
    if (const auto* v = platform::member(argDic, key)) info[key] = *v;
  }
  if (section >= 0 && section < static_cast<int>(listArray.size())) {
    const platform::Value& flight = listArray[static_cast<std::size_t>(section)];
    for (const char* key : kBookedFlightFields) {
      if (const auto* v = platform::member(flight, key)) info[key] = *v;
    }
  }
  const platform::Value& cabins = cabinsOf(section);
  // The cabin is merged whole, not by a list of fields, so any key it shares with the flight
  // replaces the flight's value.
  if (row >= 0 && row < static_cast<int>(cabins.size()))
    mergeFlightFields(info, cabins[static_cast<std::size_t>(row)]);
  // Written after the cabin, so that the answer's DATE, ARR and DEP replace any the cabin carries.
  for (const char* key : kBookedAnswerFields) {
    if (const auto* v = platform::member(otherInfoDic, key)) info[key] = *v;
  }
  if (const auto* other = platform::member(otherInfoDic, "OTHER")) {
    const auto* offers = platform::member(*other, "INSURE");
    if (offers && offers->is_array() && !offers->empty()) mergeFlightFields(info, (*offers)[0]);
  }
  return info;
}

void AirListViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& tableView,
                                                             const ui::IndexPath& indexPath) {
  tableView.deselectRowAtIndexPath(indexPath, true);
  // The single row of an empty list can be tapped too, but has no cabin to book.
  if (listArray.empty()) return;
  if (indexPath.row >= static_cast<int>(cabinsOf(indexPath.section).size())) return;
  // The form is created by its class name, so the cast gives null when that name yields no such
  // screen; the tap then does nothing.
  auto form = std::dynamic_pointer_cast<PlaneDetailViewController>(
      ui::createScreen("PlaneDetailViewController"));
  auto nav = navigationController();
  if (!form || !nav) return;
  // The data is handed over before the push, so the form has it by the time it is shown.
  form->setInfoDic(bookingInfo(indexPath.section, indexPath.row));
  nav->pushViewController(form, true);
}
