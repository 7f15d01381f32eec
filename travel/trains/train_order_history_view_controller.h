// The train orders of the last 30 days "近一个月订单", eight a page: pulling
// up past the last row fetches the next page, "刷新" reloads from the first.
// Rows are for reading only.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "app/screens/orin_view_controller.h"
#include "platform/foundation/value.h"
#include "platform/ui/table_view.h"
#include "travel/trains/load_more_footer.h"

class TrainOrderHistoryViewController : public OrinViewController,
                                        public ui::TableViewDataSource,
                                        public ui::TableViewDelegate {
 public:
  static constexpr const char* kAction = "GetHistoryOrderList";
  // The orders of this many seconds before now are listed.
  static constexpr double kHistorySeconds = 2592000;

  TrainOrderHistoryViewController();

  std::shared_ptr<ui::TableView> tableView;
  // The rows, one section each.
  platform::Value list = platform::Value::array();
  LoadMoreFooter loadMore;
  // Paging: PAGE (to ask for), PAGESIZE and, after an answer, TOTAL.
  platform::Value searchInfo = platform::Value::object();

  void viewDidLoad() override;

  // Asks for the page PAGE of searchInfo.
  void searchOrders();
  // The refresh button: the first page again, replacing the rows.
  void refreshOrders();

  void requestFinished(const std::shared_ptr<net::Request>& request) override;
  void requestFailed(const std::shared_ptr<net::Request>& request) override;
  bool respondsToRequestFailed() const override { return true; }

  // ---- The table ----
  int numberOfSectionsInTableView(ui::TableView&) override;
  int tableViewNumberOfRowsInSection(ui::TableView&, int section) override;
  std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(
      ui::TableView& table, const ui::IndexPath& indexPath) override;
  std::optional<double> tableViewHeightForRowAtIndexPath(ui::TableView&,
                                                         const ui::IndexPath&) override;
  std::optional<double> tableViewHeightForHeaderInSection(ui::TableView&, int section) override;
  std::optional<double> tableViewHeightForFooterInSection(ui::TableView&, int section) override;
  std::shared_ptr<ui::View> tableViewViewForHeaderInSection(ui::TableView&, int section) override;

  // ---- The pull-up ----
  void scrollViewWillBeginDragging(ui::ScrollView&) override;
  void scrollViewDidScroll(ui::ScrollView& scrollView) override;
  void scrollViewDidEndDraggingWillDecelerate(ui::ScrollView& scrollView, bool decelerate) override;

 private:
  // The page a load-more in flight raised from; nothing for other requests.
  using PageBefore = std::optional<std::string>;
  void send(PageBefore pageBefore);
  // A load-more that brought no orders puts its page back.
  void putPageBack(const PageBefore& pageBefore);
  PageBefore takePending(const std::shared_ptr<net::Request>& request);

  std::map<const net::Request*, PageBefore> pending_;
};
