// The dimmed cover of the bottom-sheet pickers: builds a list or a date
// panel by picker type and slides it up from below.
#pragma once

#include <memory>
#include <type_traits>

#include "app/widgets/base_cover_view.h"
#include "app/widgets/custom_picker_view.h"
#include "app/widgets/date_picker_view.h"

class PickerShadowView : public BaseCoverView {
 public:
  explicit PickerShadowView(ui::Rect frame);

  // The screen that receives the panels' calls (not owned); it implements
  // CustomPickerViewDelegate, DatePickerViewViewDelegate or both. Set it
  // before the picker type, which hands it to the panel.
  template <class D>
  void setDelegate(const std::shared_ptr<D>& delegate) {
    std::weak_ptr<CustomPickerViewDelegate> list;
    std::weak_ptr<DatePickerViewViewDelegate> date;
    if constexpr (std::is_base_of_v<CustomPickerViewDelegate, D>) list = delegate;
    if constexpr (std::is_base_of_v<DatePickerViewViewDelegate, D>) date = delegate;
    setDelegates(std::move(list), std::move(date));
  }
  void setDelegates(std::weak_ptr<CustomPickerViewDelegate> list,
                    std::weak_ptr<DatePickerViewViewDelegate> date);
  std::shared_ptr<CustomPickerViewDelegate> listDelegate() const { return listDelegate_.lock(); }
  std::shared_ptr<DatePickerViewViewDelegate> dateDelegate() const { return dateDelegate_.lock(); }

  // 0: a list panel; 1: a date panel with a date-only wheel; 2: date and
  // time. A fresh 320 x 260 panel just below the cover replaces the previous
  // one; other types build nothing.
  long pickerType() const { return pickerType_; }
  void setPickerType(long type);

  const std::shared_ptr<CustomPickerView>& customPickerView() const { return listPanel_; }
  const std::shared_ptr<DatePickerView>& datePickerView() const { return datePanel_; }

  // Hides, then tells the panel's delegate through datePickerViewHide
  // when it implements the date protocol.
  void touchesBegan() override;

 private:
  void replacePanel(const std::shared_ptr<ui::Control>& panel);

  std::weak_ptr<CustomPickerViewDelegate> listDelegate_;
  std::weak_ptr<DatePickerViewViewDelegate> dateDelegate_;
  long pickerType_ = 0;
  std::shared_ptr<CustomPickerView> listPanel_;
  std::shared_ptr<DatePickerView> datePanel_;
  // The date-protocol side of the current panel's delegate.
  std::weak_ptr<DatePickerViewViewDelegate> panelHideReceiver_;
};
