/*
 * Reads a sectioned menu from a resource list and turns its rows into table cells, answering an
 * empty list where there is no menu or section.
 */
#include "account/centre/selector_menu.h"

#include "app/shell/plist_reader.h"
#include "app/widgets/ui_image_size.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/table_view.h"

using platform::Value;

namespace {

constexpr const char* kSelectorMenuFile = "PersonalItemList";
constexpr const char* kSelectorCellId = "CellID";

}  // namespace

Value readSelectorMenu(const std::string& key) {
  Value sections = Value::array();
  auto list = PlistReader::getDictionary(kSelectorMenuFile, key);
  if (!list || !list->is_array()) return sections;
  for (const auto& section : *list) {
    // Dropping an entry moves the later ones up: of {list A, a text, list B}, B becomes section 1.
    if (section.is_array()) sections.push_back(section);
  }
  return sections;
}

Value selectorMenuSection(const Value& sections, int section) {
  // The negative test has to precede the cast to size_t below, which would turn -1 into a huge
  // index.
  if (!sections.is_array() || section < 0 || section >= static_cast<int>(sections.size()))
    return Value::array();
  return sections[static_cast<std::size_t>(section)];
}

std::shared_ptr<ui::TableViewCell> selectorMenuCell(ui::TableView& table, const Value& row) {
  auto cell = table.dequeueReusableCellWithIdentifier(kSelectorCellId);
  if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, kSelectorCellId);
  cell->imageView()->setImage(imageName(platform::stringOf(row, "logo")));
  cell->textLabel()->setText(platform::stringOf(row, "title"));
  // A reused cell may still carry an accessory, so both kinds are cleared each time.
  cell->setAccessoryView(nullptr);
  cell->setAccessoryType(ui::TableViewCellAccessoryType::None);
  return cell;
}
