/*
 * Both constructors apply one fixed text colour, whose valid six-digit text means the optional
 * holds a value.
 */
#include "app/widgets/zs_label.h"

#include "app/widgets/utils.h"

ZSLabel::ZSLabel() { applyLook(); }

ZSLabel::ZSLabel(ui::Rect frame) : ui::Label(frame) { applyLook(); }

void ZSLabel::applyLook() { setTextColor(*Utils::colorWithHexString("833b17")); }
