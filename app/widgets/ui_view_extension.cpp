/*
 * Rounds the layer's corners and turns on clipping so that the content follows the curve.
 */
#include "app/widgets/ui_view_extension.h"

#include "platform/ui/view.h"

void setCornerRadius(ui::View& view, float radius) {
  view.layer().cornerRadius = radius;
  view.setClipsToBounds(true);
}
