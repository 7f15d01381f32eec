// The vouchers of one product type bought between two days ("订单列表"):
// each with its order number, amount, card number, password and order
// time ("QuqiGetHisRecords"). The range starts as the last seven days and
// is changed with the two date buttons above the list; "查询" asks again.
// The start day stays before the end day.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/screens/orin_view_controller.h"
#include "app/widgets/date_picker_view.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/value.h"
#include "platform/ui/table_view.h"

class PickerShadowView;
namespace ui {
class Button;
class Control;
}  // namespace ui

class TicketOrderListViewController : public OrinViewController,
                                      public DatePickerViewViewDelegate,
                                      public ui::TableViewDataSource,
                                      public ui::TableViewDelegate {
 public:
  static constexpr const char* kAction = "QuqiGetHisRecords";
  static constexpr const char* kGate = "QuqiGetHisRecords.Req_1111111111_1111111111";
  // The tags of the two date buttons.
  static constexpr int kStartTag = 11;
  static constexpr int kEndTag = 22;
  static constexpr double kDay = 86400;

  TicketOrderListViewController();

  // The product type code the list is of ("JD", "TC", "YHD", "CTRIP").
  std::string ticketType;
  // The bought-voucher records of the last accepted answer.
  platform::Value listArray = platform::Value::array();
  std::shared_ptr<PickerShadowView> pickerShadowView;

  std::shared_ptr<ui::TableView> tableView;
  // The bar above the list holding the two date buttons; the section header.
  std::shared_ptr<ui::View> datePickView;
  // Their titles are the days of the range, "yyyy-MM-dd".
  std::shared_ptr<ui::Button> startBtn;
  std::shared_ptr<ui::Button> endBtn;

  void setTicketType(const std::string& type) { ticketType = type; }

  void viewDidLoad() override;
  void viewDidUnload() override;

  // The last seven days on the buttons, then the query.
  void initDateBtn();
  // Asks for the vouchers bought in the range on the buttons.
  void requestTicketOrder();
  // "查询".
  void rightAction();
  // A date button opens the date picker for its day.
  void btnAction(ui::Control& sender);
  void showPickerView(int tag);

  void requestFinished(const std::shared_ptr<net::Request>& request) override;
  void handleQuqiGetHisRecords(const platform::Value& answer);

  // ---- Days ----
  // The midnight of the day after (before) the "yyyy-MM-dd" day; nothing
  // for a text that is no day.
  static std::optional<platform::TimeInterval> nextDayDateByString(const std::string& day);
  static std::optional<platform::TimeInterval> lastDayDateByString(const std::string& day);
  static platform::TimeInterval nextDayDate(platform::TimeInterval date) { return date + kDay; }
  static platform::TimeInterval lastDayDate(platform::TimeInterval date) { return date - kDay; }

  // ---- The date picker ----
  void datePickerViewSelectedDate(DatePickerView& picker, platform::TimeInterval selectedDate) override;
  void datePickerViewHide(ui::Control& panel) override;
  // The start day ends the day before the end day; the end day starts the
  // day after the start day. The other ends are open.
  std::optional<platform::TimeInterval> datePickerViewMaxDate(DatePickerView& picker) override;
  std::optional<platform::TimeInterval> datePickerViewMinDate(DatePickerView& picker) override;

  // ---- The table ----
  int tableViewNumberOfRowsInSection(ui::TableView&, int section) override;
  std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView&,
                                                                    const ui::IndexPath& indexPath) override;
  std::optional<double> tableViewHeightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override;
  std::optional<double> tableViewHeightForHeaderInSection(ui::TableView&, int) override { return 30; }
  std::shared_ptr<ui::View> tableViewViewForHeaderInSection(ui::TableView&, int) override { return datePickView; }
  // Rows are not for choosing.
  std::optional<ui::IndexPath> tableViewWillSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override {
    return std::nullopt;
  }

 private:
  // The tag of the button whose day the picker is choosing.
  int pickerTag() const;
};
