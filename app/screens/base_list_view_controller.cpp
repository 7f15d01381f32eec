/*
 * Provides a paged list screen with pull-to-refresh and pull-to-load-more. PullTableView turns
 * drag distances into two triggers and shows the busy states; BaseListViewController answers them
 * by setting the page fields and calling requestData, which subclasses fill in. An answer goes
 * through requestFinished to a handler that checks its status, stores pages and rows, reloads the
 * table and ends the pull a little later. The flag isRefresh steers all of this: it decides
 * whether rows replace or extend the list and which indicator is ended.
 */
#include "app/screens/base_list_view_controller.h"

#include <algorithm>
#include <mutex>
#include <variant>

#include "platform/foundation/bundle.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/date_format.h"
#include "platform/foundation/plist.h"
#include "platform/foundation/run_loop.h"
#include "platform/ui/inspector.h"
#include "platform/ui/label.h"
#include "platform/ui/layout.h"
#include "server/py_conn.h"

using platform::Value;

namespace {

// The pull animation ends this long after an answer.
constexpr platform::TimeInterval kPullEndDelay = 0.8;

// The keys of the pull table's string table (PullTableView.plist).
constexpr const char* kPullDownToRefresh = "PullDownToRefresh";
constexpr const char* kReleaseToRefresh = "ReleaseToRefresh";
constexpr const char* kLoading = "Loading";
constexpr const char* kPullUpToLoadMore = "PullUpToLoadMore";
constexpr const char* kReleaseToLoadMore = "ReleaseToLoadMore";
constexpr const char* kLastUpdated = "LastUpdated";

// A missing file, a failed read and a file whose root is not a dictionary all give an empty table,
// so the header and footer then show their keys as text.
Value readStringTable() {
  auto path = platform::Bundle::main()->pathForResource("PullTableView", "plist");
  if (!path) return Value::object();
  auto read = platform::plist::readFile(*path);
  auto* table = std::get_if<Value>(&read);
  return table && table->is_object() ? std::move(*table) : Value::object();
}

// The value at the path of keys below `root`, or nullptr.
const Value* valueAt(const Value& root, const std::vector<std::string>& path) {
  // Walks down one key at a time: DATA, then HotelList, finds the rows nested two levels deep. The
  // result points into `root` and is valid only as long as that is.
  const Value* v = &root;
  for (const auto& key : path) {
    v = platform::member(*v, key);
    if (!v) return nullptr;
  }
  return v;
}

// The answer's "resultBean", or an empty object when it has none.
const Value& resultBean(const Value& answer) {
  // Static because a reference to it is returned; a local object would be gone by then.
  static const Value kNone = Value::object();
  const Value* found = platform::member(answer, "resultBean");
  return found ? *found : kNone;
}

}  // namespace

// PullTableView ------------------------------------------------------------

PullTableView::PullTableView(ui::TableViewStyle style)
    : ui::TableView(style), strings_(readStringTable()) {}

std::string PullTableView::text(const char* key) const {
  // Like a missing localisation, a missing entry shows its key.
  return platform::stringOf(strings_, key, key);
}

double PullTableView::contentBottom() const {
  // With 200 points of content in a 480 point table this is 480, with 900 points it is 900. The
  // footer thus rests at the table's lower edge when there are few rows.
  return std::max(contentSize().height, bounds().height());
}

void PullTableView::setPullTableIsRefreshing(bool refreshing) {
  // Repeated calls change nothing. The setter does not tell the delegate either, so whoever turns
  // the state on must also see that the request is made.
  if (refreshing == refreshing_) return;
  refreshing_ = refreshing;
  header_ = Pull::Normal;
  ui::EdgeInsets insets = contentInset();
  if (refreshing) {
    // The inset makes room above the rows and the offset scrolls to it, so the header stays in
    // view while busy.
    insets.top = kStatusHeight;
    setContentInset(insets);
    setContentOffset({contentOffset().x, -kStatusHeight});
  } else {
    insets.top = 0;
    setContentInset(insets);
    // Scrolls back only if the header's room is still in view; a user who has moved down the list
    // keeps the position.
    if (contentOffset().y < 0) setContentOffset({contentOffset().x, 0}, true);
  }
}

