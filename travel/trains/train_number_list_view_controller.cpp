/*
 * Runs the paged train search and keeps rows, page number and day in step. Each request leaves
 * through send, which files in pending_ what it was for; requestFinished and requestFailed take
 * that note back and either add rows or undo the page step. Moving a day passes from
 * moveSearchDate through didChangeSearchDate to search, while a pull-up raises the page and calls
 * send itself. The criteria object is shared with the search form, so changes of day, page and
 * departure time made here are seen there too. Loading the view sends no request: it shows the
 * rows and criteria set beforehand.
 */
#include "travel/trains/train_number_list_view_controller.h"

#include "app/widgets/jx_label.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/text.h"
#include "platform/ui/control.h"
#include "platform/ui/image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/navigation_controller.h"
#include "server/global_info.h"
#include "server/models/model_trade_control.h"
#include "travel/trains/departure_band.h"
#include "travel/trains/record_sections.h"
#include "travel/trains/train_number_cell.h"
#include "travel/trains/train_order_view_controller.h"
#include "travel/trains/train_search_exchange.h"

namespace {

// Both the reuse identifier and the layout name given to fromLayout.
constexpr const char* kTrainCellId = "TrainNumberCell";
constexpr double kTrainRowHeight = 70;
// The insurance offer whose cost the list hands to the order form.
constexpr float kListInsureOffer = 15;

// Drops the time of day, so two instants of the same day give equal texts.
std::string dayText(platform::TimeInterval instant) {
  return GlobalInfo::getStringWithDate(instant, "-");
}

}  // namespace

TrainNumberListViewController::TrainNumberListViewController()
    : OrinViewController("TrainNumberListViewController") {
  declareOutlet("tableView", tableView);
  declareOutlet("prevBtn", prevBtn);
  declareOutlet("nextBtn", nextBtn);
  declareOutlet("dateLabel", dateLabel);
}

void TrainNumberListViewController::viewDidLoad() {
  OrinViewController::viewDidLoad();
  setFor7();
  initBackTitle(*this, "back");
  // The rest of the class uses the criteria without a null check, so an empty set stands in when
  // none was given.
  if (!trainSearchInfo) trainSearchInfo = std::make_shared<TrainSearchInfo>();
  dateLabel->setText(trainSearchInfo->outDateStr());
  auto self = std::static_pointer_cast<TrainNumberListViewController>(shared_from_this());
  tableView->setDelegate(self);
  tableView->setDataSource(self);
  auto background = std::make_shared<ui::ImageView>(ui::Image::named("train_bg.png"));
  background->setFrame(tableView->frame());
  // Placed below the table so that the rows are drawn over it.
  view()->insertSubviewBelow(background, tableView);
  updateDayButtons();
  tableView->reloadData();
}

// ---- Days ----

void TrainNumberListViewController::updateDayButtons() {
  // Without a date the text is empty. That sorts before today's text and differs from the last
  // day's, so the previous button goes off and the next button stays on.
  const std::string day =
      trainSearchInfo->outDate() ? dayText(*trainSearchInfo->outDate()) : std::string();
  const platform::TimeInterval now = platform::now();
  // Days before today are no day to go to ("yyyy-MM-dd" texts sort as
  // their days), also for a list left open past midnight.
  setDayButton(*prevBtn, day > dayText(now), "prev",
               "prevBtnPressed:", &TrainNumberListViewController::prevBtnPressed);
  // 1555200 / 86400 = 18 days: when today is the 1st, the next button goes off on the 19th.
  setDayButton(*nextBtn, day != dayText(now + kBookableSeconds), "next",
               "nextBtnPressed:", &TrainNumberListViewController::nextBtnPressed);
}

void TrainNumberListViewController::setDayButton(
    ui::Button& button, bool enabled, const char* image, const char* action,
    void (TrainNumberListViewController::*handler)(ui::Control&)) {
  const std::string name(image);
  // This method runs again after each day change. Without the removal the handlers would pile up
  // and one tap would move several days; it also leaves a disabled button without a handler.
  button.removeTarget(this);
  button.setEnabled(enabled);
  if (!enabled) {
    button.setImage(ui::Image::named(name + "_ina.png"));
    button.setImage(ui::Image::named(name + "_ina.png"), ui::kStateSelected);
    return;
  }
  button.setImage(ui::Image::named(name + ".png"));
  button.setImage(ui::Image::named(name + "_a.png"), ui::kStateSelected);
  // The button belongs to this screen's own view, so its handler holds the controller weakly and
  // does nothing once the controller is gone.
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  button.addTarget(this, action, ui::kTouchUpInside, [weak, handler](ui::Control& sender) {
    if (auto self = std::static_pointer_cast<TrainNumberListViewController>(weak.lock()))
      ((*self).*handler)(sender);
  });
}

void TrainNumberListViewController::prevBtnPressed(ui::Control&) { moveSearchDate(-kDaySeconds); }

void TrainNumberListViewController::nextBtnPressed(ui::Control&) { moveSearchDate(kDaySeconds); }

