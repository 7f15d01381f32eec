/*
 * Both constructors share one styling step, so the label looks the same with or without a frame.
 */
#include "app/widgets/jx_label.h"

#include "app/widgets/utils.h"

JXLabel::JXLabel() { applyLook(); }

JXLabel::JXLabel(ui::Rect frame) : ui::Label(frame) { applyLook(); }

void JXLabel::applyLook() {
  setTextColor(*Utils::colorWithHexString("ddccff"));
  setBackgroundColor(ui::Color::clear());
}