void PullTableView::setPullTableIsLoadingMore(bool loadingMore) {
  if (loadingMore == loadingMore_) return;
  loadingMore_ = loadingMore;
  footer_ = Pull::Normal;
  ui::EdgeInsets insets = contentInset();
  if (loadingMore) {
    // The footer sits below the content (or the bounds, for few rows).
    insets.bottom = contentBottom() - contentSize().height + kStatusHeight;
    setContentInset(insets);
    setContentOffset({contentOffset().x, contentBottom() + kStatusHeight - bounds().height()});
  } else {
    insets.bottom = 0;
    setContentInset(insets);
    // Clamped after the inset is back to 0, so that the footer's room no longer counts as a valid
    // place to rest.
    ui::Point rest = clampedOffset(contentOffset());
    if (rest != contentOffset()) setContentOffset(rest, true);
  }
}

void PullTableView::pullScrollViewDidScroll() {
  // The setters above move the offset themselves; only movement under the finger may arm a pull.
  if (!isDragging()) return;
  // Measured from where the header and footer rest while busy.
  double y = contentOffset().y;
  double headerRest = refreshing_ ? kStatusHeight : 0;
  double footerRest = loadingMore_ ? kStatusHeight : 0;
  // At rest the header arms once the table is pulled kTriggerDistance past its top; while
  // refreshing, it takes kStatusHeight more.
  header_ = -y - headerRest >= kTriggerDistance ? Pull::Pulling : Pull::Normal;
  // With 900 points of content in 480 the end is reached at offset 420, so the footer arms at 420
  // + kTriggerDistance.
  footer_ = y + bounds().height() - contentBottom() - footerRest >= kTriggerDistance ? Pull::Pulling
                                                                                     : Pull::Normal;
}

void PullTableView::pullScrollViewDidEndDragging() {
  // The armed states are read before they are reset, since the setters below reset them as well.
  bool refresh = header_ == Pull::Pulling;
  bool more = footer_ == Pull::Pulling;
  header_ = footer_ = Pull::Normal;
  auto keep = weak_from_this().lock();  // the delegate may let go of the table
  if (refresh) {
    // A reload may start over whatever is under way, so a pull left
    // running by a failed transfer can be retried.
    setPullTableIsLoadingMore(false);
    // The busy state is set before the delegate hears of the pull. A delegate that ends the pull
    // within the call would otherwise have its change overwritten.
    setPullTableIsRefreshing(true);
    if (auto d = pullDelegate()) d->pullTableViewDidTriggerRefresh(*this);
  } else if (more && !refreshing_ && !loadingMore_) {
    setPullTableIsLoadingMore(true);
    if (auto d = pullDelegate()) d->pullTableViewDidTriggerLoadMore(*this);
  }
}

std::string PullTableView::headerText() const {
  // The busy state takes precedence over the drag state, so pulling again during a refresh does
  // not change the text.
  if (refreshing_) return text(kLoading);
  return text(header_ == Pull::Pulling ? kReleaseToRefresh : kPullDownToRefresh);
}

// Empty until a refresh date has been set, and describe then leaves the date out. An entry with
// "%@" gets the date in that place; one without it gets the date appended.
std::string PullTableView::lastRefreshText() const {
  if (!lastRefresh_) return {};
  std::string line = text(kLastUpdated);
  std::string date = platform::formatDate(*lastRefresh_, "yyyy-MM-dd HH:mm");
  auto at = line.find("%@");
  return at == std::string::npos ? line + date : line.replace(at, 2, date);
}

std::string PullTableView::footerText() const {
  if (loadingMore_) return text(kLoading);
  return text(footer_ == Pull::Pulling ? kReleaseToLoadMore : kPullUpToLoadMore);
}

bool PullTableView::headerShowing() const { return refreshing_ || contentOffset().y < 0; }

bool PullTableView::footerShowing() const {
  // True as soon as the visible part reaches past the point where the footer rests, or while more
  // rows load.
  return loadingMore_ || contentOffset().y + bounds().height() > contentBottom();
}

void PullTableView::describe(ui::Inspection& out) const {
  if (headerShowing()) {
    std::string line = "pull header " + ui::Inspection::quote(headerText());
    if (auto date = lastRefreshText(); !date.empty()) line += " " + ui::Inspection::quote(date);
    out.line(line);
  }
  ui::TableView::describe(out);
  if (footerShowing()) out.line("pull footer " + ui::Inspection::quote(footerText()));
}

