/*
 * Shows pages as a row of buttons, either round dots or full-height bars. initAllElements rebuilds
 * the row and gives each button its page number as tag; upDateDispalyWithCurrentPageIndex later
 * finds the buttons by that tag to select and colour them.
 */
#include "app/widgets/page_control_view.h"

#include "platform/ui/inspector.h"

PageControlView::PageControlView(ui::Rect frame) : ui::View(frame) {}

void PageControlView::initAllElements(long pages, long pageControlViewType, const void* target,
                                      std::string action, ui::Control::Handler handler) {
  // Keeps this view's own tag apart from the page numbers, which start at 0.
  setTag(-1);
  // A copy, because removing a segment changes the list of subviews.
  const auto old = subviews();
  for (const auto& segment : old) segment->removeFromSuperview();

  numberOfPages_ = pages;
  // Zero pages would divide by zero; the old segments are gone by then.
  if (pages > 0) {
    const float slot = static_cast<float>(frame().width()) / static_cast<float>(pages);
    for (long i = 0; i < pages; ++i) {
      // With a width of 100 and 4 pages a slot is 25: dot 1 starts at 32.5, centred in its slot,
      // and bar 1 covers 25 to 50.
      ui::Rect rect = pageControlViewType == 0
                          ? ui::Rect{slot * i + slot / 2 - 5, 5, 10, 10}
                          : ui::Rect{static_cast<double>(slot) * i, 0, slot, frame().height()};
      auto segment = std::make_shared<ui::Button>(rect);
      if (pageControlViewType == 0) {
        segment->layer().cornerRadius = 5;
        segment->setClipsToBounds(true);
      }
      segment->setTag(static_cast<int>(i));
      segment->addTarget(target, action, ui::kTouchDown, handler);
      addSubview(segment);
    }
  }
  upDateDispalyWithCurrentPageIndex(0);
}

// An index outside the pages leaves every segment unselected.
void PageControlView::upDateDispalyWithCurrentPageIndex(long index) {
  for (long i = 0; i < numberOfPages_; ++i) {
    auto segment = std::dynamic_pointer_cast<ui::Button>(viewWithTag(static_cast<int>(i)));
    if (!segment) continue;
    segment->setSelected(i == index);
    segment->setBackgroundColor(i == index ? selectColor_ : unSelectColor_);
  }
}

void PageControlView::describe(ui::Inspection& out) const {
  std::string line = "pages ";
  for (long i = 0; i < numberOfPages_; ++i) {
    bool selected = false;
    for (const auto& sub : subviews()) {
      auto* button = dynamic_cast<const ui::Button*>(sub.get());
      if (button && button->tag() == i) selected = button->isSelected();
    }
    line += selected ? "●" : "○";
  }
  out.line(line);
}
