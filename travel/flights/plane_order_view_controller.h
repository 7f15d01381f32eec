// The flight-order query "订单查询": a start and an end date (both today
// at first), each picked in the date picker so that the start never
// follows the end, and "查 询", which opens the orders of that range.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/screens/orin_view_controller.h"
#include "app/widgets/date_picker_view.h"
#include "platform/ui/table_view.h"

class PickerShadowView;

class PlaneOrderViewController : public OrinViewController,
                                 public ui::TableViewDataSource,
                                 public ui::TableViewDelegate,
                                 public DatePickerViewViewDelegate {
 public:
  static constexpr int kStartRow = 0;
  static constexpr int kEndRow = 1;
  static constexpr int kDateSection = 0;
  static constexpr int kQuerySection = 1;

  PlaneOrderViewController();

  std::shared_ptr<ui::TableView> tableView;
  // The date picker's cover, made on first use; its tag is the date row
  // being picked.
  std::shared_ptr<PickerShadowView> pickerShadowView;
  // The two dates, "yyyy-MM-dd". The form keeps them, so rebuilt rows show
  // the picked dates.
  std::string startDate;
  std::string endDate;

  void viewDidLoad() override;

  // The date picker for the row.
  void showPickerView(int row);
  // "查 询": the order list of the range.
  void submitAction();

  // ---- The date picker ----
  void datePickerViewSelectedDate(DatePickerView& picker,
                                  platform::TimeInterval selectedDate) override;
  void datePickerViewHide(ui::Control& panel) override;
  // The start row's latest day is the end date; the end row's earliest
  // day is the start date. The other bounds are open.
  std::optional<platform::TimeInterval> datePickerViewMaxDate(DatePickerView& picker) override;
  std::optional<platform::TimeInterval> datePickerViewMinDate(DatePickerView& picker) override;

  // ---- The table ----
  int numberOfSectionsInTableView(ui::TableView&) override { return 2; }
  int tableViewNumberOfRowsInSection(ui::TableView&, int section) override;
  std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(
      ui::TableView& table, const ui::IndexPath& indexPath) override;
  void tableViewDidSelectRowAtIndexPath(ui::TableView& table,
                                        const ui::IndexPath& indexPath) override;

 private:
  int pickedRow() const;
};
