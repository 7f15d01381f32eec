// A form row of a title and a text field, loaded from the interface file
// "TextCell" and reused under "TextCellId".
#pragma once

#include <memory>
#include <string>

#include "app/widgets/layout_cell.h"

namespace ui {
class Label;
class TextField;
}  // namespace ui

class TextCell : public LayoutCell {
 public:
  static constexpr const char* kReuseIdentifier = "TextCellId";

  explicit TextCell(std::string reuseIdentifier = {});

  std::shared_ptr<ui::Label> titleLabel;
  std::shared_ptr<ui::TextField> contentTextField;
};

// Makes "TextCell" available to interface files. Safe to call more than
// once.
void registerTextCellViewKind();