// Takes plus or minus one day in seconds, counted from now when no date is set. If the list shows
// the 6th and is still open on the 7th, going back gives the 5th, which lies before today, so the
// 7th is searched.
void TrainNumberListViewController::moveSearchDate(double seconds) {
  const platform::TimeInterval now = platform::now();
  platform::TimeInterval day = trainSearchInfo->outDate().value_or(now) + seconds;
  // A list left open past midnight goes back no further than today.
  if (dayText(day) < dayText(now)) day = now;
  // Stored first, because didChangeSearchDate and the button update read the date back from the
  // criteria.
  trainSearchInfo->setOutDate(day);
  didChangeSearchDate();
}

void TrainNumberListViewController::didChangeSearchDate() {
  updateDayButtons();
  const platform::TimeInterval now = platform::now();
  const std::string day = dayText(trainSearchInfo->outDate().value_or(now));
  // The date is kept both as an instant and as text; both are renewed here so that the criteria
  // and the label name the same day.
  trainSearchInfo->setOutDateStr(day);
  dateLabel->setText(day);
  // Back on today, what is still bookable is worked out at this moment.
  if (day == dayText(now)) {
    // Starts from the original choice and not from outTime, which may already have been cut down
    // by an earlier visit to today. An empty choice counts as the whole day.
    const std::string chosen = trainSearchInfo->outTimeOriginal().empty()
                                   ? departure_band::kWholeDay
                                   : trainSearchInfo->outTimeOriginal();
    trainSearchInfo->setOutTime(
        departure_band::bookableToday(chosen, now).value_or(departure_band::kNothingLeft));
  }
  // Must come before the search: send passes this page on, and requestFinished replaces the old
  // rows only when the page is "1".
  trainSearchInfo->setCurrentPage("1");
  search();
}

// ---- The request ----

void TrainNumberListViewController::search() { send({}); }

void TrainNumberListViewController::send(const PendingSearch& pending) {
  if (ModelTradeControl::skipByRequest(train_search::kGate)) {
    // Nothing goes out: a load-more that was starting ends at once.
    if (pending.loadMore) {
      trainSearchInfo->setCurrentPage(pending.pageBefore);
      loadMore.end(tableView);
    }
    return;
  }
  auto request = train_search::send(
      std::static_pointer_cast<TrainNumberListViewController>(shared_from_this()), *trainSearchInfo,
      trainSearchInfo->currentPage());
  // The address serves only as a key, never to reach the request. The callbacks receive the same
  // request object and find the note by it.
  if (request) pending_[request.get()] = pending;
}

// Removes the note as it reads it, so a later request that happens to get the same address cannot
// inherit it. A request without a note is treated as a plain search.
TrainNumberListViewController::PendingSearch TrainNumberListViewController::takePending(
    const std::shared_ptr<net::Request>& request) {
  PendingSearch pending;
  if (auto found = pending_.find(request.get()); found != pending_.end()) {
    pending = found->second;
    pending_.erase(found);
  }
  return pending;
}

void TrainNumberListViewController::searchBroughtNothing(const PendingSearch& pending) {
  if (pending.loadMore) {
    // After page "2" a load-more sets "3"; if it fails, "2" returns and the next pull asks for "3"
    // again instead of skipping to "4". The rows already loaded stay.
    trainSearchInfo->setCurrentPage(pending.pageBefore);
    return;
  }
  // A new day that brought no trains shows none, not the former day's.
  if (!trainList.empty()) {
    trainList = platform::Value::array();
    loadMore.removeAndForget();
    tableView->reloadData();
  }
}

void TrainNumberListViewController::requestFailed(const std::shared_ptr<net::Request>& request) {
  const PendingSearch pending = takePending(request);
  loadMore.end(tableView);
  searchBroughtNothing(pending);
}

// Takes the note and ends the footer's loading state first, whatever the answer holds. An
// unreadable answer, a respCode other than "0000" and a missing train list each show a message and
// go through searchBroughtNothing; only a list of trains reaches the rows.
void TrainNumberListViewController::requestFinished(const std::shared_ptr<net::Request>& request) {
  const PendingSearch pending = takePending(request);
  loadMore.end(tableView);
  auto answer = parseRequest(request);
  if (!answer) {
    showErrorMsg("网络错误，请稍后重试");
    searchBroughtNothing(pending);
    return;
  }
  if (platform::stringOf(*answer, "application") != kAction) return;
  if (platform::stringOf(*answer, "respCode") != "0000") {
    showErrorMsg(platform::stringOf(*answer, "respDesc"));
    searchBroughtNothing(pending);
    return;
  }
  const platform::Value& bean = train_search::resultBean(*answer);
  const platform::Value* trains = train_search::trains(bean);
  if (!trains) {
    showErrorMsg("查询结果为空!");
    searchBroughtNothing(pending);
    return;
  }
  // Read as a single-precision number, as the list always did.
  if (auto cost = train_search::insureCost(bean, [](const std::string& insure) {
        // 15 has an exact float value, so the equality holds for "15" as well as "15.00". When no
        // cost comes back, the former insureCost is kept.
        return platform::text::floatValue(insure) == kListInsureOffer;
      }))
    insureCost = *cost;
  train_search::takePaging(*trainSearchInfo, bean);
  // A first page (of a new day, or answering anything) replaces the rows.
  if (trainSearchInfo->currentPage() == "1") trainList = platform::Value::array();
  for (const auto& train : *trains) trainList.push_back(train);
  // Reloaded only after rows and criteria are both up to date, because building the last cell
  // compares the row count with totalSize.
  tableView->reloadData();
  loadMore.takeOut();
}

