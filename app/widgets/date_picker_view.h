// The date panel of the bottom-sheet pickers: a date wheel whose range the
// delegate sets, with Cancel and Done on a bar titled "时间".
#pragma once

#include <memory>
#include <optional>

#include "platform/foundation/clock.h"
#include "platform/ui/control.h"
#include "platform/ui/controls.h"

class DatePickerView;
class PickerPanelBar;

class DatePickerViewViewDelegate {
 public:
  virtual ~DatePickerViewViewDelegate() = default;
  // Done: the wheel's current date.
  virtual void datePickerViewSelectedDate(DatePickerView& picker,
                                          platform::TimeInterval selectedDate) = 0;
  // Optional: the earliest and latest dates offered; nothing leaves that
  // end open.
  virtual std::optional<platform::TimeInterval> datePickerViewMinDate(DatePickerView& /*picker*/) {
    return std::nullopt;
  }
  virtual std::optional<platform::TimeInterval> datePickerViewMaxDate(DatePickerView& /*picker*/) {
    return std::nullopt;
  }
  // Optional: Cancel, or a touch on the cover outside the panel (of a list
  // panel too, when its delegate implements this protocol).
  virtual void datePickerViewHide(ui::Control& /*panel*/) {}
};

class DatePickerView : public ui::Control {
 protected:
  struct Passkey {
    explicit Passkey() = default;
  };

 public:
  // 320 x 260 at the frame's origin, white; the wheel shows dates only.
  static std::shared_ptr<DatePickerView> create(ui::Rect frame);
  DatePickerView(Passkey, ui::Rect frame);

  std::shared_ptr<DatePickerViewViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<DatePickerViewViewDelegate> delegate) {
    delegate_ = std::move(delegate);
  }

  // The wheel's minimum and maximum from the delegate.
  void upDateRangeDate();
  // Cancel and Done.
  void leftItemAction();
  void rightItemAction();

  const std::shared_ptr<ui::DatePicker>& datePickerView_() const { return datePicker_; }
  void setDatePickerView_(std::shared_ptr<ui::DatePicker> picker);
  const std::shared_ptr<PickerPanelBar>& navigationBar() const { return bar_; }
  ui::NavigationItem& titleItem();

  std::string kind() const override { return "date panel"; }

 private:
  void build();

  std::weak_ptr<DatePickerViewViewDelegate> delegate_;
  std::shared_ptr<PickerPanelBar> bar_;
  std::shared_ptr<ui::DatePicker> datePicker_;
};
