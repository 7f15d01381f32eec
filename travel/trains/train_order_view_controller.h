// The train order form "订单填写": one train's bookable seat classes (one
// chosen), the travellers picked among the frequent passengers, and the
// contact. Submitting books the order at the server ("SaveTrainOrderInfo")
// and hands the booked order, at the amount the server names, to the
// checkout, paid by card or from the balance.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/screens/orin_view_controller.h"
#include "platform/foundation/value.h"
#include "platform/ui/table_view.h"
#include "platform/ui/text_input.h"
#include "travel/common/train_passenger_picking.h"

class NVPickContactsInfo;
namespace ui {
class Button;
class Control;
class Label;
class ScrollView;
}  // namespace ui

class TrainOrderViewController : public OrinViewController,
                                 public ui::TableViewDataSource,
                                 public ui::TableViewDelegate,
                                 public ui::TextFieldDelegate,
                                 public TrainPassengerReceiver {
 public:
  static constexpr const char* kAction = "SaveTrainOrderInfo";
  static constexpr const char* kMerchantId = "0004000004";
  static constexpr const char* kMerchantName = "火车票订单";
  // The service fee per traveller, in yuan.
  static constexpr int kServiceFeeYuan = 20;
  static constexpr int kSeatRadioTag = 100000;
  static constexpr int kDeleteTag = 10000;
  static constexpr int kContactFieldTag = 100000;
  static constexpr double kTravellerRowHeight = 68;
  // A traveller or contact text holding a separator of the wire texts.
  static constexpr const char* kSeparatorInField = "乘客或联系人信息中不能含有“|”或“^”，请修改后再试";
  // A booked amount that is not a positive yuan amount of at most two decimals.
  static constexpr const char* kBadAmount = "订单金额有误，无法支付";

  TrainOrderViewController();

  std::shared_ptr<ui::Label> trainNoLabel, outCityLabel, arrCityLabel, trainDateLabel, outTimeLabel, arrTimeLabel;
  std::shared_ptr<ui::TableView> seatTableView;
  std::shared_ptr<ui::View> passengerAddView;
  std::shared_ptr<ui::TableView> passengerTableView;
  std::shared_ptr<ui::View> contactView;
  std::shared_ptr<ui::TableView> contactTableView;
  std::shared_ptr<ui::ScrollView> scrollView;
  std::shared_ptr<ui::View> submitView;
  std::shared_ptr<ui::Label> passengerLabel;
  std::shared_ptr<ui::Label> totalPriceLabel;

  // The train record of the list, with `outDate` and `insureCost`.
  platform::Value trainInfo = platform::Value::object();
  platform::Value visibleSeats = platform::Value::array();
  std::int64_t selectedSeatIndex = 0;
  platform::Value passengersList = platform::Value::array();
  // The contact's name and mobile number.
  std::vector<std::string> contactList{"", ""};
  int passengerViewOriginalHeight = 0;
  int passengerTableViewOriginalHeight = 0;
  int contactViewOrignalY = 0;

  void setTrainInfo(const platform::Value& info) { trainInfo = info; }

  void viewDidLoad() override;
  void initData();
  void initViewsFrame();
  void refreshViewFrame(int travellers);
  void calculatePrice();

  // The picker's confirmed travellers.
  void insertPassengers(const platform::Value& passengers) override;

  void submit(ui::Control& sender);
  void saveTrainOrderInfo();
  void doCheck(ui::Control& sender);
  void radioButtonCheck(ui::Control& sender);
  void deletePassenger(ui::Control& sender);
  void selectContactInfo(ui::Control& sender);

  void requestFinished(const std::shared_ptr<net::Request>& request) override;

  // The wire texts of the booking; nothing when a value holds "|" or "^".
  std::optional<std::string> trainInfoText() const;
  std::optional<std::string> passengersText() const;
  std::optional<std::string> contactText() const;

  // ---- The three tables ----
  int tableViewNumberOfRowsInSection(ui::TableView& table, int section) override;
  std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                                    const ui::IndexPath& indexPath) override;
  std::optional<double> tableViewHeightForRowAtIndexPath(ui::TableView& table, const ui::IndexPath& indexPath) override;
  void tableViewDidSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& indexPath) override;

  // ---- The contact fields ----
  void textFieldDidEndEditing(ui::TextField& field) override;

 private:
  const platform::Value& chosenSeat() const;
  std::shared_ptr<ui::TableViewCell> plainRow() const;
  std::shared_ptr<ui::TableViewCell> seatRow(ui::TableView& table, int row);
  std::shared_ptr<ui::TableViewCell> travellerRow(int row);
  std::shared_ptr<ui::TableViewCell> addTravellerRow();
  std::shared_ptr<ui::TableViewCell> contactRow(ui::TableView& table, int row);
  void openPassengerPicker();
  void send(const platform::Value& session);

  std::shared_ptr<NVPickContactsInfo> contactsPicker_;
};
