/*
 * Lists the train orders of the last 30 days page by page, one table section per order. searchInfo
 * carries the page to ask for, and list collects the rows, restarting or growing by the page
 * number the answer names. Requests go out through send, which notes in pending_ the page a
 * pull-up raised from; requestFinished and requestFailed take that note back and restore the page
 * when nothing usable came. Whether the user can pull for more is settled while the cell of the
 * last order is built.
 */
#include "travel/trains/train_order_history_view_controller.h"

#include "app/widgets/utils.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/text.h"
#include "platform/ui/bar_items.h"
#include "server/global_info.h"
#include "server/models/model_trade_control.h"
#include "server/models/model_user_info.h"
#include "server/py_conn.h"
#include "travel/trains/record_sections.h"
#include "travel/trains/train_order_history_cell.h"

namespace {

constexpr const char* kOrderHistoryGate = "GetHistoryOrderList.Req_1111111111_1111111111";
constexpr const char* kOrderCellId = "TrainOrderHistoryCell";
constexpr double kOrderRowHeight = 50;

}  // namespace

TrainOrderHistoryViewController::TrainOrderHistoryViewController()
    : OrinViewController("TrainOrderHistoryViewController") {
  declareOutlet("tableView", tableView);
}

void TrainOrderHistoryViewController::viewDidLoad() {
  OrinViewController::viewDidLoad();
  setFor7();
  setTitle("近一个月订单");
  initBackTitle(*this, "back");
  // Held weakly because the screen owns its navigation item: a strong pointer in the button's
  // handler would keep the screen alive.
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  navigationItem().setRightBarButtonItem(
      Utils::rightAddButtonItemWithTitle("刷新", this, "refreshOrders", [weak](ui::Control&) {
        if (auto self = std::static_pointer_cast<TrainOrderHistoryViewController>(weak.lock()))
          self->refreshOrders();
      }));
  auto self = std::static_pointer_cast<TrainOrderHistoryViewController>(shared_from_this());
  tableView->setDelegate(self);
  tableView->setDataSource(self);
  // Must be filled before the first search, since send reads both values from here.
  searchInfo = {{"PAGE", "1"}, {"PAGESIZE", "8"}};
  searchOrders();
}

void TrainOrderHistoryViewController::searchOrders() { send(std::nullopt); }

void TrainOrderHistoryViewController::refreshOrders() {
  // Only the page is reset. The rows stay on screen until an answer for page 1 replaces them.
  searchInfo["PAGE"] = "1";
  searchOrders();
}

void TrainOrderHistoryViewController::send(PageBefore pageBefore) {
  if (ModelTradeControl::skipByRequest(kOrderHistoryGate)) {
    // No request leaves here, so no callback will settle the pull-up: its page and footer are put
    // right on the spot.
    putPageBack(pageBefore);
    if (pageBefore) loadMore.end(tableView);
    return;
  }
  // One clock reading serves both dates, so they lie exactly 2592000 / 86400 = 30 days apart.
  const platform::TimeInterval now = platform::now();
  auto request = PyConn::AsyncRequest(
      std::static_pointer_cast<TrainOrderHistoryViewController>(shared_from_this()),
      PyConn::baseUrl(),
      {{"application", kAction},
       {"mobileNo", ModelUserInfo::valueOfUserInfoDicForKey("mobileNo").value_or("")},
       {"beginDate", GlobalInfo::getStringWithDate(now - kHistorySeconds, "-")},
       {"endDate", GlobalInfo::getStringWithDate(now, "-")},
       {"page", platform::stringOf(searchInfo, "PAGE")},
       {"pageSize", platform::stringOf(searchInfo, "PAGESIZE")},
       {"obj_loading", "查询中,请稍等"}});
  // Keyed by the request's address without owning it. Plain searches are entered too, with an
  // empty value.
  if (request) pending_[request.get()] = std::move(pageBefore);
}

TrainOrderHistoryViewController::PageBefore TrainOrderHistoryViewController::takePending(
    const std::shared_ptr<net::Request>& request) {
  PageBefore pageBefore;
  if (auto found = pending_.find(request.get()); found != pending_.end()) {
    pageBefore = found->second;
    // Erased at once, so a later request that gets the same address cannot inherit an old page.
    pending_.erase(found);
  }
  return pageBefore;
}

void TrainOrderHistoryViewController::putPageBack(const PageBefore& pageBefore) {
  // A pull-up from "2" had raised PAGE to "3"; back at "2", the next pull asks for 3 again.
  if (pageBefore) searchInfo["PAGE"] = *pageBefore;
}

void TrainOrderHistoryViewController::requestFailed(const std::shared_ptr<net::Request>& request) {
  putPageBack(takePending(request));
  loadMore.end(tableView);
}