// ---- The table ----

bool TrainNumberListViewController::hasMoreTrains() const {
  // With 20 rows and a totalSize of "45" there is more to fetch; with 45 rows there is not.
  return static_cast<std::int64_t>(trainList.size()) <
         platform::text::intValue(trainSearchInfo->totalSize());
}

int TrainNumberListViewController::numberOfSectionsInTableView(ui::TableView&) {
  return static_cast<int>(trainList.size());
}

int TrainNumberListViewController::tableViewNumberOfRowsInSection(ui::TableView&, int) { return 1; }

std::shared_ptr<ui::TableViewCell> TrainNumberListViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& indexPath) {
  auto cell = std::dynamic_pointer_cast<TrainNumberCell>(
      table.dequeueReusableCellWithIdentifier(kTrainCellId));
  // The cast gives null both when no cell waits for reuse and when it is of another type. The
  // background is set only on a new cell, since a reused one still has it.
  if (!cell) {
    cell = LayoutCell::fromLayout<TrainNumberCell>(kTrainCellId);
    auto background = std::make_shared<ui::ImageView>(ui::Image::named("list_cell_bg.png"));
    background->setFrame({0, 0, 304, kTrainRowHeight});
    cell->setBackgroundView(background);
  }
  cell->initCellData(trainList[static_cast<std::size_t>(indexPath.section)]);
  // The footer is settled when the last row's cell is built, for example section 19 of 20.
  if (indexPath.section == static_cast<int>(trainList.size()) - 1) {
    if (hasMoreTrains())
      loadMore.addPullToLoadFooter(table, view()->frame().width());
    else
      loadMore.removeAndForget();
  }
  return cell;
}

std::optional<double> TrainNumberListViewController::tableViewHeightForRowAtIndexPath(
    ui::TableView&, const ui::IndexPath&) {
  return kTrainRowHeight;
}

std::optional<double> TrainNumberListViewController::tableViewHeightForHeaderInSection(
    ui::TableView&, int section) {
  return record_sections::headerHeight(section);
}

std::optional<double> TrainNumberListViewController::tableViewHeightForFooterInSection(
    ui::TableView&, int) {
  return record_sections::kFooterHeight;
}

std::shared_ptr<ui::View> TrainNumberListViewController::tableViewViewForHeaderInSection(
    ui::TableView&, int) {
  return record_sections::headerView();
}

void TrainNumberListViewController::tableViewDidSelectRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& indexPath) {
  table.deselectRowAtIndexPath(indexPath, true);
  const platform::Value& train = trainList[static_cast<std::size_t>(indexPath.section)];
  // A sold-out train only loses its highlight; no form opens.
  if (!TrainNumberCell::hasBookableSeat(train)) return;
  // The form is thus given a text in every case, an empty one when no cost is known.
  if (!insureCost) insureCost = "";
  auto form = std::make_shared<TrainOrderViewController>();
  // A copy, so that the two extra keys go to the form and not into the list's own record.
  platform::Value trainInfo = train;
  trainInfo["outDate"] = platform::makeDate(trainSearchInfo->outDate().value_or(platform::now()));
  trainInfo["insureCost"] = *insureCost;
  form->setTrainInfo(trainInfo);
  if (auto nav = navigationController()) nav->pushViewController(form, true);
}

// ---- The pull-up ----

void TrainNumberListViewController::scrollViewWillBeginDragging(ui::ScrollView&) {
  loadMore.willBeginDragging();
}

void TrainNumberListViewController::scrollViewDidScroll(ui::ScrollView& scrollView) {
  loadMore.didScroll(scrollView);
}

void TrainNumberListViewController::scrollViewDidEndDraggingWillDecelerate(
    ui::ScrollView& scrollView, bool) {
  // The footer helper follows the whole drag through the three scroll callbacks and answers here
  // whether letting go should start a load.
  if (!loadMore.didEndDragging(scrollView)) return;
  if (static_cast<std::int64_t>(trainList.size()) ==
      platform::text::intValue(trainSearchInfo->totalSize()))
    return;
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  loadMore.start(tableView, [weak] {
    auto self = std::static_pointer_cast<TrainNumberListViewController>(weak.lock());
    if (!self) return;
    TrainSearchInfo& info = *self->trainSearchInfo;
    // Copied before the page is raised, as it has to survive as pageBefore: "2" is kept while the
    // criteria move on to "3".
    const std::string page = info.currentPage();
    info.setCurrentPage(std::to_string(platform::text::intValue(page) + 1));
    self->send({.loadMore = true, .pageBefore = page});
  });
}
