/*
 * Ties the interface file's two named parts to the cell's fields and registers, once per process,
 * a factory that builds the cell with the reuse identifier read from its interface node.
 */
#include "account/realname/text_cell.h"

#include <mutex>

#include "platform/foundation/value.h"
#include "platform/ui/label.h"
#include "platform/ui/layout.h"
#include "platform/ui/text_input.h"

TextCell::TextCell(std::string reuseIdentifier) : LayoutCell(std::move(reuseIdentifier)) {
  declarePart("titleLabel", titleLabel);
  declarePart("contentTextField", contentTextField);
}

void registerTextCellViewKind() {
  static std::once_flag once;
  std::call_once(once, [] {
    ui::registerViewKind("TextCell", [](const platform::Value& node) {
      return std::make_shared<TextCell>(platform::stringOf(node, "reuseIdentifier"));
    });
  });
}
