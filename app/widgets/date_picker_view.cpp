/*
 * Builds a date panel from a bar with two buttons and a date wheel, and passes what the user does
 * to a weakly held delegate. The panel does not hide itself: Cancel and Done only call the
 * delegate. Callers set the delegate first and then call upDateRangeDate, because building the
 * panel asks for no range.
 */
#include "app/widgets/date_picker_view.h"

#include "app/widgets/nv_bar_button_item.h"
#include "app/widgets/picker_panel_bar.h"

std::shared_ptr<DatePickerView> DatePickerView::create(ui::Rect frame) {
  // Built in two steps because build() calls shared_from_this(), which works only once a
  // shared_ptr owns the panel.
  auto view = std::make_shared<DatePickerView>(Passkey{}, frame);
  view->build();
  return view;
}

DatePickerView::DatePickerView(Passkey, ui::Rect frame)
    : ui::Control(ui::Rect{frame.x(), frame.y(), 320, 260}) {}

void DatePickerView::build() {
  setBackgroundColor(ui::Color::whiteColor());
  // The panel owns the bar that gets the buttons, so handlers holding a strong pointer could keep
  // the panel alive for good.
  std::weak_ptr<DatePickerView> weak = std::static_pointer_cast<DatePickerView>(shared_from_this());

  bar_ = std::make_shared<PickerPanelBar>(ui::Rect{0, 0, 320, 44});
  bar_->item().setTitle("时间");
  bar_->item().setLeftBarButtonItem(NVBarButtonItem::withSystemItem(
      ui::BarButtonSystemItem::Cancel, "leftItemAction:", [weak](ui::BarButtonItem&) {
        if (auto self = weak.lock()) self->leftItemAction();
      }));
  bar_->item().setRightBarButtonItem(NVBarButtonItem::withSystemItem(
      ui::BarButtonSystemItem::Done, "rightItemAction:", [weak](ui::BarButtonItem&) {
        if (auto self = weak.lock()) self->rightItemAction();
      }));
  addSubview(bar_);
  bar_->reload();

  auto wheel = std::make_shared<ui::DatePicker>(ui::Rect{0, 44, 320, 216});
  wheel->setDatePickerMode(ui::DatePickerMode::Date);
  setDatePickerView_(std::move(wheel));
}

ui::NavigationItem& DatePickerView::titleItem() { return bar_->item(); }

void DatePickerView::setDatePickerView_(std::shared_ptr<ui::DatePicker> picker) {
  // The old wheel leaves the panel before the new one enters. Null leaves the panel without a
  // wheel, and a new wheel has no range from the delegate until upDateRangeDate runs.
  if (datePicker_) datePicker_->removeFromSuperview();
  datePicker_ = std::move(picker);
  if (datePicker_) addSubview(datePicker_);
}

void DatePickerView::upDateRangeDate() {
  auto delegate = delegate_.lock();
  if (!delegate || !datePicker_) return;
  auto keep = shared_from_this();
  datePicker_->setMinimumDate(delegate->datePickerViewMinDate(*this));
  datePicker_->setMaximumDate(delegate->datePickerViewMaxDate(*this));
}

void DatePickerView::leftItemAction() {
  // Keeps the panel alive through the call, in case the delegate drops the last other reference to
  // it.
  auto keep = shared_from_this();
  if (auto delegate = delegate_.lock()) delegate->datePickerViewHide(*this);
}

void DatePickerView::rightItemAction() {
  auto keep = shared_from_this();
  if (auto delegate = delegate_.lock(); delegate && datePicker_) {
    delegate->datePickerViewSelectedDate(*this, datePicker_->date());
  }
}
