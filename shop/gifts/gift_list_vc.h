// The gift packs a search found: those the user sent (one per row) or
// those the user received (two per row). A sent pack shows its detail; a
// received pack shows its detail when opened, and is opened on the payment
// server ("QKOpenGiftBag") when not.
#pragma once

#include <map>
#include <memory>
#include <optional>

#include "app/screens/orin_view_controller.h"
#include "platform/foundation/value.h"
#include "platform/ui/table_view.h"

class ReceiveDetailGiftVC;

namespace ui {
class Control;
}

class GiftListVC : public OrinViewController, public ui::TableViewDataSource, public ui::TableViewDelegate {
 public:
  static constexpr int kSentList = 0;
  static constexpr int kReceivedList = 1;
  static constexpr double kOpeningTimeout = 30;

  GiftListVC();

  // 0 the sent list, 1 the received list; set before the view loads.
  int giftListType = kSentList;
  // The packs in the server's order.
  platform::Value arraySentData = platform::Value::array();
  platform::Value arrayReceiveData = platform::Value::array();
  // The index of the received pack touched last.
  int tag = 0;
  // The pack whose opening was asked for last.
  platform::Value detailData = platform::Value::object();
  // The received pack's detail pushed last.
  std::shared_ptr<ReceiveDetailGiftVC> giftDetailVC;
  std::shared_ptr<ui::TableView> tableView;

  void viewDidLoad() override;

  // A touched item of a received row: its pack is shown or opened.
  void itemPressed(ui::Control& item);
  // An opened pack ("2" or "3") shows its detail; any other is opened.
  void showAppViewController(const platform::Value& record);
  // The answer of an opening. The pack that was asked for is the one
  // marked opened, whatever was touched since.
  void requestFinished(const std::shared_ptr<net::Request>& request) override;
  void requestFailed(const std::shared_ptr<net::Request>& request) override;
  bool respondsToRequestFailed() const override { return true; }
  void unselectCell(const ui::IndexPath& indexPath);

  int tableViewNumberOfRowsInSection(ui::TableView& table, int section) override;
  std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                                    const ui::IndexPath& indexPath) override;
  std::optional<double> tableViewHeightForRowAtIndexPath(ui::TableView& table,
                                                         const ui::IndexPath& indexPath) override;
  void tableViewDidSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& indexPath) override;

 private:
  // The packs whose opening is under way, by their request.
  std::map<const net::Request*, platform::Value> openings_;
};
