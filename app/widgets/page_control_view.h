// The page indicator of the image carousel: round dots (type 0) or
// full-width bar segments (any other type), one button per page, found by
// their tags (the page numbers).
#pragma once

#include <string>

#include "platform/ui/control.h"
#include "platform/ui/view.h"

class PageControlView : public ui::View {
 public:
  explicit PageControlView(ui::Rect frame);

  long numberOfPages() const { return numberOfPages_; }
  const ui::Color& selectColor() const { return selectColor_; }
  void setSelectColor(const ui::Color& c) { selectColor_ = c; }
  const ui::Color& unSelectColor() const { return unSelectColor_; }
  void setUnSelectColor(const ui::Color& c) { unSelectColor_ = c; }

  // Builds `pages` segments over the indicator's width; each sends the
  // action to the target on touch-down. Then marks page 0.
  void initAllElements(long pages, long pageControlViewType, const void* target, std::string action,
                       ui::Control::Handler handler);
  // Selects and colours the segment of `index`; an index outside the pages
  // leaves every segment unselected.
  void upDateDispalyWithCurrentPageIndex(long index);

  std::string kind() const override { return "pages"; }
  // "pages ○●○".
  void describe(ui::Inspection& out) const override;
  bool describesSubviews() const override { return false; }

 private:
  long numberOfPages_ = 0;
  ui::Color selectColor_ = ui::Color::whiteColor();
  ui::Color unSelectColor_ = ui::Color::white(0.5);
};