void registerPullTableViewKind() {
  static std::once_flag once;
  std::call_once(once, [] {
    ui::registerViewKind("pullTableView", [](const Value& node) {
      // A missing or unknown style gives a plain table.
      return std::make_shared<PullTableView>(platform::stringOf(node, "style") == "grouped"
                                                 ? ui::TableViewStyle::Grouped
                                                 : ui::TableViewStyle::Plain);
    });
  });
}

// BaseListViewController ---------------------------------------------------

BaseListViewController::BaseListViewController(std::string nibName)
    : OrinViewController(std::move(nibName)) {
  // Must come before the interface file is built, which may name this table kind.
  registerPullTableViewKind();
  declareOutlet("tableView_", tableView_);
}

void BaseListViewController::viewDidLoad() {
  OrinViewController::viewDidLoad();
  // The paging state is reset before the first request below, which already relies on it.
  otherInfoDic = Value::object();
  listArray = Value::array();
  isRefresh = true;
  isLoading = false;
  currentPage = 0;
  pageCount = 1;
  if (!tableView_) return;
  tableView_->setBackgroundColor(ui::Color::clear());
  auto footer = std::make_shared<ui::View>();
  footer->setBackgroundColor(ui::Color::clear());
  tableView_->setTableFooterView(footer);
  auto self = std::static_pointer_cast<BaseListViewController>(shared_from_this());
  tableView_->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self));
  tableView_->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(self));
  tableView_->setPullDelegate(std::static_pointer_cast<PullTableViewDelegate>(self));
  // The first load is started by hand because setPullTableIsRefreshing does not notify the
  // delegate. Turning the indicator on afterwards works even if the answer is already in, since an
  // answer ends the pull only after kPullEndDelay.
  pullTableViewDidTriggerRefresh(*tableView_);
  tableView_->setPullTableIsRefreshing(true);
}

// A subclass sends its request here, using the paging fields set by the caller. It must set
// isLoading when it does send, because the load-more handler takes a false value to mean that the
// request was held back.
void BaseListViewController::requestData(const Value& /*args*/) {}

std::shared_ptr<ui::TableViewCell> BaseListViewController::customTableView(ui::TableView&,
                                                                           const ui::IndexPath&) {
  return nullptr;
}

std::shared_ptr<ui::TableViewCell> BaseListViewController::getNoDataCell(ui::TableView& tableView) {
  static const std::string kCellId = "Cell_Id";
  auto cell = tableView.dequeueReusableCellWithIdentifier(kCellId);
  if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, kCellId);
  // The styling is applied to reused cells as well as new ones.
  cell->contentView()->setBackgroundColor(ui::Color::rgb255(250, 250, 250));
  cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
  const auto& label = cell->textLabel();
  label->setText("暂无数据");
  label->setTextAlignment(ui::TextAlignment::Center);
  label->setFont(ui::Font::system(14));
  label->setTextColor(ui::Color::white(1.0 / 3));
  return cell;
}

// An empty list has no rows while loading and one row otherwise, which
// tableViewCellForRowAtIndexPath fills with the no-data cell. The two methods must agree on this.
int BaseListViewController::tableViewNumberOfRowsInSection(ui::TableView&, int) {
  if (!listArray.empty()) return static_cast<int>(listArray.size());
  return isLoading ? 0 : 1;
}

std::shared_ptr<ui::TableViewCell> BaseListViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& tableView, const ui::IndexPath& indexPath) {
  if (listArray.empty()) return getNoDataCell(tableView);
  if (auto cell = customTableView(tableView, indexPath)) return cell;
  // A subclass that draws no cell for a row gets an empty one.
  return std::make_shared<ui::TableViewCell>();
}

// Picks a handler by the answer's "application" field. The named handlers clear isLoading and end
// the pull themselves; an answer that cannot be parsed reaches none of them, so the same steps are
// done here.
void BaseListViewController::requestFinished(const std::shared_ptr<net::Request>& request) {
  auto answer = parseRequest(request);
  if (!answer) {
    showErrorMsg("网络错误，请稍后重试");
    // No page is loading any more: an empty list shows its no-data row.
    isLoading = false;
    if (tableView_ && listArray.empty()) tableView_->reloadData();
    loadingDidEndLater();
    return;
  }
  std::string action = platform::stringOf(*answer, "application");
  if (action == "QKAriFlightQuery") {
    handleQKAriFlightQuery(*answer);
  } else if (action == "QKAriOrderQuery") {
    handleQKAriOrderQuery(*answer);
  } else if (action == "QKHotelSearchPub") {
    handleQKHotelSearchPub(*answer);
  } else if (action == "QKHotelOrderList") {
    handleQKHotelOrderList(*answer);
  } else if (action == "getTivoxDetailNew") {
    handleGetTivoxDetailNew(*answer);
  } else {
    showErrorMsg(platform::stringOf(*answer, "respDesc"));
  }
}

