/*
 * Builds one-label rows and moves the tick by changing visible cells directly, without a reload.
 * Rows built later get their tick from the `ticked` argument alone, so the caller must update its
 * choice.
 */
#include "travel/trains/ticked_rows.h"

#include "platform/ui/font.h"
#include "platform/ui/label.h"

namespace ticked_rows {

std::shared_ptr<ui::TableViewCell> row(const std::string& text, double fontSize, ui::Point origin,
                                       bool ticked, double width) {
  auto cell = std::make_shared<ui::TableViewCell>();
  const ui::Font font = ui::Font::system(fontSize);
  const ui::Size size = ui::measureText(text, font);
  auto label = std::make_shared<ui::Label>(
      ui::Rect{origin.x, origin.y, width > 0 ? width : size.width, size.height});
  label->setFont(font);
  label->setText(text);
  label->setBackgroundColor(ui::Color::clear());
  cell->contentView()->addSubview(label);
  cell->setAccessoryType(ticked ? ui::TableViewCellAccessoryType::Checkmark
                                : ui::TableViewCellAccessoryType::None);
  return cell;
}

void moveTick(ui::TableView& table, const ui::IndexPath& from, const ui::IndexPath& tapped) {
  // Clearing comes first: when both paths name the same row, the reverse order would erase its
  // tick.
  if (auto old = table.cellForRowAtIndexPath(from))
    old->setAccessoryType(ui::TableViewCellAccessoryType::None);
  if (auto cell = table.cellForRowAtIndexPath(tapped))
    cell->setAccessoryType(ui::TableViewCellAccessoryType::Checkmark);
  table.deselectRowAtIndexPath(tapped, true);
}

}  // namespace ticked_rows
