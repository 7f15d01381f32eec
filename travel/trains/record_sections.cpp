/*
 * Gives tables with one record per section their header spacing, wider above section 0, and a
 * transparent view for it.
 */
#include "travel/trains/record_sections.h"

#include "platform/ui/view.h"

namespace record_sections {

double headerHeight(int section) { return section == 0 ? 8 : 1; }

std::shared_ptr<ui::View> headerView() {
  auto header = std::make_shared<ui::View>(ui::Rect{0, 0, 320, 1});
  header->setBackgroundColor(ui::Color::clear());
  return header;
}

}  // namespace record_sections