void BaseListViewController::handleQKAriFlightQuery(const Value& answer) { handleFlightList(answer); }

void BaseListViewController::handleQKAriOrderQuery(const Value& answer) { handleFlightList(answer); }

void BaseListViewController::handleQKHotelSearchPub(const Value& answer) {
  // The search nests its rows one level deeper than the order list, which has them directly in the
  // bean. The path is the only difference between the two.
  handleHotelList(answer, {"DATA", "HotelList"});
}

void BaseListViewController::handleQKHotelOrderList(const Value& answer) {
  handleHotelList(answer, {"orderList"});
}

void BaseListViewController::handleHotelList(const Value& answer,
                                             const std::vector<std::string>& rowsPath) {
  // Cleared before finishAnswer reloads the table, because the row count of an empty list depends
  // on it. The other handlers keep the same order.
  isLoading = false;
  // Two checks follow each other: respCode speaks for the request as a whole, RESULT inside the
  // bean for the query. Each failure has its own message field, and neither touches the stored
  // rows.
  if (platform::stringOf(answer, "respCode") != "0000") {
    showErrorMsg(platform::stringOf(answer, "respDesc"));
  } else {
    const Value& bean = resultBean(answer);
    // Any RESULT whose number is 0 ("0", "00", none at all) is a success.
    if (platform::intOf(bean, "RESULT") == 0) {
      takePages(bean, "TOTALPAGE", "PAGE");
      storeRows(valueAt(bean, rowsPath));
    } else {
      showErrorMsg(platform::stringOf(bean, "MSG"));
    }
  }
  finishAnswer();
}

void BaseListViewController::handleFlightList(const Value& answer) {
  isLoading = false;
  if (platform::stringOf(answer, "respCode") != "0000") {
    showErrorMsg(platform::stringOf(answer, "respDesc"));
  } else {
    const Value& bean = resultBean(answer);
    // Only the text "0" itself is a success here.
    const Value* result = platform::member(bean, "RESULT");
    if (result && platform::asString(*result) == "0") {
      takePages(bean, "TOTALPAGE", "PAGE");
      // A refresh keeps the bean's other fields for the screen; later pages leave them as they
      // were. Falling back to an object matters because erasing by key below needs one.
      if (isRefresh) otherInfoDic = bean.is_object() ? bean : Value::object();
      storeRows(platform::member(bean, "DATA"));
      // The rows are already in listArray, so the copy kept here drops them.
      if (isRefresh) otherInfoDic.erase("DATA");
    } else {
      showErrorMsg(platform::stringOf(bean, "MSG"));
    }
  }
  finishAnswer();
}

void BaseListViewController::handleGetTivoxDetailNew(const Value& answer) {
  isLoading = false;
  if (platform::stringOf(answer, "respCode") != "0000") {
    showErrorMsg(platform::stringOf(answer, "respDesc"));
  } else if (platform::stringOf(answer, "code") != "0000") {
    showErrorMsg(platform::stringOf(answer, "value"));
  } else {
    // This answer carries no page total, so one is derived: on page 3 with isLast "0" pageCount
    // becomes 4, otherwise it becomes 3. A missing isLast therefore counts as the last page.
    pageCount = platform::stringOf(answer, "isLast") == "0" ? currentPage + 1 : currentPage;
    storeRows(platform::member(answer, "resultBean"));
  }
  finishAnswer();
}

