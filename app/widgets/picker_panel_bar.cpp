/*
 * Turns the navigation item into real subviews: a title label kept between reloads and a fresh set
 * of buttons each time. Nothing here watches the item, so a change to it shows only after the next
 * reload. A button's tap and tapItem both end in the bar item's trigger, but tapItem reads the
 * item itself and works without a reload.
 */
#include "app/widgets/picker_panel_bar.h"

#include <string>

#include "platform/ui/control.h"
#include "platform/ui/label.h"

PickerPanelBar::PickerPanelBar(ui::Rect frame) : item_(std::make_shared<ui::NavigationItem>()) {
  setFrame(frame);
}

void PickerPanelBar::reload() {
  const double w = frame().width();
  const double h = frame().height();
  if (!titleLabel_) {
    // Seventy points at each side keep the title clear of the buttons, which take up 5 to 65.
    titleLabel_ = std::make_shared<ui::Label>(ui::Rect{70, 0, w - 140, h});
    titleLabel_->setFont(ui::Font::boldSystem(17));
    titleLabel_->setTextAlignment(ui::TextAlignment::Center);
    titleLabel_->setBackgroundColor(ui::Color::clear());
    addSubview(titleLabel_);
  }
  titleLabel_->setText(item_->title());
  titleLabel_->setHidden(item_->title().empty());

  for (const auto& button : buttons_) button->removeFromSuperview();
  buttons_.clear();
  auto place = [&](const std::shared_ptr<ui::BarButtonItem>& barItem, double x) {
    if (!barItem) return;
    auto button = std::make_shared<ui::Button>(ui::Rect{x, 7, 60, 30});
    button->setTitle(barItem->label());
    button->setEnabled(barItem->isEnabled());
    // The handler holds the bar item weakly, so a tap after the item is gone does nothing.
    std::weak_ptr<ui::BarButtonItem> weak = barItem;
    button->addTarget(barItem.get(), barItem->actionName(), ui::kTouchUpInside,
                      [weak](ui::Control&) {
                        if (auto target = weak.lock()) target->trigger();
                      });
    addSubview(button);
    buttons_.push_back(button);
  };
  place(item_->leftBarButtonItem(), 5);
  place(item_->rightBarButtonItem(), w - 65);
}

bool PickerPanelBar::tapItem(std::string_view label) {
  auto items = item_->leftBarButtonItems();
  const auto& right = item_->rightBarButtonItems();
  items.insert(items.end(), right.begin(), right.end());
  for (const auto& barItem : items) {
    if (!barItem || barItem->label() != label) continue;
    // The first item with the label decides: if it is disabled, later ones with the same label are
    // not tried.
    if (!barItem->isEnabled()) return false;
    return barItem->trigger();
  }
  return false;
}