void TrainOrderHistoryViewController::requestFinished(
    const std::shared_ptr<net::Request>& request) {
  // Taken before any early return, so no branch leaves a stale entry in pending_.
  const PageBefore pageBefore = takePending(request);
  loadMore.end(tableView);
  auto answer = parseRequest(request);
  if (!answer) {
    showErrorMsg("网络错误，请稍后重试");
    putPageBack(pageBefore);
    return;
  }
  if (platform::stringOf(*answer, "application") != kAction) return;
  if (platform::stringOf(*answer, "respCode") != "0000") {
    showErrorMsg(platform::stringOf(*answer, "respDesc"));
    putPageBack(pageBefore);
    return;
  }
  static const platform::Value kNone = platform::Value::object();
  const platform::Value* found = platform::member(*answer, "resultBean");
  const platform::Value& bean = found ? *found : kNone;
  const platform::Value* orders = platform::member(bean, "DATA");
  // An empty page counts as a failure: the message appears, the page goes back and the rows
  // already listed stay.
  if (!orders || !orders->is_array() || orders->empty()) {
    showErrorMsg("查询结果为空!");
    putPageBack(pageBefore);
    return;
  }
  // A key the answer lacks keeps no value.
  for (const char* key : {"PAGE", "TOTAL", "PAGESIZE"}) {
    if (const platform::Value* value = platform::member(bean, key))
      searchInfo[key] = platform::textOf(*value);
    else
      searchInfo.erase(key);
  }
  // Page 1 starts the list anew, and any other page is appended: with eight a page, page 2 becomes
  // rows 9 to 16. This has to happen before the loop below.
  if (platform::stringOf(bean, "PAGE") == "1") list = platform::Value::array();
  for (const auto& order : *orders) list.push_back(order);
  tableView->reloadData();
  loadMore.takeOut();
}

// ---- The table ----

int TrainOrderHistoryViewController::numberOfSectionsInTableView(ui::TableView&) {
  return static_cast<int>(list.size());
}

int TrainOrderHistoryViewController::tableViewNumberOfRowsInSection(ui::TableView&, int) {
  return 1;
}

std::shared_ptr<ui::TableViewCell> TrainOrderHistoryViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& indexPath) {
  auto cell = std::dynamic_pointer_cast<TrainOrderHistoryCell>(
      table.dequeueReusableCellWithIdentifier(kOrderCellId));
  if (!cell) cell = LayoutCell::fromLayout<TrainOrderHistoryCell>(kOrderCellId);
  cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
  // Each section has a single row, so the section number is the index into list.
  cell->initCellData(list[static_cast<std::size_t>(indexPath.section)]);
  // The last order's cell decides on the footer: 8 rows of a TOTAL of 20 add it, 20 of 20 remove
  // it.
  if (indexPath.section == static_cast<int>(list.size()) - 1) {
    const std::int64_t total = platform::text::intValue(platform::stringOf(searchInfo, "TOTAL"));
    if (static_cast<std::int64_t>(list.size()) < total)
      loadMore.addPullToLoadFooter(table, view()->frame().width());
    else
      loadMore.removeAndForget();
  }
  return cell;
}

std::optional<double> TrainOrderHistoryViewController::tableViewHeightForRowAtIndexPath(
    ui::TableView&, const ui::IndexPath&) {
  return kOrderRowHeight;
}

std::optional<double> TrainOrderHistoryViewController::tableViewHeightForHeaderInSection(
    ui::TableView&, int section) {
  return record_sections::headerHeight(section);
}

std::optional<double> TrainOrderHistoryViewController::tableViewHeightForFooterInSection(
    ui::TableView&, int) {
  return record_sections::kFooterHeight;
}

std::shared_ptr<ui::View> TrainOrderHistoryViewController::tableViewViewForHeaderInSection(
    ui::TableView&, int) {
  return record_sections::headerView();
}

// ---- The pull-up ----

void TrainOrderHistoryViewController::scrollViewWillBeginDragging(ui::ScrollView&) {
  loadMore.willBeginDragging();
}

void TrainOrderHistoryViewController::scrollViewDidScroll(ui::ScrollView& scrollView) {
  loadMore.didScroll(scrollView);
}

void TrainOrderHistoryViewController::scrollViewDidEndDraggingWillDecelerate(
    ui::ScrollView& scrollView, bool) {
  // Also at the end of a complete history: the next page is asked for.
  if (!loadMore.didEndDragging(scrollView)) return;
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  loadMore.start(tableView, [weak] {
    auto self = std::static_pointer_cast<TrainOrderHistoryViewController>(weak.lock());
    if (!self) return;
    // The old page is kept as text and handed to send, which can then undo the step: from "2",
    // PAGE becomes "3" and "2" is remembered.
    const std::string page = platform::stringOf(self->searchInfo, "PAGE");
    self->searchInfo["PAGE"] = std::to_string(platform::text::intValue(page) + 1);
    self->send(page);
  });
}