void BaseListViewController::handleQKNetflow(const Value& answer) {
  isLoading = false;
  if (platform::stringOf(answer, "respCode") != "0000") {
    showErrorMsg(platform::stringOf(answer, "respDesc"));
  } else {
    const Value& bean = resultBean(answer);
    // A RESULT is needed; any whose number is 0 ("0", "00") is a success.
    if (platform::member(bean, "RESULT") && platform::intOf(bean, "RESULT") == 0) {
      // No page key is passed, so currentPage keeps the value counted on this side, unless the
      // total is below 1.
      takePages(bean, "totalPage", nullptr);
      storeRows(platform::member(bean, "list"));
    } else {
      showErrorMsg(platform::stringOf(bean, "RESULT_MSG"));
    }
  }
  finishAnswer();
}

void BaseListViewController::takePages(const Value& bean, const char* totalKey,
                                       const char* pageKey) {
  // A total of 5 with page 2 gives pageCount 5 and currentPage 2. A total below 1 resets both to a
  // single page at 0, whatever page the answer names.
  int total = platform::intOf(bean, totalKey);
  if (total < 1) {
    pageCount = 1;
    currentPage = 0;
  } else {
    pageCount = total;
    if (pageKey) currentPage = platform::intOf(bean, pageKey);
  }
}

// Accepts null, which the lookups return for a missing key. After a refresh that means an empty
// list; after loading more it means the list stays as it is.
void BaseListViewController::storeRows(const Value* rows) {
  // Anything but a list of rows counts as no rows.
  static const Value kNoRows = Value::array();
  const Value& list = rows && rows->is_array() ? *rows : kNoRows;
  // A refresh replaces the rows and a further page is appended: 20 rows and 20 more make 40.
  // isRefresh must therefore still describe the request that is being answered.
  if (isRefresh) {
    listArray = list;
    return;
  }
  for (const auto& row : list) listArray.push_back(row);
}

void BaseListViewController::finishAnswer() {
  // Only the indicator waits; the new rows are shown at once by the reload.
  loadingDidEndLater();
  if (tableView_) tableView_->reloadData();
}

void BaseListViewController::loadingDidEndLater() {
  // The screen may be closed before the delay is over, so the task holds it weakly and does
  // nothing once it is gone.
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  platform::RunLoop::main()->performAfter(
      kPullEndDelay,
      [weak] {
        if (auto self = std::static_pointer_cast<BaseListViewController>(weak.lock()))
          self->loadingDidEnd();
      },
      this, "loadingDidEnd");
}

// Ends the pull at once instead of after the delay, as there is no answer to wait for.
void BaseListViewController::isLastPage() {
  showErrorMsg("没有更多信息");
  loadingDidEnd();
}

void BaseListViewController::loadingDidEnd() {
  if (!tableView_) return;
  // Picks the indicator to end by the kind of the latest pull; only the refresh branch sets the
  // date shown in the header.
  if (isRefresh) {
    tableView_->setPullLastRefreshDate(platform::now());
    tableView_->setPullTableIsRefreshing(false);
  } else {
    tableView_->setPullTableIsLoadingMore(false);
  }
}

void BaseListViewController::pullTableViewDidTriggerRefresh(PullTableView&) {
  // The fields are set before requestData so that the subclass asks for the first page. The old
  // rows stay in place until an answer replaces them.
  isRefresh = true;
  currentPage = 0;
  pageCount = 1;
  requestData(argDic);
}

void BaseListViewController::pullTableViewDidTriggerLoadMore(PullTableView&) {
  isRefresh = false;
  // Noted before the call so that a request already under way is not mistaken for one that this
  // call started.
  const bool wasLoading = isLoading;
  const std::int32_t page = currentPage;
  currentPage += 1;
  if (pageCount == 0) pageCount = 1;
  requestData(argDic);
  // A request the subclass held back (its trade-control switch said no)
  // leaves the page where it was, or the next pull-up would skip a page,
  // and ends the pull.
  if (!wasLoading && !isLoading && currentPage == page + 1) {
    currentPage = page;
    loadingDidEnd();
  }
}

void BaseListViewController::scrollViewDidScroll(ui::ScrollView& scrollView) {
  // The table does not watch its own scrolling: this controller is its delegate and must pass both
  // events on, or no pull would ever arm or fire. Events from other scroll views are filtered out.
  if (tableView_.get() == &scrollView) tableView_->pullScrollViewDidScroll();
}

void BaseListViewController::scrollViewDidEndDraggingWillDecelerate(ui::ScrollView& scrollView,
                                                                    bool /*decelerate*/) {
  if (tableView_.get() == &scrollView) tableView_->pullScrollViewDidEndDragging();
}
