// The rows of the train search's one-choice lists (train type, departure
// band, searched pairs): a plain row with one label and a tick on the
// chosen one, and a tap that moves the tick.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/geometry.h"
#include "platform/ui/table_view.h"

namespace ticked_rows {

// A row showing `text` in the system font of `fontSize` points, on a clear
// background, in a label at `origin` sized to the text (or `width` wide
// when one is given); ticked or not.
std::shared_ptr<ui::TableViewCell> row(const std::string& text, double fontSize, ui::Point origin,
                                       bool ticked, double width = 0);

// A tap on `tapped`: the tick leaves the row at `from` (when it is on
// screen) and goes to the tapped row, which is then deselected. The caller
// keeps which row is ticked.
void moveTick(ui::TableView& table, const ui::IndexPath& from, const ui::IndexPath& tapped);

}  // namespace ticked_rows
