/*
 * Keeps each stroke as a list of points and draws them all anew, oldest first, whenever a picture
 * is asked for. Width and colour are not kept per stroke, so a change of either also applies to
 * strokes drawn earlier.
 */
#include "checkout/freehand_drawing_view.h"

#include <string>

#include "platform/ui/image.h"
#include "platform/ui/inspector.h"

FreehandDrawingView::FreehandDrawingView() = default;

FreehandDrawingView::FreehandDrawingView(ui::Rect frame) : ui::View(frame) {}

void FreehandDrawingView::drawStroke(const std::vector<ui::Point>& points) {
  if (points.empty()) return;
  strokes_.push_back(points);
}

std::shared_ptr<const ui::Image> FreehandDrawingView::image() const {
  ui::Size size = bounds().size;
  if (size.width <= 0 || size.height <= 0) return nullptr;
  ui::ImageContext context(size, 0);
  for (const auto& stroke : strokes_) {
    // One point makes no segment, so a tap is stroked as a line from the point to itself.
    if (stroke.size() == 1) {
      context.strokeLine(stroke.front(), stroke.front(), lineWidth_, lineColor_);
    } else {
      context.strokePath(stroke, lineWidth_, lineColor_);
    }
  }
  return context.makeImage();
}

void FreehandDrawingView::describe(ui::Inspection& out) const {
  std::string text = strokes_.empty()       ? "empty"
                     : strokes_.size() == 1 ? "1 stroke"
                                            : std::to_string(strokes_.size()) + " strokes";
  out.line("drawing view " + ui::Inspection::quote(text));
}
