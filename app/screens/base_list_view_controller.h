// The paged list screen: a server list shown page by page in a
// pull-to-refresh table. Pulling down reloads from the first page, pulling
// up asks for the next one. Subclasses send the page requests and draw the
// rows; the shared answers of the hotel, flight and transaction-detail
// lists are read here and their rows stored in `listArray`.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/screens/orin_view_controller.h"
#include "platform/foundation/value.h"
#include "platform/ui/table_view.h"

class PullTableView;

// Hears the pulls of a PullTableView.
class PullTableViewDelegate {
 public:
  virtual ~PullTableViewDelegate() = default;
  // Pulled down past the threshold and let go: the table is refreshing.
  virtual void pullTableViewDidTriggerRefresh(PullTableView& table) = 0;
  // Pulled up past the threshold and let go: the table is loading more.
  virtual void pullTableViewDidTriggerLoadMore(PullTableView& table) = 0;
};

// A table with a pull-down header and a pull-up footer. It follows the
// finger through its scroll view delegate, which forwards didScroll and
// didEndDragging to pullScrollViewDidScroll and pullScrollViewDidEndDragging.
// While refreshing the header stays in sight above the rows, while loading
// more the footer below them, until the owner ends the state. A pull-down
// reloads even while the table is busy (so a pull that a failed transfer
// left running can be retried); a pull-up loads more only when idle.
class PullTableView : public ui::TableView {
 public:
  // How far past the content's edge a pull must go to trigger.
  static constexpr double kTriggerDistance = 65;
  // The height of the header and footer kept in sight while busy.
  static constexpr double kStatusHeight = 60;

  explicit PullTableView(ui::TableViewStyle style = ui::TableViewStyle::Plain);

  std::shared_ptr<PullTableViewDelegate> pullDelegate() const { return pullDelegate_.lock(); }
  void setPullDelegate(std::weak_ptr<PullTableViewDelegate> d) { pullDelegate_ = std::move(d); }

  bool pullTableIsRefreshing() const { return refreshing_; }
  void setPullTableIsRefreshing(bool refreshing);
  bool pullTableIsLoadingMore() const { return loadingMore_; }
  void setPullTableIsLoadingMore(bool loadingMore);
  std::optional<platform::TimeInterval> pullLastRefreshDate() const { return lastRefresh_; }
  void setPullLastRefreshDate(platform::TimeInterval date) { lastRefresh_ = date; }

  // From the table's scroll view delegate.
  void pullScrollViewDidScroll();
  void pullScrollViewDidEndDragging();

  // What the header and the footer say now; the last-refresh line is
  // empty before the first refresh ended.
  std::string headerText() const;
  std::string lastRefreshText() const;
  std::string footerText() const;
  // Whether the header or the footer is in sight.
  bool headerShowing() const;
  bool footerShowing() const;

  std::string kind() const override { return "pull table"; }
  // The table, with the header line above it and the footer line below it
  // while they are in sight.
  void describe(ui::Inspection& out) const override;

 private:
  enum class Pull { Normal, Pulling };
  // The lower edge of the content, or of the bounds when the rows are fewer.
  double contentBottom() const;
  std::string text(const char* key) const;

  std::weak_ptr<PullTableViewDelegate> pullDelegate_;
  bool refreshing_ = false;
  bool loadingMore_ = false;
  Pull header_ = Pull::Normal;
  Pull footer_ = Pull::Normal;
  std::optional<platform::TimeInterval> lastRefresh_;
  platform::Value strings_;
};

// Makes the interface files' kind "pullTableView" known (once).
void registerPullTableViewKind();

class BaseListViewController : public OrinViewController,
                               public ui::TableViewDataSource,
                               public ui::TableViewDelegate,
                               public PullTableViewDelegate {
 public:
  // The screen from the interface file `nibName`, whose pull table is the
  // outlet "tableView_".
  explicit BaseListViewController(std::string nibName = "BaseListViewController");

  // The rows shown, in server order, each the dictionary the server sent.
  platform::Value listArray = platform::Value::array();
  // Flight lists: the last first-page result without its rows.
  platform::Value otherInfoDic = platform::Value::object();
  // A reload from the first page (not a next page) is under way.
  bool isRefresh = true;
  // A page request is out and its answer not yet handled.
  bool isLoading = false;
  std::int32_t currentPage = 0;
  std::int32_t pageCount = 1;
  std::shared_ptr<PullTableView> tableView_;
  // The search parameters of the opener, given to every page request.
  platform::Value argDic = platform::Value::object();

  void viewDidLoad() override;

  // Subclasses: send the page request for `currentPage` with the
  // parameters, unless the action's trade-control switch skips it; when
  // `currentPage` has passed `pageCount`, step it back by one and call
  // isLastPage 0.8 s later instead. Set `isLoading` when sending (a
  // pull-up that sent nothing and left the page advanced is taken back).
  virtual void requestData(const platform::Value& args);
  // Subclasses: the cell of a row of listArray (none here).
  virtual std::shared_ptr<ui::TableViewCell> customTableView(ui::TableView& tableView,
                                                             const ui::IndexPath& indexPath);
  // The single row of an empty list.
  std::shared_ptr<ui::TableViewCell> getNoDataCell(ui::TableView& tableView);

  // The answer of a page request: the shared list answers are stored, any
  // other action shows its respDesc. An unreadable answer keeps the rows
  // (an empty list then shows its no-data row).
  void requestFinished(const std::shared_ptr<net::Request>& request) override;
  // "没有更多信息", and the pull animation ends at once.
  void isLastPage();
  // Ends the refreshing state (noting the time) or the loading-more state.
  void loadingDidEnd();

  // The shared answers.
  void handleQKAriFlightQuery(const platform::Value& answer);
  void handleQKAriOrderQuery(const platform::Value& answer);
  void handleQKHotelSearchPub(const platform::Value& answer);
  void handleQKHotelOrderList(const platform::Value& answer);
  void handleGetTivoxDetailNew(const platform::Value& answer);
  // The data-traffic lists (a subclass hands their answers over): with
  // respCode "0000" and a resultBean whose RESULT reads as 0, the page
  // count of its totalPage and the rows of its list; otherwise the
  // bean's RESULT_MSG, or the respDesc of a refused answer.
  void handleQKNetflow(const platform::Value& answer);

  // Table: the rows of listArray, or the no-data row for an empty list
  // that is not loading.
  int tableViewNumberOfRowsInSection(ui::TableView& tableView, int section) override;
  std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(
      ui::TableView& tableView, const ui::IndexPath& indexPath) override;

  // Pulls: a reload from the first page, or the next page.
  void pullTableViewDidTriggerRefresh(PullTableView& table) override;
  void pullTableViewDidTriggerLoadMore(PullTableView& table) override;

  // The table follows the finger through these; overrides call them.
  void scrollViewDidScroll(ui::ScrollView& scrollView) override;
  void scrollViewDidEndDraggingWillDecelerate(ui::ScrollView& scrollView,
                                              bool decelerate) override;

 private:
  // The hotel lists: the rows under `rowsPath` of resultBean.
  void handleHotelList(const platform::Value& answer, const std::vector<std::string>& rowsPath);
  void handleFlightList(const platform::Value& answer);
  // The page count under `totalKey` (a count below 1: one page, current
  // page 0) and the current page under `pageKey` (none: kept).
  void takePages(const platform::Value& bean, const char* totalKey, const char* pageKey);
  // Replaces the rows after a reload, appends them after a next page.
  void storeRows(const platform::Value* rows);
  // The end of every handled answer: reload now, end the pull 0.8 s later.
  void finishAnswer();
  void loadingDidEndLater();
};
