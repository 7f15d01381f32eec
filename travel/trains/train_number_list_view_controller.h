// The train list "北京 - 上海": the trains of one day between two stations,
// page by page as the payment server returns them for the search form's
// criteria. Pulling up past the last row fetches the next page, the day
// buttons move the search a day back or forward within the bookable days
// (today to 18 days ahead), and a train with a bookable seat class opens
// the order form. The rows always belong to the day shown.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "app/screens/orin_view_controller.h"
#include "platform/foundation/value.h"
#include "platform/ui/table_view.h"
#include "travel/trains/load_more_footer.h"
#include "travel/trains/train_search_info.h"

class JXLabel;
namespace ui {
class Button;
class Control;
}  // namespace ui

class TrainNumberListViewController : public OrinViewController,
                                      public ui::TableViewDataSource,
                                      public ui::TableViewDelegate {
 public:
  static constexpr const char* kAction = "GetTrainNumberInfo";
  // The last bookable day lies this far ahead.
  static constexpr double kBookableSeconds = 1555200;
  static constexpr double kDaySeconds = 86400;

  TrainNumberListViewController();

  std::shared_ptr<ui::TableView> tableView;
  std::shared_ptr<ui::Button> prevBtn;
  std::shared_ptr<ui::Button> nextBtn;
  std::shared_ptr<JXLabel> dateLabel;
  // The rows, one section each.
  platform::Value trainList = platform::Value::array();
  LoadMoreFooter loadMore;
  // The search form's own criteria (shared).
  std::shared_ptr<TrainSearchInfo> trainSearchInfo;
  // The insurance cost per traveller handed to the order form.
  std::optional<std::string> insureCost;

  void setTrainList(const platform::Value& trains) {
    trainList = trains.is_array() ? trains : platform::Value::array();
  }
  void setTrainSearchInfo(std::shared_ptr<TrainSearchInfo> info) {
    trainSearchInfo = std::move(info);
  }
  void setInsureCost(std::optional<std::string> cost) { insureCost = std::move(cost); }

  void viewDidLoad() override;

  // Asks for the page `currentPage` of the criteria.
  void search();
  void prevBtnPressed(ui::Control& sender);
  void nextBtnPressed(ui::Control& sender);
  // After a day change: the buttons, the day shown, page "1", the search.
  void didChangeSearchDate();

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
  void tableViewDidSelectRowAtIndexPath(ui::TableView& table,
                                        const ui::IndexPath& indexPath) override;

  // ---- The pull-up ----
  void scrollViewWillBeginDragging(ui::ScrollView&) override;
  void scrollViewDidScroll(ui::ScrollView& scrollView) override;
  void scrollViewDidEndDraggingWillDecelerate(ui::ScrollView& scrollView, bool decelerate) override;

 private:
  // What a request in flight asked for.
  struct PendingSearch {
    bool loadMore = false;
    std::string pageBefore;  // the page to put back when a load-more brings nothing
  };

  void send(const PendingSearch& pending);
  void updateDayButtons();
  void setDayButton(ui::Button& button, bool enabled, const char* image, const char* action,
                    void (TrainNumberListViewController::*handler)(ui::Control&));
  void moveSearchDate(double seconds);
  // A request that brought no trains: a load-more's page is put back, and
  // the rows of another day go.
  void searchBroughtNothing(const PendingSearch& pending);
  PendingSearch takePending(const std::shared_ptr<net::Request>& request);
  bool hasMoreTrains() const;

  std::map<const net::Request*, PendingSearch> pending_;
};
