/*
 * Measures a label's text for layout and writes its inspector line, which an empty label leaves
 * out.
 */
#include "platform/ui/label.h"

#include "platform/ui/inspector.h"

namespace ui {

Label::Label() { setBackgroundColor(Color::clear()); setUserInteractionEnabled(false); }

Label::Label(Rect frame) : Label() { setFrame(frame); }

Size Label::sizeThatFits(Size size) const {
  double width = size.width;
  if (width <= 0 && lines_ != 1) width = frame().width();
  // A one-line label is measured with width 0, whatever width was offered.
  return measureText(text_, font_, lines_ == 1 ? 0 : width, lines_);
}

void Label::describe(Inspection& out) const {
  if (text_.empty()) return;
  out.line("label " + Inspection::quote(text_));
}

}  // namespace ui
