// The hotel search "酒店查询": city, hotel name and area (typed on the
// one-text entry screen), star class (list picker), check-in and check-out
// (date pickers, a stay of at least one night) and the query button, which
// opens the hotel list. The bar's "订单" opens the user's hotel orders.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/screens/orin_view_controller.h"
#include "app/widgets/custom_picker_view.h"
#include "app/widgets/date_picker_view.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/value.h"
#include "platform/ui/table_view.h"
#include "travel/common/text_edit_view_controller.h"

class PickerShadowView;

class HotelViewController : public OrinViewController,
                            public ui::TableViewDataSource,
                            public ui::TableViewDelegate,
                            public TextEditViewControllerDelegate,
                            public CustomPickerViewDelegate,
                            public DatePickerViewViewDelegate {
 public:
  static constexpr const char* kNibName = "HotelViewController";
  // The form's rows.
  enum Row { kCityRow = 0, kHotelNameRow, kAreaRow, kStarRow, kCheckInRow, kCheckOutRow, kRowCount };

  explicit HotelViewController(std::string nibName = kNibName);

  // Six rows {title, content}, in the order of Row.
  platform::Value listArray = platform::Value::array();
  // The code of the chosen star class ("HotelStarCode" of DataList.plist).
  std::string startCode = "3";
  std::shared_ptr<PickerShadowView> pickerShadowView;
  std::shared_ptr<ui::TableView> tableView;

  void viewDidLoad() override;
  void viewDidUnload() override;

  // "订单": the user's hotel orders.
  void rightAction();
  // The star picker for the star row, the date picker for a date row.
  void showPickerView(int row);
  // The query: the checks, then the hotel list.
  void submitAction();
  // A row's content as text ("" when it has none).
  std::string content(int row) const;

  void textEditViewController(TextEditViewController& controller, const std::string& text) override;
  void textEditViewControllerDidCancel(TextEditViewController& controller) override;
  bool respondsToTextEditViewControllerDidCancel() const override { return true; }

  std::optional<std::string> customPickerViewTitle(CustomPickerView& picker) override;
  platform::Value customPickerSourceArray(CustomPickerView& picker) override;
  std::optional<std::string> customPickerViewKeyInComponent(CustomPickerView& picker, int component) override;
  std::optional<bool> customPickerViewItemIsIncrease(CustomPickerView& picker) override;
  void customPickerViewKeysValues(CustomPickerView& picker, const std::vector<std::string>& keys,
                                  const platform::Value& values) override;
  void customPickerViewHide(CustomPickerView& picker) override;

  void datePickerViewSelectedDate(DatePickerView& picker, platform::TimeInterval selectedDate) override;
  void datePickerViewHide(ui::Control& panel) override;
  std::optional<platform::TimeInterval> datePickerViewMaxDate(DatePickerView& picker) override;
  std::optional<platform::TimeInterval> datePickerViewMinDate(DatePickerView& picker) override;

  // Dates as "yyyy-MM-dd" texts in the device's zone, a day being 86,400 s
  // from the text's midnight; the Date forms give nothing for a text that
  // is not such a date (the String forms then give "").
  static std::string todayString();
  static std::string nextDayStringByString(const std::string& date);
  static std::optional<platform::TimeInterval> nextDayDateByString(const std::string& date);
  static std::string lastDayStringByString(const std::string& date);
  static std::optional<platform::TimeInterval> lastDayDateByString(const std::string& date);
  static platform::TimeInterval nextDayDate(platform::TimeInterval date);
  static platform::TimeInterval lastDayDate(platform::TimeInterval date);

  int numberOfSectionsInTableView(ui::TableView& tableView) override;
  int tableViewNumberOfRowsInSection(ui::TableView& tableView, int section) override;
  std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                    const ui::IndexPath& indexPath) override;
  void tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

 private:
  void setContent(int row, const std::string& text);
  void hidePicker();
};
