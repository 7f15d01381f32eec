// The menus of the user centre and the security centre: rows {logo, title,
// sel} of the list "PersonalItemList" among the resources, in sections. A
// row's `sel` names an operation of the screen that shows it; each screen
// looks the name up in its own table of operations (never by dispatching
// the name), so a name the screen does not have does nothing.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "platform/foundation/value.h"

namespace ui {
class TableView;
class TableViewCell;
}  // namespace ui

// The sections under `key` of "PersonalItemList": a list of lists of rows;
// an empty list when the file or the key is missing, and only the entries
// that are lists.
platform::Value readSelectorMenu(const std::string& key);

// The rows of the section; an empty list for a section the menu lacks.
platform::Value selectorMenuSection(const platform::Value& sections, int section);

// A cell of the standard style (reused under "CellID") showing the row's
// `logo` picture and its `title`, with no accessory.
std::shared_ptr<ui::TableViewCell> selectorMenuCell(ui::TableView& table, const platform::Value& row);

// A screen's operations by the names rows use.
template <class Screen>
using SelectorTable = std::map<std::string, void (Screen::*)()>;

// Runs the operation the row names; answers whether there was one.
template <class Screen>
bool runSelector(Screen& screen, const SelectorTable<Screen>& operations, const platform::Value& row) {
  auto found = operations.find(platform::stringOf(row, "sel"));
  if (found == operations.end()) return false;
  (screen.*(found->second))();
  return true;
}
