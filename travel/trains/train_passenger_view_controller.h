// The frequent passengers "乘客列表" for a train order: the user's
// passengers as the server keeps them, up to five of them marked for the
// order, and adding, editing ("编辑") and deleting passengers. Confirming
// hands the marked passengers to the order form below; back hands back the
// order's passengers as they were (less deleted ones). The list is fetched
// each time the screen comes into view.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "app/screens/orin_view_controller.h"
#include "platform/foundation/value.h"
#include "platform/ui/table_view.h"
#include "travel/common/train_passenger_picking.h"

namespace ui {
class Button;
class Control;
}  // namespace ui

class TrainPassengerViewController : public OrinViewController,
                                     public ui::TableViewDataSource,
                                     public ui::TableViewDelegate,
                                     public TrainPassengerSelection {
 public:
  static constexpr const char* kListAction = "GetHistoryLinkManInfo";
  static constexpr const char* kDeleteAction = "DeleteLinkManInfo";
  static constexpr std::size_t kMostPassengers = 5;
  static constexpr int kUpdateButtonTag = 10000;

  TrainPassengerViewController();

  std::shared_ptr<ui::Button> addPassengerBtn;
  std::shared_ptr<ui::TableView> passengerTableView;
  std::shared_ptr<ui::Button> nextBtn;
  // The passengers as the server last listed them.
  platform::Value passengerList = platform::Value::array();
  // Marked on this screen, in marking order (the order's first).
  platform::Value selectPassengers;
  // The order's passengers when the screen opened.
  platform::Value confirmPassengers;
  // The row whose deletion was sent last.
  std::optional<ui::IndexPath> deletedIndexPath;
  bool editMode = false;

  void setSelectPassengers(const platform::Value& passengers) override;
  void setConfirmPassengers(const platform::Value& passengers) override;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

  void editPassenger(ui::Control& sender);
  void addPassenger(ui::Control& sender);
  void updatePassenger(ui::Control& sender);
  void gotoBackEx() override;
  void saveSelectedPassengers(ui::Control& sender);

  void requestFinished(const std::shared_ptr<net::Request>& request) override;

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
  void tableViewCommitEditingStyleForRowAtIndexPath(ui::TableView& table,
                                                    ui::TableViewCellEditingStyle style,
                                                    const ui::IndexPath& indexPath) override;
  void tableViewDidSelectRowAtIndexPath(ui::TableView& table,
                                        const ui::IndexPath& indexPath) override;

 private:
  void requestPassengers();
  void handBack(const platform::Value& passengers);
  void listAnswered(const platform::Value& answer);
  void deletionAnswered(const platform::Value& answer, const std::string& cid);

  // The passenger number (CID) each deletion in flight names.
  std::map<const net::Request*, std::string> deletions_;
};
