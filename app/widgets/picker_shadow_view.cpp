/*
 * Swaps the cover's content between a list panel and a date panel. setDelegates only stores the
 * two weak references; setPickerType passes them to the panel it builds, so a later change of
 * delegate does not reach a panel already built. Each branch clears the other panel's pointer, so
 * at most one of the two is set.
 */
#include "app/widgets/picker_shadow_view.h"

PickerShadowView::PickerShadowView(ui::Rect frame) : BaseCoverView(frame) {}

void PickerShadowView::setDelegates(std::weak_ptr<CustomPickerViewDelegate> list,
                                    std::weak_ptr<DatePickerViewViewDelegate> date) {
  listDelegate_ = std::move(list);
  dateDelegate_ = std::move(date);
}

void PickerShadowView::replacePanel(const std::shared_ptr<ui::Control>& panel) {
  // The previous panel goes with the content it was.
  if (auto old = contentView(); old && old != panel) old->removeFromSuperview();
  addSubview(panel);
  setContentView(panel);
}

void PickerShadowView::setPickerType(long type) {
  pickerType_ = type;
  const ui::Rect frame{0, this->frame().height(), 320, 260};
  // Keeps the cover alive until the method ends. It needs a shared owner, so the type cannot be
  // set from a constructor.
  auto keep = shared_from_this();
  if (type == 0) {
    auto panel = CustomPickerView::create(frame);
    panel->setDelegate(listDelegate_);
    listPanel_ = panel;
    datePanel_ = nullptr;
    // The hide call belongs to the date protocol, so a list panel reports through the date
    // delegate too.
    panelHideReceiver_ = dateDelegate_;
    replacePanel(panel);
  } else if (type == 1 || type == 2) {
    auto panel = DatePickerView::create(frame);
    panel->setDelegate(dateDelegate_);
    panel->datePickerView_()->setDatePickerMode(type == 1 ? ui::DatePickerMode::Date
                                                          : ui::DatePickerMode::DateAndTime);
    datePanel_ = panel;
    listPanel_ = nullptr;
    panelHideReceiver_ = dateDelegate_;
    replacePanel(panel);
    panel->upDateRangeDate();
  }
}

void PickerShadowView::touchesBegan() {
  auto keep = shared_from_this();
  BaseCoverView::touchesBegan();
  auto panel = std::dynamic_pointer_cast<ui::Control>(contentView());
  if (!panel) return;
  if (auto receiver = panelHideReceiver_.lock()) receiver->datePickerViewHide(*panel);
}
