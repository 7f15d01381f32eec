// The small drop-down of the card entry: a field showing the choice and a
// button over it that opens the chooser. It has no behaviour of its own.
#pragma once

#include <memory>

#include "platform/ui/view.h"

class JXTextField;
namespace ui {
class Button;
}

class JXSelectView : public ui::View {
 public:
  JXSelectView() = default;

  std::shared_ptr<JXTextField> textFiled;
  std::shared_ptr<ui::Button> button;

  // The first object of the interface file "JXSelectView", its parts connected.
  static std::shared_ptr<JXSelectView> fromLayout();

  std::string kind() const override { return "JXSelectView"; }
};

// Makes the kind "JXSelectView" known to interface files.
void registerJXSelectViewKind();
