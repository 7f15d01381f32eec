// The frequent-passenger picker of flights "乘客列表": the user's frequent
// passengers as the server keeps them, read again each time the screen
// comes into view. A tapped passenger goes to the delegate and the picker
// leaves; "新增" opens the entry of a new passenger; a swipe deletes one
// at the server (the row goes once the server has confirmed).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/screens/orin_view_controller.h"
#include "platform/foundation/value.h"
#include "platform/ui/table_view.h"

class PassengerViewController;

class PassengerDelegate {
 public:
  virtual ~PassengerDelegate() = default;
  // The chosen frequent-passenger record, as the server sent it.
  virtual void passengerViewController(PassengerViewController& picker,
                                       const platform::Value& didSelectContact) = 0;
};

class PassengerViewController : public OrinViewController,
                                public ui::TableViewDataSource,
                                public ui::TableViewDelegate {
 public:
  static constexpr double kRowHeight = 60;

  PassengerViewController();

  // Not owned: the booking form below.
  std::weak_ptr<PassengerDelegate> delegate;
  // The role the opener gave: a passenger (true) or the contact (false).
  // Only the delegate reads it.
  bool isPassnager = false;
  std::shared_ptr<ui::TableView> tableView;
  // The records, in the server's order.
  platform::Value listArray = platform::Value::array();

  void setDelegate(std::weak_ptr<PassengerDelegate> d) { delegate = std::move(d); }
  void setIsPassnager(bool passenger) { isPassnager = passenger; }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

  // "GetHistoryLinkManInfo": the list from the server.
  void requestHistoryLinkMan();
  // "DeleteLinkManInfo" of the record with this CID.
  void deleteLinkManInfo(const std::string& linkManNum);
  // "新增": the entry of a new frequent passenger.
  void rightItemAction();

  void requestFinished(const std::shared_ptr<net::Request>& request) override;

  // ---- The table ----
  int tableViewNumberOfRowsInSection(ui::TableView&, int section) override;
  std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(
      ui::TableView& table, const ui::IndexPath& indexPath) override;
  std::optional<double> tableViewHeightForRowAtIndexPath(ui::TableView&,
                                                         const ui::IndexPath&) override;
  bool tableViewCanEditRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override {
    return true;
  }
  void tableViewCommitEditingStyleForRowAtIndexPath(ui::TableView&,
                                                    ui::TableViewCellEditingStyle style,
                                                    const ui::IndexPath& indexPath) override;
  void tableViewDidSelectRowAtIndexPath(ui::TableView& table,
                                        const ui::IndexPath& indexPath) override;
};
