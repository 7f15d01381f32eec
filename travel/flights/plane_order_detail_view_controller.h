// The detail "订单详情" of one flight order, asked of the server once: the
// flight with its airline, the first passenger's fare, seat, construction
// fee and fuel surcharge, the payment time, and every passenger's name
// and document number.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/screens/orin_view_controller.h"
#include "platform/foundation/value.h"
#include "platform/ui/table_view.h"

namespace ui {
class Label;
}

class PlaneOrderDetailViewController : public OrinViewController,
                                       public ui::TableViewDataSource,
                                       public ui::TableViewDelegate {
 public:
  static constexpr const char* kAction = "QKAriOrderDetailQuery";

  PlaneOrderDetailViewController();

  // The order's number, set by the list.
  std::string orderId;
  // The order's passenger records.
  platform::Value listArray = platform::Value::array();
  std::shared_ptr<ui::Label> startCityLabel, endCityLabel, startTimeLabel, endTimeLabel,
      airNameLabel, dateLabel, priceLabel, seatLabel, jijianLabel, ranyouLabel, baoxianLabel,
      payDateLabel;
  std::shared_ptr<ui::TableView> tableView;

  void setOrderId(const std::string& number) { orderId = number; }

  void viewDidLoad() override;
  void requestOrderDetail();
  void requestFinished(const std::shared_ptr<net::Request>& request) override;
  // A part the answer lacks (no common part, flight or passenger) leaves
  // its labels empty.
  void handleQKAriOrderDetailQuery(const platform::Value& answer);
  std::string airName(const std::string& flight) const;

  // ---- The passengers ----
  int tableViewNumberOfRowsInSection(ui::TableView&, int section) override;
  std::optional<std::string> tableViewTitleForHeaderInSection(ui::TableView&, int section) override;
  std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(
      ui::TableView& table, const ui::IndexPath& indexPath) override;
};
