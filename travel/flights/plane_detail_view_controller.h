// The flight booking form "订单详情": the chosen flight and cabin with its
// fare breakdown, one contact (the signed-in user unless a frequent
// passenger is picked for it) and one to four passengers picked among the
// frequent passengers. "提 交" books the flight at the server
// ("KDHWMakeAirOrder") and hands the booked order, at the amount the
// server names, to the checkout.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/screens/orin_view_controller.h"
#include "platform/foundation/value.h"
#include "platform/ui/table_view.h"
#include "travel/flights/passenger_view_controller.h"

namespace ui {
class Label;
}

class PlaneDetailViewController : public OrinViewController,
                                  public ui::TableViewDataSource,
                                  public ui::TableViewDelegate,
                                  public PassengerDelegate {
 public:
  static constexpr const char* kAction = "KDHWMakeAirOrder";
  static constexpr const char* kMerchantId = "0001000005";
  static constexpr const char* kMerchantName = "机票支付";
  static constexpr std::size_t kMostPassengers = 4;
  static constexpr int kContactSection = 0;
  static constexpr int kPassengerSection = 1;
  static constexpr int kSubmitSection = 2;
  // A passenger or the contact holds a separator of the booking's texts.
  static constexpr const char* kSeparatorInField =
      "乘机人或联系人信息中不能含有“|”或“^”，请修改后再试";
  // The flight's own data holds one.
  static constexpr const char* kSeparatorInFlight = "航班信息有误，无法预订";
  // The booked amount is no positive amount of yuan, or the booking no number.
  static constexpr const char* kBadAmount = "订单金额有误，无法支付";

  PlaneDetailViewController();

  // The fare record of the chosen cabin, from the flight list.
  platform::Value infoDic = platform::Value::object();
  // The contact: {name, phone}.
  platform::Value contactDic = platform::Value::object();
  // The chosen frequent passengers, in the order added; no two equal.
  platform::Value passengerArray = platform::Value::array();

  std::shared_ptr<ui::Label> startCity, endCity, dateLabel, startTime, endTime, airNameLabel,
      ticketPriceLabel, seatLabel, jijianLabel, ranyouLabel, baoxianLabel;
  std::shared_ptr<ui::TableView> tableView;

  void setInfoDic(const platform::Value& info) { infoDic = info; }

  void viewDidLoad() override;
  // The summary labels from the fare record.
  void initInfo();
  std::string airName(const std::string& flight) const;

  // "添加乘机人": the passenger picker in the passenger role.
  void addPassengerInfo();
  // From the picker: a passenger added (unless already there, or four
  // are), or the contact replaced.
  void passengerViewController(PassengerViewController& picker,
                               const platform::Value& didSelectContact) override;

  // "提 交": the booking request, after the gate and the checks.
  void submitOrderAction();
  void requestFinished(const std::shared_ptr<net::Request>& request) override;

  // The booking's wire texts; nothing when a value holds "|" or "^".
  std::optional<std::string> flightInfoText() const;
  std::optional<std::string> seatInfoText() const;
  std::optional<std::string> contactInfoText() const;
  std::optional<std::string> passengersText() const;

  // The booked total (yuan, decimal text) in fen, "%0.0f" of the product
  // with 100: exact halves go to the even neighbour. Nothing for a text
  // that is no positive decimal number or whose fen do not fit.
  static std::optional<std::int64_t> bookedFen(const std::string& amount);

  // ---- The table ----
  int numberOfSectionsInTableView(ui::TableView&) override { return 3; }
  int tableViewNumberOfRowsInSection(ui::TableView&, int section) override;
  std::optional<std::string> tableViewTitleForHeaderInSection(ui::TableView&, int section) override;
  std::optional<double> tableViewHeightForHeaderInSection(ui::TableView&, int section) override;
  std::shared_ptr<ui::View> tableViewViewForHeaderInSection(ui::TableView& table,
                                                            int section) override;
  std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(
      ui::TableView& table, const ui::IndexPath& indexPath) override;
  void tableViewDidSelectRowAtIndexPath(ui::TableView& table,
                                        const ui::IndexPath& indexPath) override;
  bool tableViewCanEditRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) override;
  void tableViewCommitEditingStyleForRowAtIndexPath(ui::TableView& table,
                                                    ui::TableViewCellEditingStyle style,
                                                    const ui::IndexPath& indexPath) override;

 private:
  void openPassengerPicker(bool passengerRole);
  std::string infoText(const char* key) const;
};
