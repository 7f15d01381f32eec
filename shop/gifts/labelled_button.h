// A button whose face is made of labels and pictures laid inside it (the
// rows of the gift-pack home, the packs of a received row): a person reads
// and finds it by the texts of its visible labels.
#pragma once

#include <string>

#include "platform/ui/control.h"

class LabelledButton : public ui::Button {
 public:
  using ui::Button::Button;

  // The texts of the visible labels inside, in reading order, joined by a blank.
  std::string visibleText() const override;
  // `button "texts"`, or the button's own line when it shows no text.
  void describe(ui::Inspection& out) const override;
};
